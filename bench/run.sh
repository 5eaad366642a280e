#!/usr/bin/env bash
# Builds the benchmarks in Release (in build/bench) and runs them all, then prints a short
# table: complexity fits with their RMS and the same-run floor ratios, the load and
# installation times against their floors, and the peak memory of a load per body byte.
#
#   bench/run.sh                                  # everything, Google Benchmark's defaults
#   bench/run.sh --benchmark_min_time=0.05        # a quicker pass; arguments go to every binary
#   BENCH_ONLY="text_bench markup_bench" bench/run.sh
#
# The JSON reports and each binary's console output stay in build/bench/results/.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${root}/build/bench"
results="${build}/results"
jobs="${BENCH_JOBS:-6}"
all="json_decode_bench text_bench markup_bench package_read_bench load_bench install_bench"
only="${BENCH_ONLY:-${all}}"

cmake -S "${root}" -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANTA_BENCH=ON -DCORVANTA_TESTS=ON \
  ${CXX:+-DCMAKE_CXX_COMPILER="${CXX}"} >&2
# shellcheck disable=SC2086
cmake --build "${build}" -j "${jobs}" --target ${only} >&2

mkdir -p "${results}"
reports=()
for bench in ${only}; do
  echo "== ${bench}" >&2
  "${build}/bench/${bench}" --benchmark_counters_tabular=true \
    --benchmark_out="${results}/${bench}.json" --benchmark_out_format=json "$@" | tee "${results}/${bench}.txt" >&2
  reports+=("${results}/${bench}.json")
done

echo
python3 "${root}/bench/summarise.py" "${reports[@]}"
