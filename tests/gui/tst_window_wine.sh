#!/usr/bin/env bash
# The Windows launcher, osmiraproj.exe as scripts/windows.sh cross-builds it,
# under Wine on an X server with a window manager, used the way a person
# would: xdotool types, clicks and presses keys; the recording stand-in
# calculator, placed beside it as osmira.exe, writes down how it was started;
# what a box or a message box holds is copied out of it through the clipboard.
# The version block is read back from the executable. Skipped when there is
# no Windows build.
#
# Usage: tst_window_wine.sh WINDOWS_BUILD
set -euo pipefail

windows_build=$(realpath -m "$1")  # Wine takes an absolute prefix only
bin=$windows_build/calculator/bin
testbin=$windows_build/calculator/testbin
title='QUERNA - Osmira RIV-K VNTX'
source "$(dirname "$0")/../lib/checks.sh"
source "$(dirname "$0")/../lib/wine.sh"

if [ ! -f "$bin/osmiraproj.exe" ] || [ ! -f "$testbin/recorder.exe" ]; then
    echo "SKIP: no Windows build in $windows_build (scripts/windows.sh makes one)"
    exit 0
fi
need_tools wine64 wineserver Xvfb openbox xdotool xprop xwininfo xclip
# Debian's own Python, which has Debian's pefile.
/usr/bin/python3 -c 'import pefile' 2>/dev/null || { echo "missing python3-pefile (scripts/test.sh installs it)" >&2; exit 1; }

# Its server ends the launcher, the consoles and the stand-ins it started.
# Wine's dialogs in English, found by their titles.
use_wine_prefix wineprefix-window
export LANG=C.UTF-8
unset LC_ALL LC_MESSAGES LANGUAGE WAYLAND_DISPLAY
start_x_with_window_manager
init_wine_prefix

# --- the version block ------------------------------------------------------------
version_block() {
    /usr/bin/python3 - "$bin/osmiraproj.exe" <<'PYTHON'
import sys, pefile
pe = pefile.PE(sys.argv[1], fast_load=False)
fixed = pe.VS_FIXEDFILEINFO[0]
def version(ms, ls):
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
print("fixed", version(fixed.FileVersionMS, fixed.FileVersionLS),
      version(fixed.ProductVersionMS, fixed.ProductVersionLS), "type", fixed.FileType)
for info in pe.FileInfo[0]:
    if info.Key == b"StringFileInfo":
        for table in info.StringTable:
            print("table", table.LangID.decode())
            for key, value in table.entries.items():
                if value:
                    print(" ", key.decode(), "=", value.decode())
    elif info.Key == b"VarFileInfo":
        for var in info.Var:
            print("translation", var.entry[b"Translation"])
print("gui", pe.OPTIONAL_HEADER.Subsystem == pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])
PYTHON
}
check "version block: versions, one Spanish table in code page 1252, only the company, and the versions set" \
    "fixed 1.5.0.0 1.0.0.0 type 1
table 0C0A04E4
  CompanyName = QUERNA
  FileVersion = 1.5.0.0
  ProductVersion = 1.0.0.0
translation 0x0c0a 0x04e4
gui True" "$(version_block)"

# --- helpers ------------------------------------------------------------------------
program=$tmp/programa
work=$tmp/trabajo
mkdir -p "$program" "$work"
cp "$bin/osmiraproj.exe" "$bin/osmiraconsola.exe" "$program/"
cp "$testbin/recorder.exe" "$program/osmira.exe"
record=$tmp/record
export OSMIRA_RECORD
OSMIRA_RECORD=$(windows_path "$record")

record_field() {  # record_field KEY: the values written under KEY, decoded
    local key value
    while read -r key value; do
        [ "$key" == "$1" ] || continue
        [ "$value" == - ] && { echo; continue; }
        printf '%b\n' "$(sed 's/../\\x&/g' <<<"$value")"
    done <"$record"
}

window=
launcher_pid=
start_launcher() {
    (cd "$work" && exec wine64 "$program/osmiraproj.exe") >>"$tmp/launcher.log" 2>&1 &
    launcher_pid=$!
    pids+=("$launcher_pid")
    window=$(timeout 30 xdotool search --sync --limit 1 --name "^${title}\$")
    xdotool windowactivate --sync "$window" 2>/dev/null || true
}
launcher_gone() { ! xdotool search --name "^${title}\$" >/dev/null 2>&1; }

