#!/usr/bin/env bash
# Waygate's memory while it rewrites large HLS playlists through /api/proxy/m3u8/, from a loopback
# nginx, each case on a fresh Waygate read by curl at full speed:
#   - short lines: a 32 MiB playlist of 16 Mi two-byte lines ("x\n") under a 1 KiB base URL, so
#     that the rewritten text would be some 17 GB (the outbound client's 10-second deadline ends
#     it first: the figure is what the service holds while rewriting at full pace);
#   - typical lines: a 32 MiB media playlist ("#EXTINF:4.000,\nsegment_0000001.ts\n"), sent as
#     is and gzip-compressed by nginx (decoded by the service before rewriting).
# Prints per case: bytes the client received, seconds, MB/s of rewritten output, the idle
# resident memory and its peak while rewriting (VmHWM). Target: < 16 MiB growth in every case.
#
#   bench/playlist_memory.sh    (BUILD=build/bench)
set -euo pipefail
source "$(dirname "$0")/support.bash"

playlist_bytes=$((32 * 1024 * 1024))

bench_build waygate
bench_start
segment=$(printf 'd%.0s' $(seq 250))
long_dir="$segment/$segment/$segment/$segment"  # a file name has at most 255 bytes
www="$bench_work/www"
mkdir -p "$www/$long_dir"
chmod -R 755 "$www"
# 16 Mi lines of "x\n", the same size of typical media playlist entries, and a small one.
yes x | head -c "$playlist_bytes" >"$www/$long_dir/short.m3u8" || true # yes ends on SIGPIPE
awk -v bytes="$playlist_bytes" 'BEGIN {
  print "#EXTM3U"; print "#EXT-X-TARGETDURATION:4"; size = 38
  for (i = 0; size < bytes; i++) { printf "#EXTINF:4.000,\nsegment_%07d.ts\n", i; size += 34 }
}' | head -c "$playlist_bytes" >"$www/typical.m3u8" || true
printf '#EXTM3U\n#EXTINF:4.000,\nsegment_0000000.ts\n' >"$www/small.m3u8"
chmod 644 "$www/$long_dir/short.m3u8" "$www/typical.m3u8" "$www/small.m3u8"

origin_port=$(free_port)
nginx_config origin 1 <<CONF
  access_log off;
  sendfile on;
  types { application/vnd.apple.mpegurl m3u8; }
  gzip on;
  gzip_types application/vnd.apple.mpegurl;
  server {
    listen 127.0.0.1:$origin_port;
    root $www;
  }
CONF
start_nginx origin
wait_http "http://127.0.0.1:$origin_port/typical.m3u8"

# One case on a fresh Waygate: prints "received seconds idle-KiB hwm-KiB".
run_case() {
  local path=$1 encoding=$2 port pid idle hwm result
  port=$(free_port)
  WAYGATE_MODE=release "$bench_bin/waygate" -port "$port" >/dev/null 2>>"$bench_work/waygate.log" &
  pid=$!
  bench_track "$pid"
  wait_http "http://127.0.0.1:$port/md5/"
  # A small playlist sets up the worker loops and the outbound client first.
  curl -s -o /dev/null "http://127.0.0.1:$port/api/proxy/m3u8/http://127.0.0.1:$origin_port/small.m3u8"
  sleep 1
  idle=$(status_kib "$pid" VmRSS)
  result=$(curl -s -o /dev/null -H "Accept-Encoding: $encoding" --max-time 30 \
    -w '%{size_download} %{time_total}' \
    "http://127.0.0.1:$port/api/proxy/m3u8/http://127.0.0.1:$origin_port/$path" || true)
  hwm=$(status_kib "$pid" VmHWM)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "$result $idle $hwm"
}

declare -A cases=(
  [short]="$long_dir/short.m3u8|identity"
  [typical]="typical.m3u8|identity"
  [typical-gzip]="typical.m3u8|gzip"
)
printf '\nPlaylist rewriting, 32 MiB playlists through a fresh Waygate each (curl at full speed)\n\n'
printf '%-14s %14s %9s %14s %10s %10s %8s\n' "" "bytes out" "seconds" "MB/s out" "idle MiB" \
  "peak MiB" "growth"
for name in short typical typical-gzip; do
  IFS='|' read -r path encoding <<<"${cases[$name]}"
  read -r received seconds idle hwm <<<"$(run_case "$path" "$encoding")"
  awk -v name="$name" -v received="$received" -v seconds="$seconds" -v idle="$idle" -v hwm="$hwm" \
    'BEGIN {
      growth = (hwm - idle) / 1024
      printf "%-14s %14.0f %9.2f %14.1f %10.1f %10.1f %6.1f %s\n", name, received, seconds,
        received / seconds / 1e6, idle / 1024, hwm / 1024, growth, growth < 16 ? "met" : "MISSED"
    }'
done
