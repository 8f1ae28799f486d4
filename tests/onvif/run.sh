#!/bin/bash
# ctest onvif_client: puts the pinned npm onvif client into the build folder,
# then drives the ONVIF services of "sensorctl serve" with it.
# Usage: run.sh SENSORCTL OUTPUT_DIR
set -euo pipefail
sensorctl=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)

for tool in node npm; do
	if ! command -v "$tool" >/dev/null; then
		echo "onvif_client: $tool is missing (scripts/install-deps.sh installs it)" >&2
		exit 1
	fi
done
mkdir -p "$out"
cp "$here/package.json" "$here/package-lock.json" "$here/onvif_client.mjs" "$out/"
cd "$out"
if ! cmp -s package-lock.json node_modules/.installed-lock 2>/dev/null; then
	npm ci --no-audit --no-fund --loglevel=error
	cp package-lock.json node_modules/.installed-lock
fi
exec node onvif_client.mjs "$sensorctl" "$out"
