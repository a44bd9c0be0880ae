#!/usr/bin/env bash
# Waygate's web proxy against nginx as a reverse proxy, side by side in one run on one loopback
# origin (an nginx serving static files over HTTP, and the same files over HTTPS):
#   - requests per second for a 1 KiB body at 64 connections (wrk), and the proxy's CPU time per
#     request, against the origin directly, nginx as a proxy and Waygate; the same with the HTTPS
#     origin (nginx keeps its upstream connections and reuses TLS sessions), Waygate started
#     with -proxy, through nginx as a local forward proxy, and Waygate with its workers kept to
#     one CPU each (WAYGATE_PIN_WORKERS=1);
#   - the peak memory of Waygate and of nginx under the HTTPS load;
#   - MB/s (10^6 bytes) for a 100 MiB body (curl -o /dev/null), through each;
#   - Waygate's resident memory while one client reads a 100 MiB body through it at 1 MB/s.
# Targets: Waygate >= 0.9x nginx's requests/s (plain and HTTPS) at <= 1.3x its CPU per request,
# peak memory under the HTTPS load at most nginx's + 10 MiB, >= 1.2x its MB/s, < 4 MiB memory
# growth with the slow client. wrk, curl, the origin and the proxy under test all share the
# machine's cores, so the absolute figures depend on how many it has; the ratios are what counts.
#
# With BASELINE set to another Waygate binary (an earlier build), that binary runs beside on the
# plain 1 KiB case, in the same rounds, so that a change is measured against what it changed.
#
#   bench/proxy_vs_nginx.sh    (BUILD=build/bench DURATION=10 ROUNDS=3 RUNS=5 SLOW_SECONDS=20
#                               BASELINE=)
set -euo pipefail
source "$(dirname "$0")/support.bash"

duration=${DURATION:-10}
rounds=${ROUNDS:-3}
runs=${RUNS:-5}
slow_seconds=${SLOW_SECONDS:-20}
connections=64
big_bytes=$((100 * 1024 * 1024))

bench_build waygate
bench_start
bench_www "$big_bytes"

bench_tls
export CURL_CA_BUNDLE="$tls/ca.pem"  # for the checks below; wrk does not verify

origin_port=$(free_port)
origin_tls_port=$(free_port)
nginx_config origin auto <<CONF
  access_log off;
  sendfile on;
  tcp_nopush on;
  server {
    listen 127.0.0.1:$origin_port;
    root $www;
  }
  server {
    listen 127.0.0.1:$origin_tls_port ssl;
    ssl_certificate $tls/origin.pem;
    ssl_certificate_key $tls/origin.key;
    ssl_session_cache shared:tls:1m;
    root $www;
  }
CONF
start_nginx origin
origin_pid=$nginx_pid