click_at() {  # click_at X Y, in the client area's own coordinates
    xdotool mousemove --window "$window" "$1" "$2" click 1
}
click_ejecutar() { click_at 348 228; }
click_salir() { click_at 348 284; }
click_seleccionar_entrada() { click_at 320 124; }
click_input_box() { click_at 100 124; }

# What the focused box holds, copied as a user would. Wine's box has no
# Ctrl+A: Home, then Shift+End. Asked for at each try, since keys sent before
# the window had the focus are lost.
copied_line() {  # copied_line TEXT
    xdotool key Home shift+End ctrl+c
    [ "$(clipboard)" == "$1" ]
}
box_holds() {  # box_holds TEXT
    clear_clipboard
    wait_for 10 copied_line "$1"
}
replace_input() {  # replace_input TEXT: typed into the input box, replacing it
    click_input_box
    xdotool key Home shift+End BackSpace
    xdotool type --delay 20 "$1"
    box_holds "$1"
}

modal_window() {  # modal_window TITLE: the id of a window with that title, once there
    timeout 15 xdotool search --sync --limit 1 --name "^$1\$" || echo none
}
modal_gone() { ! xdotool search --name "^$1\$" >/dev/null 2>&1; }
# What a window shows, read from the Windows side: its controls in stacking
# (tab) order, "class|x,y,width,height|text|tab stop|focus", then its client
# area's size.
window_text() {  # window_text TITLE
    wine64 "$testbin/windowtext.exe" "$1" 2>/dev/null | tr -d '\r' || true
}
# A message box as "text|buttons", the focused button marked with a star.
message_box() {  # message_box TITLE
    window_text "$1" | awk -F'|' '$1 == "Static" && $3 != "" { text = $3 }
                                  $1 == "Button" { buttons = buttons (buttons ? " " : "") $3 ($5 == "focus" ? "*" : "") }
                                  END { print text "|" buttons }'
}

# --- the window ----------------------------------------------------------------------
start_launcher
check "the window, by its title" yes "$([ -n "$window" ] && echo yes)"
eval "$(xwininfo -id "$window" | awk -F: '/Absolute upper-left X/ {gsub(/ /,"",$2); print "x=" $2}
                                           /Absolute upper-left Y/ {gsub(/ /,"",$2); print "y=" $2}
                                           /Width/ {gsub(/ /,"",$2); print "w=" $2}
                                           /Height/ {gsub(/ /,"",$2); print "h=" $2}')"
check "client area" 401x401 "${w}x${h}"
# Wine draws no frame of its own here: the client area lies inside the frame
# whose top-left corner is 342, 160, by the system's border and title.
check "placed at 342, 160, the client area within a frame's width of it" yes \
    "$([ "$x" -gt 342 ] && [ "$x" -le 352 ] && [ "$y" -gt 160 ] && [ "$y" -le 200 ] && echo yes)"
check "fixed size" yes \
    "$(xprop -id "$window" WM_NORMAL_HINTS | grep -q 'minimum size: 401 by 401' &&
       xprop -id "$window" WM_NORMAL_HINTS | grep -q 'maximum size: 401 by 401' && echo yes)"
# Motif's functions: move, minimise and close (0x2c); neither resize (0x2)
# nor maximise (0x10).
check "title buttons: minimise and close only" "0x2c" \
    "$(xprop -id "$window" _MOTIF_WM_HINTS | sed 's/.*= //' | cut -d, -f2 | tr -d ' ')"

check "the controls: classes, places, texts, tab stops in tab order, the focus on the input box" \
    "Edit|16,112,241,24|ArchivoDeEntrada|1|focus
Edit|16,152,241,24|ArchivoDeSalida|1|
Button|256,112,129,25|Seleccionar Entrada|1|
Button|256,152,129,25|Seleccionar Salida|1|
Button|312,216,73,25|Ejecutar|1|
Button|312,272,73,25|Salir|1|
client 401x401" "$(window_text "$title")"

