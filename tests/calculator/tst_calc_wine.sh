#!/usr/bin/env bash
# The Windows calculator, as scripts/windows.sh cross-builds it, run under
# Wine beside the Linux one: the same output byte for byte on the sample and
# on a whole generated image, text or binary (an image and its header, made
# by GDAL), and the same refusals with the same messages and exit status.
# Skipped when there is no Windows build.
#
# Usage: tst_calc_wine.sh WINDOWS_BUILD LINUX_CALCULATOR SAMPLE_INPUT
set -euo pipefail

windows_build=$1 linux=$2 sample=$3
windows=$windows_build/calculator/bin/osmira.exe
source "$(dirname "$0")/../lib/checks.sh"
source "$(dirname "$0")/../lib/wine.sh"

if [ ! -f "$windows" ]; then
    echo "SKIP: no Windows build in $windows_build (scripts/windows.sh makes one)"
    exit 0
fi
need_tools wine64 wineserver
/usr/bin/python3 -c 'from osgeo import gdal' \
    || { echo "missing GDAL's Python module (scripts/test.sh installs python3-gdal)" >&2; exit 1; }
envi_image() { /usr/bin/python3 "$(dirname "$0")/envi_image.py" "$@"; }

# A console program needs no display.
use_wine_prefix wineprefix
unset DISPLAY WAYLAND_DISPLAY
init_wine_prefix

# --- fixtures ------------------------------------------------------------------
# An image of 400 lines of the sample's 300 points, each line its own instant
# 12.6 ms after the last and 90 m further north: 120,000 points, enough for
# the output to be made durable while it grows.
make_image() {
    grep -v '^#' "$sample" | awk '
        { lat[NR] = $2; lon[NR] = $3; h[NR] = $4; x = $5; y = $6; z = $7; n = NR }
        END {
            printf "# a generated image: 400 lines of %d points\n", n
            for (row = 0; row < 400; ++row)
                for (i = 1; i <= n; ++i)
                    printf "2021-07-14T11:02:%06.3fZ %.7f %.7f %.1f %s %s %s\n",
                           37.418 + row * 0.0126, lat[i] + row * 0.0008, lon[i], h[i], x, y, z
        }'
}
make_image >"$tmp/image.txt"
scattered_instants "$sample" >"$tmp/scattered.txt"
grep -v -m 3 '^#' "$sample" >"$tmp/good.txt"
{ cat "$tmp/good.txt"; head -n 1 "$tmp/good.txt" | awk '{ $2 = 95; print }'; } >"$tmp/badline.txt"
# The same points as images: the whole image band-sequential, as GDAL
# writes by default, and placed on the Earth; three points big-endian, line-interleaved, after a
# header offset; and the bad line's four points.
envi_image make "$tmp/image.txt" "$tmp/image.bin" --samples 300 --georeferenced
envi_image make "$tmp/good.txt" "$tmp/good.bin" --interleave bil --big-endian --offset 100
envi_image make "$tmp/badline.txt" "$tmp/badline.bin" --interleave bip
# The whole image again, with points without data: GDAL's nodata, at a block's edge too.
envi_image make "$tmp/image.txt" "$tmp/nodata.bin" --samples 300 --fill 0,4095,4096,119999 --nodata -9999
earlier="earlier output, to be kept on any failure"
# Three folders of 100 characters: the input below them is 320 characters
# long relative to the run's folder, past the 260 a call not given the long
# form would stop at on a system without long paths.
deep=$(printf 'l%.0s' {1..100})/$(printf 'l%.0s' {1..100})/$(printf 'l%.0s' {1..100})
kHeaderStart="# time lat lon sza saa vza vaa raa"

