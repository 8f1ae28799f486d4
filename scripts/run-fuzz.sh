#!/bin/bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UBSan) into build/fuzz
# and runs each for SECONDS (default 30) on its seed corpus.
#   scripts/run-fuzz.sh [SECONDS] [TARGET...]     targets: fuzz/<target>_fuzz.cpp
# New corpus entries go to build/fuzz/corpus/<target>/, crash inputs to
# build/fuzz/artifacts/<target>/; fuzz/regressions/<target>-* (inputs that once
# found a fault) are replayed first. Exits non-zero when any target found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=30
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
	seconds=$1
	shift
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
	for source in fuzz/*_fuzz.cpp; do
		name=$(basename "$source" _fuzz.cpp)
		targets+=("$name")
	done
fi

cmake --preset fuzz >/dev/null
cmake --build build/fuzz --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

failed=()
for target in "${targets[@]}"; do
	work=build/fuzz/corpus/$target
	artifacts=build/fuzz/artifacts/$target
	mkdir -p "$work" "$artifacts"
	dict=()
	if [ -f "fuzz/$target.dict" ]; then
		dict=(-dict="fuzz/$target.dict")
	fi
	# Inputs that once found a fault run first, once each.
	regressions=(fuzz/regressions/"$target"-*)
	if [ -e "${regressions[0]}" ] &&
		! build/fuzz/fuzz/fuzz_"$target" -close_fd_mask=1 "${regressions[@]}" \
			2>"build/fuzz/$target.regressions.log"; then
		failed+=("$target")
		tail -n 60 "build/fuzz/$target.regressions.log"
		continue
	fi
	echo "=== fuzz_$target: ${seconds}s ==="
	# stdout closed: the library prints its traces there.
	if ! build/fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" -close_fd_mask=1 \
		-print_final_stats=1 -artifact_prefix="$artifacts/" "${dict[@]}" \
		"$work" "fuzz/corpus/$target" 2>"build/fuzz/$target.log"; then
		failed+=("$target")
		tail -n 60 "build/fuzz/$target.log"
	fi
	grep -E '^(Done|stat::number_of_executed_units)' "build/fuzz/$target.log" || true
done

if [ ${#failed[@]} -gt 0 ]; then
	echo "faults found by: ${failed[*]} (inputs in build/fuzz/artifacts/)" >&2
	exit 1
fi
echo "no faults found"
