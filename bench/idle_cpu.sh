#!/usr/bin/env bash
# CPU the workbench window uses with nothing connected: starts
# BUILD/workbench/gcu-workbench on the offscreen platform with a home folder
# of its own, lets it settle, then prints its CPU time over SECONDS as a
# share of one core. Prints a figure, checks nothing.
#
#     bench/idle_cpu.sh [BUILD] [SECONDS]     (default: build, 10)
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
seconds=${2:-10}
settle=2
program="$build/workbench/gcu-workbench"
[[ -x $program ]] || { echo "no program at $program" >&2; exit 1; }

home=$(mktemp -d)
pid=
cleanup()
{
    if [[ -n $pid ]]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT

HOME=$home XDG_CONFIG_HOME=$home/.config XDG_RUNTIME_DIR=$home QT_QPA_PLATFORM=offscreen \
    "$program" >/dev/null 2>&1 &
pid=$!

# utime + stime of the process, in clock ticks (fields 14 and 15 of stat,
# counted after the parenthesised command name).
cpu_ticks()
{
    local stat
    stat=$(<"/proc/$pid/stat")
    read -r -a fields <<<"${stat##*) }"
    echo $((fields[11] + fields[12]))
}

sleep "$settle"
kill -0 "$pid" 2>/dev/null || { echo "$program ended early" >&2; exit 1; }
start_ticks=$(cpu_ticks)
start_ns=$(date +%s%N)
sleep "$seconds"
end_ticks=$(cpu_ticks)
end_ns=$(date +%s%N)

hz=$(getconf CLK_TCK)
awk -v t=$((end_ticks - start_ticks)) -v hz="$hz" -v ns=$((end_ns - start_ns)) -v program="$program" 'BEGIN {
    cpu = t / hz; wall = ns / 1e9
    printf "%s idle: %.2f s CPU in %.1f s = %.1f %% of one core\n", program, cpu, wall, 100 * cpu / wall
}'
