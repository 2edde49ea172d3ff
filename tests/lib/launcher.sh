# The launcher's window as the script tests drive it on X: its title, where
# its boxes and buttons are, and clicks and typing there. Sourced after
# checks.sh, not run. The helpers act on the window whose id is in `window`.

# The caption the launcher's window carries.
launcher_title='QUERNA - Osmira RIV-K VNTX'

# Where the controls are, in the window's own coordinates (its 401 × 401
# client area, which the form's layout fixes).
input_box_at=(100 124)
seleccionar_entrada_at=(320 124)
ejecutar_at=(348 228)
salir_at=(348 284)

click_at() {  # click_at X Y, in the window's own coordinates
    xdotool mousemove --window "$window" "$1" "$2" click 1
}
click_ejecutar() { click_at "${ejecutar_at[@]}"; }
click_salir() { click_at "${salir_at[@]}"; }
click_seleccionar_entrada() { click_at "${seleccionar_entrada_at[@]}"; }
click_input_box() { click_at "${input_box_at[@]}"; }

type_into_input() {  # type_into_input TEXT: replaces the input box's text
    click_input_box
    xdotool key ctrl+a
    xdotool type --delay 5 "$1"
}

# Up, focused and taking keys once its input box, which has the focus with its
# text selected, answers a copy.
wait_for_launcher_keys() {
    focused_box_holds 10 ArchivoDeEntrada || true
}

modal_window() {  # modal_window TITLE: the id of a window with that title, once there, or "none"
    timeout 15 xdotool search --sync --limit 1 --name "^$1\$" || echo none
}

# What the recording stand-in calculator wrote under KEY in the file
# $record, its values decoded, one a line.
record_field() {  # record_field KEY
    local key value
    while read -r key value; do
        [ "$key" == "$1" ] || continue
        [ "$value" == - ] && { echo; continue; }
        printf '%b\n' "$(sed 's/../\\x&/g' <<<"$value")"
    done <"$record"
}
