#!/usr/bin/env bash
# The Windows launcher, osmiraproj.exe as scripts/windows.sh cross-builds it,
# under Wine on an X server with a window manager, used the way a person
# would: xdotool types, clicks and presses keys; the recording stand-in
# calculator, placed beside it as osmira.exe, writes down how it was started;
# what a box or a message box holds is copied out of it through the clipboard,
# and what a screen reader hears is asked through oleacc; files and text are
# dropped on the boxes from a real X drag source. The version block is read
# back from the executable. Skipped when there is no Windows build; exits 77
# (skipped in CTest) when Wine cannot answer a case, with why.
#
# Usage: tst_window_wine.sh WINDOWS_BUILD LOCALES DRAG_SOURCE
#   LOCALES: a folder with es_ES.UTF-8 compiled (localedef), for the
#   message boxes under a Spanish Windows; DRAG_SOURCE: tests/helpers/arrastre.
set -euo pipefail

windows_build=$(realpath -m "$1")  # Wine takes an absolute prefix only
locales=$2 drag_source=$3
bin=$windows_build/calculator/bin
testbin=$windows_build/calculator/testbin
source "$(dirname "$0")/../lib/checks.sh"
source "$(dirname "$0")/../lib/launcher.sh"
source "$(dirname "$0")/../lib/wine.sh"
title=$launcher_title
skipped=()
skip() {  # skip WHY: a case that cannot run here
    skipped+=("$1")
    echo "SKIP: $1"
}

if [ ! -f "$bin/osmiraproj.exe" ] || [ ! -f "$testbin/recorder.exe" ]; then
    echo "SKIP: no Windows build in $windows_build (scripts/windows.sh makes one)"
    exit 0
fi
need_tools wine64 wineserver Xvfb openbox xdotool xprop xwininfo xclip import convert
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

window=
launcher_pid=
start_launcher() {
    (cd "$work" && exec wine64 "$program/osmiraproj.exe") >>"$tmp/launcher.log" 2>&1 &
    launcher_pid=$!
    pids+=("$launcher_pid")
    # Visible: Wine names its X window before it has its size and is mapped.
    window=$(timeout 30 xdotool search --sync --onlyvisible --limit 1 --name "^${title}\$")
    xdotool windowactivate --sync "$window" 2>/dev/null || true
}
launcher_gone() { ! xdotool search --name "^${title}\$" >/dev/null 2>&1; }
# The consoles started from our program folder, which stay until a key: a
# start shows here by the time the launcher has handled the click (Wine's
# CreateProcess returns once the new process runs). Wine's processes show
# their Windows command line.
console_count() { pgrep -f "^[^ ]*$(basename "$tmp")[^ ]*programa[^ ]*osmiraconsola\\.exe" | grep -c . || true; }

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

