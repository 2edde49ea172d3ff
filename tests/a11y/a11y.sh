#!/usr/bin/env bash
# The real launcher as a screen reader meets it: on a session bus of its own
# with the accessibility bus, on X11 (Xvfb) or on Wayland (weston's headless
# backend), driven through its accessible tree by a11y.py.
#
# Usage: a11y.sh x11|wayland LAUNCHER RECORDER [PROGRAM...]
#   The launcher is installed in a folder of its own with the recorder as its
#   calculator, and any further PROGRAM it starts copied beside it.
#   x11:     under a Spanish locale, where Qt's file dialogs speak Spanish
#   wayland: under C.UTF-8, on Qt's Wayland platform; also checks what the
#            window asked of the compositor about its size
set -euo pipefail

platform=$1 launcher=$2 recorder=$3
shift 3
companions=("$@")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/checks.sh"

# A session bus of our own, gone with the test: the accessibility bus is
# started on it on demand.
if [ -z "${OSMIRA_A11Y_SESSION:-}" ]; then
    need_tools dbus-run-session
    OSMIRA_A11Y_SESSION=1 exec dbus-run-session -- "$0" "$platform" "$launcher" "$recorder" "${companions[@]}"
fi

case $platform in
    x11) tools=(Xvfb localedef) ;;
    wayland) tools=(weston) ;;
    *) echo "usage: $0 x11|wayland LAUNCHER RECORDER [PROGRAM...]" >&2; exit 2 ;;
esac
need_tools "${tools[@]}" pkill
/usr/bin/python3 -c 'import pyatspi' || { echo "missing python3-pyatspi (scripts/test.sh installs it)" >&2; exit 1; }

tmp=$(mktemp -d)
display_pid= launcher_pid=
cleanup() {
    # Whatever the launcher started, then the launcher; its children are not
    # ours to wait for.
    if [ -n "$launcher_pid" ]; then
        pkill -P "$launcher_pid" 2>/dev/null || true
        kill "$launcher_pid" 2>/dev/null || true
        wait "$launcher_pid" 2>/dev/null || true
    fi
    if [ -n "$display_pid" ]; then
        kill "$display_pid" 2>/dev/null || true
        wait "$display_pid" 2>/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

unset LC_ALL LC_MESSAGES LANGUAGE
# Qt's file dialog keeps its history under the home folder: not ours to touch.
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config
mkdir -p "$HOME"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# --- the display ---------------------------------------------------------------
if [ "$platform" = x11 ]; then
    # A Spanish desktop; the locale is compiled here, the system's is not needed.
    mkdir -p "$tmp/locale"
    localedef -i es_ES -f UTF-8 "$tmp/locale/es_ES.UTF-8"
    export LOCPATH=$tmp/locale LANG=es_ES.UTF-8
    language=es
    mkfifo "$tmp/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" >"$tmp/display.log" 2>&1 &
    display_pid=$!
    read -r -t 10 number <"$tmp/display"
    export DISPLAY=":$number" QT_QPA_PLATFORM=xcb
    unset WAYLAND_DISPLAY
else
    export LANG=C.UTF-8
    language=en
    export XDG_RUNTIME_DIR=$tmp/run
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    weston --backend=headless-backend.so --socket=osmira --width=1280 --height=1024 --idle-time=0 \
        >"$tmp/display.log" 2>&1 &
    display_pid=$!
    wait_for 10 test -S "$XDG_RUNTIME_DIR/osmira" || { cat "$tmp/display.log" >&2; exit 1; }
    export WAYLAND_DISPLAY=osmira QT_QPA_PLATFORM=wayland
    # The headless backend has no seat, and Qt 6.4's Wayland text input reads
    # the missing seat as soon as a focused text box draws its cursor, and
    # crashes. A desktop always has a seat; here Qt's own compose input stands
    # in for the compositor's text input.
    export QT_IM_MODULE=compose
    # The protocol the window speaks: what it asks of the compositor.
    export WAYLAND_DEBUG=client
    unset DISPLAY
fi

# --- the launcher, with the recorder beside it as its calculator ---------------------
program=$tmp/programa
work=$tmp/trabajo
mkdir -p "$program" "$work"
cp "$launcher" "$program/osmiraproj"
cp "$recorder" "$program/osmira.exe"
for companion in "${companions[@]}"; do
    cp "$companion" "$program/"
done
export OSMIRA_RECORD=$tmp/record
# The stand-in calculator then waits for this file and writes what it holds,
# so that a line comes after its window is up.
export OSMIRA_RECORD_THEN=$tmp/then
(cd "$work" && exec "$program/osmiraproj") >"$tmp/launcher.log" 2>&1 &
launcher_pid=$!

status=0
/usr/bin/python3 "$here/a11y.py" --language "$language" --record "$OSMIRA_RECORD" --then "$OSMIRA_RECORD_THEN" \
    --program-dir "$program" --work-dir "$work" --launcher-pid "$launcher_pid" || status=1

if [ "$platform" = wayland ]; then
    # Fixed size: the compositor is told the smallest and largest size are
    # the same. Where it goes is the compositor's choice.
    for request in set_min_size set_max_size; do
        if grep -q "xdg_toplevel@[0-9]*\.$request(401, 401)" "$tmp/launcher.log"; then
            echo "PASS: Wayland: $request(401, 401)"
        else
            echo "FAIL: Wayland: $request(401, 401) was not asked"
            status=1
        fi
    done
fi

check_gone() { ! kill -0 "$launcher_pid" 2>/dev/null; }
if wait_for 10 check_gone; then
    echo "PASS: Salir ended the program"
else
    echo "FAIL: the program is still running after Salir"
    status=1
fi
if [ $status -ne 0 ]; then
    echo "--- launcher's output (last lines)"
    grep -v '^\[' "$tmp/launcher.log" | tail -20 || true
fi
exit $status
