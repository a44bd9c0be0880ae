# Helpers shared by the service benchmarks (sourced, not run): the Release build, loopback nginx
# instances with their own temporary configuration, process bookkeeping and /proc readings.
# Everything listens on 127.0.0.1 only, and every process started here is ended on exit.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The origins are on loopback, which the web proxy refuses to reach by default.
export WAYGATE_TARGET_ALLOW=127.0.0.0/8
bench_pids=()
bench_work=""

# Builds the given targets of the Release build in $BUILD (default build/bench), configured with
# $BENCH_CMAKE_FLAGS besides.
bench_build() {
  local build="$bench_root/${BUILD:-build/bench}"
  # shellcheck disable=SC2086 # the flags are words
  cmake -S "$bench_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWAYGATE_BENCH=ON \
    -DWAYGATE_TESTS=OFF ${BENCH_CMAKE_FLAGS:-} >/dev/null
  cmake --build "$build" --target "$@" -j2 >/dev/null
  bench_bin="$build"
}

# A fresh temporary directory readable by nginx workers, removed on exit with every process.
bench_start() {
  bench_work=$(mktemp -d)
  chmod 755 "$bench_work"
  mkdir -p "$bench_work/tmp"
  trap bench_cleanup EXIT
  trap 'exit 130' INT TERM
}

bench_cleanup() {
  local pid
  for pid in "${bench_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${bench_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if [[ -n "$bench_work" ]]; then
    rm -rf "$bench_work"
  fi
}

# Remembers a background process so that it is ended on exit.
bench_track() {
  bench_pids+=("$1")
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Writes an nginx configuration: the common part, then the "http" block body read from stdin.
# Usage: nginx_config NAME WORKERS <<<'server { ... }'
nginx_config() {
  local name=$1 workers=$2
  {
    [[ $(id -u) == 0 ]] && echo "user root;"
    cat <<CONF
worker_processes $workers;
daemon off;
pid $bench_work/$name.pid;
error_log $bench_work/$name.error.log;
events { worker_connections 4096; }
http {
  default_type application/octet-stream;
  client_body_temp_path $bench_work/tmp;
  proxy_temp_path $bench_work/tmp;
  fastcgi_temp_path $bench_work/tmp;
  uwsgi_temp_path $bench_work/tmp;
  scgi_temp_path $bench_work/tmp;
  keepalive_requests 1000000;
CONF
    cat
    echo "}"
  } >"$bench_work/$name.conf"
}

# nginx serving the static files of $www on ORIGIN_PORT, without an access log: the origin.
# Usage: nginx_origin_config NAME WORKERS ORIGIN_PORT
nginx_origin_config() {
  nginx_config "$1" "$2" <<CONF
  access_log off;
  server {
    listen 127.0.0.1:$3;
    root $www;
  }
CONF
}

# nginx at its best as a reverse proxy of the origin on ORIGIN_PORT, listening on PROXY_PORT:
# kept-alive upstream connections, default buffering, one access-log line per request to /dev/null.
# Usage: nginx_proxy_config NAME WORKERS ORIGIN_PORT PROXY_PORT
nginx_proxy_config() {
  local origin_port=$3 proxy_port=$4
  nginx_config "$1" "$2" <<CONF
  access_log /dev/null;
  upstream origin {
    server 127.0.0.1:$origin_port;
    keepalive 64;
  }
  server {
    listen 127.0.0.1:$proxy_port;
    location / {
      proxy_pass http://origin;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
    }
  }
CONF
}

# Starts the nginx of configuration NAME in the background; sets nginx_pid (its master).
start_nginx() {
  nginx -p "$bench_work" -c "$bench_work/$1.conf" &
  nginx_pid=$!
  bench_track "$nginx_pid"
}

# Static files for a loopback nginx origin, readable by its workers: a 1 KiB body of random bytes,
# and one of each further size given in bytes (named by its size: 104857600 for 100 MiB).
# Sets www to the folder.
bench_www() {
  local size
  www="$bench_work/www"
  mkdir -p "$www"
  chmod 755 "$www"
  head -c 1024 /dev/urandom >"$www/1k"
  for size in "$@"; do
    head -c "$size" /dev/urandom >"$www/$size"
  done
  chmod 644 "$www"/*
}

# A certificate authority of the run's own and a certificate for 127.0.0.1 that it issued:
# ca.pem, origin.pem and origin.key in the folder it sets tls to.
bench_tls() {
  tls="$bench_work/tls"
  mkdir -p "$tls"
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=bench CA" \
    -keyout "$tls/ca.key" -out "$tls/ca.pem" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$tls/origin.key" \
    -out "$tls/origin.csr" 2>/dev/null
  openssl x509 -req -in "$tls/origin.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial \
    -days 2 -extfile <(printf 'subjectAltName=IP:127.0.0.1\n') -out "$tls/origin.pem" 2>/dev/null
  chmod 644 "$tls"/*
}

# Runs wrk with the arguments after LABEL and prints its report. Fails, showing the report under
# LABEL on standard error, when an answer was not 2xx or a socket failed.
wrk_checked() {
  local label=$1 out
  shift
  out=$(wrk "$@")
  if grep -q -e "Non-2xx" -e "Socket errors" <<<"$out"; then
    echo "$label:" >&2
    echo "$out" >&2
    return 1
  fi
  echo "$out"
}

# Waits (at most 10 s) until the URL answers.
wait_http() {
  local _
  for _ in $(seq 100); do
    curl -s -o /dev/null --max-time 1 "$1" && return 0
    sleep 0.1
  done
  echo "no answer from $1" >&2
  return 1
}

# A process and its children (nginx: master and workers).
process_tree() {
  echo "$1"
  pgrep -P "$1" || true
}

# CPU time (user + system) in clock ticks used so far by a process and its children.
cpu_ticks() {
  local pid total=0
  for pid in $(process_tree "$1"); do
    total=$((total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0)))
  done
  echo "$total"
}

# A field of /proc/PID/status in KiB (VmRSS, VmHWM).
status_kib() {
  awk -v field="$2:" '$1 == field { print $2 }' "/proc/$1/status"
}

# Bytes that process PID has taken from its connections to local port PORT: what its kernel
# received on them less what still waits unread in their receive queues.
upstream_read_bytes() {
  ss -tinpH state established "( dport = :$2 )" | awk -v pid="pid=$1," '
    /users:/ { mine = index($0, pid) > 0; queued = $1; next }
    mine && match($0, /bytes_received:[0-9]+/) {
      total += substr($0, RSTART + 15, RLENGTH - 15) - queued
    }
    END { print total + 0 }'
}

# The median of the numbers given as arguments.
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
