#!/usr/bin/env bash
# What the operator metrics cost the web proxy: the 1 KiB case of proxy_vs_nginx.sh (wrk -t2
# -c64 through /api/proxy/ to a loopback nginx origin) against two Waygates in one run, one
# without WAYGATE_METRICS_ADDR (nothing is counted) and one with it, scraped once a second while
# it is under load (a far more eager scraper than Prometheus' usual 15 to 60 s). Each round runs
# both, the first of one round going second in the next, so that the machine's drift and the
# order hit both alike. Reports the medians of requests/s and of CPU time per request of each,
# and the median of the rounds' ratios. Target: the metrics cost at most 3 % of either figure.
#
#   bench/metrics_cost.sh    (BUILD=build/bench DURATION=10 ROUNDS=6)
set -euo pipefail
source "$(dirname "$0")/support.bash"

duration=${DURATION:-10}
rounds=${ROUNDS:-6}
connections=64

bench_build waygate
bench_start
bench_www

origin_port=$(free_port)
nginx_config origin auto <<CONF
  access_log off;
  sendfile on;
  tcp_nopush on;
  server {
    listen 127.0.0.1:$origin_port;
    root $www;
  }
CONF
start_nginx origin
origin="http://127.0.0.1:$origin_port"

# Starts the production binary (one worker per core, access log to /dev/null) with the extra
# environment given; sets waygate_pid and waygate_port.
start_waygate() {
  waygate_port=$(free_port)
  env "$@" WAYGATE_MODE=release "$bench_bin/waygate" -port "$waygate_port" \
    >/dev/null 2>>"$bench_work/waygate.log" &
  waygate_pid=$!
  bench_track "$waygate_pid"
}
start_waygate
plain_pid=$waygate_pid plain_port=$waygate_port
metrics_port=$(free_port)
start_waygate WAYGATE_METRICS_ADDR="127.0.0.1:$metrics_port"
counted_pid=$waygate_pid counted_port=$waygate_port
scrape_url="http://127.0.0.1:$metrics_port/metrics"

declare -A base=([plain]="http://127.0.0.1:$plain_port/api/proxy/$origin"
  [metrics]="http://127.0.0.1:$counted_port/api/proxy/$origin")
declare -A pid=([plain]=$plain_pid [metrics]=$counted_pid)
targets=(plain metrics)
for target in "${targets[@]}"; do
  wait_http "${base[$target]}/1k"
  if ! curl -sf --max-time 5 "${base[$target]}/1k" | cmp -s - "$www/1k"; then
    echo "metrics_cost: $target does not relay the 1 KiB body unchanged" >&2
    exit 1
  fi
done
wait_http "$scrape_url"

# Scrapes once a second until killed.
scrape_loop() {
  while true; do
    curl -sf -o /dev/null --max-time 5 "$scrape_url" || echo "metrics_cost: a scrape failed" >&2
    sleep 1
  done
}

# One wrk run; prints "requests/s CPU-microseconds-per-request requests" for the target's process.
# The counting Waygate is scraped throughout its run.
wrk_run() {
  local target=$1 seconds=$2 out before after requests rps scraper="" failed=""
  if [[ $target == metrics ]]; then
    scrape_loop &
    scraper=$!
  fi
  before=$(cpu_ticks "${pid[$target]}")
  out=$(wrk_checked "metrics_cost: $target answered with errors" \
    -t2 -c"$connections" -d"${seconds}s" "${base[$target]}/1k") || failed=1
  after=$(cpu_ticks "${pid[$target]}")
  if [[ -n $scraper ]]; then
    kill "$scraper"
    wait "$scraper" 2>/dev/null || true
  fi
  [[ -z $failed ]] || return 1
  requests=$(awk '/requests in/ { print $1 }' <<<"$out")
  rps=$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")
  awk -v rps="$rps" -v n="$requests" -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.0f %.1f %d\n", rps, ticks / hz * 1e6 / n, n }'
}

echo "== 1 KiB body, wrk -t2 -c$connections -d${duration}s, $rounds rounds, the order swapped each round" >&2
for target in "${targets[@]}"; do
  wrk_run "$target" 2 >/dev/null # warm-up: connections and pools
done
declare -A rps_runs cpu_runs rps_now cpu_now
rps_ratios="" cpu_ratios="" # metrics / none, round by round
served=0                    # by the counting Waygate in the rounds, as wrk tallies them
for round in $(seq "$rounds"); do
  order=(plain metrics)
  if ((round % 2 == 0)); then
    order=(metrics plain)
  fi
  for target in "${order[@]}"; do
    result=$(wrk_run "$target" "$duration")
    read -r rps cpu requests <<<"$result"
    echo "round $round $target: $rps req/s, $cpu us CPU per request" >&2
    rps_runs[$target]+=" $rps"
    cpu_runs[$target]+=" $cpu"
    rps_now[$target]=$rps
    cpu_now[$target]=$cpu
    if [[ $target == metrics ]]; then
      served=$((served + requests))
    fi
  done
  rps_ratios+=" $(awk -v m="${rps_now[metrics]}" -v p="${rps_now[plain]}" 'BEGIN { print m / p }')"
  cpu_ratios+=" $(awk -v m="${cpu_now[metrics]}" -v p="${cpu_now[plain]}" 'BEGIN { print m / p }')"
done

# The counting Waygate counted every request of the rounds (and those of the check and the
# warm-up before them).
counted=$(curl -sf "$scrape_url" |
  awk '/^waygate_http_requests_total\{route="\/api\/proxy\/\*proxyPath",status="200"\}/ { print $2 }')
echo "requests counted by the metrics: ${counted:-none}, served in the rounds: $served" >&2
if [[ -z $counted ]] || ((counted < served)); then
  echo "metrics_cost: the counting Waygate did not count every request" >&2
  exit 1
fi

rps_p=$(median ${rps_runs[plain]}) rps_m=$(median ${rps_runs[metrics]})
cpu_p=$(median ${cpu_runs[plain]}) cpu_m=$(median ${cpu_runs[metrics]})
rps_r=$(median $rps_ratios) cpu_r=$(median $cpu_ratios)
awk -v rps_p="$rps_p" -v rps_m="$rps_m" -v cpu_p="$cpu_p" -v cpu_m="$cpu_m" \
  -v rps_r="$rps_r" -v cpu_r="$cpu_r" -v rounds="$rounds" '
  function verdict(ok) { return ok ? "met" : "MISSED" }
  BEGIN {
    printf "\nMetrics on the web proxy, 1 KiB body at 64 connections (medians of %d rounds)\n\n", rounds
    printf "%-34s %12s %12s\n", "", "req/s", "CPU us/req"
    printf "%-34s %12d %12.1f\n", "Waygate, no metrics", rps_p, cpu_p
    printf "%-34s %12d %12.1f\n", "Waygate, metrics scraped each 1 s", rps_m, cpu_m
    printf "\nmetrics / none, median of the rounds'"'"' ratios:\n"
    printf "  requests/s:      %.3f (target >= 0.97) %s\n", rps_r, verdict(rps_r >= 0.97)
    printf "  CPU per request: %.3f (target <= 1.03) %s\n", cpu_r, verdict(cpu_r <= 1.03)
  }'
