#!/usr/bin/env bash
# Throughput of the proxy client against the curl command line, in one run: a loopback nginx
# (started here with its own temporary configuration) serves a 100 MiB file; both download it
# several times and the best runs are compared. Target: client / curl >= 1.0.
#
#   bench/client_throughput.sh            (BUILD=build/bench RUNS=15 SIZE_MIB=100 to change)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-build/bench}
runs=${RUNS:-15}
size_mib=${SIZE_MIB:-100}

cmake -S "$root" -B "$root/$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWAYGATE_BENCH=ON \
  -DWAYGATE_TESTS=OFF >/dev/null
cmake --build "$root/$build" --target client_throughput -j2 >/dev/null
program="$root/$build/bench/client_throughput"

work=$(mktemp -d)
nginx_pid=""
cleanup() {
  if [[ -n "$nginx_pid" ]]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/tmp"
chmod 755 "$work" "$work/www"
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$work/www/body.bin"
chmod 644 "$work/www/body.bin"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

{
  [[ $(id -u) == 0 ]] && echo "user root;"
  cat <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/error.log;
events {}
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/tmp;
  proxy_temp_path $work/tmp;
  fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp;
  scgi_temp_path $work/tmp;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
CONF
} >"$work/nginx.conf"

nginx -p "$work" -c "$work/nginx.conf" &
nginx_pid=$!
url="http://127.0.0.1:$port/body.bin"
for _ in $(seq 50); do
  curl -s -o /dev/null "$url" --max-time 1 -r 0-0 && break
  sleep 0.1
done

best_curl=0
for i in $(seq "$runs"); do
  rate=$(curl -s -o /dev/null -w '%{speed_download}' "$url")
  echo "curl run $i: $(awk -v r="$rate" 'BEGIN { printf "%.0f MiB/s", r / 1048576 }')" >&2
  best_curl=$(awk -v a="$best_curl" -v b="$rate" 'BEGIN { print (b > a ? b : a) }')
done
best_client=$("$program" "$url" "$runs")

awk -v c="$best_client" -v k="$best_curl" -v size="$size_mib" 'BEGIN {
  printf "body: %d MiB from a loopback nginx, best of the runs\n", size
  printf "proxy client: %8.0f MiB/s\n", c / 1048576
  printf "curl (CLI):   %8.0f MiB/s\n", k / 1048576
  printf "ratio client/curl: %.2f (target >= 1.0)\n", c / k
}'
