#!/usr/bin/env bash
# Builds the fuzz flavour and runs every fuzz target at once, each for the given seconds.
#   scripts/fuzz.sh [seconds-per-target, default 60]
# Each target starts from a scratch copy of its committed corpus and regressions
# (tests/fuzz/corpus/<Target>, tests/fuzz/regressions/<Target>; the package and signature
# targets' seeds are made here by package-fuzz-seeds), so the committed files are never
# written. Exits non-zero when any target found a crash, a hang (-timeout=10), a leak or ran
# out of memory, and prints each reproducer's path and the command that replays it.
# CORVANTA_FUZZ_BUILD_DIR: an already configured fuzz build to use instead of build/fuzz.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz.sh: the seconds per target must be a whole number above 0, not '$seconds'" >&2
  exit 2
fi

# The build's output is shown only when it fails.
build_log=$(mktemp "${TMPDIR:-/tmp}/corvanta-fuzz-build-XXXXXX")
if [[ -n "${CORVANTA_FUZZ_BUILD_DIR:-}" ]]; then
  build=$CORVANTA_FUZZ_BUILD_DIR
  built() { cmake --build "$build" --target corvanta_fuzz_all; }
else
  build="$root/build/fuzz"
  built() { "$root/scripts/build.sh" fuzz -DCORVANTA_TESTS=OFF -DCORVANTA_BENCH=OFF; }
fi
if ! built >"$build_log" 2>&1; then
  cat "$build_log" >&2
  echo "fuzz.sh: the fuzz build in $build failed" >&2
  rm -f "$build_log"
  exit 1
fi
rm -f "$build_log"
bin="$build/tests/fuzz"

# Target and the longest input it is given: far above any meaningful input, far below what
# would make one input slow.
targets=(
  JsonReader:16384 HttpBodyText:8192 MarkupLoader:16384 PackageArchive:65536
  PackageManifest:8192 BlockMap:16384 PackageSignature:16384 ToastContent:4096 Sanitize:4096
)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/corvanta-fuzz-XXXXXX")
for entry in "${targets[@]}"; do
  target=${entry%%:*}
  mkdir -p "$scratch/$target/corpus" "$scratch/$target/artifacts"
  for committed in "$root/tests/fuzz/corpus/$target" "$root/tests/fuzz/regressions/$target"; do
    if [[ -d "$committed" ]]; then cp -R "$committed/." "$scratch/$target/corpus/"; fi
  done
done
"$bin/package-fuzz-seeds" "$scratch/PackageArchive/corpus" "$scratch/PackageSignature/corpus" "$scratch/trusted"
export CORVANTA_FUZZ_TRUSTED_PUBLISHERS="$scratch/trusted"
export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

echo "fuzz.sh: ${#targets[@]} targets, ${seconds} s each, in $scratch" >&2
declare -A pids
for entry in "${targets[@]}"; do
  target=${entry%%:*}
  max_len=${entry##*:}
  "$bin/${target}Fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -detect_leaks=1 \
    -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$scratch/$target/artifacts/" \
    "$scratch/$target/corpus" >"$scratch/$target/log" 2>&1 &
  pids[$target]=$!
done

failed=0
for entry in "${targets[@]}"; do
  target=${entry%%:*}
  status=0
  wait "${pids[$target]}" || status=$?
  artifacts=("$scratch/$target/artifacts"/*)
  if [[ $status -ne 0 || -e "${artifacts[0]}" ]]; then
    failed=1
    echo "fuzz.sh: $target FAILED (exit $status); log: $scratch/$target/log" >&2
    grep -E "^(==[0-9]+==ERROR|SUMMARY|fuzz check failed|.*runtime error)" "$scratch/$target/log" | head -5 >&2 || true
    for artifact in "${artifacts[@]}"; do
      [[ -e "$artifact" ]] || continue
      echo "  reproducer: $artifact" >&2
      echo "  replay:     CORVANTA_FUZZ_TRUSTED_PUBLISHERS=$scratch/trusted $bin/${target}Fuzz $artifact" >&2
    done
  else
    runs=$(grep -Eo 'stat::number_of_executed_units: [0-9]+' "$scratch/$target/log" | grep -Eo '[0-9]+$' || echo '?')
    echo "fuzz.sh: $target clean ($runs inputs)" >&2
  fi
done

if [[ $failed -ne 0 ]]; then
  echo "fuzz.sh: a target failed; its reproducers stay in $scratch" >&2
  exit 1
fi
rm -rf "$scratch"
echo "fuzz.sh: every target ran clean" >&2
