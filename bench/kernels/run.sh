#!/usr/bin/env bash
# make bench-kernels: the kernels' micro-benchmarks, with the machine they ran on.
# Usage: bench/kernels/run.sh BUILD_DIR [benchmark options...]
set -euo pipefail
build=${1:-build}
shift || true
binary="$build/bench/vof-bench-kernels"
if [ ! -x "$binary" ]; then
  echo "bench-kernels: $binary was not built; it needs Google Benchmark:" \
    "apt-get install libbenchmark-dev, then make bench-kernels again" >&2
  exit 1
fi
echo "cores: $(nproc)"
exec "$binary" "$@"
