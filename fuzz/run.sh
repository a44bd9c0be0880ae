#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, build/fuzz) and runs each one for a bounded time.
#
#   fuzz/run.sh [seconds-per-target] [target...]     default 60 seconds, every target
#   FUZZ_PARALLEL=2 fuzz/run.sh 600                  two targets at a time
#
# Each target starts from fuzz/corpus/<target>/ (seeded by fuzz/make-seeds.sh) and keeps what it
# finds there; both that directory and fuzz/crashes/<target>/, where a failing input is saved,
# are gitignored. A target stops at its first crash. Reproduce one with
#   build/fuzz/fuzz/<target> fuzz/crashes/<target>/<file>
# Prints, per target: runs, exec/s, coverage (edges), crashes. Exits 1 when any target crashed.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
parallel="${FUZZ_PARALLEL:-1}"
build=build/fuzz
logs="$build/logs"

scripts/install-deps fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DWAYGATE_FUZZ=ON -DWAYGATE_TESTS=OFF >/dev/null
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  mapfile -t targets < <(cd fuzz && ls ./*_fuzzer.cpp | sed 's|^\./||; s|\.cpp$||')
fi
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]}"
fuzz/make-seeds.sh
mkdir -p "$logs"

# Inputs a target reads whole (pages, connections, playlists) may be longer than the default.
max_len() {
  case "$1" in
    channel_page_fuzzer) echo 16384 ;;
    http_session_fuzzer | playlist_rewrite_fuzzer) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

run_target() {
  local target="$1"
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len="$(max_len "$target")"
    -print_final_stats=1 -artifact_prefix="fuzz/crashes/$target/")
  [[ -f "fuzz/dict/$target.dict" ]] && options+=(-dict="fuzz/dict/$target.dict")
  mkdir -p "fuzz/corpus/$target" "fuzz/crashes/$target"
  touch "$logs/$target.start"
  "$build/fuzz/$target" "${options[@]}" "fuzz/corpus/$target" >"$logs/$target.log" 2>&1 || true
}

for target in "${targets[@]}"; do
  while [[ $(jobs -rp | wc -l) -ge $parallel ]]; do
    wait -n || true
  done
  echo "fuzz: $target for ${seconds}s" >&2
  run_target "$target" &
done
wait

status=0
printf '%-26s %12s %10s %8s %8s\n' target runs exec/s cov crashes
for target in "${targets[@]}"; do
  log="$logs/$target.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\) .*/\1/p' "$log" | tail -1)
  crashes=$(find "fuzz/crashes/$target" -type f -newer "$logs/$target.start" | wc -l)
  printf '%-26s %12s %10s %8s %8s\n' "$target" "${runs:--}" "${speed:--}" "${cov:--}" "$crashes"
  if [[ $crashes -gt 0 ]]; then
    status=1
    find "fuzz/crashes/$target" -type f -newer "$logs/$target.start" -printf '  %p\n'
  fi
done
exit $status