modal_gone() { ! xdotool search --name "^$1\$" >/dev/null 2>&1; }
# What a window shows, read from the Windows side: its controls in stacking
# (tab) order, "class|x,y,width,height|text|tab stop|focus", then its client
# area's size.
window_text() {  # window_text TITLE
    wine64 "$testbin/windowtext.exe" "$1" 2>/dev/null | tr -d '\r' || true
}
# A message box as "text|buttons|owner", the focused button marked with a star.
message_box() {  # message_box TITLE
    window_text "$1" | awk -F'|' '$1 == "Static" && $3 != "" { text = $3 }
                                  $1 == "Button" { buttons = buttons (buttons ? " " : "") $3 ($5 == "focus" ? "*" : "") }
                                  /^owner / { owner = substr($0, 7) }
                                  END { print text "|" buttons "|" owner }'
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
check "the warning box: its text, OK (focused) and Cancel, owned by the window" \
    "Desea ejecutar el programa con el archivo de entrada predeterminado [egeo_loc.txt], y con el archivo de salida [egeo_loc_ang.txt]?|OK* Cancel|$title" \
    "$(message_box Warning)"

# --- the placeholder: the warning, then a run with no arguments ---------------------
xdotool key Escape
check "warning: Esc answers no" yes "$(wait_for 10 modal_gone Warning && echo yes)"
# Handled once the box is gone and the window answers a copy after it.
box_holds ArchivoDeEntrada >/dev/null || true
check "warning: no answer, no run" "0|no" "$(console_count)|$([ -e "$record" ] && echo yes || echo no)"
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
check "missing input: its text and its one button, Cancel, focused; owned by the window" \
    "ERROR: tratando de abrir el archivo de entrada indicado.|Cancel*|$title" "$(message_box Error)"
consoles_before=$(console_count)
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key Return
check "missing input: Enter closes it" yes "$(wait_for 10 modal_gone Error && echo yes)"
xdotool windowactivate --sync "$window" 2>/dev/null || true
click_input_box
box_holds "$(windows_path "$work/no-existe.txt")" >/dev/null || true
check "missing input: nothing started" "$consoles_before|no" "$(console_count)|$([ -e "$record" ] && echo yes || echo no)"
# Esc answers it too.
click_ejecutar
box=$(modal_window Error)
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key Escape
check "missing input: Esc closes it" yes "$(wait_for 10 modal_gone Error && echo yes)"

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

# --- what a screen reader hears ------------------------------------------------------------
# Asked through oleacc, as a reader asks: the window by its caption, each
# control by the stored form's name and description (the picture is painted,
# no window of its own). Wine names no role for a button (it answers
# "client"), so the roles are not compared.
heard=$(wine64 "$testbin/windowtext.exe" --accessible "$title" 2>/dev/null | tr -d '\r' || true)
if grep -q '|unanswered ' <<<"$heard"; then
    skip "screen readers: Wine gave no accessible object here: $(grep -m 1 unanswered <<<"$heard")"
else
    check "screen readers: the window's and each control's name and description" \
"TForm1|$title|Cálculo de los ángulos de iluminación y observación de una imagen RIV-K VNTX
Edit|Archivo de entrada|Ruta del archivo que lee el programa de cálculo
Edit|Archivo de salida|Ruta del archivo que escribe el programa de cálculo
Button|Seleccionar Entrada|Elegir el archivo de entrada
Button|Seleccionar Salida|Elegir el archivo de salida
Button|Ejecutar|Ejecutar el programa de cálculo con estos archivos
Button|Salir|Cerrar la ventana" "$(cut -d'|' -f1-3 <<<"$heard")"
    check "screen readers: the boxes are text" "42 42" "$(awk -F'|' '$1 == "Edit" { printf "%s%s", sep, $4; sep = " " }' <<<"$heard")"
fi

# --- Ejecutar and Salir drawn hot and pressed, as the theme draws buttons ------------------
# Their pixels on the screen, read back: with the pointer away, over the
# button, and pressed (the pointer held down on it, then moved off before it
# is let go, so that nothing is clicked: a button held and left shows
# raised again, its focus alone changed).
# The client area's place on the screen.
eval "$(xwininfo -id "$window" | awk -F: '/Absolute upper-left X/ {gsub(/ /,"",$2); print "X=" $2}
                                           /Absolute upper-left Y/ {gsub(/ /,"",$2); print "Y=" $2}')"
pixels() {  # pixels LEFT TOP: the 73 x 25 button there, as a checksum
    import -window root -crop "73x25+$((X + $1))+$((Y + $2))" -depth 8 rgb:- 2>/dev/null | md5sum | cut -c1-32
}
caption_pixels() {  # caption_pixels LEFT TOP green|maroon: how many of the button's pixels are of that hue
    import -window root -crop "73x25+$((X + $1))+$((Y + $2))" -depth 8 txt:- 2>/dev/null |
        sed -n 's/^[0-9]*,[0-9]*: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' |
        awk -v hue="$3" '{ if (hue == "green" ? $2 > 80 && $2 > $1 + 40 && $2 > $3 + 40 \
                                             : $1 > 80 && $1 > $2 + 40 && $1 > $3 + 40) n++ }
                         END { print n + 0 }'
}
differs_from() {  # differs_from CHECKSUM LEFT TOP
    [ "$(pixels "$2" "$3")" != "$1" ]
}
same_as() {  # same_as CHECKSUM LEFT TOP
    [ "$(pixels "$2" "$3")" == "$1" ]
}
xdotool windowactivate --sync "$window" 2>/dev/null || true
for button in "Ejecutar 312 216 green" "Salir 312 272 maroon"; do
    read -r name left top colour <<<"$button"
    xdotool mousemove --sync --window "$window" 200 380
    away=$(pixels "$left" "$top")
    xdotool mousemove --sync --window "$window" $((left + 36)) $((top + 12))
    check "$name: drawn hot under the pointer" yes "$(wait_for 10 differs_from "$away" "$left" "$top" && echo yes)"
    check "$name: hot, its caption keeps its colour" yes "$([ "$(caption_pixels "$left" "$top" "$colour")" -gt 20 ] && echo yes)"
    xdotool mousemove --sync --window "$window" 200 380
    check "$name: as before once the pointer has left" yes "$(wait_for 10 same_as "$away" "$left" "$top" && echo yes)"
done
# Held down on Salir, then moved off: pressed, then raised.
xdotool mousemove --sync --window "$window" 348 284 mousedown 1
pressed_salir() { same_as "$(pixels 312 272)" 312 272; }  # steady
wait_for 10 pressed_salir || true
pressed=$(pixels 312 272)
xdotool mousemove --sync --window "$window" 200 380
check "Salir: drawn pressed while held down" yes "$(wait_for 10 differs_from "$pressed" 312 272 && echo yes)"
check "Salir: pressed, its caption keeps its colour" yes \
    "$(xdotool mousemove --sync --window "$window" 348 284 && wait_for 10 same_as "$pressed" 312 272 &&
       [ "$(caption_pixels 312 272 maroon)" -gt 20 ] && echo yes)"
