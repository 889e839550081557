#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   ./test.sh             the normal build in build/
#   ./test.sh --sanitize  an ASan/UBSan build in build-sanitize/
set -euo pipefail
QUILL_ROOT="$(cd "$(dirname "$0")" && pwd)"
. "$QUILL_ROOT/tools/sh/setup.sh"

dir="$QUILL_ROOT/build"
args=()
if [ "${1:-}" = "--sanitize" ]; then
    dir="$QUILL_ROOT/build-sanitize"
    args=(-DQUILLMERE_SANITIZE=ON)
fi

install_packages
configure_and_build "$dir" "${args[@]}"
cd "$dir"
ctest --output-on-failure -j "$(nproc)" --timeout 600
