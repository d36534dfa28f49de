#!/usr/bin/env bash
# Runs the fuzz targets with libFuzzer for a while each:
#   ./scripts/fuzz.sh [SECONDS] [TARGET...]
# SECONDS defaults to 600; with no TARGET every target runs, one after the
# other. Installs clang and what else is missing (as setup.sh does), and
# builds with it into build-fuzz. New inputs go to
# build-fuzz/corpus/<target>; the seeds in tests/fuzz/corpus stay as they are.
# A finding is left as crash-* in build-fuzz/findings and stops the run.
set -euo pipefail

seconds=${1:-600}
shift || true
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-fuzz"

# libFuzzer comes with clang's runtime; the rest as for the tests.
rerun="$0 $seconds $*"
# shellcheck source=packages.sh
source "$top/scripts/packages.sh"
install_missing cmake make pkg-config clang libclang-rt-14-dev \
    protobuf-compiler libprotobuf-dev qtbase5-dev libqt5serialport5-dev libqt5charts5-dev libqcustomplot-dev

cmake -S "$top" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DGCU_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=("$@")
if ((${#targets[@]} == 0)); then
    mapfile -t targets < <(sed -n 's/^gcu_add_fuzz_target(\([a-z_0-9]*\).*/\1/p' "$top/tests/fuzz/CMakeLists.txt")
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

mkdir -p "$build/findings"
for target in "${targets[@]}"; do
    mkdir -p "$build/corpus/$target"
    echo "== $target: $seconds s"
    QT_QPA_PLATFORM=offscreen "$build/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/findings/$target-" "$build/corpus/$target" "$top/tests/fuzz/corpus/$target" \
        2>&1 | grep -E '^(#[0-9]+ +DONE|Done|stat::number_of_executed_units|stat::new_units_added|==[0-9]+==|SUMMARY)|cov:' | tail -n 4
done
