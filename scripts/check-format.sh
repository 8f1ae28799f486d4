#!/bin/bash
# Fails when a source file differs from its clang-format form.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
