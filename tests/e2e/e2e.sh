#!/usr/bin/env bash
# The real launcher on a real X server with a window manager, used the way a
# person would: xdotool types, clicks and presses keys; the recording stand-in
# calculator (or the real one) shows what was started, and each run's console
# window what it said (copied out of it as a user would, through the clipboard).
#
# Usage: e2e.sh LAUNCHER CONSOLE CONSOLE_WINDOW RECORDER CALCULATOR SAMPLE_INPUT
set -euo pipefail

launcher=$1 console=$2 console_window=$3 recorder=$4 calculator=$5 sample=$6
source "$(dirname "$0")/../lib/checks.sh"
source "$(dirname "$0")/../lib/launcher.sh"

need_tools Xvfb openbox xdotool xprop xwininfo xclip

# The dialogs are found by their English titles; the launcher follows the
# user's language, so the test pins it.
export LANG=C.UTF-8
unset LC_ALL LC_MESSAGES LANGUAGE

tmp=$(mktemp -d)
pids=()
cleanup() {
    # Consoles and calculators outlive the launcher: everything run from $tmp.
    pkill -f -- "$tmp/" 2>/dev/null || true
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

start_x_with_window_manager

# --- helpers ------------------------------------------------------------------
# A folder holding the launcher, its console and, as osmira.exe, the given calculator.
install_launcher() {  # install_launcher DIR CALCULATOR
    mkdir -p "$1"
    cp "$launcher" "$1/osmiraproj"
    cp "$console" "$1/osmiraconsola"
    cp "$console_window" "$1/osmiraventana"
    cp "$2" "$1/osmira.exe"
}

launcher_pid=
window=
start_launcher() {  # start_launcher PROGRAM_DIR WORKING_DIR
    (cd "$2" && exec "$1/osmiraproj") >>"$tmp/launcher.log" 2>&1 &
    launcher_pid=$!
    pids+=("$launcher_pid")
    window=$(timeout 10 xdotool search --sync --limit 1 --name "^${launcher_title}\$")
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    wait_for_launcher_keys
}

launcher_running() { kill -0 "$launcher_pid" 2>/dev/null; }
launcher_gone() { ! launcher_running; }
# Running, and not on its way out: neither a zombie nor with a signal pending.
calculator_alive() {  # calculator_alive PID
    local state
    state=$(sed 's/.*) //; s/ .*//' "/proc/$1/stat" 2>/dev/null) && [ "$state" != Z ] &&
        ! grep -Eq '^(SigPnd|ShdPnd):.*[1-9a-f]' "/proc/$1/status"
}

# A run leaves a child of the launcher, its console, for as long as that
# window is open; a calculator started writes its record.
launcher_children() { children_of "$launcher_pid"; }
started_since() {  # started_since CHILDREN_BEFORE: "no", or what was started
    local new
    new=$(comm -13 <(printf '%s\n' "$1") <(launcher_children) | tr '\n' ' ')
    if [ -n "$new" ] || [ -e "$record" ]; then
        echo "yes: new children: ${new:-none}; record: $([ -e "$record" ] && echo written || echo none)"
    else
        echo no
    fi
}

# The launcher has handled what came before once its input box, clicked,
# answers a copy with TEXT.
input_box_holds() {  # input_box_holds TEXT
    click_input_box
    focused_box_holds 10 "$1"
}

# The console windows open now, one id a line.
consoles() { xdotool search --name '^osmira\.exe' 2>/dev/null || true; }
console_count() { consoles | grep -c . || true; }
consoles_open() { [ "$(console_count)" -ge 1 ]; }
no_console_open() { [ "$(console_count)" -eq 0 ]; }

# What a console window shows, copied out of it as a user would: asked for at
# each try, the copy arrives once the window has the focus and has handled it.
console_text=
console_matches() {  # console_matches WINDOW GREP_OPTION PATTERN: sets console_text
    xdotool windowactivate --sync "$1" 2>/dev/null || true
    xdotool key ctrl+a ctrl+c
    console_text=$(clipboard)
    grep -q "$2" -e "$3" <<<"$console_text"
}

# Waits until the console window shows PATTERN (a fixed text with -F, the
# default, a regular expression with -G); prints yes or what it shows.
console_shows() {  # console_shows WINDOW [-F|-G] PATTERN
    local option=-F
    [ $# -eq 3 ] && { option=$2; shift; }
    clear_clipboard
    if wait_for 20 console_matches "$1" "$option" "$2"; then
        echo yes
    else
        printf '%s' "$console_text"
    fi
}

close_console() {  # close_console WINDOW: as a user closes a finished one
    xdotool windowactivate --sync "$1" 2>/dev/null || true
    xdotool key alt+F4
    wait_for 5 sh -c "! xdotool getwindowname $1 >/dev/null 2>&1" || true
}

ended_ok='El programa terminó con el estado 0.'

export OSMIRA_RECORD="$tmp/record"
record=$OSMIRA_RECORD

# --- the window ---------------------------------------------------------------
program="$tmp/programa"
work="$tmp/trabajo"
install_launcher "$program" "$recorder"
mkdir -p "$work"
start_launcher "$program" "$work"

eval "$(xwininfo -id "$window" | awk -F: '/Absolute upper-left X/ {gsub(/ /,"",$2); print "x=" $2}
                                           /Absolute upper-left Y/ {gsub(/ /,"",$2); print "y=" $2}
                                           /Width/ {gsub(/ /,"",$2); print "w=" $2}
                                           /Height/ {gsub(/ /,"",$2); print "h=" $2}')"
read -r left _ top _ < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
check "client area" "401x401" "${w}x${h}"
check "frame's top-left corner" "342,160" "$((x - left)),$((y - top))"
check "fixed size" "yes" "$(xprop -id "$window" WM_NORMAL_HINTS | grep -q 'maximum size: 401 by 401' && echo yes)"
check "cannot be maximised" "no" "$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE && echo yes || echo no)"
check "minimise and close offered" "yes" \
    "$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS | grep MINIMIZE | grep -q CLOSE && echo yes)"
check "application name" 'WM_CLASS(STRING) = "osmiraproj", "osmiraproj"' "$(xprop -id "$window" WM_CLASS)"

# --- a typed path run -----------------------------------------------------------
# ASCII only: xdotool types other characters by remapping a key on the fly,
# which races with the client reading it. The window tests cover the rest.
input="$work/mi entrada \$(touch canary).txt"
output='salida "final".txt'
echo datos >"$input"
# The input box has the focus with its text selected: typing replaces it.
xdotool type --delay 5 "$input"
xdotool key Tab
xdotool type --delay 5 "$output"
children=$(launcher_children)
xdotool key Return  # Enter in a box starts nothing
# Handled once the box, still focused, answers a copy.
focused_box_holds 10 "$output" || true
check "Enter in a box starts nothing" "no" "$(started_since "$children")"
xdotool key Escape  # nor does Esc close the window
check "Esc leaves the window open" "yes" "$(focused_box_holds 10 "$output" && launcher_running && echo yes)"

click_ejecutar
wait_for 10 test -e "$record" || true
check "path run: arguments" "$(printf '%s\n' -i "$input" -o "$output")" "$(record_field arg)"
check "path run: working directory" "$program" "$(record_field cwd)"
check "path run: nothing else ran" "no" "$([ -e "$work/canary" ] || [ -e "$program/canary" ] && echo yes || echo no)"
check "path run: its console window opened" "1" "$(wait_for 10 consoles_open; console_count)"
shown=$(consoles | head -n 1)
check "path run: the console names the input" "yes" \
    "$(xdotool getwindowname "$shown" | grep -qF "mi entrada" && echo yes)"
check "path run: the console shows its end" "yes" "$(console_shows "$shown" "$ended_ok")"
close_console "$shown"
check "a finished console closes without a question" "0" "$(console_count)"
rm -f "$record"

# --- an unopenable input: the error box -----------------------------------------------
type_into_input "$work/no-existe.txt"
children=$(launcher_children)
click_ejecutar
box=$(modal_window Error)
check "missing input: error box" "Error" "$(xdotool getwindowname "$box")"
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key Return
wait_for 5 sh -c "! xdotool search --name '^Error\$' >/dev/null" || true
# The click's handling is over once the launcher takes keys again.
input_box_holds "$work/no-existe.txt" || true
check "missing input: nothing started" "no" "$(started_since "$children")"

# --- choosing the input through the open dialog -------------------------------------------
chosen="$work/elegido.txt"
echo datos >"$chosen"
click_seleccionar_entrada
dialog=$(modal_window Open)
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool type --delay 5 "$chosen"
# Its name box holds the whole path before it is accepted.
focused_box_holds 10 "$chosen" || true
xdotool key Return
wait_for 5 sh -c "! xdotool search --name '^Open\$' >/dev/null" || true
# Back in the launcher, the chosen path in its input box.
input_box_holds "$chosen" || true
click_ejecutar
wait_for 10 test -e "$record" || true
check "chosen input: arguments" "$(printf '%s\n' -i "$chosen" -o "$output")" "$(record_field arg)"
check "chosen input: its console window opened" "1" "$(wait_for 10 consoles_open; console_count)"
rm -f "$record"

# --- Salir ends the program, and leaves a running calculator and its console ------------------
for open_console in $(consoles); do close_console "$open_console"; done
xdotool windowactivate --sync "$window" 2>/dev/null || true
click_salir
check "Salir ends the program" "yes" "$(wait_for 5 launcher_gone && echo yes)"

OSMIRA_RECORD_SLEEP=60 start_launcher "$program" "$work"
xdotool type --delay 5 "$chosen"
click_ejecutar
wait_for 10 test -e "$record" || true
running_pid=$(awk '$1 == "pid" {print $2}' "$record" 2>/dev/null)
wait_for 10 consoles_open || true
shown=$(consoles | head -n 1)
rm -f "$record"
xdotool windowactivate --sync "$window" 2>/dev/null || true
click_salir
wait_for 5 launcher_gone || true
check "Salir leaves the calculator running" "yes" "$(kill -0 "$running_pid" 2>/dev/null && echo yes)"
check "Salir leaves its console open" "1" "$(console_count)"

# Closing a console under a running calculator asks first; "No" keeps both.
xdotool windowactivate --sync "$shown" 2>/dev/null || true
xdotool key alt+F4
box=$(modal_window Confirm)
check "closing a running console asks" "Confirm" "$(xdotool getwindowname "$box" 2>/dev/null)"
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key Return  # "No" is the default
wait_for 5 sh -c "! xdotool search --name '^Confirm\$' >/dev/null" || true
# Asked again: the console is done with the first answer.
xdotool windowactivate --sync "$shown" 2>/dev/null || true
xdotool key alt+F4
box=$(modal_window Confirm)
check "No keeps the calculator" "yes" "$(calculator_alive "$running_pid" && echo yes)"
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key alt+y  # "&Yes"
check "Yes ends the calculator" "yes" "$(wait_for 10 sh -c "! kill -0 $running_pid 2>/dev/null" && echo yes)"
check "and closes its console" "0" "$(wait_for 5 no_console_open; console_count)"

# --- the placeholder run, through the warning; Alt+F4 ends the program --------------------
start_launcher "$program" "$work"
children=$(launcher_children)
# From the keyboard first: Tab to "Ejecutar" and Enter presses it; Esc answers Cancel.
xdotool key Tab Tab Tab Tab Return
box=$(modal_window Warning)
check "Enter on the focused Ejecutar: the warning" "Warning" "$(xdotool getwindowname "$box" 2>/dev/null)"
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key Escape
wait_for 5 sh -c "! xdotool search --name '^Warning\$' >/dev/null" || true
# The key's handling is over once the launcher takes keys again.
input_box_holds ArchivoDeEntrada || true
check "Esc in the warning: nothing started" "no" "$(started_since "$children")"
xdotool windowactivate --sync "$window" 2>/dev/null || true
click_ejecutar
box=$(modal_window Warning)
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key Return
wait_for 10 test -e "$record" || true
check "default-file run: no arguments" "0" "$(awk '$1 == "argc" {print $2}' "$record" 2>/dev/null)"
check "default-file run: the launcher's directory" "$work" "$(record_field cwd)"
check "default-file run: the console names the folder" "yes" \
    "$(wait_for 10 consoles_open; xdotool getwindowname "$(consoles | head -n 1)" | grep -qF "($work)" && echo yes)"
for open_console in $(consoles); do close_console "$open_console"; done
rm -f "$record"
xdotool windowactivate --sync "$window" 2>/dev/null || true
xdotool key alt+F4
check "Alt+F4 ends the program" "yes" "$(wait_for 5 launcher_gone && echo yes)"

# --- with the real calculator: both runs write their results ---------------------------
real="$tmp/real"
realwork="$tmp/real-trabajo"
install_launcher "$real" "$calculator"
mkdir -p "$realwork"
cp "$sample" "$realwork/egeo_loc.txt"
start_launcher "$real" "$realwork"
click_ejecutar
box=$(modal_window Warning)
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key Return
check "real calculator, default files: egeo_loc_ang.txt written" "yes" \
    "$(wait_for 20 test -s "$realwork/egeo_loc_ang.txt" && echo yes)"
wait_for 10 consoles_open || true
shown=$(consoles | head -n 1)
check "real calculator, default files: its console shows the end" "yes" "$(console_shows "$shown" "$ended_ok")"
close_console "$shown"

xdotool windowactivate --sync "$window" 2>/dev/null || true
type_into_input "$realwork/egeo_loc.txt"
xdotool key Tab
xdotool type --delay 5 "resultado.txt"
click_ejecutar
# A relative output lands in the calculator's working directory, beside it.
check "real calculator, named files: output written" "yes" \
    "$(wait_for 20 test -s "$real/resultado.txt" && echo yes)"
check "real calculator: both outputs agree" "yes" \
    "$(cmp -s "$real/resultado.txt" "$realwork/egeo_loc_ang.txt" && echo yes)"
wait_for 10 consoles_open || true
close_console "$(consoles | head -n 1)"

# A bad line: the calculator's own words, and its failing status, stay on show.
bad="$realwork/malo.txt"
{ head -n 3 "$sample"; echo '2021-07-14T11:02:37.418Z 95 -1.6 327.8 5712385.72 -562117.55 4137592.60'; } >"$bad"
xdotool windowactivate --sync "$window" 2>/dev/null || true
type_into_input "$bad"
click_ejecutar
wait_for 10 consoles_open || true
shown=$(consoles | head -n 1)
check "real calculator, bad line: its status is shown" "yes" \
    "$(console_shows "$shown" 'El programa terminó con el estado 2.')"
check "real calculator, bad line: its message is shown" "yes" \
    "$(console_shows "$shown" -G "^$bad:[0-9]*: .*95")"
close_console "$shown"
xdotool windowactivate --sync "$window" 2>/dev/null || true
click_salir
wait_for 5 launcher_gone || true

finish
