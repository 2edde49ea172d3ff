#!/usr/bin/env bash
# What ships for Windows, as scripts/windows.sh makes it, under Wine on an X
# server of its own: the zip's one folder and the calculator run from it; the
# installer run silently, the launcher started from its Start-menu shortcut
# doing a default run in the install folder; the silent uninstall, which
# leaves the user's own files alone. Skipped when there is no Windows build.
#
# Usage: tst_installer_wine.sh WINDOWS_BUILD VERSION LINUX_CALCULATOR SAMPLE_INPUT LICENSE
set -euo pipefail

windows_build=$(realpath -m "$1")  # Wine takes an absolute prefix only
version=$2
linux=$(realpath -m "$3") sample=$(realpath -m "$4") licence=$(realpath -m "$5")
package=osmira-$version-win64
zip=$windows_build/$package.zip
setup=$windows_build/$package-setup.exe
source "$(dirname "$0")/../lib/checks.sh"
source "$(dirname "$0")/../lib/launcher.sh"
source "$(dirname "$0")/../lib/wine.sh"

if [ ! -f "$zip" ] || [ ! -f "$setup" ]; then
    echo "SKIP: no Windows build with $package.zip and $package-setup.exe in $windows_build" \
         "(scripts/windows.sh makes them)"
    exit 0
fi
need_tools wine64 wineserver Xvfb openbox xdotool x86_64-w64-mingw32-objdump python3
# Debian's own Python, which has Debian's pefile.
/usr/bin/python3 -c 'import pefile' 2>/dev/null || { echo "missing python3-pefile (scripts/test.sh installs it)" >&2; exit 1; }

# Without its menu builder the shortcut stays a .lnk in the prefix, not also
# an entry in the user's own menu. Its server ends whatever the launcher or
# the installer left running. Wine's boxes in English, found by their titles.
use_wine_prefix wineprefix-installer "winemenubuilder.exe=d"
export LANG=C.UTF-8
unset LC_ALL LC_MESSAGES LANGUAGE WAYLAND_DISPLAY
start_x_with_window_manager
init_wine_prefix

windows_env() { wine64 cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }  # windows_env NAME
unix_path() { wine64 winepath -u "$1" 2>/dev/null | tr -d '\r'; }      # unix_path WINDOWS_PATH

# tried_twice NAME LOG LEFT COMMAND...: COMMAND's status, with Wine's errors in LOG.
# Wine's shell, and the uninstaller's start of its copy of itself, now and
# then fail once on a busy machine, where a user would simply try again: so
# does this, and says so with what Wine said, but only once nothing the first
# try started runs any more: no program whose command line holds one of LEFT
# (names separated by "|"). The summary counts the second tries.
tried_twice() {
    local name=$1 log=$2 left status=0
    IFS='|' read -ra left <<<"$3"
    shift 3
    WINEDEBUG=err+all "$@" >"$log" 2>&1 || status=$?
    [ "$status" = 0 ] && return 0
    echo "NOTE: $name failed once, with status $status"
    show_log "Wine's errors" "$log"
    if ! wait_for 30 nothing_runs "${left[@]}"; then
        echo "NOTE: what the first try started still runs 30 s later: no second try"
        return "$status"
    fi
    echo "NOTE: ... tried again"
    echo "$name" >>"$tmp/second-tries"
    status=0
    WINEDEBUG=err+all "$@" >"$log" 2>&1 || status=$?
    return "$status"
}
nothing_runs() { ! running_in_prefix "$@"; }  # nothing_runs NAME...
# What an uninstaller may leave running: itself, NSIS's copy of it, or ours.
uninstallers='uninstall.exe|Un_A.exe|.tmp.exe'

# What the folder holds, sorted: the one list the zip and the installer share.
shipped=$(printf '%s\n' osmiraproj.exe osmira.exe osmiraconsola.exe egeo_loc.txt README.txt \
              LICENSE.txt ERFA-LICENSE.txt MINGW-W64-LICENSE.txt GCC-LICENSE.txt GPL-3.txt | sort)
listing() { (cd "$1" && ls -A | sort); }  # listing DIR

