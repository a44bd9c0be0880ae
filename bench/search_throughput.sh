#!/usr/bin/env bash
# Channel search through the whole service: searches per second for a search of 20 channels, and
# the service's CPU time per channel page (process CPU time / pages fetched), against the same page
# parsed alone (gumbo alone, and the channel page parse, from search_parse_bench in this run).
# Target: the whole per-page cost at most 1.25x gumbo's parse alone.
#
# A loopback nginx plays the preview host: it serves the sample page of
# bench/sample_channel_page.cpp (about 150 KB) at /s/<name>, once as it is and once gzip-compressed
# (as the real host sends it); bench/search_service runs the production route table with its
# preview base URL pointed there. The machine has 2 cores shared by wrk, nginx and the service.
#
#   bench/search_throughput.sh    (BUILD=build/bench DURATION=10 ROUNDS=3 CONNECTIONS=4)
set -euo pipefail
source "$(dirname "$0")/support.bash"

duration=${DURATION:-10}
rounds=${ROUNDS:-3}
connections=${CONNECTIONS:-4}
channels=20

bench_build search_service search_parse_bench
bench_start
www="$bench_work/www"
mkdir -p "$www"
chmod 755 "$www"
"$bench_bin/bench/search_service" page "$www/page.html"
gzip -9 -k "$www/page.html"
chmod 644 "$www/page.html" "$www/page.html.gz"
page_bytes=$(stat -c %s "$www/page.html")

# One server per encoding; each logs one line per page (its size as sent), for counting the pages.
plain_port=$(free_port)
gzip_port=$(free_port)
nginx_config preview 1 <<CONF
  log_format sent '\$body_bytes_sent';
  open_file_cache max=10;
  server {
    listen 127.0.0.1:$plain_port;
    access_log $bench_work/plain.log sent;
    location /s/ { root $www; default_type "text/html; charset=utf-8"; rewrite ^ /page.html break; }
  }
  server {
    listen 127.0.0.1:$gzip_port;
    access_log $bench_work/gzip.log sent;
    location /s/ { root $www; default_type "text/html; charset=utf-8"; gzip_static on; rewrite ^ /page.html break; }
  }
CONF
start_nginx preview

names=$(seq -f 'films%02g' -s , "$channels")
query="/?keyword=%E6%B2%99%E4%B8%98&channelUsername=$names&pic=true"
# Searches in flight at once that need the same page share its fetch; every search of the load
# has a keyword of its own, so that each one fetches and parses its 20 pages.
cat >"$bench_work/unique.lua" <<LUA
local n = 0
request = function()
  n = n + 1
  return wrk.format("GET", "/?keyword=k" .. n .. "&channelUsername=$names&pic=true")
end
LUA
declare -A service_pid service_base
for encoding in plain gzip; do
  port=$(free_port)
  preview_port=${encoding}_port
  "$bench_bin/bench/search_service" serve "$port" "http://127.0.0.1:${!preview_port}" \
    >/dev/null 2>>"$bench_work/$encoding.service.log" &
  service_pid[$encoding]=$!
  bench_track $!
  service_base[$encoding]="http://127.0.0.1:$port"
done

# Every channel must come back with its links, or the figures would measure failures.
for encoding in plain gzip; do
  wait_http "${service_base[$encoding]}/md5/"
  answer=$(curl -sf --max-time 10 "${service_base[$encoding]}$query")
  found=$(grep -o 'films[0-9]*\$\$\$https://pan.quark.cn' <<<"$answer" | wc -l)
  if ((found != channels)); then
    echo "search_throughput: $encoding: $found of $channels channels answered with links:" >&2
    head -c 600 <<<"$answer" >&2
    exit 1
  fi
done
sample_json_bytes=${#answer}
if (($(tail -n 1 "$bench_work/gzip.log") >= page_bytes)); then
  echo "search_throughput: the preview server did not send the page compressed" >&2
  exit 1
fi

# The CPU time per page of one benchmark of search_parse_bench (median of 3), in microseconds.
parse_us() {
  "$bench_bin/bench/search_parse_bench" --benchmark_filter="^$1\$" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_out="$bench_work/$1.csv" \
    --benchmark_out_format=csv >/dev/null 2>&1
  awk -F, -v name="\"$1_median\"" '$1 == name {
    scale = ($5 == "ns") ? 1e-3 : ($5 == "ms") ? 1e3 : ($5 == "s") ? 1e6 : 1
    print $4 * scale }' "$bench_work/$1.csv"
}

