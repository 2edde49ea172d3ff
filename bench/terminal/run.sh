#!/usr/bin/env bash
# The run's window against tmux, a real terminal, on a program that floods
# them with short lines: seconds from the start to the program's end, less
# what a program that ends at once takes (the window's own start), median of
# the rounds; then the window's peak memory for one long line, and how long
# closing it takes to bring up its question during a flood.
# Usage: bench/terminal/run.sh [BUILD_DIR] [LINES] [ROUNDS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
lines=${2:-3000000}
rounds=${3:-7}
exec python3 "$(dirname "$0")/terminal.py" "$build" "$lines" "$rounds"
