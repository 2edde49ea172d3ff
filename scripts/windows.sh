#!/usr/bin/env bash
# The calculator for 64-bit Windows, with the console program it runs in, the
# launch library and the launcher's window, cross-built with mingw-w64 and
# tested under Wine; then what ships of them, in BUILD_DIR:
# osmira-<version>-win64.zip and osmira-<version>-win64-setup.exe.
# scripts/windows.sh [BUILD_DIR] (default build-windows/ in the source tree,
# where the Linux build's tst_*_wine tests look for it).
# ERFA is built here from Debian's own source package, as a static library,
# so that osmira.exe needs no DLL beside it.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

BUILD=${1:-$OSMIRA_ROOT/build-windows}
mkdir -p "$BUILD"
BUILD=$(cd "$BUILD" && pwd)

# The POSIX thread model, for std::thread; wine64 runs 64-bit programs (a
# console program needs no X server); dpkg-dev unpacks the source package;
# Python turns the window's stored form into its table, ImageMagick the PNG
# icons into the executables'; makensis makes the installer, whose
# uninstaller's version block is mended with pefile; osslsigncode signs.
osmira_need g++-mingw-w64-x86-64-posix cmake ninja-build wine wine64 dpkg-dev python3 imagemagick \
            nsis python3-pefile osslsigncode
export PATH=/usr/lib/wine:$PATH # wine64 and wineserver as Debian ships them

# --- ERFA from Debian's source package --------------------------------------
ERFA=$BUILD/erfa
if [ ! -f "$ERFA/lib/liberfa.a" ]; then
    source_dir=$(osmira_debian_source erfa "$BUILD/apt")
    version=${source_dir##*/erfa-}
    IFS=. read -r major minor micro <<<"$version"
    # The SOFA release ERFA follows, as its own configure script says.
    sofa=$(sed -n 's/.*AC_DEFINE(\[SOFA_VERSION\], \["\([0-9]*\)"\].*/\1/p' "$source_dir/configure.ac")
    say "building ERFA $version (SOFA ${sofa:-unknown}) for Windows"
    rm -rf "$ERFA.tmp"
    mkdir -p "$ERFA.tmp/obj" "$ERFA.tmp/lib" "$ERFA.tmp/include" "$ERFA.tmp/share"
    # What ERFA's configure script would define; only erfaversion.c asks.
    cat >"$ERFA.tmp/config.h" <<CONFIG
#define PACKAGE_VERSION "$version"
#define PACKAGE_VERSION_MAJOR $major
#define PACKAGE_VERSION_MINOR $minor
#define PACKAGE_VERSION_MICRO $micro
#define SOFA_VERSION "${sofa:-unknown}"
CONFIG
    # Two compilers at a time, as the machine has two cores; not its tests.
    export ERFA_BUILD=$ERFA.tmp
    find "$source_dir/src" -maxdepth 1 -name '*.c' ! -name 't_erfa_c*.c' -print0 \
        | xargs -0 -P 2 -n 16 sh -c 'for f; do
              o=$ERFA_BUILD/obj/$(basename "${f%.c}").o
              x86_64-w64-mingw32-gcc-posix -O2 -include "$ERFA_BUILD/config.h" -c "$f" -o "$o" \
                  || exit 255
          done' sh
    x86_64-w64-mingw32-ar rcs "$ERFA.tmp/lib/liberfa.a" "$ERFA.tmp"/obj/*.o
    cp "$source_dir"/src/erfa*.h "$ERFA.tmp/include/"
    # Its licence goes with the programs that contain it.
    cp "$source_dir/LICENSE" "$ERFA.tmp/share/ERFA-LICENSE.txt"
    rm -rf "$ERFA"
    mv "$ERFA.tmp" "$ERFA"
fi

# --- signing ---------------------------------------------------------------------
# The programs, the uninstaller and the installer are signed when
# OSMIRA_SIGN_CERT and OSMIRA_SIGN_KEY name a PEM certificate and its key
# (and OSMIRA_SIGN_TIMESTAMP, optionally, a timestamp server): settings of the
# one who builds, never files of the repository. windows/sign.sh signs.
if [ -n "${OSMIRA_SIGN_CERT:-}${OSMIRA_SIGN_KEY:-}" ]; then
    for setting in OSMIRA_SIGN_CERT OSMIRA_SIGN_KEY; do
        if [ ! -r "${!setting:-}" ]; then
            echo "$setting names no readable file: set both OSMIRA_SIGN_CERT and OSMIRA_SIGN_KEY, or neither" >&2
            exit 1
        fi
    done
    say "signing with the certificate $OSMIRA_SIGN_CERT${OSMIRA_SIGN_TIMESTAMP:+, timestamped by $OSMIRA_SIGN_TIMESTAMP}"
else
    say "unsigned: OSMIRA_SIGN_CERT and OSMIRA_SIGN_KEY are not set"
fi

# --- the calculator, the console program and their tests ----------------------
say "building the calculator, the console program and the launcher in $BUILD"
cmake -S "$OSMIRA_ROOT/windows" -B "$BUILD/calculator" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$OSMIRA_ROOT/windows/mingw-w64-x86_64.cmake" \
      -DERFA_ROOT="$ERFA" -DCMAKE_BUILD_TYPE=Release -DOSMIRA_WERROR=ON \
      -DOSMIRA_PACKAGE_DIR="$BUILD" >/dev/null
cmake --build "$BUILD/calculator" -j 2
say "built osmira.exe, osmiraconsola.exe and osmiraproj.exe in $BUILD/calculator/bin, and" \
    "osmira-<version>-win64.zip, -debug.zip and -setup.exe in $BUILD; the Linux" \
    "build's \`ctest -R _wine\` tests them under Wine"
