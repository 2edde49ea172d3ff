#!/usr/bin/env bash
# Builds the calculator and its benchmark in a Release build of their own,
# then runs the benchmark.
#   bench/calculator/run.sh [--figures] [BUILD_DIR] [-- benchmark options]
# BUILD_DIR defaults to build-bench-calculator in the source tree; it is always
# configured as Release, whatever configured it before. --figures writes the
# output to docs/figures/calculator.txt too (see bench/figures.sh), or to
# docs/figures/calculator-images.txt for a run of the images alone
# (-- --images-only), which leaves the text figures as they were, or to
# docs/figures/calculator-peer.txt for the NumPy peer alone (-- --peer-only),
# or to docs/figures/calculator-instructions.txt for the instructions a point
# costs, counted by callgrind (-- --instructions [--before OSMIRA_EXE], which
# runs nothing else; --before counts another build's calculator beside it).
# Every run ends with the peer, numpy_peer.py, against the calculator.
set -euo pipefail
source "$(dirname "$0")/../../scripts/common.sh"
source "$(dirname "$0")/../figures.sh"

bench_arguments "$@"
bench_build_argument "$OSMIRA_ROOT/build-bench-calculator"
build=$bench_build
set -- "${bench_rest[@]}"

osmira_need "${OSMIRA_BUILD_PACKAGES[@]}"
say "building in $build"
cmake -S "$OSMIRA_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target osmira bench_calc
name=calculator
case " $* " in
*" --instructions "*) name=calculator-instructions ;;
*" --peer-only "*) name=calculator-peer ;;
*" --images-only "*) name=calculator-images ;;
esac
[ -n "$bench_figures_wanted" ] && bench_figures "$name" "$build" "$bench_command"
if [ "$name" = calculator-instructions ]; then
    source "$(dirname "$0")/instructions.sh"
    before=()
    [ "${1:-}" = --instructions ] && [ "${2:-}" = --before ] && before=("$(realpath -- "$3")")
    count_instructions "$build/bin/osmira.exe" "${before[@]}"
else
    "$build/bench/bench_calc" "$@"
fi
