#!/usr/bin/env bash
# Measures the launcher in a Release build of its own: its start (to the window
# on screen) and peak memory next to an empty Qt window of the same size, on a
# private virtual X server, and the same for the console window of a run; then
# the time from a click on "Ejecutar" to the calculator running, through the
# console.
#
#   bench/launcher/run.sh [--figures] [ROUNDS]   (default 30 starts each, 200 clicks)
# The build, build-bench-launcher in the source tree, is its own: no other
# benchmark configures it. --figures writes the output to
# docs/figures/launcher.txt too (see bench/figures.sh).
set -euo pipefail
source "$(dirname "$0")/../../scripts/common.sh"
source "$(dirname "$0")/../figures.sh"

bench_arguments "$@"
rounds=${bench_rest[0]:-30}
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "${bench_command%% *}: ROUNDS is a number of starts, not $rounds" >&2; exit 2; }
clicks=200

osmira_need "${OSMIRA_BUILD_PACKAGES[@]}" libxcb1-dev xvfb
build=$OSMIRA_ROOT/build-bench-launcher
osmira_build "$build" -DCMAKE_BUILD_TYPE=Release
bin=$build/benchbin

work=$(mktemp -d)
cleanup() {
    osmira_stop_xvfb
    rm -rf "$work"
}
trap cleanup EXIT

# No window manager: windows map the moment they are shown, and nothing but
# the programs under test draws or maps anything.
say "starting Xvfb"
osmira_start_xvfb "$work"
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work

[ -n "$bench_figures_wanted" ] && bench_figures launcher "$build" "$bench_command"
echo
echo "$(nproc) cores, load average $(cut -d ' ' -f 1-3 /proc/loadavg) before the run"
echo
"$bin/startupbench" --rounds "$rounds" "$build/bin/osmiraproj" "$bin/emptywindow"
echo
# The console of a run whose program ends at once, as a run with an error does.
"$bin/startupbench" --rounds "$rounds" "$build/bin/osmiraconsola" -- "$(type -P true)" "$bin/emptywindow"
echo
"$bin/clickbench" --rounds "$clicks"
echo
echo "aims: start and peak memory within 1.15x of the empty window; click under 12 ms"
