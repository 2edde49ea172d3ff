#!/usr/bin/env bash
# The cases of the run's window that need a real display: what it tells
# screen readers as text arrives, where they are heard (a session bus of its
# own with the accessibility bus), and the primary selection; on X11 (Xvfb).
#
# Usage: x11.sh TST_VENTANA
set -euo pipefail

test_program=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/checks.sh"
source "$here/../../scripts/common.sh"

if [ -z "${OSMIRA_A11Y_SESSION:-}" ]; then
    need_tools dbus-run-session
    OSMIRA_A11Y_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi
need_tools Xvfb dbus-send

tmp=$(mktemp -d)
cleanup() {
    osmira_stop_xvfb
    rm -rf "$tmp"
}
trap cleanup EXIT

osmira_start_xvfb "$tmp"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# The accessibility bus starts when someone asks for it, as a screen reader
# does; Qt only waits for it to be there.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
unset WAYLAND_DISPLAY
"$test_program" screenReadersHearWhatIsWritten doubleClickSetsThePrimarySelection
