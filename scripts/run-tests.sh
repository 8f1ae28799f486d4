#!/bin/bash
# Installs, builds and runs the whole test suite: native, AddressSanitizer with
# UndefinedBehaviorSanitizer, ThreadSanitizer, and 32-bit ARM under qemu.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --cross
scripts/check-format.sh

presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then
	presets=(native asan tsan armhf)
fi

for preset in "${presets[@]}"; do
	echo "=== $preset ==="
	cmake --preset "$preset" -DSENSOR_TESTS=ON >/dev/null
	cmake --build --preset "$preset"
	ctest --preset "$preset"
done