# Focused, the placeholder selected: a copy takes it whole with no key of ours
# but Ctrl+C; typing then replaces it.
# The window is made the X server's focus first: a key sent while the window
# manager still held it elsewhere would be lost, on a busy machine.
copied_selection() {
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    xdotool key ctrl+c
    [ "$(clipboard)" == ArchivoDeEntrada ]
}
clear_clipboard
check "first focus on the input box, its text selected" yes "$(wait_for 10 copied_selection && echo yes)"

# Enter in a box presses nothing, Esc closes nothing.
xdotool key Return Escape
check "Enter and Esc in a box: no box, the window still there" "none|none|yes" \
    "$(box_holds ArchivoDeEntrada >/dev/null
       xdotool search --name '^Warning$' >/dev/null 2>&1 && echo box || echo none)|$(
       xdotool search --name '^Error$' >/dev/null 2>&1 && echo box || echo none)|$(launcher_gone || echo yes)"

# Tab order: input, output, Seleccionar Entrada, Seleccionar Salida,
# Ejecutar. Tabbed into, the output box has its whole text selected; Enter on
# the focused Ejecutar presses it: the placeholder's warning.
click_input_box
xdotool key Tab
clear_clipboard
check "Tab: the output box next, its text selected" yes \
    "$(wait_for 10 sh -c 'xdotool key ctrl+c; [ "$(xclip -o -selection clipboard 2>/dev/null)" = ArchivoDeSalida ]' && echo yes)"
xdotool key Tab Tab Tab Return
box=$(modal_window Warning)
check "Enter on the focused Ejecutar presses it: the warning box" yes "$([ "$box" != none ] && echo yes)"
check "the warning box: its text, OK (focused) and Cancel" \
    "Desea ejecutar el programa con el archivo de entrada predeterminado [egeo_loc.txt], y con el archivo de salida [egeo_loc_ang.txt]?|OK* Cancel" \
    "$(message_box Warning)"

# --- the placeholder: the warning, then a run with no arguments ---------------------
xdotool key Escape
check "warning: Esc answers no" yes "$(wait_for 10 modal_gone Warning && echo yes)"
check "warning: no answer, no run" no "$([ -e "$record" ] && echo yes || echo no)"
click_ejecutar
box=$(modal_window Warning)
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key Return  # OK is the default
wait_for 30 test -e "$record" || true
check "warning: OK runs the calculator without arguments" "0" "$(awk '$1 == "argc" {print $2}' "$record" 2>/dev/null)"
check "warning: in the launcher's current directory" "$(windows_path "$work")" "$(record_field cwd)"
rm -f "$record"

# --- typed paths ------------------------------------------------------------------------
input="$work/mi entrada.txt"
output='Z:\salida final.txt'
echo datos >"$input"
xdotool windowactivate --sync "$window" 2>/dev/null || true
replace_input "$(windows_path "$input")" || true
xdotool key Tab
xdotool key Home shift+End BackSpace
xdotool type --delay 20 "$output"
box_holds "$output" || true
click_ejecutar
wait_for 30 test -e "$record" || true
check "path run: -i, the input, -o, the output" \
    "$(printf '%s\n' -i "$(windows_path "$input")" -o "$output")" "$(record_field arg)"
check "path run: in the program's folder" "$(windows_path "$program")" "$(record_field cwd)"
rm -f "$record"

# --- an unopenable input: the error box -----------------------------------------------
xdotool windowactivate --sync "$window" 2>/dev/null || true
replace_input "$(windows_path "$work/no-existe.txt")" || true
click_ejecutar
box=$(modal_window Error)
check "missing input: the error box" yes "$([ "$box" != none ] && echo yes)"
# One button: the system's box has no set of Cancel alone.
check "missing input: its text and its one button" \
    "ERROR: tratando de abrir el archivo de entrada indicado.|OK*" "$(message_box Error)"
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key Return
check "missing input: Enter closes it" yes "$(wait_for 10 modal_gone Error && echo yes)"
check "missing input: nothing started" no "$([ -e "$record" ] && echo yes || echo no)"

