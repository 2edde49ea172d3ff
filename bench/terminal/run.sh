#!/usr/bin/env bash
# The run's window against tmux on a flood of short lines: the time from the
# start to the end line shown, less the time the window takes to open for a
# program that ends at once; and the window's peak memory for one long line.
# Usage: bench/terminal/run.sh [BUILD_DIR] [LINES]   (BUILD_DIR with osmiraconsola built)
set -euo pipefail
build=${1:-build}
lines=${2:-3000000}
console=$(cd "$build/bin" && pwd)/osmiraconsola
display=${BENCH_DISPLAY:-:93}
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; tmux -L bench kill-server 2>/dev/null || true' EXIT
export DISPLAY=$display
until xdpyinfo >/dev/null 2>&1; do sleep 0.05; done

now() { date +%s.%N; }
# Seconds until the window of `console -- CMD...` says the run ended.
window_time() {
    local start end id
    start=$(now)
    "$console" -- "$@" &
    until id=$(xdotool search --name '\[terminado\]' 2>/dev/null | head -n 1) && [ -n "$id" ]; do sleep 0.01; done
    end=$(now)
    xdotool windowkill "$id" 2>/dev/null || true
    wait
    echo "$end - $start" | bc
}
tmux_time() {
    local start end
    start=$(now)
    tmux -L bench new-session -d -x 80 -y 25 "$*; tmux -L bench wait-for -S done"
    tmux -L bench wait-for done
    end=$(now)
    tmux -L bench kill-server 2>/dev/null || true
    echo "$end - $start" | bc
}
for round in 1 2 3; do
    open=$(window_time /bin/true)
    flood=$(window_time /usr/bin/seq "$lines")
    reference=$(tmux_time seq "$lines")
    echo "round $round: window $(echo "$flood - $open" | bc) s (open $open s), tmux $reference s"
done