# The Linux calculator's output on the sample, which every Windows run must match.
mkdir -p "$tmp/linux"
cp "$sample" "$tmp/linux/egeo_loc.txt"
(cd "$tmp/linux" && "$linux")
expected_output=$(md5sum <"$tmp/linux/egeo_loc_ang.txt")

# --- the zip ---------------------------------------------------------------------------
check "zip: one folder, $package/, holding the programs, the sample, the README and the licences" \
    "$package/
$(sed "s|^|$package/|" <<<"$shipped")" \
    "$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")"
python3 -m zipfile -e "$zip" "$tmp/zip"
unzipped=$tmp/zip/$package

check "zip: the sample input is the source's" "$(md5sum <"$sample")" "$(md5sum <"$unzipped/egeo_loc.txt")"
check "zip: LICENSE.txt is the project's licence" "$(md5sum <"$licence")" \
    "$(tr -d '\r' <"$unzipped/LICENSE.txt" | md5sum)"
# Every text to be read has CRLF line ends throughout, so that Notepad shows
# its lines; the sample is data, and stays as the calculator writes its own.
not_crlf=
for text in "$unzipped"/*.txt; do
    [ "${text##*/}" = egeo_loc.txt ] && continue
    [ "$(grep -c $'\r$' "$text")" = "$(wc -l <"$text")" ] || not_crlf+=" ${text##*/}"
done
check "zip: the README and the licences have CRLF line ends" "" "$not_crlf"
# Each licence is the text of what it names.
while IFS='|' read -r file phrase; do
    check "zip: $file holds \"$phrase\"" yes "$(grep -qF "$phrase" "$unzipped/$file" && echo yes || echo no)"
done <<'TABLE'
ERFA-LICENSE.txt|Standards of Fundamental Astronomy
MINGW-W64-LICENSE.txt|mingw-w64-libraries/winpthreads
GCC-LICENSE.txt|GCC RUNTIME LIBRARY EXCEPTION
GPL-3.txt|GNU GENERAL PUBLIC LICENSE
README.txt|Osmira RIV-K VNTX
TABLE
check "zip: the README names this version" yes \
    "$(grep -qF "Osmira RIV-K VNTX $version " "$unzipped/README.txt" && echo yes || echo no)"

# Unzip and run: no DLL but the system's, which Wine has too.
foreign=
for program in "$unzipped"/*.exe; do
    for dll in $(x86_64-w64-mingw32-objdump -p "$program" | awk '/DLL Name:/ { print $3 }'); do
        [ -n "$(find "$WINEPREFIX/drive_c/windows/system32" -maxdepth 1 -iname "$dll")" ] \
            || foreign+=" ${program##*/}:$dll"
    done
done
check "zip: the programs import only the system's DLLs" "" "$foreign"

# The programs ship stripped; their symbols are in a zip of their own, each
# file named by the program it belongs to, where a debugger looks for it.
debug_zip=$windows_build/$package-debug.zip
programs="osmira.exe osmiraconsola.exe osmiraproj.exe"
check "debug zip: one folder, $package-debug/, with each program's symbols" \
    "$package-debug/
$(printf "$package-debug/%s.debug\n" $programs)" \
    "$(python3 -c 'import sys, zipfile; print("\n".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$debug_zip" 2>&1)"
python3 -m zipfile -e "$debug_zip" "$tmp/debug" 2>/dev/null || true
sections() { x86_64-w64-mingw32-objdump -h "$1" 2>/dev/null | awk '$2 ~ /^\./ { print $2 }'; }
for program in $programs; do
    check "zip: $program is stripped, and names its symbols' file" "no debug sections, $program.debug" \
        "$(sections "$unzipped/$program" | grep -q '^\.debug_' && echo "debug sections" || echo "no debug sections"), $(
           strings -a "$unzipped/$program" | grep -xF "$program.debug" | head -n 1)"
    check "debug zip: $program.debug holds its debug information" yes \
        "$(sections "$tmp/debug/$package-debug/$program.debug" | grep -qx '\.debug_info' && echo yes || echo no)"
done

