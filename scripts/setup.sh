#!/usr/bin/env bash
# Sets up a Debian 12 machine for the workbench: installs the packages that are
# missing, builds, then either starts the workbench ("run"), runs every test
# ("test"), or builds with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-sanitize and runs every test there ("sanitize"). Safe to repeat; a
# second run only rebuilds what changed.
set -euo pipefail

mode=${1:-}
if [[ $mode != run && $mode != test && $mode != sanitize ]]; then
    echo "usage: $0 run|test|sanitize" >&2
    exit 2
fi

# Qt would abort with advice to reinstall; say what is really missing.
if [[ $mode == run && -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    echo "No display: the workbench window needs a desktop session (neither DISPLAY nor WAYLAND_DISPLAY is set); '$0 test' runs the tests without one." >&2
    exit 1
fi

top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build"
cmake_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)

packages=(
    cmake make g++ pkg-config
    protobuf-compiler libprotobuf-dev
    qtbase5-dev libqt5serialport5-dev libqt5charts5-dev libqcustomplot-dev
)
if [[ $mode != run ]]; then
    # valgrind watches the serial link for memory errors inside Qt itself;
    # can-utils' own reader checks the CAN dump files.
    packages+=(valgrind can-utils)
fi
if [[ $mode == sanitize ]]; then
    build="$top/build-sanitize"
    cmake_options+=(-DGCU_SANITIZE=ON)
fi
rerun="$0 $mode"
# shellcheck source=packages.sh
source "$top/scripts/packages.sh"
install_missing "${packages[@]}"

[[ -f $build/CMakeCache.txt ]] || cmake -S "$top" -B "$build" "${cmake_options[@]}"
cmake --build "$build" -j "$(nproc)"

if [[ $mode == run ]]; then
    exec "$build/simunit/gcu-workbench-sim"
fi
cd "$build"
if [[ $mode == sanitize ]]; then
    # Leaks are checked too, less those of Qt's own offscreen platform. Qt is
    # built without frame pointers, so only the slow unwinder sees the
    # plugin in a leak's stack.
    export ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0
    export LSAN_OPTIONS="suppressions=$top/tests/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
