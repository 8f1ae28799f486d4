#!/bin/bash
# ctest web_browser: puts the pinned puppeteer-core (no browser download) into
# the build folder, then drives the page of sensorctl in the system Chromium.
# Usage: run.sh SENSORCTL OUTPUT_DIR [CHROMIUM]
set -euo pipefail
sensorctl=$1
out=$2
chromium=${3:-/usr/bin/chromium}
here=$(cd "$(dirname "$0")" && pwd)

for tool in node npm "$chromium"; do
	if ! command -v "$tool" >/dev/null; then
		echo "web_browser: $tool is missing (scripts/install-deps.sh installs it)" >&2
		exit 1
	fi
done
mkdir -p "$out"
cp "$here/package.json" "$here/package-lock.json" "$here/web_browser.mjs" "$out/"
cd "$out"
if ! cmp -s package-lock.json node_modules/.installed-lock 2>/dev/null; then
	PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
	cp package-lock.json node_modules/.installed-lock
fi
exec node web_browser.mjs "$sensorctl" "$out" "$chromium"
