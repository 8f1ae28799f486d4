#!/bin/bash
# Installs, builds and starts sensorctl on a simulated camera; arguments go to sensorctl.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset native -DSENSOR_TESTS=OFF >/dev/null
cmake --build --preset native --target sensorctl
exec build/native/tools/sensorctl "$@"