# fixture NAME DIR: lays out the files a case starts from.
fixture() {
    mkdir -p "$2"
    case $1 in
    sample) cp "$sample" "$2/egeo_loc.txt" ;;
    image) cp "$tmp/image.txt" "$2/in.txt" ;;
    scattered) cp "$tmp/scattered.txt" "$2/in.txt" ;;
    good) cp "$tmp/good.txt" "$2/in.txt" ;;
    badline) cp "$tmp/badline.txt" "$2/in.txt"; echo "$earlier" >"$2/out.txt" ;;
    earlier) cp "$tmp/good.txt" "$2/in.txt"; echo "$earlier" >"$2/out.txt" ;;
    # Wine shows a file without write permission as read-only.
    readonly) cp "$tmp/good.txt" "$2/in.txt"; echo "$earlier" >"$2/out.txt"; chmod a-w "$2/out.txt" ;;
    accents) cp "$tmp/good.txt" "$2/données d'été.txt" ;;
    # An image: IMAGE.bin and IMAGE.hdr as in.bin and in.hdr.
    bin:*) cp "$tmp/${1#bin:}.bin" "$2/in.bin"; cp "$tmp/${1#bin:}.hdr" "$2/in.hdr" ;;
    noheader) cp "$tmp/image.bin" "$2/in.bin" ;;
    badheader) cp "$tmp/good.bin" "$2/in.bin"; sed 's/^bands = 7/bands = 3/' "$tmp/good.hdr" >"$2/in.hdr" ;;
    folderimage) mkdir "$2/in.bin"; cp "$tmp/good.hdr" "$2/in.hdr" ;;
    twoheaders) cp "$tmp/good.bin" "$2/in.bin"; cp "$tmp/good.hdr" "$2/in.hdr"
                sed 's/^lines = 1/lines = 2/' "$2/in.hdr" >"$2/in.bin.hdr" ;;
    capitals) cp "$tmp/good.bin" "$2/In.Bin"; cp "$tmp/good.hdr" "$2/In.HDR" ;;
    imgheaded) cp "$tmp/good.bin" "$2/in.img"; cp "$tmp/good.hdr" "$2/in.hdr" ;;
    # GDAL's statistics of an earlier output image, kept beside it.
    statistics) cp "$tmp/good.bin" "$2/in.bin"; cp "$tmp/good.hdr" "$2/in.hdr"
                for f in out.bin out.hdr out.bin.aux.xml; do echo "$earlier" >"$2/$f"; done ;;
    folderheader) cp "$tmp/good.bin" "$2/in.bin"; mkdir "$2/in.hdr" ;;
    deep) mkdir -p "$2/$deep"; cp "$tmp/good.txt" "$2/$deep/entrada-larga.txt" ;;
    # A list of jobs, list.txt, from "INPUT>OUTPUT;INPUT>OUTPUT...", beside
    # a text in.txt, an image in.bin with its header in.hdr, and a folder sub.
    list:*) cp "$tmp/good.txt" "$2/in.txt"; cp "$tmp/good.bin" "$2/in.bin"; cp "$tmp/good.hdr" "$2/in.hdr"
            mkdir "$2/sub"; tr ';>' '\n\t' <<<"${1#list:}" >"$2/list.txt" ;;
    none) ;;
    esac
}

# --- runs ------------------------------------------------------------------------
# run_in DIR CALCULATOR ARG...: status, stdout and stderr in DIR/.status,
# .stdout and .stderr (beside the run's folder, so that no listing sees them).
run_in() {
    local dir=$1 status=0
    shift
    (cd "$dir" && "$@" >"$dir.stdout" 2>"$dir.stderr") || status=$?
    echo "$status" >"$dir.status"
}

# What a message says with the run's folder as "@", so that Linux's
# "/tmp/x/in.txt" and Windows's "Z:\tmp\x\in.txt" read alike.
normalised() {  # normalised DIR
    local windows_dir="Z:${1//\//\\}"
    sed -e "s|$1|@|g" -e "s|${windows_dir//\\/\\\\}|@|g" "$1.stderr" | tr '\\' '/'
}

# What is in a run's folder when it ends, with the files' contents, leaving
# out the input: the output whole or the earlier one kept, nothing left over.
leftovers() {  # leftovers DIR INPUT
    local file
    (cd "$1" && for file in * .[!.]*; do
        [ -e "$file" ] && [ "$file" != "$2" ] && { echo "== $file"; cat -- "$file"; }
    done) || true
}

