#!/usr/bin/env bash
# What one small proxied request costs Waygate, beside nginx as a reverse proxy on the same loopback
# origin, in the steady state (connections open, pools warm):
#   - system calls per request (strace -c -f on every process of the proxy, over a wrk run);
#   - heap allocations per request (a second Waygate with bench/allocation_counter preloaded). The
#     counter sees glibc's malloc only, while the production binary allocates through mimalloc
#     (its operator new never reaches malloc), so the counting Waygate is a build without mimalloc,
#     in $BUILD-glibc.
# Target: Waygate's system calls per request at most nginx's plus one (the access-log line).
#
#   bench/proxy_costs.sh    (BUILD=build/bench SECONDS_PER_RUN=5)
set -euo pipefail
source "$(dirname "$0")/support.bash"

seconds=${SECONDS_PER_RUN:-5}
connections=64

BUILD="${BUILD:-build/bench}-glibc" BENCH_CMAKE_FLAGS=-DWAYGATE_MIMALLOC=OFF \
  bench_build waygate allocation_counter
counting_bin=$bench_bin
bench_build waygate
bench_start
bench_www

origin_port=$(free_port)
nginx_origin_config origin auto "$origin_port"
start_nginx origin

proxy_port=$(free_port)
nginx_proxy_config proxy auto "$origin_port" "$proxy_port"
start_nginx proxy
proxy_pid=$nginx_pid

waygate_port=$(free_port)
WAYGATE_MODE=release "$bench_bin/waygate" -port "$waygate_port" \
  >/dev/null 2>>"$bench_work/waygate.log" &
waygate_pid=$!
bench_track "$waygate_pid"

counting_port=$(free_port)
counts="$bench_work/allocations"
WAYGATE_MODE=release LD_PRELOAD="$counting_bin/bench/liballocation_counter.so" \
  ALLOCATION_COUNT_FILE="$counts" "$counting_bin/waygate" -port "$counting_port" \
  >/dev/null 2>>"$bench_work/waygate.log" &
counting_pid=$!
bench_track "$counting_pid"

origin="http://127.0.0.1:$origin_port"
declare -A url=([nginx]="http://127.0.0.1:$proxy_port/1k"
  [waygate]="http://127.0.0.1:$waygate_port/api/proxy/$origin/1k"
  [counting]="http://127.0.0.1:$counting_port/api/proxy/$origin/1k")
declare -A pid=([nginx]=$proxy_pid [waygate]=$waygate_pid)
for target in nginx waygate counting; do
  wait_http "${url[$target]}"
done

# Requests a wrk run served.
wrk_requests() {
  wrk -t1 -c"$connections" -d"${seconds}s" "$1" | awk '/requests in/ { print $1 }'
}

# Every thread of the process and of its children, as strace -p arguments.
trace_targets() {
  local process thread
  for process in $(process_tree "$1"); do
    for thread in /proc/"$process"/task/*; do
      printf -- '-p %s ' "${thread##*/}"
    done
  done
}

declare -A calls per_call
for target in nginx waygate; do
  wrk_requests "${url[$target]}" >/dev/null # warm-up
  # shellcheck disable=SC2046
  strace -c -f -o "$bench_work/$target.strace" $(trace_targets "${pid[$target]}") &
  strace_pid=$!
  sleep 1
  requests=$(wrk_requests "${url[$target]}")
  kill -INT "$strace_pid"
  wait "$strace_pid" || true
  total=$(awk '$NF == "total" { print $(NF-2) }' "$bench_work/$target.strace")
  calls[$target]=$(awk -v t="$total" -v n="$requests" 'BEGIN { printf "%.2f", t / n }')
  per_call[$target]=$(awk -v n="$requests" '
    $1 ~ /^[0-9.]+$/ && $NF != "total" && NF >= 5 { printf "%s %.2f, ", $NF, $4 / n }' \
    "$bench_work/$target.strace")
  echo "$target: $requests requests, ${calls[$target]} system calls each: ${per_call[$target]}" >&2
done

wrk_requests "${url[counting]}" >/dev/null # warm-up
kill -USR2 "$counting_pid"
sleep 0.2
before=$(cat "$counts")
requests=$(wrk_requests "${url[counting]}")
kill -USR2 "$counting_pid"
sleep 0.2
after=$(cat "$counts")
allocations=$(awk -v a="$before" -v b="$after" -v n="$requests" 'BEGIN { printf "%.1f", (b - a) / n }')

awk -v n="${calls[nginx]}" -v w="${calls[waygate]}" -v a="$allocations" \
  -v pn="${per_call[nginx]}" -v pw="${per_call[waygate]}" '
  function verdict(ok) { return ok ? "met" : "MISSED" }
  BEGIN {
    printf "\nOne 1 KiB request through the proxy, steady state (wrk -t1 -c64)\n\n"
    printf "system calls per request: nginx %.2f, Waygate %.2f (target <= nginx + 1) %s\n", n, w, verdict(w <= n + 1)
    printf "  nginx:   %s\n  Waygate: %s\n", pn, pw
    printf "heap allocations per request, Waygate (glibc build): %.1f\n", a
  }'
