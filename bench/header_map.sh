#!/usr/bin/env bash
# Building a header map is linear in its fields: the time per field from 4 to 16384 fields, for
# distinct names and for one name repeated. Target: the largest time per field at most 4x the
# smallest (caches cost something at the large end; a build quadratic in the fields gives ~230x).
#
#   bench/header_map.sh    (BUILD=build/bench)
set -euo pipefail
source "$(dirname "$0")/support.bash"

bench_build header_map_bench
"$bench_bin/bench/header_map_bench" --benchmark_counters_tabular=true
