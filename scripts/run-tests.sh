#!/bin/bash
# Installs, builds and runs the whole test suite in stages:
#   format          clang-format over the sources
#   native          build and tests
#   asan            AddressSanitizer + UndefinedBehaviorSanitizer + LeakSanitizer
#   tsan            ThreadSanitizer
#   tidy            clang-tidy over the library (compile commands of its own configuration)
#   fuzz            clang build with the thread-safety analysis of the lock annotations,
#                   then each fuzzer for FUZZ_SECONDS (30) seconds
#   armhf           32-bit ARM under qemu
#   armhf-external  32-bit ARM library alone, for a camera SDK
#   release         the benchmark preset's Release build of everything but the suites
#                   (GCC -O3), for the warnings that only the optimiser raises; nothing runs
# Arguments pick stages (default: all). LANES (default 2) stages run at a time, each
# logging to build/logs/<stage>.log; each stage's duration is printed when it ends and
# again in a table at the end. Exits non-zero when any stage failed.
set -euo pipefail
cd "$(dirname "$0")/.."

all_stages=(armhf asan fuzz tsan native tidy release armhf-external format)
stages=("$@")
if [ ${#stages[@]} -eq 0 ]; then
	stages=("${all_stages[@]}")
fi
lanes=${LANES:-2}
logs=build/logs
mkdir -p "$logs"

# One configuration: configure with the tests, build, run the tests.
build_and_test() {
	cmake --preset "$1" -DSENSOR_TESTS=ON >/dev/null
	cmake --build --preset "$1"
	ctest --preset "$1" --no-tests=error
}

run_stage() {
	case "$1" in
	format) scripts/check-format.sh ;;
	native | asan | tsan | armhf | armhf-external) build_and_test "$1" ;;
	tidy) scripts/run-tidy.sh ;;
	release) cmake --preset bench >/dev/null && cmake --build --preset bench ;;
	fuzz) scripts/run-fuzz.sh "${FUZZ_SECONDS:-30}" ;;
	*)
		echo "unknown stage: $1 (stages: ${all_stages[*]})" >&2
		return 2
		;;
	esac
}

# Runs one stage into its log; its duration and result go to <stage>.result.
start_stage() {
	local stage=$1
	(
		begin=$SECONDS
		status=ok
		run_stage "$stage" >"$logs/$stage.log" 2>&1 || status=failed
		echo "$status $((SECONDS - begin))" >"$logs/$stage.result"
		echo "=== $stage: $status ($((SECONDS - begin)) s)"
		if [ "$status" = failed ]; then
			tail -n 80 "$logs/$stage.log"
		fi
	) &
}

total_begin=$SECONDS
begin=$SECONDS
scripts/install-deps.sh --cross
echo "=== install: ok ($((SECONDS - begin)) s)"
install_seconds=$((SECONDS - begin))

rm -f "$logs"/*.result
running=0
for stage in "${stages[@]}"; do
	if [ "$running" -ge "$lanes" ]; then
		wait -n || true
		running=$((running - 1))
	fi
	start_stage "$stage"
	running=$((running + 1))
done
wait

failed=0
printf '\n%-16s %-7s %s\n' stage result seconds
printf '%-16s %-7s %s\n' install ok "$install_seconds"
for stage in "${stages[@]}"; do
	read -r status seconds <"$logs/$stage.result" || status=missing
	printf '%-16s %-7s %s\n' "$stage" "$status" "${seconds:-}"
	if [ "$status" != ok ]; then
		failed=1
	fi
done
printf '%-16s %-7s %s\n' total "" "$((SECONDS - total_begin))"
exit "$failed"