# What Explorer, the taskbar and the installed apps read from a program: its
# version block's names and versions, its icon's sizes, and whether its
# manifest lets it take paths past 260 characters.
resources() {  # resources EXE
    /usr/bin/python3 - "$1" <<'PYTHON'
import re, struct, sys, pefile
pe = pefile.PE(sys.argv[1])
fields = {}
for info in getattr(pe, "FileInfo", [[]])[0]:
    for table in getattr(info, "StringTable", []):
        fields = {k.decode(): v.decode() for k, v in table.entries.items()}
fixed = pe.VS_FIXEDFILEINFO[0] if hasattr(pe, "VS_FIXEDFILEINFO") else None
def version(ms, ls):
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
sizes, manifest = [], b""
for kind in getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None).entries:
    for name in kind.directory.entries:
        for lang in name.directory.entries:
            data = pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
            if kind.id == pefile.RESOURCE_TYPE["RT_GROUP_ICON"] and not sizes:
                count = struct.unpack_from("<H", data, 4)[0]
                sizes = [data[6 + 14 * i] or 256 for i in range(count)]
            elif kind.id == pefile.RESOURCE_TYPE["RT_MANIFEST"]:
                manifest = data
print("description:", fields.get("FileDescription", "-"))
print("product:", fields.get("ProductName", "-"), "| company:", fields.get("CompanyName", "-"))
if fixed:
    print("versions:", version(fixed.FileVersionMS, fixed.FileVersionLS),
          version(fixed.ProductVersionMS, fixed.ProductVersionLS))
print("icon sizes:", *sizes)
long_paths = re.search(rb"<longPathAware[^>]*>\s*true\s*</longPathAware>", manifest)
print("long paths:", "yes" if long_paths else "no")
PYTHON
}
while IFS='|' read -r program description; do
    check "zip: $program says what it is, with the icon's sizes, and takes long paths" \
        "description: $description
product: Osmira RIV-K VNTX | company: QUERNA
versions: $version $version
icon sizes: 16 20 24 32 40 48 64 256
long paths: yes" "$(resources "$unzipped/$program")"
done <<'TABLE'
osmira.exe|Osmira: cálculo de los ángulos de iluminación y observación
osmiraconsola.exe|Osmira: la consola de una ejecución del cálculo
TABLE
# The launcher's version block is as fixed, all but the company empty
# (tst_window_wine reads it whole): its icon and manifest are the others'.
check "zip: osmiraproj.exe has the icon's sizes and takes long paths" \
    "icon sizes: 16 20 24 32 40 48 64 256
long paths: yes" "$(resources "$unzipped/osmiraproj.exe" | grep -e '^icon' -e '^long')"
check "setup: it says it is the setup" "description: Osmira RIV-K VNTX $version setup" \
    "$(resources "$setup" | grep '^description')"

status=0
(cd "$unzipped" && wine64 osmira.exe >/dev/null 2>"$tmp/unzipped.stderr") || status=$?
check "zip: the calculator run in its folder without arguments: status 0" 0 "$status"
check "zip: ... and egeo_loc_ang.txt is the Linux build's output, byte for byte" \
    "$expected_output" "$(md5sum 2>/dev/null <"$unzipped/egeo_loc_ang.txt" || true)"

# --- the installer, run silently ---------------------------------------------------------
install_windows="$(windows_env LOCALAPPDATA)\\Programs\\Osmira"
install=$(unix_path "$install_windows")
shortcut_windows="$(windows_env APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs\\Osmira RIV-K VNTX.lnk"
shortcut=$(unix_path "$shortcut_windows")
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Osmira'
# What an earlier run of this test may have left in the prefix.
wine64 reg delete "$key" /f >/dev/null 2>&1 || true
rm -rf "$install" "$shortcut"

# The key's values as "name|type|value", sorted; the web address as given.
key_values() {
    wine64 reg query "$key" 2>/dev/null | tr -d '\r' \
        | sed -n 's/^    \([^ ]*\)    \([A-Z_]*\)    \(.*\)$/\1|\2|\3/p' \
        | sed -e 's/^\(URLInfoAbout|REG_SZ|\)https\{0,1\}:.*/\1(web address)/' \
              -e 's/^\(SampleTime|REG_SZ|\)[0-9]\{1,\} [0-9]\{1,\}$/\1(a file time)/' \
              -e 's/^\(EstimatedSize|REG_DWORD|\)0x[0-9a-f]\{1,\}$/\1(a size)/' | sort
}
key_gone() { ! wine64 reg query "$key" >/dev/null 2>&1; }

status=0
wine64 "$setup" /S || status=$?
check "install: /S ends with status 0" 0 "$status"
check "install: the folder holds the zip's files and the uninstaller" \
    "$(printf '%s\nuninstall.exe\n' "$shipped" | sort)" "$(listing "$install" 2>/dev/null || true)"
differing=
while read -r file; do
    cmp -s "$unzipped/$file" "$install/$file" || differing+=" $file"
done <<<"$shipped"
check "install: each file is the zip's, byte for byte" "" "$differing"
check "install: the Start-menu shortcut" yes "$([ -f "$shortcut" ] && echo yes || echo no)"
check "install: the installed apps' entry, under HKCU" \
    "DisplayIcon|REG_SZ|$install_windows\\osmiraproj.exe,0
DisplayName|REG_SZ|Osmira RIV-K VNTX
DisplayVersion|REG_SZ|$version
EstimatedSize|REG_DWORD|(a size)
InstallLocation|REG_SZ|$install_windows
NoModify|REG_DWORD|0x1
NoRepair|REG_DWORD|0x1
Publisher|REG_SZ|QUERNA
QuietUninstallString|REG_SZ|\"$install_windows\\uninstall.exe\" /S _?=$install_windows
SampleTime|REG_SZ|(a file time)
URLInfoAbout|REG_SZ|(web address)
UninstallString|REG_SZ|\"$install_windows\\uninstall.exe\" _?=$install_windows" "$(key_values)"
# What the folder's files take, in KiB, as the installed apps show it: the
# files the installer wrote, within a KiB each for rounding.
estimated=$(wine64 reg query "$key" /v EstimatedSize 2>/dev/null | tr -d '\r' \
                | awk '$1 == "EstimatedSize" { print $3 }')
[ -n "$estimated" ] && estimated=$((estimated))
written=$(cd "$install" && du -k --apparent-size -c $shipped | awk 'END { print $1 }')
check "install: EstimatedSize is the size of the files it wrote ($written KiB)" yes \
    "$([ -n "$estimated" ] && [ "$estimated" -ge $((written - 10)) ] && [ "$estimated" -le $((written + 10)) ] \
          && echo yes || echo "no: $estimated")"
check "install: the uninstaller says it is the uninstaller" "description: Osmira RIV-K VNTX uninstaller" \
    "$(resources "$install/uninstall.exe" | grep '^description')"

# --- the launcher from its shortcut -----------------------------------------------------
# Started as the Start menu starts it, through the shell: the shortcut's
# working folder is the install folder, so a default run reads the sample
# there and writes egeo_loc_ang.txt beside the calculator.
status=0
(cd "$tmp" && tried_twice "the shell's start of the shortcut" "$tmp/start.log" osmiraproj.exe \
                 wine64 start "$shortcut_windows") || status=$?
check "shortcut: the shell starts it" 0 "$status"
window=$(timeout 30 xdotool search --sync --limit 1 --name "^${launcher_title}\$" || true)
check "shortcut: the launcher's window shows" yes "$([ -n "$window" ] && echo yes || echo no)"
[ "$status" = 0 ] && [ -n "$window" ] || show_log "Wine's errors on the start" "$tmp/start.log"
launcher_gone() { ! xdotool search --name "^${launcher_title}\$" >/dev/null 2>&1; }
warning_shown() { xdotool search --name '^Warning$' >/dev/null 2>&1; }
# The click is made again until the warning answers it: one made before the
# window had taken the pointer's focus would be lost.
ask_default_run() {
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    click_ejecutar
    wait_for 2 warning_shown
}
if [ -n "$window" ] && wait_for 30 ask_default_run; then
    box=$(xdotool search --limit 1 --name '^Warning$')
    xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
    xdotool key Return  # OK, the default: the run without arguments
fi
# The output replaces its name only once it is whole.
wait_for 60 test -e "$install/egeo_loc_ang.txt" || true
check "shortcut: a default run writes egeo_loc_ang.txt in the install folder, the Linux output" \
    "$expected_output" "$(md5sum 2>/dev/null <"$install/egeo_loc_ang.txt" || true)"

# The run's console, titled after the default run (the calculator and the
# install folder it runs in, "[terminado]" once it has ended), ends on a key
# pressed once its end line shows: the key is pressed until it goes.
console_title='^osmira\.exe \(.*\\Osmira\)( \[terminado\])?$'
console=$(timeout 30 xdotool search --sync --limit 1 --name "$console_title" || true)
console_gone() { ! xdotool search --name "$console_title" >/dev/null 2>&1; }
close_console() {
    xdotool windowactivate --sync "$console" >/dev/null 2>&1 && xdotool key x
    wait_for 1 console_gone
}
check "shortcut: the run's console closes on a key" yes \
    "$([ -n "$console" ] && wait_for 30 close_console && echo yes || echo no)"
press_salir() {
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    click_salir
    wait_for 2 launcher_gone
}

# --- the launcher running: neither an uninstall nor an install changes anything ---------------
# Its program cannot be deleted while it runs: an uninstall would strand it,
# an install leave it old. Run as the installed apps' entry runs them.
installed() {
    local file
    for file in $shipped uninstall.exe; do [ -e "$install/$file" ] || return 1; done
    [ -e "$shortcut" ] && ! key_gone
}
uninstaller_box='^Osmira RIV-K VNTX Uninstall ?$'  # the pages' title ends in a space
box_shown() { xdotool search --name "$uninstaller_box" >/dev/null 2>&1; }
box_gone() { ! box_shown; }
if [ -n "$window" ] && ! launcher_gone; then
    status=0
    wine64 "$install/uninstall.exe" /S "_?=$install_windows" >"$tmp/refused.log" 2>&1 || status=$?
    check "launcher running: the silent uninstall ends with status 2" 2 "$status"
    check "launcher running: ... and removes nothing" yes "$(installed && echo yes || echo no)"
    rm -f "$install/README.txt"
    status=0
    wine64 "$setup" /S >"$tmp/refused.log" 2>&1 || status=$?
    check "launcher running: a silent install over it ends with status 2" 2 "$status"
    check "launcher running: ... and writes nothing" no "$([ -e "$install/README.txt" ] && echo yes || echo no)"
    cp "$unzipped/README.txt" "$install/README.txt"

    # A user is asked to close it, and may try again once they have.
    (wine64 "$install/uninstall.exe" "_?=$install_windows" >"$tmp/asked.log" 2>&1) &
    pids+=($!)
    box=$(timeout 30 xdotool search --sync --limit 1 --name "$uninstaller_box" || true)
    check "launcher running: the uninstaller asks for it to be closed" yes "$([ -n "$box" ] && echo yes || echo no)"
    check "shortcut: Salir closes the launcher" yes "$(wait_for 20 press_salir && echo yes || echo no)"
    # Retry, the default: now its pages show, the first asking to confirm.
    # Cancelled there, it has changed nothing.
    if [ -n "$box" ]; then
        xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
        xdotool key Return
    fi
    page=
    other_page() {  # the uninstaller's window that is not the box, in $page
        local found
        for found in $(xdotool search --name "$uninstaller_box" 2>/dev/null); do
            [ "$found" != "$box" ] && page=$found && return 0
        done
        return 1
    }
    wait_for 30 other_page || true
    check "launcher closed: Retry goes on to the uninstaller's pages" yes "$([ -n "$page" ] && echo yes || echo no)"
    if [ -n "$page" ]; then
        xdotool windowactivate --sync "$page" >/dev/null 2>&1 || true
        xdotool key Escape
    fi
    check "launcher closed: cancelled there, the uninstall has removed nothing" yes \
        "$(wait_for 30 box_gone && installed && echo yes || echo no)"
else
    check "shortcut: Salir closes the launcher" yes \
        "$([ -n "$window" ] && wait_for 20 press_salir && echo yes || echo no)"
fi
# Nothing running, installing over it is done.
rm -f "$install/README.txt"
status=0
wine64 "$setup" /S || status=$?
check "installed again over it, nothing running: status 0, and the file it lacked is back" "0 yes" \
    "$status $(cmp -s "$unzipped/README.txt" "$install/README.txt" && echo yes || echo no)"

# --- the silent uninstall -----------------------------------------------------------------
# The uninstaller copies itself elsewhere, starts the copy and returns at once:
# what it removes is waited for.
own="mis resultados.txt"
echo "a file of the user's own" >"$install/$own"
shipped_gone() {  # shipped_gone [KEPT]: all but KEPT
    local file
    for file in $shipped uninstall.exe; do
        [ "$file" = "${1:-}" ] || [ ! -e "$install/$file" ] || return 1
    done
    [ ! -e "$shortcut" ] && key_gone
}
shipped_gone_but_sample() { shipped_gone egeo_loc.txt; }
status=0
tried_twice "the uninstaller" "$tmp/uninstall.log" "$uninstallers" wine64 "$install/uninstall.exe" /S || status=$?
check "uninstall: /S ends with status 0" 0 "$status"
if [ "$status" != 0 ]; then
    show_log "Wine's errors on the uninstall" "$tmp/uninstall.log"
    ls -lAR "$(unix_path "$(windows_env TEMP)")" >"$tmp/temp.txt" 2>&1 || true
    show_log "the temp folder, where it copies itself to run" "$tmp/temp.txt"
fi
check "uninstall: the installed files, the shortcut and the key go" yes \
    "$(wait_for 60 shipped_gone && echo yes || echo no)"
check "uninstall: the user's files stay, in their folder" "egeo_loc_ang.txt
$own" "$(listing "$install" 2>/dev/null || true)"
check "uninstall: the user's own file is untouched" "a file of the user's own" "$(cat "$install/$own" 2>/dev/null || true)"
check "uninstall: the output is untouched" "$expected_output" \
    "$(md5sum 2>/dev/null <"$install/egeo_loc_ang.txt" || true)"

# An install nothing was added to leaves nothing behind, not even its folder;
# the user's programs folder it was in stays.
rm -rf "$install"
wine64 "$setup" /S
check "again: installed" yes "$([ -f "$install/uninstall.exe" ] && echo yes || echo no)"
# This time as the installed apps' entry starts it: in its folder, from
# where it hands over to a copy of itself.
status=0
tried_twice "the uninstaller" "$tmp/uninstall.log" "$uninstallers" \
    wine64 "$install/uninstall.exe" /S "_?=$install_windows" || status=$?
check "again: the uninstall ends with status 0" 0 "$status"
check "again: the uninstall removes the folder too" yes \
    "$(wait_for 60 test ! -e "$install" && echo yes || echo no)"
check "again: ... with the shortcut and the key, and keeps the programs folder" yes \
    "$([ ! -e "$shortcut" ] && key_gone && [ -d "$(dirname "$install")" ] && echo yes || echo no)"

# --- the sample made the user's own ---------------------------------------------------------
# It is the input of a run without arguments: a user who changed it keeps it
# through a second install and the uninstall, which removes all the rest.
wine64 "$setup" /S
printf '# mis propios puntos\n' >>"$install/egeo_loc.txt"
edited=$(md5sum <"$install/egeo_loc.txt")
wine64 "$setup" /S
check "edited sample: a second install leaves it as the user left it" "$edited" \
    "$(md5sum 2>/dev/null <"$install/egeo_loc.txt" || true)"
status=0
tried_twice "the uninstaller" "$tmp/uninstall.log" "$uninstallers" wine64 "$install/uninstall.exe" /S || status=$?
check "edited sample: the uninstall ends with status 0" 0 "$status"
check "edited sample: the uninstall removes the rest and keeps it, unchanged, in its folder" \
    "egeo_loc.txt|$edited" \
    "$(wait_for 60 shipped_gone_but_sample && listing "$install" | tr '\n' '|')$(md5sum <"$install/egeo_loc.txt" 2>/dev/null || true)"
rm -rf "$install"
echo "second tries: $(cat "$tmp/second-tries" 2>/dev/null | wc -l)"
finish
