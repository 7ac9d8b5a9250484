#!/usr/bin/env bash
# Configures and builds the fuzz targets with clang into $FUZZ_BUILD_DIR
# (default build-fuzz). Exits 3, with a message, when this machine's clang
# cannot link a libFuzzer target, so callers can skip fuzzing knowingly.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-build-fuzz}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
cxx="${FUZZ_CXX:-$(command -v clang++ || command -v clang++-14 || true)}"

if [ -z "$cxx" ]; then
  echo "fuzz: no clang++ on this machine; install clang and libclang-rt-14-dev" >&2
  exit 3
fi
probe="$(mktemp -d)"
trap 'rm -rf "$probe"' EXIT
printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
  'extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }' \
  >"$probe/probe.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>"$probe/log"; then
  echo "fuzz: $cxx cannot link a libFuzzer target (is libclang-rt-14-dev installed?):" >&2
  cat "$probe/log" >&2
  exit 3
fi

jobs="${JOBS:-$(nproc)}"
cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"
