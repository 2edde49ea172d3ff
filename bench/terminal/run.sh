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
osmira_need "${OSMIRA_TERMINAL_BENCH_PACKAGES[@]}"

command="bench/terminal/run.sh $*"
figures=
[ "${1:-}" = --figures ] && { figures=1; shift; }
build=$(cd "${1:-build}" && pwd)
lines=${2:-3000000}
rounds=${3:-7}
[ -n "$figures" ] && bench_figures terminal "$build" "$command"
python3 "$(dirname "$0")/terminal.py" "$build" "$lines" "$rounds"
