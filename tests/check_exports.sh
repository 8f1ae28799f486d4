#!/bin/bash
# Fails when the shared library exports a name outside its interface.
set -euo pipefail
nm="$1"
library="$2"

allowed='^(ISensorController::|(initSysConf|uinitSysConf|getDetailFieldTou32|getDetailFieldToStr|mergeStyle|updateStyleTab|getDnaStyle|doDnaStyle|getNodebyCmdId|getDnaValbyCmdId|ModifyNodebyCmdId|DeleteNode|style2KeyVal|getFctData|getFileLen|loadFromFile|saveToFile|keyValFromFile|keyValToFile|getVersion|setVersion|keyval_str2st|keyval_st2str|keyval_correct|updateDebugLevel|setshowBeawayFalg|getshowBeawayFalg)\(|(g_nDebugLevel|g_bEnAssert|g_bShoWBeawayFalg)$)'

symbols=$("$nm" -D --defined-only -C "$library" | awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
	grep -v -E '^(_init|_fini|_edata|_end|__bss_start)$' || true)
unexpected=$(grep -v -E "$allowed" <<<"$symbols" || true)
if [ -n "$unexpected" ]; then
	echo "unexpected exports:"
	echo "$unexpected"
	exit 1
fi
for name in 'ISensorController::init(' 'keyval_str2st(' 'getFctData(' g_nDebugLevel g_bEnAssert g_bShoWBeawayFalg; do
	grep -qF "$name" <<<"$symbols" || { echo "missing export: $name"; exit 1; }
done
echo "exports: $(wc -l <<<"$symbols") names, all in the interface"
