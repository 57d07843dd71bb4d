#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
program="$BUILD_DIR/src/gui/pursuivo"
if [[ ! -x $program ]]; then
    echo "The engine libraries are built, but the desktop program does not exist yet: nothing to start."
    exit 1
fi
exec "$program" "$@"
