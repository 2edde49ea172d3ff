#!/usr/bin/env bash
# The launch library and the console program, as scripts/windows.sh
# cross-builds them, under Wine: the console program on its own (no console;
# then on a terminal, which Wine makes a console of, with a real Ctrl+C typed
# there), and tst_launch_win, which starts the stand-in calculator both ways
# and reads the console's screen. Skipped when there is no Windows build.
#
# Usage: tst_launch_wine.sh WINDOWS_BUILD SAMPLE_INPUT [console-window]
# With console-window, only the cases of a console in a window of its own,
# on a display; they exit 77, which CTest shows as skipped, when Wine lets
# them see no such window. Without it, everything else.
set -euo pipefail

windows_build=$1 sample=$2 part=${3:-}
bin=$windows_build/calculator/bin
testbin=$windows_build/calculator/testbin
source "$(dirname "$0")/../lib/checks.sh"
source "$(dirname "$0")/../lib/wine.sh"

if [ ! -f "$testbin/tst_launch_win.exe" ]; then
    echo "SKIP: no Windows build in $windows_build (scripts/windows.sh makes one)"
    exit 0
fi
need_tools wine64 wineserver script Xvfb

use_wine_prefix wineprefix-launch
unset DISPLAY WAYLAND_DISPLAY
init_wine_prefix
console=$bin/osmiraconsola.exe
mkdir -p "$tmp/programa"
cp "$testbin/recorder.exe" "$tmp/programa/osmira.exe"
recorder=$(windows_path "$tmp/programa/osmira.exe")
export OSMIRA_RECORD
OSMIRA_RECORD=$(windows_path "$tmp/record")

if [ "$part" != console-window ]; then
# --- with no console: what it says goes to its output, and it waits for no key
run_console() {  # run_console NAME ARGUMENT...: status, stdout and stderr in $tmp/NAME.*
    local name=$1 status=0
    shift
    rm -f "$tmp/record"
    wine64 "$console" "$@" </dev/null >"$tmp/$name.out" 2>"$tmp/$name.err" || status=$?
    echo "$status" >"$tmp/$name.status"
}
prompt="Pulse una tecla para cerrar esta ventana."

OSMIRA_RECORD_EXIT=3 run_console exit3 --cwd "$(windows_path "$tmp")" -- "$recorder" "a b" ""
check "no console: the end line and the prompt, and no wait for a key" \
    "0|El programa terminó con el estado 3.|$prompt" \
    "$(cat "$tmp/exit3.status")|$(head -n 1 "$tmp/exit3.out")|$(sed -n 2p "$tmp/exit3.out")"
check "no console: the program ran, in the folder asked for" \
    "$(printf 'arg %s\n' 612062 - && echo "cwd $(windows_path "$tmp" | od -An -tx1 | tr -d ' \n')")" \
    "$(grep -e '^arg ' -e '^cwd ' "$tmp/record")"

# STATUS_CONTROL_C_EXIT, as Windows ends a program on Ctrl+C.
OSMIRA_RECORD_EXIT=3221225786 run_console ctrl-c -- "$recorder"
check "no console: an end by Ctrl+C is told as such" \
    "El programa fue interrumpido con Ctrl+C (estado 0xC000013A)." "$(head -n 1 "$tmp/ctrl-c.out")"
OSMIRA_RECORD_EXIT=3221225477 run_console crash -- "$recorder"
check "no console: a system code in hex" "El programa terminó con el estado 0xC0000005." \
    "$(head -n 1 "$tmp/crash.out")"

# Started by hand, it says itself what could not start.
missing=$(windows_path "$tmp/programa/falta.exe")
run_console missing -- "$missing"
check "no console: a program that is missing, told by the console" "1|$missing: " \
    "$(cat "$tmp/missing.status")|$(head -c $((${#missing} + 2)) "$tmp/missing.out")"
run_console usage --cwd
check "no console: a command line not of its form" 2 "$(cat "$tmp/usage.status")"

