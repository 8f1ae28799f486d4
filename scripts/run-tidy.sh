#!/bin/bash
# Runs clang-tidy (.clang-tidy) over the library's own sources; fails on any finding.
# The compile commands come from the native configuration, which is configured if needed.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/native
if [ ! -f "$build/compile_commands.json" ]; then
	cmake --preset native >/dev/null
fi
git ls-files 'controller/*.cpp' 'config/*.cpp' 'persistence/*.cpp' 'keyval/*.cpp' 'diag/*.cpp' |
	xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet
