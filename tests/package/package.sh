#!/usr/bin/env bash
# The Debian package as Debian's own tools see it, and as a user runs it: built
# with cpack, unpacked into a temporary folder (never installed: CI runs as
# root), checked by desktop-file-validate, appstreamcli and lintian, then the
# unpacked launcher is started from its menu entry under Xvfb, on Wayland too,
# and a path run starts the unpacked calculator. The README and the documents
# installed beside it are read where they lie: each of their relative links
# must lead to a file of the package.
#
# Usage: package.sh CPACK BUILD_DIR VERSION (project()'s, which the package must carry)
set -euo pipefail

cpack=$1 build=$2 version=$3
source "$(dirname "$0")/../lib/checks.sh"
source "$(dirname "$0")/../lib/launcher.sh"

# Everything the package holds, one file or link a line. A program added to
# OSMIRA_INSTALLED_PROGRAMS goes in here too. The documents follow below: the
# folder docs/ goes in whole, as the source has it.
expected_files=(
    usr/bin/osmira-slurm
    usr/bin/osmiraproj
    usr/lib/osmira/osmira-slurm
    usr/lib/osmira/osmira.exe
    usr/lib/osmira/osmiraconsola
    usr/lib/osmira/osmiraventana
    usr/lib/osmira/osmiraproj
    usr/share/applications/com.querna.osmiraproj.desktop
    usr/share/doc/osmira/README.md
    usr/share/doc/osmira/changelog.gz
    usr/share/doc/osmira/copyright
    usr/share/doc/osmira/egeo_loc.txt
    usr/share/icons/hicolor/128x128/apps/com.querna.osmiraproj.png
    usr/share/icons/hicolor/256x256/apps/com.querna.osmiraproj.png
    usr/share/icons/hicolor/48x48/apps/com.querna.osmiraproj.png
    usr/share/icons/hicolor/64x64/apps/com.querna.osmiraproj.png
    usr/share/icons/hicolor/96x96/apps/com.querna.osmiraproj.png
    usr/share/man/man1/osmira-slurm.1.gz
    usr/share/man/man1/osmira.exe.1.gz
    usr/share/man/man1/osmiraproj.1.gz
    usr/share/metainfo/com.querna.osmiraproj.metainfo.xml
)
doc_dir=usr/share/doc/osmira
mapfile -t -O "${#expected_files[@]}" expected_files < <(
    cd "$(dirname "$0")/../../docs" && find . -type f -printf "$doc_dir/docs/%P\n")
program_dir=usr/lib/osmira
entry=usr/share/applications/com.querna.osmiraproj.desktop

if ! command -v dpkg-deb >/dev/null; then
    echo "SKIP: dpkg-deb is missing: this is not a Debian system, no .deb can be built or unpacked"
    exit 77
fi
need_tools dpkg-shlibdeps desktop-file-validate appstreamcli lintian Xvfb openbox xdotool xprop \
           xclip pkill weston

tmp=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT


# --- build and unpack ---------------------------------------------------------
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 \
    || { cat "$tmp/cpack.log"; echo "FAIL: cpack"; exit 1; }
debs=("$tmp"/out/*.deb)
check "one package" 1 "${#debs[@]}"
deb=${debs[0]}
root="$tmp/root"
dpkg-deb -x "$deb" "$root"

field() { dpkg-deb -f "$deb" "$1"; }
check "package name" osmira "$(field Package)"
check "version" "$version" "$(field Version)"
check "architecture" "$(dpkg --print-architecture)" "$(field Architecture)"
check "maintainer" QUERNA "$(field Maintainer | sed 's/ <.*//')"
depends=$(field Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//' | sort | tr '\n' ' ')
for package in libqt6widgets6 libqt6gui6 libqt6core6 liberfa1 libc6 fonts-liberation2; do
    check "depends on $package" yes "$(grep -qw -- "$package" <<<"$depends" && echo yes || echo "no: $depends")"
done

check "suggests slurm-client, for osmira-slurm" slurm-client "$(field Suggests)"

# --- layout -------------------------------------------------------------------
check "files" "$(printf '%s\n' "${expected_files[@]}" | sort)" \
    "$(cd "$root" && find . \( -type f -o -type l \) -printf '%P\n' | sort)"
for program in "$root/$program_dir"/*; do
    check "${program#"$root"/} is an executable file" yes \
        "$([ -f "$program" ] && [ ! -L "$program" ] && [ -x "$program" ] && echo yes)"
done
check "the command on the PATH links into the program directory, relatively" \
    "../lib/osmira/osmiraproj" "$(readlink "$root/usr/bin/osmiraproj")"
check "the command resolves to the launcher" "$root/$program_dir/osmiraproj" \
    "$(readlink -f "$root/usr/bin/osmiraproj")"
check "osmira-slurm on the PATH links into the program directory, relatively" \
    "../lib/osmira/osmira-slurm" "$(readlink "$root/usr/bin/osmira-slurm")"
# Started through its link, as the PATH finds it, it finds the unpacked
# calculator beside itself: the calculator's own message about the list.
check "osmira-slurm through its link runs the calculator beside it" \
    "$root/no-such-list.txt: cannot open: No such file or directory" \
    "$(PATH="$root/usr/bin:$PATH" osmira-slurm "$root/no-such-list.txt" 2>&1 >/dev/null)"
for icon in "$root"/usr/share/icons/hicolor/*/apps/*.png; do
    size=${icon#"$root"/usr/share/icons/hicolor/}
    size=${size%%/*}
    # A PNG's width and height are the big-endian words at bytes 16 and 20.
    read -r w h < <(od -An -tu1 -j16 -N8 "$icon" |
        awk '{print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8}')
    check "icon in $size is ${w}x${h}" "$size" "${w}x${h}"
done

# --- the installed documents' links ------------------------------------------------
# The targets of the Markdown links and pictures in FILE, once each; not those
# inside code, which are text.
links_in() {  # links_in FILE
    sed -e '/^ *```/,/^ *```/d' -e 's/`[^`]*`//g' "$1" | grep -o '](\([^)]*\))' |
        sed -e 's/^](//' -e 's/)$//' -e 's/ .*//' | sort -u
}
readme_links=0
while IFS= read -r doc; do
    while IFS= read -r target; do
        case $target in '#'* | *://* | mailto:*) continue ;; esac
        [ "$doc" != "$doc_dir/README.md" ] || readme_links=$((readme_links + 1))
        # A heading in the file is not looked for: the file must be there.
        resolved=$(realpath -m "$root/${doc%/*}/${target%%#*}")
        check "$doc: its link to $target leads to a file of the package" yes \
            "$([ -f "$resolved" ] && [[ $resolved == "$root"/* ]] && echo yes || echo "no: ${resolved#"$root"}")"
    done < <(links_in "$root/$doc")
done < <(cd "$root" && find "$doc_dir" -name '*.md' | sort)
# So that a README whose links were not found cannot pass for one whose links work.
check "the installed README has relative links" yes "$([ "$readme_links" -gt 0 ] && echo yes)"

# --- Debian's own checks ---------------------------------------------------------
check_run "desktop-file-validate" desktop-file-validate "$root/$entry"
check_run "appstreamcli validate --pedantic" \
    appstreamcli validate --no-net --pedantic "$root"/usr/share/metainfo/*.metainfo.xml
# The tree check also ties the metainfo to its desktop entry and icons.
check_run "appstreamcli validate-tree --pedantic" appstreamcli validate-tree --no-net --pedantic "$root"
check_run "lintian: no error" lintian --fail-on error "$deb"
for page in "$root"/usr/share/man/man1/*.gz; do
    check "manual page ${page##*/} renders without a warning" "" \
        "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)"
done

# --- the unpacked launcher, started from its menu entry -----------------------------
entry_value() { sed -n "s/^$1=//p" "$root/$entry"; }
desktop_id=$(basename "$entry" .desktop)
home="$tmp/home"
mkdir -p "$home"
start_x_with_window_manager

# As a menu starts it: the entry's command found on the PATH, in the home folder.
start_from_menu() {  # start_from_menu [ENV=VALUE...]: sets launcher_pid
    # shellcheck disable=SC2046 # the entry's command line is words, as a menu splits it
    (cd "$home" && exec env "$@" HOME="$home" PATH="$root/usr/bin:$PATH" $(entry_value Exec)) \
        >>"$tmp/launcher.log" 2>&1 &
    launcher_pid=$!
    pids+=("$launcher_pid")
}
stop_launcher() {
    pkill -P "$launcher_pid" 2>/dev/null || true
    kill "$launcher_pid" 2>/dev/null || true
    wait "$launcher_pid" 2>/dev/null || true
}

start_from_menu
window=$(timeout 10 xdotool search --sync --limit 1 --pid "$launcher_pid" \
         --name "^${launcher_title}\$") || {
    cat "$tmp/launcher.log"
    echo "FAIL: no window from the menu entry's command"
    exit 1
}
xdotool windowactivate --sync "$window" 2>/dev/null || true
wait_for_launcher_keys
check "X11: the window's class is the entry's StartupWMClass" \
    "$(entry_value StartupWMClass)" "$(xprop -id "$window" WM_CLASS | sed 's/.*, "\(.*\)"/\1/')"

sample="$root/usr/share/doc/osmira/egeo_loc.txt"
points=$(grep -cv -e '^[[:space:]]*#' -e '^[[:space:]]*$' "$sample")

# The output box left as it is: a relative output, so it lands in the program
# directory (writable here only because CI runs as root).
type_into_input "$sample"
click_ejecutar
check "path run, output left as ArchivoDeSalida: written in the program directory" yes \
    "$(wait_for 20 test -s "$root/$program_dir/ArchivoDeSalida" && echo yes)"
# The run's window comes up and takes the focus; the next run is typed into the launcher.
check "path run: its window opened" yes \
    "$(wait_for 20 xdotool search --name '^osmira\.exe ' >/dev/null 2>&1 && echo yes)"
xdotool windowactivate --sync "$window" 2>/dev/null || true

output="$home/angulos.txt"
type_into_input "$sample"
xdotool key Tab
xdotool type --delay 5 "$output"
click_ejecutar
check "path run, full output path: the unpacked calculator writes it" yes \
    "$(wait_for 20 test -s "$output" && echo yes)"
# It appears only once whole: the header line and one line per point.
check "path run: one line per point" $((points + 1)) "$(wc -l <"$output")"
check "both runs agree" yes "$(cmp -s "$output" "$root/$program_dir/ArchivoDeSalida" && echo yes)"
stop_launcher

# --- Wayland: the compositor learns the entry from the window ------------------------
export XDG_RUNTIME_DIR="$tmp/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket="osmira-package-$$"
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 >"$tmp/weston.log" 2>&1 &
pids+=($!)
wait_for 10 test -S "$XDG_RUNTIME_DIR/$socket" || { cat "$tmp/weston.log"; echo "FAIL: weston"; exit 1; }
: >"$tmp/launcher.log"
start_from_menu -u DISPLAY WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client
# The client's protocol log holds every request it sends, the app id among them.
check "Wayland: the window's app id is the entry's name" yes \
    "$(wait_for 15 grep -q "set_app_id(\"$desktop_id\")" "$tmp/launcher.log" && echo yes)"
stop_launcher

finish
