#!/usr/bin/env bash
# Channel search with the page cache warm against cold: searches per second for a search of 20
# channels, the channel pages fetched per search and the service's CPU time per search, in four
# settings of one service build:
#
#   cold, every page fetched   no cache, and every search has a keyword of its own (a wrk script),
#                              so no two searches ever share a page: each fetches and parses 20
#   cold, same search          no cache, every search the same: searches in flight at once share
#                              their fetches (always on), the rest fetch
#   warm, memory               WAYGATE_SEARCH_CACHE_TTL=10m, the pages kept in the process
#   warm, Redis                WAYGATE_SEARCH_CACHE_TTL=10m and a loopback redis-server: every
#                              channel of every search is a GET and a decode
#
# A loopback nginx plays the preview host with the sample page of bench/sample_channel_page.cpp
# (about 150 KB, sent gzip-compressed as the real host sends it). The machine has 2 cores shared
# by wrk, nginx, Redis and the service.
#
#   bench/search_cache.sh    (BUILD=build/bench DURATION=10 ROUNDS=3 CONNECTIONS=4)
set -euo pipefail
source "$(dirname "$0")/support.bash"

duration=${DURATION:-10}
rounds=${ROUNDS:-3}
connections=${CONNECTIONS:-4}
channels=20

bench_build search_service
bench_start
www="$bench_work/www"
mkdir -p "$www"
chmod 755 "$www"
"$bench_bin/bench/search_service" page "$www/page.html"
gzip -9 -k "$www/page.html"
chmod 644 "$www/page.html" "$www/page.html.gz"

preview_port=$(free_port)
nginx_config preview 1 <<CONF
  log_format sent '\$body_bytes_sent';
  open_file_cache max=10;
  server {
    listen 127.0.0.1:$preview_port;
    access_log $bench_work/pages.log sent;
    location /s/ { root $www; default_type "text/html; charset=utf-8"; gzip_static on; rewrite ^ /page.html break; }
  }
CONF
start_nginx preview

redis_port=$(free_port)
redis-server --port "$redis_port" --bind 127.0.0.1 --save "" --appendonly no --loglevel warning \
  >"$bench_work/redis.log" 2>&1 &
bench_track $!

names=$(seq -f 'films%02g' -s , "$channels")
query="/?keyword=%E6%B2%99%E4%B8%98&channelUsername=$names&pic=true"
modes=(unique same memory redis)
declare -A label=([unique]="cold, every page fetched" [same]="cold, same search"
  [memory]="warm, memory" [redis]="warm, Redis")
declare -A service_pid service_base
for mode in "${modes[@]}"; do
  port=$(free_port)
  case $mode in
    memory) env=(WAYGATE_SEARCH_CACHE_TTL=10m) ;;
    redis) env=(WAYGATE_SEARCH_CACHE_TTL=10m "WAYGATE_REDIS_URL=redis://127.0.0.1:$redis_port") ;;
    *) env=() ;;
  esac
  env "${env[@]}" "$bench_bin/bench/search_service" serve "$port" "http://127.0.0.1:$preview_port" \
    >/dev/null 2>>"$bench_work/$mode.service.log" &
  service_pid[$mode]=$!
  bench_track $!
  service_base[$mode]="http://127.0.0.1:$port"
done

# Every keyword of its own: the cache and the sharing of fetches never apply.
cat >"$bench_work/unique.lua" <<LUA
local n = 0
request = function()
  n = n + 1
  return wrk.format("GET", "/?keyword=k" .. n .. "&channelUsername=$names&pic=true")
end
LUA

# Every channel must come back with its links, or the figures would measure failures; this also
# warms the caches.
for mode in "${modes[@]}"; do
  wait_http "${service_base[$mode]}/md5/"
  for _ in 1 2; do
    answer=$(curl -sf --max-time 10 "${service_base[$mode]}$query")
    found=$(grep -o 'films[0-9]*\$\$\$https://pan.quark.cn' <<<"$answer" | wc -l)
    if ((found != channels)); then
      echo "search_cache: $mode: $found of $channels channels answered with links:" >&2
      head -c 600 <<<"$answer" >&2
      exit 1
    fi
  done
done
if [[ $(redis-cli -p "$redis_port" dbsize) != "$channels" ]]; then
  echo "search_cache: Redis does not hold the $channels pages" >&2
  exit 1
fi

# One wrk run; prints "searches/s pages-per-search CPU-microseconds-per-search".
wrk_run() {
  local mode=$1 seconds=$2 out before after pages_before pages_after script=()
  [[ $mode == unique ]] && script=(-s "$bench_work/unique.lua")
  before=$(cpu_ticks "${service_pid[$mode]}")
  pages_before=$(wc -l <"$bench_work/pages.log")
  out=$(wrk_checked "search_cache: $mode searches failed" -t1 -c"$connections" \
    -d"${seconds}s" --timeout 10s "${script[@]}" "${service_base[$mode]}$query") || return 1
  after=$(cpu_ticks "${service_pid[$mode]}")
  pages_after=$(wc -l <"$bench_work/pages.log")
  awk -v rps="$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")" \
    -v requests="$(awk '/requests in/ { print $1 }' <<<"$out")" \
    -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" \
    -v pages=$((pages_after - pages_before)) \
    'BEGIN { printf "%.1f %.2f %.0f\n", rps, pages / requests, ticks / hz * 1e6 / requests }'
}

echo "== searches of $channels channels, wrk -t1 -c$connections -d${duration}s, $rounds rounds" >&2
declare -A sps_runs pages_runs cpu_runs
for mode in "${modes[@]}"; do
  wrk_run "$mode" 2 >/dev/null # warm-up: connections and pools
done
for round in $(seq "$rounds"); do
  for mode in "${modes[@]}"; do
    read -r sps pages cpu <<<"$(wrk_run "$mode" "$duration")"
    echo "round $round ${label[$mode]}: $sps searches/s, $pages pages/search, $cpu us CPU/search" >&2
    sps_runs[$mode]+=" $sps"
    pages_runs[$mode]+=" $pages"
    cpu_runs[$mode]+=" $cpu"
  done
done

printf "\nChannel search with the page cache, %d channels per search (medians of %d rounds at %d\n" \
  "$channels" "$rounds" "$connections"
printf "concurrent searches; 2 cores shared by wrk, nginx, Redis and the service)\n\n"
printf "%-26s %12s %14s %16s %10s\n" "" "searches/s" "pages/search" "CPU us/search" "x cold"
cold=$(median ${sps_runs[unique]})
for mode in "${modes[@]}"; do
  sps=$(median ${sps_runs[$mode]})
  printf "%-26s %12.1f %14.2f %16.0f %10.1f\n" "${label[$mode]}" "$sps" \
    "$(median ${pages_runs[$mode]})" "$(median ${cpu_runs[$mode]})" \
    "$(awk -v a="$sps" -v b="$cold" 'BEGIN { print a / b }')"
done