# --- on a terminal, which Wine makes a console of ------------------------------
# The real calculator on scattered instants, on one thread: a run of seconds.
# A Ctrl+C typed on the terminal goes to every program of the console: the
# calculator ends as Windows ends a program on Ctrl+C; the console program
# stays to say so, and closes on the next key.
scattered_instants "$sample" >"$tmp/scattered.txt"
cp "$bin/osmira.exe" "$tmp/programa/calculadora.exe"
mkfifo "$tmp/keys"
typescript=$tmp/typescript
# The terminal's shell writes the console's status the moment it ends:
# `script` itself may stay longer, for what Wine still holds on the terminal.
# The Ctrl+C reaches that shell too. A user's shell outlives it, so this one
# does: a trap, whatever shell `script` takes (dash would die of it).
(SHELL=/bin/sh script -qfec "trap : INT; \
       wine64 '$console' -- '$(windows_path "$tmp/programa/calculadora.exe")' \
       -i '$(windows_path "$tmp/scattered.txt")' -o '$(windows_path "$tmp/out.txt")' --threads 1; \
       echo \$? >'$tmp/console.status'" "$typescript" <"$tmp/keys" >/dev/null) &
pids+=($!)
exec 3>"$tmp/keys"
# What the terminal showed, and what still ran, when the console did not end.
show_terminal() {
    cat -v "$typescript" >"$tmp/screen.txt"
    show_log "the terminal's last lines" "$tmp/screen.txt"
    ps -eo pid,ppid,stat,tty,etime,args | grep -e '[w]ine' -e '[.]exe' -e '[s]cript' >"$tmp/ps.txt" || true
    show_log "what still runs" "$tmp/ps.txt"
}
temporary_appears() { compgen -G "$tmp/.osmira-*" >/dev/null; }
shows() { grep -aq "$1" "$typescript"; }
if wait_for 60 temporary_appears; then
    printf '\003' >&3
    check "on a terminal: Ctrl+C interrupts the program, not the console" yes \
        "$(wait_for 30 shows "$prompt" && echo yes)"
    check "on a terminal: the end line tells the interruption" yes \
        "$(shows 'El programa fue interrumpido con Ctrl+C (estado 0xC000013A)\.' && echo yes)"
    # It waits: still running, its prompt the last thing shown, just before
    # the one key that closes it.
    check "on a terminal: it waits, with its prompt, for a key" yes \
        "$([ ! -s "$tmp/console.status" ] && tail -c 200 "$typescript" | grep -aq "$prompt" && echo yes)"
    printf 'x' >&3
    closed=$(wait_for 30 test -s "$tmp/console.status" && cat "$tmp/console.status" || true)
    check "on a terminal: a key closes it" 0 "$closed"
    [ -n "$closed" ] || show_terminal
else
    check "on a terminal: the calculator runs" yes no
fi
exec 3>&-
fi

# --- in consoles of their own, which Wine shows only on a display -----------------
# A prefix's session stays without one once it started so: a new session.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
mkfifo "$tmp/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 10 number <"$tmp/display"
export DISPLAY=":$number"
# A server's share, as Wine maps one: \\servidor\datos is a folder of ours.
mkdir -p "$WINEPREFIX/dosdevices/unc/servidor" "$tmp/compartida"
ln -sfn "$tmp/compartida" "$WINEPREFIX/dosdevices/unc/servidor/datos"
export OSMIRA_TEST_SHARE='\\servidor\datos'
if [ "$part" == console-window ]; then
    what="tst_launch_win: a console in a window of its own: its title, its screen, its key, its close box"
else
    what="tst_launch_win: paths, starts both ways, failures, handles, titles and the console's word"
fi
status=0
wine64 "$testbin/tst_launch_win.exe" "$(windows_path "$testbin/recorder.exe")" "$(windows_path "$console")" \
    $part >"$tmp/tst_launch_win.out" 2>&1 || status=$?
sed 's/^/   | /' "$tmp/tst_launch_win.out"
# 77: a case could not run here, and none failed; shown as skipped.
[ "$status" -eq 77 ] || check "$what" 0 "$status"
finish || exit 1
if [ "$status" -eq 77 ]; then
    echo "SKIP: $(grep -c '^SKIP:' "$tmp/tst_launch_win.out") case(s) of tst_launch_win could not run here"
    exit 77
fi
