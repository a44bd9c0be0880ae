#!/usr/bin/env bash
# The service's memory while 100 clients ask for a 100 MiB body through the web proxy and then read
# nothing. Each stream stops once the socket buffers are full (the upstream is read only as fast
# as the client takes the bytes), so what the service holds per client is bounded: one piece of
# the body and its connection's buffer. The outbound deadline ends every stream at 10 s; the
# clients keep their connections open until the end of the run.
#
#   bench/stalled_readers.sh    (BUILD=build/bench CLIENTS=100 HOLD_SECONDS=15)
set -euo pipefail
source "$(dirname "$0")/support.bash"

clients=${CLIENTS:-100}
hold=${HOLD_SECONDS:-15}

bench_build waygate
bench_start
www="$bench_work/www"
mkdir -p "$www"
chmod 755 "$www"
head -c $((100 * 1024 * 1024)) /dev/zero >"$www/100m"
chmod 644 "$www/100m"

origin_port=$(free_port)
nginx_config origin auto <<CONF
  access_log off;
  sendfile on;
  server {
    listen 127.0.0.1:$origin_port;
    root $www;
  }
CONF
start_nginx origin

port=$(free_port)
WAYGATE_MODE=release "$bench_bin/waygate" -port "$port" >/dev/null 2>>"$bench_work/waygate.log" &
pid=$!
bench_track "$pid"
url_path="/api/proxy/http://127.0.0.1:$origin_port/100m"
wait_http "http://127.0.0.1:$port/md5/"
curl -s -o /dev/null --max-time 20 "http://127.0.0.1:$port$url_path"  # loops and pools set up
sleep 1
idle=$(status_kib "$pid" VmRSS)

# The clients: each sends its request and never reads.
python3 - "$port" "$url_path" "$clients" "$hold" <<'PY' &
import socket, sys, time
port, path, count, hold = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
held = []
for _ in range(count):
    s = socket.create_connection(("127.0.0.1", port))
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    s.sendall(f"GET {path} HTTP/1.1\r\nHost: bench\r\n\r\n".encode())
    held.append(s)
time.sleep(hold)
PY
clients_pid=$!
bench_track "$clients_pid"
peak=$idle
for second in $(seq "$hold"); do
  sleep 1
  rss=$(status_kib "$pid" VmRSS)
  echo "t=${second}s VmRSS $rss KiB" >&2
  ((rss > peak)) && peak=$rss
done
wait "$clients_pid" || true
sleep 2
after=$(status_kib "$pid" VmRSS)
awk -v idle="$idle" -v peak="$peak" -v after="$after" -v n="$clients" 'BEGIN {
  printf "\n%d clients that never read a 100 MiB body\n", n
  printf "VmRSS idle %.1f MiB, peak %.1f MiB (growth %.1f MiB, %.0f KiB per client), after %.1f MiB\n",
    idle / 1024, peak / 1024, (peak - idle) / 1024, (peak - idle) / n, after / 1024
}'
