#!/usr/bin/env bash
# What ships for Windows, signed: the Windows build's own programs shipped
# once more by windows/CMakeLists.txt (given them in OSMIRA_PREBUILT, so that
# nothing is compiled again), with a throwaway self-signed certificate that
# openssl makes here. osslsigncode checks each signature against it: the
# programs in the zip, the installer, and the uninstaller it installs (under
# Wine, in a prefix of the test's own). Settings half given, or a timestamp
# server that does not answer, stop the build rather than ship it unsigned;
# the key is never printed. Skipped when there is no Windows build.
#
# Usage: tst_signing_windows.sh SOURCE_DIR WINDOWS_BUILD VERSION
set -euo pipefail

source_dir=$(realpath "$1")
windows_build=$(realpath -m "$2")  # Wine takes an absolute prefix only
version=$3
package=osmira-$version-win64
source "$(dirname "$0")/../lib/checks.sh"
source "$(dirname "$0")/../lib/wine.sh"

if [ ! -f "$windows_build/calculator/bin/osmiraproj.exe" ] || [ ! -f "$windows_build/erfa/lib/liberfa.a" ]; then
    echo "SKIP: no Windows build in $windows_build (scripts/windows.sh makes one)"
    exit 0
fi
need_tools cmake ninja openssl osslsigncode makensis wine64 wineserver x86_64-w64-mingw32-g++-posix

# A silent install shows no window: no display.
use_wine_prefix wineprefix-signing
unset DISPLAY WAYLAND_DISPLAY
export LANG=C.UTF-8
unset OSMIRA_SIGN_CERT OSMIRA_SIGN_KEY OSMIRA_SIGN_TIMESTAMP

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/O=QUERNA/CN=Osmira test signing" \
        -addext extendedKeyUsage=codeSigning -keyout "$tmp/key.pem" -out "$tmp/cert.pem" 2>/dev/null
out=$tmp/out
# ship [SETTING=VALUE...]: configures and builds what ships, as
# scripts/windows.sh does, with these settings in the environment.
ship() {
    env "$@" cmake -S "$source_dir/windows" -B "$tmp/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$source_dir/windows/mingw-w64-x86_64.cmake" \
        -DERFA_ROOT="$windows_build/erfa" -DCMAKE_BUILD_TYPE=Release \
        -DOSMIRA_PREBUILT="$windows_build/calculator/bin" -DOSMIRA_PACKAGE_DIR="$out" \
    && env "$@" cmake --build "$tmp/build" --target shipping
}
verified() {  # verified FILE: the signature holds, and is the throwaway certificate's
    osslsigncode verify -CAfile "$tmp/cert.pem" -in "$1" >"$tmp/verify.log" 2>&1 \
        && grep -q "Osmira test signing" "$tmp/verify.log"
}
key_shown() {  # key_shown LOG: whether any line of the key is in LOG
    grep -v -e '-----' "$tmp/key.pem" | grep -qFf - "$1"
}

status=0
ship OSMIRA_SIGN_CERT="$tmp/cert.pem" OSMIRA_SIGN_KEY="$tmp/key.pem" >"$tmp/signed.log" 2>&1 || status=$?
check "signed: the build ships" 0 "$status"
[ "$status" = 0 ] || show_log "the build" "$tmp/signed.log"
check "signed: the key is never printed" no "$(key_shown "$tmp/signed.log" && echo yes || echo no)"

python3 -m zipfile -e "$out/$package.zip" "$tmp/zip" 2>/dev/null || true
for program in osmiraproj.exe osmira.exe osmiraconsola.exe; do
    check "signed: $program in the zip" yes "$(verified "$tmp/zip/$package/$program" && echo yes || echo no)"
done
check "signed: the installer" yes "$(verified "$out/$package-setup.exe" && echo yes || echo no)"
# The check can tell: one byte changed, the signature no longer holds.
cp "$tmp/zip/$package/osmira.exe" "$tmp/changed.exe"
printf 'X' | dd of="$tmp/changed.exe" bs=1 seek=4096 conv=notrunc status=none
check "signed: a program changed after signing fails the check" no \
    "$(verified "$tmp/changed.exe" && echo yes || echo no)"

# The uninstaller exists only once installed: the installer writes it.
init_wine_prefix
status=0
wine64 "$out/$package-setup.exe" /S || status=$?
install=$(wine64 winepath -u "$(wine64 cmd /c echo '%LOCALAPPDATA%' 2>/dev/null | tr -d '\r')\\Programs\\Osmira" 2>/dev/null | tr -d '\r')
check "signed: installed" "0 yes" "$status $([ -f "$install/uninstall.exe" ] && echo yes || echo no)"
check "signed: the uninstaller it installs" yes "$(verified "$install/uninstall.exe" && echo yes || echo no)"

# Half the settings, or a timestamp server that does not answer: the build
# stops and says why.
while IFS='|' read -r what settings; do
    status=0
    eval "ship $settings" >"$tmp/refused.log" 2>&1 || status=$?
    check "$what: the build stops" yes "$([ "$status" != 0 ] && echo yes || echo no)"
    check "$what: ... saying why" yes \
        "$(grep -q -e 'OSMIRA_SIGN_CERT and OSMIRA_SIGN_KEY go together' -e 'cannot sign' "$tmp/refused.log" \
               && echo yes || echo no)"
    check "$what: ... and never prints the key" no "$(key_shown "$tmp/refused.log" && echo yes || echo no)"
done <<TABLE
a certificate without its key|OSMIRA_SIGN_CERT=$tmp/cert.pem
a key without its certificate|OSMIRA_SIGN_KEY=$tmp/key.pem
a timestamp server that does not answer|OSMIRA_SIGN_CERT=$tmp/cert.pem OSMIRA_SIGN_KEY=$tmp/key.pem OSMIRA_SIGN_TIMESTAMP=http://127.0.0.1:9/
TABLE
finish
