#!/usr/bin/env bash
# Installs every Debian package that is missing, then configures and builds into $BUILD_DIR.
#   BUILD_DIR         build folder (default: build)
#   BUILD_TYPE        CMake build type (default: RelWithDebInfo)
#   PURSUIVO_SANITIZE ON builds with AddressSanitizer and UBSan (default: OFF)
#   BUILD_TARGET      the one target to build (default: all)
#   CC, CXX           the compiler of a new build folder (default: clang 16, which the list installs)
#   PACKAGE_LOCK_WAIT seconds to wait in all for another package installation (default: 600)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
build_type=${BUILD_TYPE:-RelWithDebInfo}
sanitize=${PURSUIVO_SANITIZE:-OFF}
lock_wait=${PACKAGE_LOCK_WAIT:-600}

# The locks apt-get takes, where this machine's apt keeps them: the package lists' and dpkg's.
package_locks() {
    local lists status
    eval "$(apt-config shell lists Dir::State::Lists/d status Dir::State::status/f)"
    printf '%s\n' "${lists%/}/lock" "${status%/*}/lock-frontend" "${status%/*}/lock"
}

# "apt-get (pid 1234) holds /var/lib/dpkg/lock" for the first lock of the package manager that a
# process holds, as the kernel's table of locks names it by device and inode; nothing when none is.
lock_holder() {
    local lock device inode id pid
    for lock in "${locks[@]}"; do
        read -r device inode < <(stat -c '%d %i' "$lock" 2>/dev/null) || continue
        id=$(printf '%02x:%02x:%s' $((device >> 8 & 0xfff)) \
            $((device & 0xff | device >> 12 & 0xfff00)) "$inode")
        pid=$(awk -v id="$id" '$2 != "->" && $(NF - 2) == id { print $(NF - 3); exit }' /proc/locks)
        if [[ -n $pid ]]; then
            echo "$(cat "/proc/$pid/comm" 2>/dev/null || echo "a process") (pid $pid) holds $lock"
            return
        fi
    done
}

# Waits while another installation holds a lock of the package manager, saying once what for, and
# gives up once PACKAGE_LOCK_WAIT seconds have passed since the first wait began.
wait_for_package_manager() {
    local holder said=
    while holder=$(lock_holder) && [[ -n $holder ]]; do
        if ((SECONDS >= deadline)); then
            echo "The package manager is still busy after ${lock_wait} s ($holder):" \
                "run this again once the other installation has finished." >&2
            exit 1
        fi
        [[ -n $said ]] || echo "Waiting up to $((deadline - SECONDS)) s for another package" \
            "installation to finish: $holder."
        said=1
        sleep 1
    done
}

# apt-get with the package manager to itself. apt-get fails at once on a lock that another
# installation took meanwhile (and `apt-get update` does so even when told to wait): then it runs
# again once that one has finished.
apt_get() {
    wait_for_package_manager
    until "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0)) "$@"; do
        [[ -n $(lock_holder) ]] || return 1
        wait_for_package_manager
    done
}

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
    mapfile -t locks < <(package_locks)
    deadline=$((SECONDS + lock_wait))
    apt_get update -qq
    apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi

# clang parses the test files in about half of GCC's time, which keeps a sanitised build of every
# test within CI's budget on two cores; CI builds with the compiler this command uses.
if [[ -z ${CC:-}${CXX:-} ]]; then
    export CC=clang-16 CXX=clang++-16
fi
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" -DPURSUIVO_SANITIZE="$sanitize"
cmake --build "$build_dir" --parallel "$(nproc)" --target "${BUILD_TARGET:-all}"
