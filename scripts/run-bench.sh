#!/bin/sh
# Builds the Release benchmark configuration into build/bench and runs sensor_bench;
# arguments go to sensor_bench (e.g. --benchmark_filter=setParameter).
set -eu
cd "$(dirname "$0")/.."
cmake --preset bench >&2
cmake --build build/bench --target sensor_bench >&2
exec build/bench/bench/sensor_bench "$@"
