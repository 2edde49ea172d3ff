# What the script tests share: named checks with a closing count, waiting with
# a bound, and an X server with a window manager. Sourced, not run.

failures=0 passes=0

# A test that stops on a failing command (set -e) says which, and where:
# otherwise its output just ends, after the last check that passed. errtrace
# carries the trap into functions, where most commands of a test run.
set -o errtrace
trap 'stopped_on_error $? "$BASH_COMMAND" "${BASH_SOURCE[0]}" "$LINENO"' ERR
stopped_on_error() {  # stopped_on_error STATUS COMMAND FILE LINE
    [[ $- == *e* ]] || return 0
    printf 'ERROR: %s:%s: stopped, status %s, on: %s\n' "${3##*/}" "$4" "$1" "$2"
}

check() {  # check DESCRIPTION EXPECTED ACTUAL
    if [ "$2" == "$3" ]; then
        passes=$((passes + 1))
        echo "PASS: $1"
    else
        failures=$((failures + 1))
        printf 'FAIL: %s\n   expected: %q\n   actual:   %q\n' "$1" "$2" "$3"
    fi
}

check_run() {  # check_run DESCRIPTION COMMAND...: passes when COMMAND succeeds; shows its output
    local out status=0
    out=$("${@:2}" 2>&1) || status=$?
    [ -n "$out" ] && printf '%s\n' "$out" | sed 's/^/   | /'
    check "$1" 0 "$status"
}

show_log() {  # show_log TITLE FILE: the end of FILE, after a check that failed
    echo "   $1:"
    tail -n 40 "$2" 2>/dev/null | sed 's/^/   | /' || true
}

# The closing line and the exit status: the test's last word. (A failed check
# ends it as a failure, but not as a stop on a failing command.)
finish() {
    echo "$passes passed, $failures failed"
    exit $((failures == 0 ? 0 : 1))
}

# Bash's $SECONDS ticks in whole seconds, so a deadline counted in it comes up
# to a second early: the clock here counts microseconds.
wait_for() {  # wait_for SECONDS COMMAND...: true once COMMAND succeeds
    local deadline=$((10#${EPOCHREALTIME/[.,]/} + $1 * 1000000))
    shift
    until "$@"; do
        ((10#${EPOCHREALTIME/[.,]/} < deadline)) || return 1
        sleep 0.05
    done
}

# --- what a window shows, and that it has handled what was sent to it ----------
# A window handles its keys and clicks in the order they come. A copy asked for
# after them (Ctrl+A, Ctrl+C, as a user copies) lands in the clipboard only once
# everything sent before it has been handled: the launcher's way of saying it is
# idle again, with no sleep.
clipboard() { xclip -o -selection clipboard 2>/dev/null || true; }
# So that nothing copied before can answer for a copy asked for now. xclip
# stays behind holding the empty text until the next copy takes the clipboard
# from it: it must not hold our output open, or a $(...) around this would
# wait for it.
clear_clipboard() { xclip -selection clipboard -i </dev/null >/dev/null 2>&1; }
copied() {  # copied TEXT: asks the focused window for a copy; true if the clipboard holds TEXT
    xdotool key ctrl+a ctrl+c
    [ "$(clipboard)" == "$1" ]
}
# True once the text box with the keyboard focus holds exactly TEXT. A copy is
# asked for at each try: keys sent before the window had the focus are lost.
focused_box_holds() {  # focused_box_holds SECONDS TEXT
    clear_clipboard
    wait_for "$1" copied "$2"
}

children_of() {  # children_of PID: its child processes, one pid a line, sorted
    pgrep -P "$1" | sort || true
}

need_tools() {  # need_tools TOOL...: stops the test when one is missing
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "missing $tool (scripts/test.sh installs it)" >&2; exit 1; }
    done
}

# Xvfb on a display of its own, with openbox: sets DISPLAY, adds both to the
# array `pids`, and keeps their logs in the folder `tmp`.
start_x_with_window_manager() {
    mkfifo "$tmp/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
    pids+=($!)
    local number
    read -r -t 10 number <"$tmp/display"
    export DISPLAY=":$number"
    openbox >"$tmp/openbox.log" 2>&1 &
    pids+=($!)
    wait_for 10 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1
}
