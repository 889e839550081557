#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game from its program folder.
set -euo pipefail
QUILL_ROOT="$(cd "$(dirname "$0")" && pwd)"
. "$QUILL_ROOT/tools/sh/setup.sh"

install_packages
configure_and_build "$QUILL_ROOT/build"
cd "$QUILL_ROOT/build/bin"
exec ./quillmere "$@"
