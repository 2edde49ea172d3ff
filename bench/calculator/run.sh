#!/bin/sh
# Builds the calculator and its benchmark, then runs the benchmark.
#   bench/calculator/run.sh [BUILD_DIR] [-- benchmark options]
# BUILD_DIR defaults to build-bench in the source tree. The build type is the
# project's default (RelWithDebInfo: -O2), the one that ships.
set -eu
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-"$src/build-bench"}
[ $# -gt 0 ] && shift
[ "${1:-}" = "--" ] && shift

generator=
command -v ninja >/dev/null 2>&1 && generator="-G Ninja"
# shellcheck disable=SC2086 # $generator is empty or two words
[ -f "$build/CMakeCache.txt" ] || cmake -S "$src" -B "$build" $generator
cmake --build "$build" --target osmira bench_calc
exec "$build/bench/bench_calc" "$@"
