#!/usr/bin/env bash
# libvterm from Debian's own source package, the release the system's library
# is, built as a static library with AddressSanitizer and UndefinedBehavior-
# Sanitizer into DIR/include and DIR/lib: the sanitizer pass links the terminal
# against it (-DOSMIRA_VTERM_DIR=DIR), so that a program's output that makes
# libvterm read or write out of bounds is caught where it happens, not only
# when it happens to reach unmapped memory.
# scripts/libvterm.sh DIR
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

[ $# -eq 1 ] || { echo "usage: scripts/libvterm.sh DIR" >&2; exit 2; }
osmira_need gcc dpkg-dev
mkdir -p "$1"
DIR=$(cd "$1" && pwd)

[ -f "$DIR/lib/libvterm.a" ] && exit 0

source_dir=$(osmira_debian_source libvterm "$DIR/apt")
say "building ${source_dir##*/} with the sanitizers"
rm -rf "$DIR.tmp"
mkdir -p "$DIR.tmp/obj" "$DIR.tmp/lib" "$DIR.tmp/include"
# Its own flags (see its Makefile), without its warnings, which are not ours
# to mend, and with the sanitizers as the project sets them; the encodings'
# tables and the list of wide characters come with the source, generated.
for file in "$source_dir"/src/*.c; do
    gcc -std=c99 -O1 -g -fno-omit-frame-pointer -w \
        -fsanitize=address,undefined -fno-sanitize-recover=undefined \
        -I"$source_dir/include" -c "$file" -o "$DIR.tmp/obj/$(basename "${file%.c}").o"
done
ar rcs "$DIR.tmp/lib/libvterm.a" "$DIR.tmp"/obj/*.o
cp "$source_dir"/include/*.h "$DIR.tmp/include/"
rm -rf "$DIR/include" "$DIR/lib"
mv "$DIR.tmp/include" "$DIR.tmp/lib" "$DIR/"
rm -rf "$DIR.tmp"
