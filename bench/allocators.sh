#!/usr/bin/env bash
# Whether another allocator would serve Waygate better than glibc's: one binary built without the
# mimalloc it links by default, run as it is and with Debian's mimalloc or jemalloc preloaded,
# each on the web proxy's 1 KiB request at 64 connections over a plain and an HTTPS origin
# (requests/s, CPU per request), and its memory after that load.
#
#   bench/allocators.sh    (BUILD=build/bench DURATION=10 ROUNDS=3; builds in $BUILD-glibc)
set -euo pipefail
source "$(dirname "$0")/support.bash"

duration=${DURATION:-10}
rounds=${ROUNDS:-3}
libs=/usr/lib/x86_64-linux-gnu
declare -A preload=([glibc]="" [mimalloc]="$libs/libmimalloc.so.2" [jemalloc]="$libs/libjemalloc.so.2")
allocators=(glibc mimalloc jemalloc)

BUILD="${BUILD:-build/bench}-glibc" BENCH_CMAKE_FLAGS=-DWAYGATE_MIMALLOC=OFF bench_build waygate
bench_start
bench_www
bench_tls

origin_port=$(free_port)
origin_tls_port=$(free_port)
nginx_config origin auto <<CONF
  access_log off;
  server {
    listen 127.0.0.1:$origin_port;
    root $www;
  }
  server {
    listen 127.0.0.1:$origin_tls_port ssl;
    ssl_certificate $tls/origin.pem;
    ssl_certificate_key $tls/origin.key;
    root $www;
  }
CONF
start_nginx origin

declare -A pid port
for allocator in "${allocators[@]}"; do
  port[$allocator]=$(free_port)
  LD_PRELOAD="${preload[$allocator]}" WAYGATE_MODE=release SSL_CERT_FILE="$tls/ca.pem" \
    "$bench_bin/waygate" -port "${port[$allocator]}" >/dev/null 2>>"$bench_work/waygate.log" &
  pid[$allocator]=$!
  bench_track "${pid[$allocator]}"
done

# requests/s and CPU microseconds per request of one wrk run.
wrk_run() {
  local allocator=$1 target=$2 seconds=$3 out before after
  before=$(cpu_ticks "${pid[$allocator]}")
  out=$(wrk -t2 -c64 -d"${seconds}s" \
    "http://127.0.0.1:${port[$allocator]}/api/proxy/$target/1k")
  after=$(cpu_ticks "${pid[$allocator]}")
  awk -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" '
    /requests in/ { n = $1 } /^Requests\/sec:/ { rps = $2 }
    END { printf "%.0f %.1f\n", rps, ticks / hz * 1e6 / n }' <<<"$out"
}

declare -A rps cpu
for allocator in "${allocators[@]}"; do
  wait_http "http://127.0.0.1:${port[$allocator]}/md5/"
  for target in "http://127.0.0.1:$origin_port" "https://127.0.0.1:$origin_tls_port"; do
    wrk_run "$allocator" "$target" 2 >/dev/null
  done
done
for round in $(seq "$rounds"); do
  for allocator in "${allocators[@]}"; do
    for scheme in http https; do
      if [[ $scheme == http ]]; then target="http://127.0.0.1:$origin_port"; else target="https://127.0.0.1:$origin_tls_port"; fi
      read -r r c <<<"$(wrk_run "$allocator" "$target" "$duration")"
      echo "round $round $allocator $scheme: $r req/s, $c us CPU" >&2
      rps[$allocator.$scheme]+=" $r"
      cpu[$allocator.$scheme]+=" $c"
    done
  done
done

printf '\n%-10s %14s %12s %14s %12s %12s %12s\n' allocator "http req/s" "CPU us/req" "https req/s" "CPU us/req" "VmRSS MiB" "VmHWM MiB"
for allocator in "${allocators[@]}"; do
  printf '%-10s %14.0f %12.1f %14.0f %12.1f %12.1f %12.1f\n' "$allocator" \
    "$(median ${rps[$allocator.http]})" "$(median ${cpu[$allocator.http]})" \
    "$(median ${rps[$allocator.https]})" "$(median ${cpu[$allocator.https]})" \
    "$(awk '{ print $1 / 1024 }' <<<"$(status_kib "${pid[$allocator]}" VmRSS)")" \
    "$(awk '{ print $1 / 1024 }' <<<"$(status_kib "${pid[$allocator]}" VmHWM)")"
done
