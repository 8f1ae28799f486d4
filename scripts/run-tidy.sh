#!/bin/bash
# Runs clang-tidy (.clang-tidy) over the library's own sources and the ONVIF services';
# fails on any finding.
# The compile commands come from a configuration of their own (nothing is built).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/tidy
if [ ! -f "$build/compile_commands.json" ]; then
	cmake --preset tidy >/dev/null
fi
# The counts of warnings in system headers, which the filter leaves out, are dropped.
git ls-files 'controller/*.cpp' 'config/*.cpp' 'persistence/*.cpp' 'keyval/*.cpp' 'diag/*.cpp' \
	'onvif/*.cpp' |
	xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet 2>&1 |
	{ grep -v -E '^[0-9]+ warnings? generated\.$' || true; }
echo "clang-tidy: the library's and the ONVIF services' sources are clean"
