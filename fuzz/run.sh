#!/usr/bin/env bash
# Builds the fuzz targets with clang 15 or later (AddressSanitizer, UBSan, libFuzzer; Debian:
# clang-16 and libclang-rt-16-dev) and runs one of them.
#   fuzz/run.sh [SECONDS] [TARGET]     default: 120 seconds of mime_parse_fuzzer
# The corpus grows in $FUZZ_DIR/corpus/TARGET (default build-fuzz/), seeded with the files its
# "// seeds:" line names (and, for the MIME parser, the CPython e-mail test messages);
# crashers land in $FUZZ_DIR/crashes. Copy each crasher among the target's seeds (its "// seeds:"
# line names them) so the tests replay it: every build runs each target once over its seeds.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-120}
target=${2:-mime_parse_fuzzer}
fuzz_dir=${FUZZ_DIR:-$root/build-fuzz}
# std::source_location needs clang 15 or later; take the newest one installed, else install 16 (its
# sanitizer runtimes are only recommended, so named; llvm-16 names files and lines in reports).
if ! compgen -c clang++- | grep -qE '^clang\+\+-(1[5-9])$'; then
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
        clang-16 libclang-rt-16-dev llvm-16
fi
compiler=""
for version in 19 18 17 16 15 ""; do
    if command -v "clang++${version:+-$version}" >/dev/null; then
        compiler="${version:+-$version}"
        break
    fi
done
[[ -n $compiler ]] || command -v clang++ >/dev/null || { echo "clang++ is needed" >&2; exit 1; }

CC="clang$compiler" CXX="clang++$compiler" cmake -S "$root" -B "$fuzz_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPURSUIVO_BUILD_FUZZ=ON -DPURSUIVO_BUILD_TESTS=OFF -DPURSUIVO_BUILD_BENCH=OFF
cmake --build "$fuzz_dir" --target "$target"

corpus="$fuzz_dir/corpus/$target"
mkdir -p "$corpus" "$fuzz_dir/crashes" "$fuzz_dir/data"
export PURSUIVO_DATA_DIR="$fuzz_dir/data" # the parser's log lines
for seed in $(sed -n 's|^// seeds:||p' "$root/fuzz/$target.cpp"); do
    find "$root/$seed" -type f -exec cp -n {} "$corpus/" \;
done
if [[ $target == mime_parse_fuzzer ]]; then
    cp -n /usr/lib/python3.11/test/test_email/data/msg_* "$corpus/" 2>/dev/null || true
fi

"$fuzz_dir/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -artifact_prefix="$fuzz_dir/crashes/" "$corpus"
