#!/usr/bin/env bash
# User-space instructions per proxied 1 KiB request, Waygate beside nginx as a reverse proxy, each
# run under valgrind's callgrind on the same loopback origin. Instructions are counted, not timed:
# the figure is the same from one run to the next and whatever else the machine is doing, so a
# change of a few percent in the work a request costs shows, which a clock on a shared machine
# cannot show. It says nothing of the kernel's share (system calls, wake-ups).
#
# Counting starts after a warm-up (connections open, pools warm) and covers one wrk run.
# With PROFILE=1 the callgrind files are kept, for callgrind_annotate.
#
#   bench/proxy_instructions.sh    (BUILD=build/bench SECONDS_PER_RUN=5 PROFILE=)
set -euo pipefail
source "$(dirname "$0")/support.bash"

seconds=${SECONDS_PER_RUN:-5}
connections=8

command -v valgrind >/dev/null || {
  echo "proxy_instructions: valgrind is needed" >&2
  exit 1
}
bench_build waygate
bench_start
bench_www

origin_port=$(free_port)
nginx_origin_config origin 2 "$origin_port"
start_nginx origin

# The reverse proxy as proxy_vs_nginx.sh runs it, as one process: a single worker without master.
proxy_port=$(free_port)
nginx_proxy_config proxy 1 "$origin_port" "$proxy_port"
sed -i 's/^daemon off;/daemon off;\nmaster_process off;/' "$bench_work/proxy.conf"

out="$bench_work/callgrind"
if [[ -n ${PROFILE:-} ]]; then
  out="$bench_root/build/callgrind"
fi
mkdir -p "$out"

# Runs the server command under callgrind, counts one wrk run against URL and prints
# instructions per request; the server is ended before it returns (this runs in a subshell, out of
# the reach of bench_cleanup).
count() {
  local name=$1 url=$2 pid requests file total
  shift 2
  valgrind --tool=callgrind --callgrind-out-file="$out/$name.%p" "$@" \
    >/dev/null 2>>"$bench_work/$name.valgrind.log" &
  pid=$!
  local _
  for _ in $(seq 300); do
    curl -s -o /dev/null --max-time 2 "$url" && break
    sleep 0.2
  done
  wrk -t1 -c"$connections" -d3s "$url" >/dev/null # warm-up
  callgrind_control -z "$pid" >/dev/null
  requests=$(wrk -t1 -c"$connections" -d"${seconds}s" "$url" | awk '/requests in/ { print $1 }')
  callgrind_control -d "$pid" >/dev/null
  file=$(ls -t "$out/$name.$pid"* | head -1)
  kill "$pid"
  wait "$pid" || true
  if [[ -z $file || -z $requests ]]; then
    cat "$bench_work/$name.valgrind.log" >&2
    return 1
  fi
  total=$(awk '/^(summary|totals):/ { print $2; exit }' "$file")
  awk -v t="$total" -v n="$requests" 'BEGIN { printf "%.0f\n", t / n }'
}

waygate_port=$(free_port)
waygate=$(WAYGATE_MODE=release count waygate \
  "http://127.0.0.1:$waygate_port/api/proxy/http://127.0.0.1:$origin_port/1k" \
  "$bench_bin/waygate" -port "$waygate_port")
nginx=$(count nginx "http://127.0.0.1:$proxy_port/1k" \
  nginx -p "$bench_work" -c "$bench_work/proxy.conf")

awk -v w="$waygate" -v n="$nginx" 'BEGIN {
  printf "\nUser-space instructions per proxied 1 KiB request (callgrind, wrk -t1 -c8)\n\n"
  printf "nginx reverse proxy  %8d\n", n
  printf "Waygate              %8d\n", w
  printf "Waygate / nginx      %8.2f\n", w / n
}'
