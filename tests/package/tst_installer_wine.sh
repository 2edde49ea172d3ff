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

# tried_twice NAME LOG COMMAND...: COMMAND's status, with Wine's errors in LOG.
# Wine's shell, and the uninstaller's start of its copy of itself, now and
# then fail once on a busy machine, where a user would simply try again: so
# does this, and says so with what Wine said.
tried_twice() {
    local name=$1 log=$2 status=0
    shift 2
    WINEDEBUG=err+all "$@" >"$log" 2>&1 || status=$?
    [ "$status" = 0 ] && return 0
    echo "NOTE: $name failed once, with status $status; tried again"
    show_log "Wine's errors" "$log"
    status=0
    WINEDEBUG=err+all "$@" >"$log" 2>&1 || status=$?
    return "$status"
}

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
              -e 's/^\(SampleTime|REG_SZ|\)[0-9]\{1,\} [0-9]\{1,\}$/\1(a file time)/' | sort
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
InstallLocation|REG_SZ|$install_windows
NoModify|REG_DWORD|0x1
NoRepair|REG_DWORD|0x1
Publisher|REG_SZ|QUERNA
QuietUninstallString|REG_SZ|\"$install_windows\\uninstall.exe\" /S
SampleTime|REG_SZ|(a file time)
URLInfoAbout|REG_SZ|(web address)
UninstallString|REG_SZ|\"$install_windows\\uninstall.exe\"" "$(key_values)"

# --- the launcher from its shortcut -----------------------------------------------------
# Started as the Start menu starts it, through the shell: the shortcut's
# working folder is the install folder, so a default run reads the sample
# there and writes egeo_loc_ang.txt beside the calculator.
status=0
(cd "$tmp" && tried_twice "the shell's start of the shortcut" "$tmp/start.log" \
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
check "shortcut: Salir closes the launcher" yes \
    "$([ -n "$window" ] && wait_for 20 press_salir && echo yes || echo no)"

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
tried_twice "the uninstaller" "$tmp/uninstall.log" wine64 "$install/uninstall.exe" /S || status=$?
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
status=0
tried_twice "the uninstaller" "$tmp/uninstall.log" wine64 "$install/uninstall.exe" /S || status=$?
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
tried_twice "the uninstaller" "$tmp/uninstall.log" wine64 "$install/uninstall.exe" /S || status=$?
check "edited sample: the uninstall ends with status 0" 0 "$status"
check "edited sample: the uninstall removes the rest and keeps it, unchanged, in its folder" \
    "egeo_loc.txt|$edited" \
    "$(wait_for 60 shipped_gone_but_sample && listing "$install" | tr '\n' '|')$(md5sum <"$install/egeo_loc.txt" 2>/dev/null || true)"
rm -rf "$install"
finish
