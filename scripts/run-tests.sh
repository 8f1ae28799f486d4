#!/bin/bash
# Installs, builds and runs the whole test suite: native, AddressSanitizer with
# UndefinedBehaviorSanitizer, ThreadSanitizer, clang's thread-safety analysis (build
# only), clang-tidy over the library (tidy), 32-bit ARM under qemu (with the library alone for a camera SDK), and each
# fuzzer for FUZZ_SECONDS (30) seconds. Arguments pick configurations.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --cross
scripts/check-format.sh

presets=("$@")
if [ ${#presets[@]} -eq 0 ]; then
	presets=(native asan tsan tsa tidy fuzz armhf)
fi

# The armhf configuration also builds the library alone for a camera SDK (armhf-external).
expanded=()
for preset in "${presets[@]}"; do
	expanded+=("$preset")
	if [ "$preset" = armhf ]; then
		expanded+=(armhf-external)
	fi
done

for preset in "${expanded[@]}"; do
	echo "=== $preset ==="
	if [ "$preset" = fuzz ]; then
		scripts/run-fuzz.sh "${FUZZ_SECONDS:-30}"
		continue
	fi
	if [ "$preset" = tidy ]; then
		scripts/run-tidy.sh
		continue
	fi
	if [ "$preset" = tsa ]; then
		# Build only: the lock annotations are checked by the compiler.
		cmake --preset tsa >/dev/null
		cmake --build --preset tsa --target sensordll
		continue
	fi
	cmake --preset "$preset" -DSENSOR_TESTS=ON >/dev/null
	cmake --build --preset "$preset"
	ctest --preset "$preset"
done