# One wrk run; prints "searches/s CPU-microseconds-per-page".
wrk_run() {
  local encoding=$1 seconds=$2 out before after pages_before pages_after
  before=$(cpu_ticks "${service_pid[$encoding]}")
  pages_before=$(wc -l <"$bench_work/$encoding.log")
  out=$(wrk_checked "search_throughput: $encoding searches failed" -t1 -c"$connections" \
    -d"${seconds}s" --timeout 10s -s "$bench_work/unique.lua" "${service_base[$encoding]}$query") ||
    return 1
  after=$(cpu_ticks "${service_pid[$encoding]}")
  pages_after=$(wc -l <"$bench_work/$encoding.log")
  awk -v rps="$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")" \
    -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" \
    -v pages=$((pages_after - pages_before)) \
    'BEGIN { printf "%.1f %.0f\n", rps, ticks / hz * 1e6 / pages }'
}

# Each round measures the parse alone and then both services, so that the ratio compares figures
# taken under the same load of the shared machine.
echo "== per round: parse alone (search_parse_bench), then searches of $channels channels," \
  "wrk -t1 -c$connections -d${duration}s" >&2
declare -A sps_runs cpu_runs ratio_runs
gumbo_runs=""
parse_runs=""
for encoding in plain gzip; do
  wrk_run "$encoding" 2 >/dev/null # warm-up: connections and pools
done
for round in $(seq "$rounds"); do
  gumbo=$(parse_us BM_GumboParse)
  parse=$(parse_us BM_ParseChannelPage)
  echo "round $round parse alone: gumbo $gumbo us, parseChannelPage $parse us per page" >&2
  gumbo_runs+=" $gumbo"
  parse_runs+=" $parse"
  for encoding in plain gzip; do
    result=$(wrk_run "$encoding" "$duration")
    read -r sps cpu <<<"$result"
    echo "round $round $encoding: $sps searches/s, $cpu us CPU per page" >&2
    sps_runs[$encoding]+=" $sps"
    cpu_runs[$encoding]+=" $cpu"
    ratio_runs[$encoding]+=" $(awk -v a="$cpu" -v b="$gumbo" 'BEGIN { print a / b }')"
  done
done

awk -v sps_p="$(median ${sps_runs[plain]})" -v sps_g="$(median ${sps_runs[gzip]})" \
  -v cpu_p="$(median ${cpu_runs[plain]})" -v cpu_g="$(median ${cpu_runs[gzip]})" \
  -v ratio_p="$(median ${ratio_runs[plain]})" -v ratio_g="$(median ${ratio_runs[gzip]})" \
  -v gumbo="$(median $gumbo_runs)" -v parse="$(median $parse_runs)" -v page="$page_bytes" \
  -v json="$sample_json_bytes" -v n="$channels" -v rounds="$rounds" -v c="$connections" '
  function verdict(ok) { return ok ? "met" : "MISSED" }
  BEGIN {
    printf "\nChannel search through the service on loopback (2 cores shared by wrk, nginx and\n"
    printf "the service); %d channels per search, page %d bytes, answer %d bytes;\n", n, page, json
    printf "medians of %d rounds at %d concurrent searches\n\n", rounds, c
    printf "%-26s %12s %14s %10s\n", "", "searches/s", "CPU us/page", "x gumbo"
    printf "%-26s %12.1f %14.0f %10.2f\n", "service, page as is", sps_p, cpu_p, ratio_p
    printf "%-26s %12.1f %14.0f %10.2f\n", "service, page gzipped", sps_g, cpu_g, ratio_g
    printf "%-26s %12s %14.0f %10.2f\n", "parseChannelPage alone", "", parse, parse / gumbo
    printf "%-26s %12s %14.0f %10.2f\n", "gumbo parse alone", "", gumbo, 1
    printf "(x gumbo: median over the rounds of the ratio within each round)\n"
    printf "\nwhole per-page cost / gumbo alone: %.2f (target <= 1.25) %s\n", ratio_p, verdict(ratio_p <= 1.25)
  }'
