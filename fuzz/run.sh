#!/usr/bin/env bash
# Fuzzes one target for SECONDS seconds: fuzz/run.sh TARGET SECONDS
# (build first with fuzz/build.sh). The seed corpus under fuzz/corpus/TARGET
# is only read; what the run discovers goes to a scratch corpus under the
# build directory, kept between runs, so longer runs build on earlier ones.
# A crash or mismatch leaves its input as crash-* in the build directory's
# artifacts/ and fails the run; turn it into a regression test.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: fuzz/run.sh TARGET SECONDS" >&2
  exit 2
fi
target="$1"
seconds="$2"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-build-fuzz}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
binary="$build/$target"
seeds="$root/fuzz/corpus/$target"
if [ ! -x "$binary" ]; then
  echo "fuzz: no target '$target' in $build (run fuzz/build.sh first)" >&2
  exit 2
fi
work="$build/corpus/$target"
artifacts="$build/artifacts"
mkdir -p "$work" "$artifacts"
log="$build/$target.log"

set +e
ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}" \
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$seeds" >"$log" 2>&1
status=$?
set -e
runs="$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -1)"
if [ $status -ne 0 ]; then
  tail -n 60 "$log" >&2
  echo "fuzz: $target FAILED (status $status); inputs in $artifacts" >&2
  exit 1
fi
echo "fuzz: $target ok, ${runs:-?} executions in ${seconds} s, corpus $(ls "$work" | wc -l) inputs"
