#!/bin/bash
# Fails when a lower folder includes the controller: config/, persistence/, keyval/, diag/
# and platform/ sit below controller/, and their includes point down.
set -euo pipefail
root="$1"

up=$(cd "$root" && grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]controller/' \
	config/* persistence/* keyval/* diag/* platform/* || true)
if [ -n "$up" ]; then
	echo "includes that point up into controller/:"
	echo "$up"
	exit 1
fi
echo "includes: config, persistence, keyval, diag and platform stay below controller"