# --- a calculator that cannot start: the error box names it, with the system's reason ---
mv "$program/osmira.exe" "$program/aparte.exe"
replace_input "$(windows_path "$input")" || true
click_ejecutar
box=$(modal_window Error)
calculator_path="$(windows_path "$program")\\./osmira.exe"
shown=$(message_box Error)
check "failed start: the error box names the calculator, then the system's reason" yes \
    "$([ "${shown:0:$((${#calculator_path} + 2))}" == "$calculator_path: " ] && [ "${#shown}" -gt $((${#calculator_path} + 8)) ] && echo yes)"
echo "   | $shown"
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key Return
wait_for 10 modal_gone Error || true
mv "$program/aparte.exe" "$program/osmira.exe"

# --- the open dialog, driven by keys -------------------------------------------------------
chosen=$work/elegido.txt
echo datos >"$chosen"
xdotool windowactivate --sync "$window" 2>/dev/null || true
click_seleccionar_entrada
dialog=$(modal_window Open)
check "open dialog: shown" yes "$([ "$dialog" != none ] && echo yes)"
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool type --delay 20 "$(windows_path "$chosen")"
xdotool key Return
check "open dialog: Enter accepts the typed name" yes "$(wait_for 10 modal_gone Open && echo yes)"
click_input_box
check "open dialog: the full path in the input box" yes "$(box_holds "$(windows_path "$chosen")" && echo yes)"
click_ejecutar
wait_for 30 test -e "$record" || true
check "chosen input: the calculator gets it" "$(windows_path "$chosen")" "$(record_field arg | sed -n 2p)"
rm -f "$record"

# --- the save dialog: an existing file, named without an extension -------------------------
existing=$work/resultado
echo viejo >"$existing"
xdotool windowactivate --sync "$window" 2>/dev/null || true
click_at 320 164
dialog=$(modal_window 'Save As')
check "save dialog: shown" yes "$([ "$dialog" != none ] && echo yes)"
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool type --delay 20 "$(windows_path "$existing")"
xdotool key Return
check "save dialog: an existing file, accepted without a question" yes "$(wait_for 10 modal_gone 'Save As' && echo yes)"
check "save dialog: the path in the output box, no extension added" \
    "$(windows_path "$existing")" "$(window_text "$title" | awk -F'|' 'NR == 2 { print $3 }')"

# The open dialog reopens on the file last chosen in it.
xdotool windowactivate --sync "$window" 2>/dev/null || true
click_seleccionar_entrada
dialog=$(modal_window Open)
# The system shows the remembered path as its folder and its name.
check "open dialog: reopens in the last chosen file's folder, with its name, under the filter it had" \
    "trabajo|elegido.txt|texto (*.txt)" \
    "$(window_text Open | awk -F'|' '$1 == "ComboBox" && $3 != "" && !folder { folder = $3; next }
                                      $1 == "Edit" { name = $3 }
                                      $1 == "ComboBox" && $3 ~ /\(\*\./ { filter = $3 }
                                      END { print folder "|" name "|" filter }')"
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool key Escape
wait_for 10 modal_gone Open || true
check "open dialog: cancelled, the box keeps its path" "$(windows_path "$chosen")" \
    "$(window_text "$title" | awk -F'|' 'NR == 1 { print $3 }')"

# --- Salir ------------------------------------------------------------------------------------
xdotool windowactivate --sync "$window" 2>/dev/null || true
click_salir
check "Salir closes the window and ends the program" yes \
    "$(wait_for 10 launcher_gone && wait_for 10 sh -c "! kill -0 $launcher_pid 2>/dev/null" && echo yes)"

# ... and leaves a calculator it started running: a process of its own.
# Wine's processes show their command line, which starts with the program's
# Windows path: ours is programa\./osmira.exe under this test's folder (the
# console's names it only further on).
calculator_running() { pgrep -f "^\"?[^ ]*$(basename "$tmp")[^ ]*programa[^ ]*/osmira\\.exe" >/dev/null; }
OSMIRA_RECORD_SLEEP=60 start_launcher
replace_input "$(windows_path "$input")" || true
click_ejecutar
wait_for 30 test -e "$record" || true
check "a calculator that sleeps is running" yes "$(wait_for 10 calculator_running && echo yes)"
xdotool windowactivate --sync "$window" 2>/dev/null || true
click_salir
wait_for 10 launcher_gone || true
check "Salir leaves the calculator running" yes "$(launcher_gone && calculator_running && echo yes)"
finish