xdotool mousemove --sync --window "$window" 200 380 mouseup 1
check "Salir: let go off it, nothing clicked" no "$(launcher_gone && echo yes || echo no)"

# --- files and text dropped on the boxes, from a real X drag source --------------------------
# arrastre drags what it is given once pressed; xdotool carries it over the
# box and lets go there. Wine turns the X drop into the Windows one.
drag_to() {  # drag_to X Y ARRASTRE_ARGUMENT...: drags onto the window at X, Y; arrastre's word
    local x=$1 y=$2 source step
    shift 2
    "$drag_source" "$@" >"$tmp/drag.out" 2>"$tmp/drag.err" &
    local drag_pid=$!
    source=$(timeout 20 xdotool search --sync --limit 1 --name '^arrastre$')
    xdotool mousemove --sync --window "$source" 40 40 mousedown 1
    for step in 1 2 3 4 5 6; do
        xdotool mousemove --sync --window "$window" $((x - 30 + step * 5)) "$y"
    done
    xdotool mousemove --sync --window "$window" "$x" "$y" mouseup 1
    wait "$drag_pid" || true
    cat "$tmp/drag.out"
}
output_box_text() { window_text "$title" | awk -F'|' 'NR == 2 { print $3 }'; }
input_box_text() { window_text "$title" | awk -F'|' 'NR == 1 { print $3 }'; }
box_text_is() {  # box_text_is 1|2 TEXT
    [ "$(window_text "$title" | awk -F'|' -v row="$1" 'NR == row { print $3 }')" == "$2" ]
}
dropped=$work/soltado.txt
echo datos >"$dropped"
if [ ! -x "$drag_source" ]; then
    skip "dropped files: no X drag source at $drag_source"
else
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    taken=$(drag_to 100 124 --files "$dropped")
    check "one file dropped on the input box: taken as a copy" copied "$taken"
    check "one file dropped on the input box: its full path replaces the text" yes \
        "$(wait_for 10 box_text_is 1 "$(windows_path "$dropped")" && echo yes)"
    taken=$(drag_to 100 164 --files "$work")
    check "a folder dropped on the output box: its full path replaces the text" yes \
        "$(wait_for 10 box_text_is 2 "$(windows_path "$work")" && echo yes)"
    before=$(output_box_text)
    taken=$(drag_to 250 164 --text " mas")
    check "text dropped on the output box: taken" copied "$taken"
    check "text dropped on the output box, past its text: goes in there, the rest kept" yes \
        "$(wait_for 10 box_text_is 2 "$before mas" && echo yes)"
    taken=$(drag_to 100 124 --files "$dropped" "$work/mi entrada.txt")
    check "two files, which come with no text: refused, the box as it was" \
        "refused|$(windows_path "$dropped")" "$taken|$(input_box_text)"
    # The dropped input is the one that runs.
    click_ejecutar
    wait_for 30 test -e "$record" || true
    check "the dropped input is the one run" "$(windows_path "$dropped")" "$(record_field arg | sed -n 2p)"
    rm -f "$record"
fi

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

# --- the boxes under a Spanish Windows: still English ----------------------------------------
# The system's own box would say "Aceptar" and "Cancelar" here.
if [ ! -d "$locales/es_ES.UTF-8" ]; then
    skip "the boxes in Spanish: no es_ES.UTF-8 compiled in $locales"
else
    LANG=es_ES.UTF-8 LOCPATH=$locales start_launcher
    click_ejecutar
    box=$(modal_window Warning)
    check "Spanish system: the warning keeps OK (focused) and Cancel" "OK* Cancel" "$(message_box Warning | cut -d'|' -f2)"
    xdotool windowactivate --sync "$box" 2>/dev/null || true
    xdotool key Escape
    wait_for 10 modal_gone Warning || true
    replace_input "$(windows_path "$work/no-existe.txt")" || true
    click_ejecutar
    box=$(modal_window Error)
    check "Spanish system: the error keeps its one Cancel" "Cancel*" "$(message_box Error | cut -d'|' -f2)"
    xdotool windowactivate --sync "$box" 2>/dev/null || true
    xdotool key Escape
    wait_for 10 modal_gone Error || true
    xdotool windowactivate --sync "$window" 2>/dev/null || true
    click_salir
    wait_for 10 launcher_gone || true
fi

# --- a window that cannot be made: told, and a status that says so ----------------------------
# Without a display Wine can make no window.
status=0
(cd "$work" && unset DISPLAY && exec timeout 60 wine64 "$program/osmiraproj.exe") >>"$tmp/launcher.log" 2>&1 || status=$?
check "no window could be made: the launcher ends with a status that is not 0" yes \
    "$([ "$status" -ne 0 ] && [ "$status" -ne 124 ] && echo yes)"

finish || exit 1
if [ ${#skipped[@]} -gt 0 ]; then
    echo "SKIP: ${#skipped[@]} case(s) could not run here"
    exit 77
fi
