#!/bin/bash
# Installs, builds and starts sensorctl on a simulated camera; arguments go to sensorctl.
set -euo pipefail
cd "$(dirname "$0")/.."

# Its own build folder (build/quick), so the by-hand native build and its tests stay whole.
scripts/install-deps.sh
cmake --preset quick >/dev/null
cmake --build --preset quick
exec build/quick/tools/sensorctl "$@"
