#!/bin/sh
# Builds the Release benchmark configuration into build/bench and runs sensor_bench;
# arguments go to sensor_bench (e.g. --benchmark_filter=setParameter, --rounds=9).
# BENCH_CPUS pins the run to those cores (taskset list, e.g. 12-14); the device
# folders go to /dev/shm when it is a tmpfs, or to $SENSOR_BENCH_DIR when set.
set -eu
cd "$(dirname "$0")/.."
cmake --preset bench >&2
cmake --build build/bench --target sensor_bench >&2
if [ -n "${BENCH_CPUS:-}" ]; then
	exec taskset -c "$BENCH_CPUS" build/bench/bench/sensor_bench "$@"
fi
exec build/bench/bench/sensor_bench "$@"
