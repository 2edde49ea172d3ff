#!/usr/bin/env bash
# The run's window against tmux, a real terminal, on a program that floods
# them with short lines: seconds from the start to the program's end, less
# what a program that ends at once takes (the window's own start), median of
# the rounds; then the window's peak memory for one long line, and how long
# closing it takes to bring up its question during a flood.
# Usage: bench/terminal/run.sh [--figures] [BUILD_DIR] [LINES] [ROUNDS]
# It measures the programs of an existing build (default build/), whatever
# its type, which the figures' header names; --figures writes the output to
# docs/figures/terminal.txt too (see bench/figures.sh).
set -euo pipefail
source "$(dirname "$0")/../../scripts/common.sh"
source "$(dirname "$0")/../figures.sh"

bench_arguments "$@"
bench_build_argument "$OSMIRA_ROOT/build"
build=$bench_build
[ -d "$build" ] || { echo "no build in $build" >&2; exit 1; }
lines=${bench_rest[0]:-3000000}
rounds=${bench_rest[1]:-7}
osmira_need "${OSMIRA_TERMINAL_BENCH_PACKAGES[@]}"
[ -n "$bench_figures_wanted" ] && bench_figures terminal "$build" "$bench_command"
python3 "$(dirname "$0")/terminal.py" "$build" "$lines" "$rounds"
