#!/bin/bash
# Installs what the build and the tests need on Debian 12 (run as root or with sudo).
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
	SUDO="sudo"
fi

packages=(
	build-essential cmake ninja-build pkg-config clang-format clang-tidy
	libtinyxml-dev libgtest-dev libgmock-dev googletest
	clang libclang-rt-14-dev libbenchmark-dev
	libcli11-dev nlohmann-json3-dev libedit-dev libcpp-httplib-dev libmicrohttpd-dev
	# OpenSSL's libcrypto: the ONVIF services' digests.
	libssl-dev
	# The web page's browser test and the ONVIF client test; npm comes with nodejs (never ask
	# for Debian's npm).
	chromium nodejs
)
cross_packages=(
	g++-arm-linux-gnueabihf qemu-user
	libtinyxml-dev:armhf libgtest-dev:armhf libgmock-dev:armhf libedit-dev:armhf
	libcpp-httplib-dev:armhf libmicrohttpd-dev:armhf libssl-dev:armhf
)

missing() {
	for package in "$@"; do
		dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
			echo "$package"
	done
}

want=("${packages[@]}")
if [ "${1:-}" = "--cross" ]; then
	if ! dpkg --print-foreign-architectures | grep -qx armhf; then
		$SUDO dpkg --add-architecture armhf
	fi
	want+=("${cross_packages[@]}")
fi

todo=$(missing "${want[@]}")
if [ -n "$todo" ]; then
	$SUDO apt-get update -qq
	# shellcheck disable=SC2086
	DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $todo
fi
