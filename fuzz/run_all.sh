#!/usr/bin/env bash
# A bounded run of every fuzz target: fuzz/run_all.sh SECONDS_PER_TARGET.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-build-fuzz}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
seconds="${1:-20}"
failed=0
ran=0
for seeds in "$root"/fuzz/corpus/*/; do
  target="$(basename "$seeds")"
  if [ ! -x "$build/$target" ]; then
    echo "fuzz: $target has a corpus but was not built; add it to fuzz/CMakeLists.txt" >&2
    failed=$((failed + 1))
    continue
  fi
  ran=$((ran + 1))
  FUZZ_BUILD_DIR="$build" "$root/fuzz/run.sh" "$target" "$seconds" || failed=$((failed + 1))
done
echo "fuzz: $((ran - failed)) passed, $failed failed"
[ $failed -eq 0 ]
