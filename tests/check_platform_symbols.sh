#!/bin/bash
# Fails when the shared library needs anything beyond the platform interface declared in
# platform/, the C/C++ runtime and TinyXML (no name of the simulation, no libsensorsim), or
# when the platform document does not list a name it needs. Lists the names it needs.
set -euo pipefail
nm="$1"
readelf="$2"
library="$3"
platform="$4"
document="$5"

if "$readelf" -d "$library" | grep -q 'NEEDED.*libsensorsim'; then
	echo "$library names libsensorsim"
	exit 1
fi

# Undefined dynamic names; versioned ones (GLIBC, GLIBCXX, CXXABI, GCC) are the runtime's,
# as are the allocation operators and a sanitizer's entry points. An instrumented build
# takes the C library's functions unversioned from the sanitizer: plain C names (the
# platform interface is all C++, its names demangle with a parameter list or a scope).
runtime='@|^(_ITM_|__gmon_start__|__cxa_|__aeabi_|__gxx_personality|operator (new|delete))'
runtime+='|^__(asan|lsan|tsan|ubsan|sanitizer|interceptor)_|^[A-Za-z_][A-Za-z0-9_]*$'
undefined=$("$nm" -D --undefined-only -C "$library" | sed -E 's/^ *[A-Za-z] //' |
	grep -v -E "$runtime" || true)
# TinyXML, by its class prefix.
undefined=$(grep -v -E '^((vtable|typeinfo|typeinfo name) for )?TiXml' <<<"$undefined" || true)

# The declarations without the project's attribute macros (SNS_EXPORT, SNS_TSA_...).
declarations=$(cat "$platform"/*.h | sed -E 's/SNS_[A-Z_]+(\([^)]*\))?//g; s/  +/ /g')
classes=$(grep -o -E '^(class|struct) [A-Za-z_][A-Za-z0-9_]*' <<<"$declarations" | awk '{ print $2 }' | sort -u)

# The qualified name before the parameter list, without a return type, an ABI tag or template
# arguments; a vtable or typeinfo stands for its class.
qualified() {
	local symbol="$1"
	symbol=${symbol#vtable for }
	symbol=${symbol#typeinfo for }
	sed -E 's/\[abi:[a-z0-9]+\]//g; s/\(.*//; s/<[^>]*>//g; s/^.* //' <<<"$symbol"
}

declared() {
	local symbol scope name
	symbol=$(qualified "$1")
	if [[ "$symbol" == *::* ]]; then
		scope=${symbol%%::*}
		name=${symbol##*::}
		grep -qxF "$scope" <<<"$classes" || return 1
		[ "$name" = "$scope" ] || [ "$name" = "~$scope" ] ||
			grep -q -E "(^|[^A-Za-z0-9_])${name}[ ]*(\(|<)" <<<"$declarations"
		return
	fi
	grep -qxF "$symbol" <<<"$classes" && return 0
	grep -q -E "(^|[^A-Za-z0-9_:])${symbol}[ ]*\(" <<<"$declarations"
}

# The document names each one as a code span of its qualified name: `Scope::name(...)`.
listed_names=$(sed -E 's/<[^>]*>//g' "$document" | grep -o -E '`[A-Za-z_~][A-Za-z0-9_:~]*[`(]' |
	sed -E 's/^`//; s/[`(]$//' | sort -u)

unexpected=""
unlisted=""
names=""
count=0
while IFS= read -r symbol; do
	[ -n "$symbol" ] || continue
	count=$((count + 1))
	if [[ "$symbol" == *sim::* ]] || ! declared "$symbol"; then
		unexpected+="$symbol"$'\n'
	fi
	name=$(qualified "$symbol")
	names+="$name"$'\n'
	grep -qxF -- "$name" <<<"$listed_names" || unlisted+="$name ($symbol)"$'\n'
done <<<"$undefined"
if [ -n "$unexpected" ]; then
	echo "undefined names outside the platform interface:"
	printf '%s' "$unexpected"
	exit 1
fi
for name in 'ia_ioctrl_v2(' 'KRMutex::Lock(' 'KRFile::open(' 'GThread::start('; do
	grep -qF "$name" <<<"$undefined" || { echo "missing platform name: $name"; exit 1; }
done
if [ -n "$unlisted" ]; then
	echo "platform names that $document does not list:"
	printf '%s' "$unlisted"
	exit 1
fi
echo "platform: $count undefined names, all declared in platform/ and listed in $document:"
sort -u <<<"$names" | grep -v '^$' | sed 's/^/  /'
