#!/bin/bash
# Measures the figures that docs/hardening.md quotes and writes them into its marked blocks
# (between "<!-- figures:NAME -->" and "<!-- figures:end -->"):
#   sizes   stripped 32-bit ARM sizes of libsensordll.so and sensorctl, four builds
#   memory  peak resident memory of a sensorctl session per sample image, and of "quit" alone
# Arguments pick the blocks (default both). Builds go to build/figures/.
set -euo pipefail
cd "$(dirname "$0")/.."

doc=docs/hardening.md
out=build/figures
session="status; all; set (34,60); get (34); set (2337,40) nosave; scheme 1; scheme 0; mode 0;
mode 1; flush; range 49; style; revert; restore 34; restore-ae; focus far; zoom in; zoom; iris up;
shutter up; ir 1; white 0; mirror 1; dn; dn-mode 1; version; check (5,2,0); wait 3; reset; all; quit"
session=${session//$'\n'/ }

# 1234567 -> 1,234,567
thousands() {
	sed -E ':a; s/([0-9])([0-9]{3})($|[^0-9])/\1,\2\3/; ta' <<<"$1"
}

# Configures and builds TARGETS of PRESET with BUILD_TYPE into build/figures/NAME. Warnings
# are not errors here: GCC 12 warns falsely at -O3 (-Wrestrict inside std::string), and these
# builds only measure.
build() {
	local name=$1 preset=$2 type=$3
	shift 3
	cmake --preset "$preset" -B "$out/$name" -DCMAKE_BUILD_TYPE="$type" -DSENSOR_TESTS=OFF \
		-DSENSOR_WERROR=OFF >/dev/null
	cmake --build "$out/$name" --target "$@" >/dev/null
}

# "S bytes (text T, data D)" of FILE once stripped.
stripped() {
	local stripped_file="$out/stripped" text data
	arm-linux-gnueabihf-strip -o "$stripped_file" "$1"
	read -r text data _ < <(arm-linux-gnueabihf-size "$stripped_file" | tail -n 1)
	echo "$(thousands "$(stat -c %s "$stripped_file")") bytes (text $(thousands "$text"), data $(thousands "$data"))"
}

size_row() {
	local label=$1 name=$2 preset=$3 type=$4 library tool="not built"
	if [[ "$preset" == *external ]]; then
		build "$name" "$preset" "$type" sensordll
	else
		build "$name" "$preset" "$type" sensordll sensorctl
		tool="$(thousands "$(arm-linux-gnueabihf-strip -o "$out/stripped" "$out/$name/tools/sensorctl" &&
			stat -c %s "$out/stripped")") bytes"
	fi
	library=$(stripped "$(readlink -f "$out/$name/libsensordll.so")")
	echo "| $label | $library | $tool |"
}

sizes() {
	local compiler
	compiler=$(arm-linux-gnueabihf-g++ -dumpfullversion)
	echo "Stripped (\`arm-linux-gnueabihf-strip\`, GCC $compiler) sizes for 32-bit ARM hard-float:"
	echo
	echo "| Build | \`libsensordll.so\` | \`sensorctl\` |"
	echo "|---|---|---|"
	size_row "\`armhf\` preset (Debug, -Og)" armhf armhf Debug
	size_row "\`armhf\` preset with \`-DCMAKE_BUILD_TYPE=Release\` (-O3)" armhf-release armhf Release
	size_row "\`armhf-external\` preset (Debug, -Og), library for a camera SDK" \
		armhf-external armhf-external Debug
	size_row "\`armhf-external\` preset with \`-DCMAKE_BUILD_TYPE=Release\` (-O3)" \
		armhf-external-release armhf-external Release
}

# Peak resident memory in KiB of sensorctl on a fresh device of IMAGE running COMMANDS.
peak_rss() {
	local image=$1 commands=$2 device="$out/device-$1"
	rm -rf "$device"
	"$out/native/tools/sensorctl" make-device "$device" --kind "$image" 2>/dev/null
	/usr/bin/time -f %M "$out/native/tools/sensorctl" --device "$device" --fast -c "$commands" \
		2>&1 >/dev/null | tail -n 1
}

memory() {
	build native native Debug sensorctl
	echo "| Image | Peak RSS of the session | Peak RSS of \`-c quit\` |"
	echo "|---|---|---|"
	for image in ipc dome thermal lpr; do
		echo "| $image | $(thousands "$(peak_rss "$image" "$session")") KiB |" \
			"$(thousands "$(peak_rss "$image" quit)") KiB |"
	done
}

# Replaces the block NAME of the document by standard input.
replace_block() {
	local name=$1 block
	block=$(cat)
	BLOCK="$block" awk -v start="<!-- figures:$name -->" '
		$0 == start { print; print ENVIRON["BLOCK"]; skip = 1; next }
		skip && $0 == "<!-- figures:end -->" { skip = 0 }
		!skip { print }' "$doc" >"$out/doc.md"
	grep -qxF "<!-- figures:$name -->" "$doc" || { echo "$doc has no block $name" >&2; exit 1; }
	mv "$out/doc.md" "$doc"
}

blocks=("$@")
[ ${#blocks[@]} -gt 0 ] || blocks=(sizes memory)
mkdir -p "$out"
for block in "${blocks[@]}"; do
	case "$block" in
	sizes | memory)
		# Measured whole before the document changes: a failed build leaves it as it was.
		"$block" >"$out/$block.md"
		replace_block "$block" <"$out/$block.md"
		;;
	*)
		echo "unknown block: $block (blocks: sizes memory)" >&2
		exit 2
		;;
	esac
	echo "$doc: $block measured"
done
