#!/usr/bin/env bash
# Soak: the whole service under a steady mix of work for a bounded time, watching its memory and
# descriptors. Everything runs on loopback: an nginx plays both the web origin and the preview host,
# and bench/search_service runs the production route table with its preview base pointed there.
#
# The mix, all at once for SOAK_SECONDS:
#   - small proxied requests (1 KiB) from wrk, 8 connections, in back-to-back runs;
#   - large proxied bodies (10 MiB) read whole by curl, one after another;
#   - slow readers: 100 MiB at 2 MB/s, given up by the client after 3 s;
#   - aborts: 100 MiB requests dropped by the client after 0.2 s;
#   - searches of 5 channels (about 150 KB per page), one after another.
# Every 10 s it prints requests served so far (access-log lines), failures seen by the clients,
# resident memory and open descriptors; at the end the readings at start and end and whether the
# memory levelled off (end within 8 MiB of the reading after the first minute).
#
#   bench/soak.sh    (BUILD=build/bench SOAK_SECONDS=180)
set -euo pipefail
source "$(dirname "$0")/support.bash"

soak_seconds=${SOAK_SECONDS:-180}
sample_every=10

bench_build search_service
bench_start
www="$bench_work/www"
mkdir -p "$www"
chmod 755 "$www"
head -c 1024 /dev/urandom >"$www/1k"
head -c $((10 * 1024 * 1024)) /dev/urandom >"$www/10m"
head -c $((100 * 1024 * 1024)) /dev/urandom >"$www/100m"
"$bench_bin/bench/search_service" page "$www/page.html"
chmod 644 "$www"/*

origin_port=$(free_port)
preview_port=$(free_port)
nginx_config upstreams 1 <<CONF
  access_log off;
  sendfile on;
  server {
    listen 127.0.0.1:$origin_port;
    root $www;
  }
  server {
    listen 127.0.0.1:$preview_port;
    location /s/ { root $www; default_type "text/html; charset=utf-8"; rewrite ^ /page.html break; }
  }
CONF
start_nginx upstreams

service_port=$(free_port)
"$bench_bin/bench/search_service" serve "$service_port" "http://127.0.0.1:$preview_port" \
  >"$bench_work/access.log" 2>"$bench_work/service.log" &
service_pid=$!
bench_track "$service_pid"

service="http://127.0.0.1:$service_port"
proxied="$service/api/proxy/http://127.0.0.1:$origin_port"
search="$service/?keyword=%E6%B2%99%E4%B8%98&channelUsername=a1,a2,a3,a4,a5&pic=true"
wait_http "$service/md5/"
wait_http "$proxied/1k"
answer=$(curl -sf --max-time 10 "$search")
if [[ $(grep -o 'https://pan.quark.cn' <<<"$answer" | wc -l) -lt 5 ]]; then
  echo "soak: the search did not find the sample page's links" >&2
  exit 1
fi

deadline=$((SECONDS + soak_seconds))
failures="$bench_work/failures"
touch "$failures"

# Runs "$@" until the deadline; a run whose exit status is not in the accepted list counts as a
# failure. curl: 28 is its own time-out, which the slow and aborting clients use to give up.
loop() {
  local name=$1 accepted=$2 status
  shift 2
  while ((SECONDS < deadline)); do
    status=0
    "$@" >/dev/null 2>&1 || status=$?
    if [[ " $accepted " != *" $status "* ]]; then
      echo "$name exit $status" >>"$failures"
    fi
  done
}

small() {
  local left=$((deadline - SECONDS)) out
  ((left > 0)) || return 0
  out=$(wrk -t1 -c8 -d"$((left < 15 ? left : 15))s" "$proxied/1k")
  ! grep -q -e "Non-2xx" -e "Socket errors" <<<"$out"
}
fetch_whole() {
  [[ $(curl -s -o /dev/null -w '%{http_code} %{size_download}' --max-time 30 "$1") == "200 $2" ]]
}
fetch_searches() {
  [[ $(curl -s -o /dev/null -w '%{http_code}' --max-time 30 "$search") == 200 ]]
}

clients=()
loop small 0 small &
clients+=($!)
loop large 0 fetch_whole "$proxied/10m" $((10 * 1024 * 1024)) &
clients+=($!)
loop slow "0 28" curl -s -o /dev/null --limit-rate 2M --max-time 3 "$proxied/100m" &
clients+=($!)
loop abort "0 28" curl -s -o /dev/null --max-time 0.2 "$proxied/100m" &
clients+=($!)
loop search 0 fetch_searches &
clients+=($!)

sample() {
  local served rss fds
  served=$(wc -l <"$bench_work/access.log")
  rss=$(status_kib "$service_pid" VmRSS)
  fds=$(find "/proc/$service_pid/fd" -mindepth 1 | wc -l)
  printf "%6s %10s %9s %10.1f %6s\n" "$1" "$served" "$(wc -l <"$failures")" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" "$fds"
  last_rss=$rss last_fds=$fds last_served=$served
}

echo "soak: ${soak_seconds}s of the mix against $service" >&2
printf "%6s %10s %9s %10s %6s\n" "t (s)" "served" "failures" "RSS (MiB)" "fds"
start=$SECONDS
sample 0
start_rss=$last_rss start_fds=$last_fds
minute_rss=""
while ((SECONDS < deadline)); do
  sleep "$sample_every"
  sample $((SECONDS - start))
  if [[ -z "$minute_rss" ]] && ((SECONDS - start >= 60)); then
    minute_rss=$last_rss
  fi
done
wait "${clients[@]}"  # each stops at the deadline, after at most one more request
sleep 2
sample end
if ! kill -0 "$service_pid" 2>/dev/null; then
  echo "soak: the service died" >&2
  exit 1
fi

awk -v served="$last_served" -v failed="$(wc -l <"$failures")" -v rss0="$start_rss" \
  -v rss1="$last_rss" -v minute="${minute_rss:-$last_rss}" -v fds0="$start_fds" \
  -v fds1="$last_fds" -v seconds="$soak_seconds" '
  BEGIN {
    printf "\n%d s: %d requests served, %d client-side failures\n", seconds, served, failed
    printf "resident memory: start %.1f MiB, after the first minute %.1f MiB, end %.1f MiB\n", rss0 / 1024, minute / 1024, rss1 / 1024
    printf "open descriptors: start %d, end %d (idle pooled connections may remain)\n", fds0, fds1
    level = (rss1 - minute) < 8 * 1024
    printf "memory levelled off: %s\n", level ? "yes" : "NO"
    exit !(level && failed == 0)
  }'
if [[ -s "$failures" ]]; then
  sort "$failures" | uniq -c >&2
fi
