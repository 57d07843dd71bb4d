#!/usr/bin/env bash
# Installs what is missing, builds the program, and starts it with the arguments given.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
BUILD_TARGET=pursuivo "$root/scripts/setup.sh"
exec "$BUILD_DIR/src/app/pursuivo" "$@"
