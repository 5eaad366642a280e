#!/usr/bin/env bash
# Configures and builds one flavour of the project.
#   scripts/build.sh [normal|sanitize|thread|fuzz] [extra cmake arguments...]
# normal: g++; sanitize: clang with AddressSanitizer and UndefinedBehaviorSanitizer;
# thread: clang with ThreadSanitizer; fuzz: the sanitize build with the libFuzzer targets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-normal}
shift || true

case "$flavour" in
  normal)   compiler=(-DCMAKE_CXX_COMPILER=g++) ; extra=() ;;
  sanitize) compiler=(-DCMAKE_CXX_COMPILER=clang++) ; extra=(-DCORVANTA_SANITIZE=ON) ;;
  thread)   compiler=(-DCMAKE_CXX_COMPILER=clang++) ;
            extra=("-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread") ;;
  fuzz)     compiler=(-DCMAKE_CXX_COMPILER=clang++) ; extra=(-DCORVANTA_SANITIZE=ON -DCORVANTA_FUZZ=ON) ;;
  *) echo "build.sh: unknown flavour '$flavour' (normal, sanitize, thread or fuzz)" >&2; exit 2 ;;
esac

werror=OFF
if [[ -n "${CI:-}" ]]; then werror=ON; fi

build="$root/build/$flavour"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "${compiler[@]}" "${extra[@]}" -DCORVANTA_WERROR="$werror" "$@" >/dev/null
cmake --build "$build"
