#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#   scripts/test.sh            the normal build (g++)
#   scripts/test.sh sanitize   clang with AddressSanitizer and UndefinedBehaviorSanitizer
#   scripts/test.sh thread     clang with ThreadSanitizer
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-normal}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$flavour"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp}
ctest --test-dir "$root/build/$flavour" --output-on-failure -j "$(nproc)"