# nginx at its best as a reverse proxy: kept-alive upstream connections, default buffering. Like
# Waygate it writes one access-log line per request, to /dev/null.
proxy_port=$(free_port)
proxy_tls_port=$(free_port)
nginx_config proxy auto <<CONF
  access_log /dev/null;
  upstream origin {
    server 127.0.0.1:$origin_port;
    keepalive 64;
  }
  upstream origin_tls {
    server 127.0.0.1:$origin_tls_port;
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
  server {
    listen 127.0.0.1:$proxy_tls_port;
    location / {
      proxy_pass https://origin_tls;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_ssl_session_reuse on;
      proxy_ssl_verify on;
      proxy_ssl_trusted_certificate $tls/ca.pem;
      proxy_ssl_name 127.0.0.1;
    }
  }
CONF
start_nginx proxy
proxy_pid=$nginx_pid

# nginx as a forward proxy for plain-HTTP targets: what a -proxy setting points Waygate at.
forward_port=$(free_port)
nginx_config forward auto <<CONF
  access_log /dev/null;
  server {
    listen 127.0.0.1:$forward_port;
    location / {
      proxy_pass http://\$http_host\$request_uri;
      proxy_http_version 1.1;
    }
  }
CONF
start_nginx forward

# Starts the production binary (one worker per core, access log to /dev/null), trusting the run's
# certificate authority besides the system store, with the flags given; sets waygate_pid and
# waygate_port. waygate_binary, when set, names another binary to start; pin_workers=1 starts it
# with its workers kept to one CPU each (WAYGATE_PIN_WORKERS).
start_waygate() {
  waygate_port=$(free_port)
  WAYGATE_MODE=release SSL_CERT_FILE="$tls/ca.pem" WAYGATE_PIN_WORKERS="${pin_workers:-}" \
    "${waygate_binary:-$bench_bin/waygate}" \
    -port "$waygate_port" "$@" \
    >/dev/null 2>>"$bench_work/waygate.log" &
  waygate_pid=$!
  bench_track "$waygate_pid"
}
start_waygate
plain_pid=$waygate_pid plain_port=$waygate_port
start_waygate
tls_pid=$waygate_pid tls_port=$waygate_port
start_waygate -proxy "http://127.0.0.1:$forward_port"
forwarded_pid=$waygate_pid forwarded_port=$waygate_port
pin_workers=1 start_waygate
pinned_pid=$waygate_pid pinned_port=$waygate_port
waygate_pid=$plain_pid waygate_port=$plain_port

origin="http://127.0.0.1:$origin_port"
origin_tls="https://127.0.0.1:$origin_tls_port"
declare -A base=(
  [origin]="$origin"
  [nginx]="http://127.0.0.1:$proxy_port"
  [waygate]="http://127.0.0.1:$plain_port/api/proxy/$origin"
  [origin-tls]="$origin_tls"
  [nginx-tls]="http://127.0.0.1:$proxy_tls_port"
  [waygate-tls]="http://127.0.0.1:$tls_port/api/proxy/$origin_tls"
  [waygate-proxy]="http://127.0.0.1:$forwarded_port/api/proxy/$origin"
  [waygate-pinned]="http://127.0.0.1:$pinned_port/api/proxy/$origin"
)
declare -A pid=([origin]=$origin_pid [nginx]=$proxy_pid [waygate]=$plain_pid
  [origin-tls]=$origin_pid [nginx-tls]=$proxy_pid [waygate-tls]=$tls_pid
  [waygate-proxy]=$forwarded_pid [waygate-pinned]=$pinned_pid)
targets=(origin nginx waygate origin-tls nginx-tls waygate-tls waygate-proxy waygate-pinned)
if [[ -n ${BASELINE:-} ]]; then
  waygate_binary=$BASELINE start_waygate
  base[baseline]="http://127.0.0.1:$waygate_port/api/proxy/$origin"
  pid[baseline]=$waygate_pid
  targets+=(baseline)
  waygate_pid=$plain_pid waygate_port=$plain_port
fi
big_targets=(origin nginx waygate)

for target in "${targets[@]}"; do
  wait_http "${base[$target]}/1k"
  if ! curl -sf --max-time 5 "${base[$target]}/1k" | cmp -s - "$www/1k"; then
    echo "proxy_vs_nginx: $target does not relay the 1 KiB body unchanged" >&2
    exit 1
  fi
done

# One wrk run; prints "requests/s CPU-microseconds-per-request p99-milliseconds" for the target's
# processes.
wrk_run() {
  local target=$1 seconds=$2 out before after requests rps p99
  before=$(cpu_ticks "${pid[$target]}")
  out=$(wrk_checked "proxy_vs_nginx: $target answered with errors" \
    --latency -t2 -c"$connections" -d"${seconds}s" "${base[$target]}/1k") || return 1
  after=$(cpu_ticks "${pid[$target]}")
  requests=$(awk '/requests in/ { print $1 }' <<<"$out")
  rps=$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")
  # wrk writes "99%    6.47ms"; the unit is us, ms or s.
  p99=$(awk '$1 == "99%" { v = $2; if (v ~ /us$/) v /= 1000; else if (v ~ /ms$/) v += 0;
    else v *= 1000; print v }' <<<"$out")
  awk -v rps="$rps" -v n="$requests" -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" \
    -v p99="$p99" 'BEGIN { printf "%.0f %.1f %.2f\n", rps, ticks / hz * 1e6 / n, p99 }'
}

# Resident memory of a process and its children, in KiB.
tree_rss() {
  local pid total=0
  for pid in $(process_tree "$1"); do
    total=$((total + $(status_kib "$pid" VmRSS)))
  done
  echo "$total"
}

echo "== 1 KiB body, wrk -t2 -c$connections -d${duration}s, $rounds rounds in turn" >&2
declare -A rps_runs cpu_runs p99_runs
tls_idle_rss=$(status_kib "$tls_pid" VmRSS)
nginx_idle_rss=$(tree_rss "$proxy_pid")
nginx_tls_peak=0
for target in "${targets[@]}"; do
  wrk_run "$target" 2 >/dev/null # warm-up: connections and pools
done
for round in $(seq "$rounds"); do
  for target in "${targets[@]}"; do
    result=$(wrk_run "$target" "$duration")
    read -r rps cpu p99 <<<"$result"
    echo "round $round $target: $rps req/s, $cpu us CPU per request, p99 $p99 ms" >&2
    rps_runs[$target]+=" $rps"
    cpu_runs[$target]+=" $cpu"
    p99_runs[$target]+=" $p99"
    if [[ $target == nginx-tls ]]; then
      rss=$(tree_rss "$proxy_pid")
      ((rss > nginx_tls_peak)) && nginx_tls_peak=$rss
    fi
  done
done
tls_hwm=$(status_kib "$tls_pid" VmHWM)
tls_after_rss=$(status_kib "$tls_pid" VmRSS)

echo "== 100 MiB body, curl -o /dev/null, $runs runs in turn" >&2
declare -A mbs_runs
for run in $(seq "$runs"); do
  for target in "${big_targets[@]}"; do
    result=$(curl -s -o /dev/null --max-time 120 \
      -w '%{http_code} %{size_download} %{speed_download}' "${base[$target]}/$big_bytes" || true)
    read -r code size speed <<<"$result"
    if [[ "$code" != 200 || "$size" != "$big_bytes" ]]; then
      echo "proxy_vs_nginx: $target gave status $code and $size bytes for the 100 MiB body" >&2
      exit 1
    fi
    mbs=$(awk -v s="$speed" 'BEGIN { printf "%.0f", s / 1e6 }')
    echo "run $run $target: $mbs MB/s" >&2
    mbs_runs[$target]+=" $mbs"
  done
done
waygate_loaded_rss=$(status_kib "$waygate_pid" VmRSS)

# A fresh Waygate for the memory reading, so that the baseline is the idle service (after one
# request has set up the worker loops and the client) rather than the one just loaded by wrk.
echo "== slow client: 100 MiB at 1 MB/s for ${slow_seconds}s through a fresh Waygate" >&2
start_waygate
slow_url="http://127.0.0.1:$waygate_port/api/proxy/$origin/$big_bytes"
wait_http "http://127.0.0.1:$waygate_port/api/proxy/$origin/1k"
sleep 1
idle_rss=$(status_kib "$waygate_pid" VmRSS)
# The client writes to a file, so that what it has received can be read at each sample.
curl -s -o "$bench_work/slow.bin" --limit-rate 1M --max-time $((slow_seconds + 5)) "$slow_url" &
slow_pid=$!
bench_track "$slow_pid"
peak_rss=$idle_rss
# The widest lead of what Waygate took from the origin over what the client had, while the stream
# ran (the outbound deadline ends it at 10 s, and with it the upstream connection).
lead=0 lead_taken=0 lead_received=0
for second in $(seq "$slow_seconds"); do
  sleep 1
  rss=$(status_kib "$waygate_pid" VmRSS)
  taken=$(upstream_read_bytes "$waygate_pid" "$origin_port")
  received=$(stat -c %s "$bench_work/slow.bin")
  echo "t=${second}s VmRSS ${rss} KiB, client has $received bytes, Waygate took $taken" >&2
  if ((taken - received > lead)); then
    lead=$((taken - received)) lead_taken=$taken lead_received=$received
  fi
  if ((rss > peak_rss)); then
    peak_rss=$rss
  fi
done
hwm=$(status_kib "$waygate_pid" VmHWM)
kill "$slow_pid" 2>/dev/null || true  # it may have ended: the outbound deadline cuts the stream at 10 s
wait "$slow_pid" || true
sleep 1
after_rss=$(status_kib "$waygate_pid" VmRSS)

rps_o=$(median ${rps_runs[origin]}) rps_n=$(median ${rps_runs[nginx]}) rps_w=$(median ${rps_runs[waygate]})
cpu_o=$(median ${cpu_runs[origin]}) cpu_n=$(median ${cpu_runs[nginx]}) cpu_w=$(median ${cpu_runs[waygate]})
rps_ot=$(median ${rps_runs[origin-tls]}) rps_nt=$(median ${rps_runs[nginx-tls]})
rps_wt=$(median ${rps_runs[waygate-tls]}) rps_wp=$(median ${rps_runs[waygate-proxy]})
cpu_ot=$(median ${cpu_runs[origin-tls]}) cpu_nt=$(median ${cpu_runs[nginx-tls]})
cpu_wt=$(median ${cpu_runs[waygate-tls]}) cpu_wp=$(median ${cpu_runs[waygate-proxy]})
rps_b=$(median ${rps_runs[baseline]:-0}) cpu_b=$(median ${cpu_runs[baseline]:-0})
rps_wq=$(median ${rps_runs[waygate-pinned]}) cpu_wq=$(median ${cpu_runs[waygate-pinned]})
p99_wq=$(median ${p99_runs[waygate-pinned]})
p99_o=$(median ${p99_runs[origin]}) p99_n=$(median ${p99_runs[nginx]}) p99_w=$(median ${p99_runs[waygate]})
p99_nt=$(median ${p99_runs[nginx-tls]}) p99_wt=$(median ${p99_runs[waygate-tls]})
p99_b=$(median ${p99_runs[baseline]:-0})
mbs_o=$(median ${mbs_runs[origin]}) mbs_n=$(median ${mbs_runs[nginx]}) mbs_w=$(median ${mbs_runs[waygate]})

awk -v rps_o="$rps_o" -v rps_n="$rps_n" -v rps_w="$rps_w" \
  -v cpu_o="$cpu_o" -v cpu_n="$cpu_n" -v cpu_w="$cpu_w" \
  -v rps_ot="$rps_ot" -v rps_nt="$rps_nt" -v rps_wt="$rps_wt" -v rps_wp="$rps_wp" \
  -v cpu_ot="$cpu_ot" -v cpu_nt="$cpu_nt" -v cpu_wt="$cpu_wt" -v cpu_wp="$cpu_wp" \
  -v tls_idle="$tls_idle_rss" -v tls_hwm="$tls_hwm" -v tls_after="$tls_after_rss" \
  -v nginx_idle="$nginx_idle_rss" -v nginx_tls_peak="$nginx_tls_peak" \
  -v mbs_o="$mbs_o" -v mbs_n="$mbs_n" -v mbs_w="$mbs_w" \
  -v rounds="$rounds" -v runs="$runs" -v loaded="$waygate_loaded_rss" \
  -v idle="$idle_rss" -v peak="$peak_rss" -v hwm="$hwm" -v after="$after_rss" \
  -v received="$lead_received" -v taken="$lead_taken" \
  -v slow="$slow_seconds" -v rps_b="$rps_b" -v cpu_b="$cpu_b" \
  -v p99_o="$p99_o" -v p99_n="$p99_n" -v p99_w="$p99_w" -v p99_nt="$p99_nt" -v p99_wt="$p99_wt" \
  -v p99_b="$p99_b" -v cores="$(nproc)" -v rps_wq="$rps_wq" -v cpu_wq="$cpu_wq" -v p99_wq="$p99_wq" '
  function verdict(ok) { return ok ? "met" : "MISSED" }
  BEGIN {
    printf "\nWeb proxy on loopback (%d cores shared by load generator, origin and proxy)\n", cores
    printf "medians of %d wrk rounds and %d curl runs\n\n", rounds, runs
    printf "%-22s %12s %14s %10s %14s\n", "", "req/s 1 KiB", "CPU us/req", "p99 ms", "MB/s 100 MiB"
    printf "%-22s %12d %14.1f %10.2f %14d\n", "origin (direct)", rps_o, cpu_o, p99_o, mbs_o
    printf "%-22s %12d %14.1f %10.2f %14d\n", "nginx reverse proxy", rps_n, cpu_n, p99_n, mbs_n
    printf "%-22s %12d %14.1f %10.2f %14d\n", "Waygate", rps_w, cpu_w, p99_w, mbs_w
    printf "%-22s %12d %14.1f\n", "HTTPS origin (direct)", rps_ot, cpu_ot
    printf "%-22s %12d %14.1f %10.2f\n", "nginx to HTTPS", rps_nt, cpu_nt, p99_nt
    printf "%-22s %12d %14.1f %10.2f\n", "Waygate to HTTPS", rps_wt, cpu_wt, p99_wt
    printf "%-22s %12d %14.1f\n", "Waygate, -proxy nginx", rps_wp, cpu_wp
    printf "%-22s %12d %14.1f %10.2f\n", "Waygate, pinned", rps_wq, cpu_wq, p99_wq
    if (rps_b > 0) {
      printf "%-22s %12d %14.1f %10.2f\n", "baseline build", rps_b, cpu_b, p99_b
    }
    printf "(CPU us/req: CPU time of that server alone per request; for the proxies the origin\n"
    printf " works as well; with -proxy the forward proxy is not counted)\n\n"
    printf "Waygate / nginx requests/s:        %.2f (target >= 0.9) %s\n", rps_w / rps_n, verdict(rps_w >= 0.9 * rps_n)
    printf "Waygate / nginx CPU per request:   %.2f (target <= 1.3) %s\n", cpu_w / cpu_n, verdict(cpu_w <= 1.3 * cpu_n)
    printf "HTTPS: Waygate / nginx requests/s: %.2f (target >= 0.9) %s\n", rps_wt / rps_nt, verdict(rps_wt >= 0.9 * rps_nt)
    printf "HTTPS: Waygate / nginx CPU:        %.2f (target <= 1.3) %s\n", cpu_wt / cpu_nt, verdict(cpu_wt <= 1.3 * cpu_nt)
    printf "Waygate / nginx p99 latency:       %.2f (target <= 1.5) %s\n", p99_w / p99_n, verdict(p99_w <= 1.5 * p99_n)
    printf "HTTPS: Waygate / nginx p99:        %.2f\n", p99_wt / p99_nt
    printf "Waygate pinned / nginx p99:        %.2f, requests/s %.2f, CPU %.2f\n", p99_wq / p99_n, rps_wq / rps_n, cpu_wq / cpu_n
    printf "Waygate / nginx MB/s:              %.2f (target >= 1.2) %s\n", mbs_w / mbs_n, verdict(mbs_w >= 1.2 * mbs_n)
    if (rps_b > 0) {
      printf "baseline / nginx requests/s, CPU:  %.2f, %.2f\n", rps_b / rps_n, cpu_b / cpu_n
      printf "Waygate / baseline requests/s:     %.3f\nWaygate / baseline CPU per request: %.3f\n", rps_w / rps_b, cpu_w / cpu_b
    }
    printf "\nmemory under the HTTPS load: Waygate idle %.1f MiB, peak (VmHWM) %.1f MiB, after %.1f MiB;\n", tls_idle / 1024, tls_hwm / 1024, tls_after / 1024
    printf "  nginx (master and workers) idle %.1f MiB, peak %.1f MiB: Waygate peak - nginx peak %.1f MiB (target <= 10) %s\n", nginx_idle / 1024, nginx_tls_peak / 1024, (tls_hwm - nginx_tls_peak) / 1024, verdict(tls_hwm - nginx_tls_peak <= 10 * 1024)
    growth = (peak > hwm ? peak : hwm) - idle
    printf "\nslow client, %d s at 1 MB/s through a fresh Waygate:\n", slow
    printf "  idle VmRSS %.1f MiB, peak VmRSS %.1f MiB, VmHWM %.1f MiB, after the client %.1f MiB\n", idle / 1024, peak / 1024, hwm / 1024, after / 1024
    printf "  growth %.1f MiB (target < 4 MiB) %s\n", growth / 1024, verdict(growth < 4 * 1024)
    printf "  widest lead: the client had %.1f MB when Waygate had taken %.1f MB from the origin (%.1f MB in socket buffers)\n", received / 1e6, taken / 1e6, (taken - received) / 1e6
    printf "Waygate VmRSS after the wrk and curl loads: %.1f MiB\n", loaded / 1024
  }'
