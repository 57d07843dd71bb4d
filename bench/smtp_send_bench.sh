#!/usr/bin/env bash
# The SMTP send benchmark beside Postfix's own load generator, against the same sink:
#
#   bench/smtp_send_bench.sh [COUNT [RUNS]]
#
# Starts Postfix's smtp-sink on a free loopback port, then sends COUNT messages (default 5000)
# with smtp_send_bench over 1 and 4 connections and with smtp-source over 1 and 4 sessions, and
# prints the messages per second side by side, each the median of RUNS runs (default 5; the runs
# of the programs take turns, so all meet the same load of the machine, and the median drops the
# runs that a busy or a lucky moment made slow or fast). smtp-source runs twice:
# keeping its connections open (-d), as our sender does, and with a new connection for every
# message (its default).
#   BUILD_DIR  the build folder with bench/smtp_send_bench (default: build-rel, a RelWithDebInfo
#              build without sanitizers)
#   TMPDIR     where the benchmark's data folder is made (the disk its queue files go to)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
count=${1:-5000}
runs=${2:-5}
build_dir=${BUILD_DIR:-$root/build-rel}
bench=$build_dir/bench/smtp_send_bench
sink=/usr/sbin/smtp-sink
source=/usr/sbin/smtp-source
for program in "$bench" "$sink" "$source"; do
    [[ -x $program ]] || { echo "missing: $program (build with -DPURSUIVO_BUILD_BENCH=ON; package postfix)" >&2; exit 2; }
done

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
sink_options=()
[[ $(id -u) -ne 0 ]] || sink_options=(-u nobody) # smtp-sink drops root rights and must be told to whom
"$sink" "${sink_options[@]}" "127.0.0.1:$port" 1000 >/dev/null 2>&1 &
sink_pid=$!
trap 'kill "$sink_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done

# Messages per second of a command that sends $count messages.
rate_of() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    awk -v n="$count" -v ns="$((end - start))" 'BEGIN { printf "%.1f", n / (ns / 1e9) }'
}

median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

printf '%s messages of about 5 KB to smtp-sink on 127.0.0.1:%s, median of %s runs\n' "$count" "$port" "$runs"
printf '%-12s %16s %16s %8s %26s\n' connections smtp_send_bench "smtp-source -d" ratio "smtp-source (new conn.)"
for connections in 1 4; do
    ours=() kept=() fresh=()
    for _ in $(seq "$runs"); do
        ours+=("$("$bench" "127.0.0.1:$port" "$count" "$connections" | tail -n 1)")
        kept+=("$(rate_of "$source" -d -s "$connections" -m "$count" -l 5120 "127.0.0.1:$port")")
        fresh+=("$(rate_of "$source" -s "$connections" -m "$count" -l 5120 "127.0.0.1:$port")")
    done
    ours_rate=$(median "${ours[@]}") kept_rate=$(median "${kept[@]}") fresh_rate=$(median "${fresh[@]}")
    ratio=$(awk -v a="$ours_rate" -v b="$kept_rate" 'BEGIN { printf "%.2f", a / b }')
    printf '%-12s %16s %16s %8s %26s\n' "$connections" "$ours_rate" "$kept_rate" "$ratio" "$fresh_rate"
done
