#!/usr/bin/env bash
# Installs every Debian package that is missing, then configures and builds into $BUILD_DIR.
#   BUILD_DIR         build folder (default: build)
#   BUILD_TYPE        CMake build type (default: RelWithDebInfo)
#   PURSUIVO_SANITIZE ON builds with AddressSanitizer and UBSan (default: OFF)
#   BUILD_TARGET      the one target to build (default: all)
#   CC, CXX           the compiler of a new build folder (default: clang 16, which the list installs)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
build_type=${BUILD_TYPE:-RelWithDebInfo}
sanitize=${PURSUIVO_SANITIZE:-OFF}

mapfile -t wanted < <(grep -v '^\s*#' "$root/scripts/packages.txt" | grep -v '^\s*$')
missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# clang parses the test files in about half of GCC's time, which keeps a sanitised build of every
# test within CI's budget on two cores; CI builds with the compiler this command uses.
if [[ -z ${CC:-}${CXX:-} ]]; then
    export CC=clang-16 CXX=clang++-16
fi
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" -DPURSUIVO_SANITIZE="$sanitize"
cmake --build "$build_dir" --parallel "$(nproc)" --target "${BUILD_TARGET:-all}"
