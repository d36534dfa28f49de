#!/usr/bin/env bash
# Sets up a Debian 12 machine for the workbench: installs the packages that are
# missing, builds, then either starts the workbench ("run") or runs every test
# ("test"). Safe to repeat; a second run only rebuilds what changed.
set -euo pipefail

mode=${1:-}
if [[ $mode != run && $mode != test ]]; then
    echo "usage: $0 run|test" >&2
    exit 2
fi

top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build"

packages=(
    cmake make g++ pkg-config
    protobuf-compiler libprotobuf-dev
    qtbase5-dev libqt5serialport5-dev libqt5charts5-dev libqcustomplot-dev
    can-utils
)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
if ((${#missing[@]})); then
    sudo=()
    ((EUID == 0)) || sudo=(sudo)
    "${sudo[@]}" apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

[[ -f $build/CMakeCache.txt ]] || cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)"

if [[ $mode == run ]]; then
    exec "$build/simunit/gcu-workbench-sim"
fi
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