# --- the cases ---------------------------------------------------------------------
# name | fixture | input | arguments | status | Linux's message | Windows's
# ("=": the same as Linux's; "@": the run's folder). Each case runs both
# calculators on the same files; its output must match byte for byte.
cases=$(cat <<'TABLE'
sample, no arguments        | sample   | egeo_loc.txt     | | 0 | |
sample, one thread          | sample   | egeo_loc.txt     | -o out.txt --threads 1 | 0 | |
image, default threads      | image    | in.txt           | -i in.txt -o out.txt | 0 | |
image, one thread           | image    | in.txt           | -i in.txt -o out.txt --threads 1 | 0 | |
image, three threads        | image    | in.txt           | -i in.txt -o out.txt --threads 3 | 0 | |
scattered instants          | scattered | in.txt          | -i in.txt -o out.txt | 0 | |
an earlier output replaced  | earlier  | in.txt           | -i in.txt -o out.txt | 0 | |
accents and spaces          | accents  | données d'été.txt | -i "données d'été.txt" -o "résultat ñ ü.txt" | 0 | |
a 320-character path        | deep     | lll              | -i "$deep/entrada-larga.txt" -o "$deep/salida.txt" | 0 | |
missing input               | none     | missing.txt      | -i missing.txt | 1 | @/missing.txt: cannot open: No such file or directory | =
bad line                    | badline  | in.txt           | -i in.txt -o out.txt | 2 | @/in.txt:4: latitude 95 is outside [-90, 90] | =
no such output folder       | good     | in.txt           | -i in.txt -o nofolder/out.txt | 1 | @/nofolder: cannot create a file in this folder: No such file or directory | =
output is a folder          | good     | in.txt           | -i in.txt -o . | 1 | @: cannot write: Is a directory | =
read-only output refused    | readonly | in.txt           | -i in.txt -o out.txt | 1 | @/out.txt: cannot write: the file is read-only (mode 0444) | @/out.txt: cannot write: the file is read-only
-o naming the input         | good     | in.txt           | -i in.txt -o in.txt | 2 | @/in.txt: refusing to write the output over the input file | =
-o naming it as ./in.txt    | good     | in.txt           | -i in.txt -o ./in.txt | 2 | @/in.txt: refusing to write the output over the input file | =
bad option                  | good     | in.txt           | -i in.txt --threads 0 | 2 | osmira.exe: --threads 0 is not a whole number in [1, 1024] | =
image to image              | bin:image | in.bin          | -i in.bin -o out.bin | 0 | |
image to image, one thread  | bin:image | in.bin          | -i in.bin -o out.bin --threads 1 | 0 | |
image to image, three threads | bin:image | in.bin        | -i in.bin -o out.bin --threads 3 | 0 | |
image to text               | bin:image | in.bin          | -i in.bin -o out.txt | 0 | |
points without data, to an image | bin:nodata | in.bin      | -i in.bin -o out.bin | 0 | |
points without data, to text | bin:nodata | in.bin          | -i in.bin -o out.txt | 0 | |
text to image               | image    | in.txt           | -i in.txt -o out.bin | 0 | |
big-endian bil image        | bin:good | in.bin           | -i in.bin -o OUT.BIN | 0 | |
old statistics of an image | statistics | in.bin         | -i in.bin -o out.bin | 0 | |
image without a header      | noheader | in.bin           | -i in.bin -o out.bin | 2 | @/in.hdr: no ENVI header beside the image (nor @/in.bin.hdr) | =
header of three bands       | badheader | in.bin          | -i in.bin -o out.bin | 2 | @/in.hdr: bands = 3, but an input image has 7: time lat lon h x y z | =
two headers that differ     | twoheaders | in.bin         | -i in.bin -o out.bin | 2 | @/in.hdr: another ENVI header beside the image, @/in.bin.hdr, says otherwise: remove the one that is wrong, so that every program reads the image alike | =
a header in capitals        | capitals | In.Bin           | -i In.Bin -o out.bin | 0 | |
an .img with its header     | imgheaded | in.img          | -i in.img -o out.bin | 0 | |
a GeoTIFF output refused    | bin:good | in.bin           | -i in.bin -o angles.tif | 2 | @/angles.tif: a GeoTIFF is not written here: the output is text, or an ENVI image for a name ending in .bin; write that and convert it: gdal_translate -of GTiff angles.bin angles.tif | =
an image that is a folder   | folderimage | in.bin        | -i in.bin -o out.bin | 1 | @/in.bin: cannot read: a folder, not a file | =
a header that is a folder   | folderheader | in.bin       | -i in.bin -o out.bin | 1 | @/in.hdr: cannot read: a folder, not a file | =
bad point of an image       | bin:badline | in.bin        | -i in.bin -o out.bin | 2 | @/in.bin: line 1, sample 4: latitude 95 is outside [-90, 90] | =
text over the input's header | bin:good | in.bin          | -i in.bin -o in.hdr | 2 | @/in.hdr: refusing to write the output over the input's header | =
batch: one output through .. | list:in.txt>out.txt;in.txt>sub/../out.txt | list.txt | --batch list.txt | 2 | @/list.txt:2: the output @/sub/../out.txt is written by line 1 too | =
batch: one output through .., dry run | list:in.txt>out.txt;in.txt>sub/../out.txt | list.txt | --batch list.txt --dry-run | 2 | @/list.txt:2: the output @/sub/../out.txt is written by line 1 too | =
batch: the output is the input of another job | list:in.txt>a.txt;in.bin>./in.txt | list.txt | --batch list.txt | 2 | @/list.txt:2: the output @/in.txt is read by line 1 (its input) | =
batch: the output is the input of another job, dry run | list:in.txt>a.txt;in.bin>./in.txt | list.txt | --batch list.txt --dry-run | 2 | @/list.txt:2: the output @/in.txt is read by line 1 (its input) | =
batch: the input is the output of another job | list:in.txt>a.txt;sub/../a.txt>b.txt | list.txt | --batch list.txt | 2 | @/list.txt:2: the input @/sub/../a.txt is written by line 1 (its output) | =
batch: the input is the output of another job, dry run | list:in.txt>a.txt;sub/../a.txt>b.txt | list.txt | --batch list.txt --dry-run | 2 | @/list.txt:2: the input @/sub/../a.txt is written by line 1 (its output) | =
batch: the output is the header of another input | list:in.bin>a.txt;in.txt>sub/../in.hdr | list.txt | --batch list.txt | 2 | @/list.txt:2: the output @/sub/../in.hdr is read by line 1 (its input's header) | =
batch: the output is the header of another input, dry run | list:in.bin>a.txt;in.txt>sub/../in.hdr | list.txt | --batch list.txt --dry-run | 2 | @/list.txt:2: the output @/sub/../in.hdr is read by line 1 (its input's header) | =
batch: the header of an image output is another input | list:in.txt>angles.bin;angles.hdr>a.txt | list.txt | --batch list.txt | 2 | @/list.txt:2: the input @/angles.hdr is written by line 1 (its output's header) | =
batch: the header of an image output is another input, dry run | list:in.txt>angles.bin;angles.hdr>a.txt | list.txt | --batch list.txt --dry-run | 2 | @/list.txt:2: the input @/angles.hdr is written by line 1 (its output's header) | =
batch: the output is its own input through .. | list:in.txt>a.txt;in.txt>sub/../in.txt | list.txt | --batch list.txt | 2 | @/list.txt:2: the output @/sub/../in.txt is this job's own input | =
batch: the output is its own input through .., dry run | list:in.txt>a.txt;in.txt>sub/../in.txt | list.txt | --batch list.txt --dry-run | 2 | @/list.txt:2: the output @/sub/../in.txt is this job's own input | =
batch: the output is the header of its own input | list:in.bin>in.hdr | list.txt | --batch list.txt | 2 | @/list.txt:1: the output @/in.hdr is this job's own input's header | =
batch: the output is the header of its own input, dry run | list:in.bin>in.hdr | list.txt | --batch list.txt --dry-run | 2 | @/list.txt:1: the output @/in.hdr is this job's own input's header | =
TABLE
)
# Names that differ only in case are one file on Windows, two on Linux.
windows_only=$(cat <<'TABLE'
-o naming the input as IN.TXT | good   | in.txt           | -i in.txt -o IN.TXT | 2 | | @/IN.TXT: refusing to write the output over the input file
-o with backslashes           | good   | in.txt           | -i in.txt -o .\\out.txt | 0 | |
batch: one output in two cases | list:in.txt>out.txt;in.txt>OUT.TXT | list.txt | --batch list.txt --dry-run | 2 | | @/list.txt:2: the output @/OUT.TXT is written by line 1 too
TABLE
)

trim() { local s=$1; s=${s#"${s%%[! ]*}"}; printf '%s' "${s%"${s##*[! ]}"}"; }

number=0
declare -A windows_folder # by case name, for the checks after the table
run_case() {  # run_case LINE WINDOWS_ONLY
    local name fixture input arguments status linux_message windows_message
    IFS='|' read -r name fixture input arguments status linux_message windows_message <<<"$1"
    name=$(trim "$name") fixture=$(trim "$fixture") input=$(trim "$input") status=$(trim "$status")
    linux_message=$(trim "$linux_message") windows_message=$(trim "$windows_message")
    [ "$windows_message" = "=" ] && windows_message=$linux_message
    local args
    eval "args=($arguments)"
    number=$((number + 1))
    local lin=$tmp/$number/linux win=$tmp/$number/windows
    windows_folder[$name]=$win
    fixture "$fixture" "$win"
    run_in "$win" wine64 "$windows" "${args[@]}"
    check "$name: Windows's exit status" "$status" "$(cat "$win.status")"
    check "$name: Windows's message" "$windows_message" "$(normalised "$win")"
    [ "$2" = windows-only ] && return
    fixture "$fixture" "$lin"
    run_in "$lin" "$linux" "${args[@]}"
    check "$name: Linux's exit status" "$status" "$(cat "$lin.status")"
    check "$name: Linux's message" "$linux_message" "$(normalised "$lin")"
    check "$name: the same files after the run, byte for byte" \
        "$(leftovers "$lin" "$input" | md5sum)" "$(leftovers "$win" "$input" | md5sum)"
    check "$name: the same standard output" "$(md5sum <"$lin.stdout")" "$(md5sum <"$win.stdout")"
}

while IFS= read -r line; do run_case "$line" both; done <<<"$cases"
while IFS= read -r line; do run_case "$line" windows-only; done <<<"$windows_only"

# The cases above compare whole folders; these say what must be in them.
check "the image's output has every point" 120000 \
    "$(grep -vc '^#' "${windows_folder[image, default threads]}/out.txt" || true)"
check "the image's output has every point" $((120000 * 20)) \
    "$(stat -c %s "${windows_folder[image to image]}/out.bin")"
check "the image's header: its size, five float32 bands" "samples = 300 lines = 400 bands = 5 data type = 4" \
    "$(grep -E '^(samples|lines|bands|data type) =' "${windows_folder[image to image]}/out.hdr" | tr '\n' ' ' | sed 's/ $//')"
check "the image's header: the input's place, copied" "1 1" \
    "$(grep -c '^map info = {UTM' "${windows_folder[image to image]}/out.hdr") $(grep -c '^coordinate system string = {' "${windows_folder[image to image]}/out.hdr")"
check "points without data: a pixel's five angles NaN, named so in the header" "5 data ignore value = nan" \
    "$(od -An -tx4 -j $((4096 * 20)) -N 20 "${windows_folder[points without data, to an image]}/out.bin" \
           | grep -o 7fc00000 | wc -l) $(grep '^data ignore' "${windows_folder[points without data, to an image]}/out.hdr")"
check "GDAL's statistics of the image replaced are gone with it" no \
    "$([ -e "${windows_folder[old statistics of an image]}/out.bin.aux.xml" ] && echo yes || echo no)"
check "points without data: left out of the text" $((120000 - 4)) \
    "$(grep -vc '^#' "${windows_folder[points without data, to text]}/out.txt" || true)"
check "text to image: the same image as from the image" \
    "$(md5sum <"${windows_folder[image to image]}/out.bin")" "$(md5sum <"${windows_folder[text to image]}/out.bin")"
check "the accented output is there" yes \
    "$([ -f "${windows_folder[accents and spaces]}/résultat ñ ü.txt" ] && echo yes)"
check "the 320-character path's output is the Linux one" yes \
    "$(cmp -s "${windows_folder[a 320-character path]}/$deep/salida.txt" \
              "${windows_folder[a 320-character path]%/windows}/linux/$deep/salida.txt" && echo yes || echo no)"
check "a refused line leaves the earlier output" "$earlier" "$(cat "${windows_folder[bad line]}/out.txt")"
check "a read-only output is left as it was" "$earlier" \
    "$(cat "${windows_folder[read-only output refused]}/out.txt")"
check "the backslashed output is the file named" yes \
    "$([ -f "${windows_folder[-o with backslashes]}/out.txt" ] && echo yes)"
# The attributes a user gave the file it replaces stay: a hidden output is
# still hidden, and holds the new points.
hidden=$tmp/hidden
fixture earlier "$hidden"
(cd "$hidden" && wine64 cmd /c attrib +h out.txt)
run_in "$hidden" wine64 "$windows" -i in.txt -o out.txt
check "a hidden output: replaced" "0 $kHeaderStart" "$(cat "$hidden.status") $(head -c 34 "$hidden/out.txt")"
check "a hidden output: still hidden" H "$(cd "$hidden" && wine64 cmd /c attrib out.txt | cut -c 5)"

# Ctrl+C: Wine hands the process's SIGINT to the console's control handler,
# as Windows would a Ctrl+C typed in its console. The scattered instants on
# one thread take seconds: the signal comes while it writes.
ctrl_c=$tmp/ctrl-c
fixture scattered "$ctrl_c"
echo "$earlier" >"$ctrl_c/out.txt"
(cd "$ctrl_c" && exec wine64 "$windows" -i in.txt -o out.txt --threads 1 2>"$ctrl_c.stderr") &
pid=$!
temporary_appears() { compgen -G "$ctrl_c/.osmira-*" >/dev/null; }
if wait_for 60 temporary_appears; then
    kill -INT "$pid"
    status=0
    wait "$pid" || status=$?
    # STATUS_CONTROL_C_EXIT, 0xC000013A, as Wine's exit status.
    check "Ctrl+C: ends the run as Windows does" 58 "$status"
    check "Ctrl+C: the earlier output is left as it was" "$earlier" "$(cat "$ctrl_c/out.txt")"
    check "Ctrl+C: no temporary file is left" "" "$(cd "$ctrl_c" && compgen -G '.osmira-*' || true)"
else
    check "Ctrl+C: the run writes its temporary file" yes no
    wait "$pid" || true
fi

# Killed outright, with no event for the console's handler: TerminateProcess
# (`taskkill /f`), or the Wine process killed as a closed console leaves it.
# The temporary file is marked for deletion while it is written, so the
# system takes it away with the process. Three times the scattered instants
# keep the run going while its temporary file grows.
killed_run() {  # killed_run NAME HOW
    local dir=$tmp/killed-$2 pid
    fixture none "$dir"
    for copy in 1 2 3; do cat "$tmp/scattered.txt"; done >"$dir/in.txt"
    echo "$earlier" >"$dir/out.txt"
    (cd "$dir" && exec wine64 "$windows" -i in.txt -o out.txt --threads 1 2>"$dir.stderr") &
    pid=$!
    temporary_grows() {
        local file
        for file in "$dir"/.osmira-*; do [ -s "$file" ] && return 0; done
        return 1
    }
    if ! wait_for 60 temporary_grows; then
        check "$1: the run writes its temporary file" yes no
        wait "$pid" || true
        return
    fi
    case $2 in
    taskkill) wine64 taskkill /f /im osmira.exe >/dev/null 2>&1 ;;
    sigkill) kill -KILL "$pid" ;;
    esac
    wait "$pid" || true
    # The server closes a dead process's handles as it learns of the death.
    no_temporary() { ! compgen -G "$dir/.osmira-*" >/dev/null; }
    wait_for 30 no_temporary || true
    check "$1: only the input and the earlier output are left" "in.txt out.txt" \
        "$(ls -A "$dir" | xargs)"
    check "$1: the earlier output, byte for byte" "$earlier" "$(cat "$dir/out.txt")"
}
killed_run "killed by taskkill /f" taskkill
killed_run "the Wine process killed" sigkill

# On a console (Wine makes one of the terminal `script` gives it), a run of
# more than a second shows its progress, then says what it did (on a line
# that Wine's console wraps at 80 columns).
(cd "$ctrl_c" && script -qec "wine64 '$windows' -i in.txt -o progress.txt --threads 1" \
    "$ctrl_c.typescript" >/dev/null) || true
check "on a console: progress is shown" yes \
    "$(grep -aq 'osmira.exe: Z:.*in.txt: *[0-9]*%, [0-9]* points' "$ctrl_c.typescript" && echo yes)"
check "on a console: the run ends saying what it did" yes \
    "$(grep -aq 'osmira.exe: 6000 points written to Z:' "$ctrl_c.typescript" && echo yes)"

# What only Windows has (UTF-16 names, how paths are named), from the
# Windows build's own test program.
check_run "tst_calc_text_win: names between UTF-16 and UTF-8, in messages, and the long form file calls take" \
    wine64 "$windows_build/calculator/testbin/tst_calc_text_win.exe"

for option in --help --version; do
    check "$option: the same text, LF line ends" "$("$linux" $option | md5sum)" \
        "$(wine64 "$windows" $option | md5sum)"
done
finish
