# Sourced by bench/calculator/run.sh for -- --instructions: the instructions
# a point costs, counted by callgrind rather than timed, so that they do not
# depend on what else the machine does. One thread, on 300 000 points (1000
# lines of the sample's 300, a line an instant), as text and as an image.

kind() { case $1 in *.txt) echo text ;; *) echo image ;; esac; }

# count_each_way CALCULATOR FOLDER POINTS: the four ways between FOLDER's
# in.txt and in.bin and a text or image output, with the instructions a point
# of the parts that weigh most.
count_each_way() {
    local calculator=$1 folder=$2 points=$3 input output
    echo "$calculator:"
    for input in in.txt in.bin; do
        for output in out.txt out.bin; do
            valgrind --tool=callgrind --callgrind-out-file="$folder/counts" \
                "$calculator" -i "$folder/$input" -o "$folder/$output" --threads 1 2>/dev/null
            callgrind_annotate "$folder/counts" 2>/dev/null | awk -v points="$points" \
                -v what="$(kind "$input") to $(kind "$output")" '
                function share(n) { return sprintf("%.0f", n / points) }
                /PROGRAM TOTALS/ { gsub(",", "", $1); total = $1 }
                / \(.*%\)  / {
                    n = $1; gsub(",", "", n)
                    if ($0 ~ /anglesOfColumnsIn/) angles += n
                    else if ($0 ~ /parseNumber|from_chars/) numbers += n
                    else if ($0 ~ /readRecord|splitFields/) fields += n
                    else if ($0 ~ /formatRecord|nineDecimals|to_chars|ryu/) printing += n
                }
                END {
                    printf "  %-15s %5s a point: the angles in lanes %s, reading numbers %s, " \
                           "a line'"'"'s fields %s, printing %s, the rest %s\n", what, share(total),
                           share(angles), share(numbers), share(fields), share(printing),
                           share(total - angles - numbers - fields - printing)
                }'
        done
    done
}

# count_instructions CALCULATOR...: the counts of each calculator given, the
# one built first, then any other build's to set beside it.
count_instructions() {
    local folder points calculator
    osmira_need valgrind
    folder=$(mktemp -d)
    trap 'rm -rf "$folder"' RETURN
    grep -v '^#' "$OSMIRA_ROOT/src/calculator/sample/egeo_loc.txt" | awk '
        { line[NR] = $0; n = NR }
        END {
            for (row = 0; row < 1000; ++row)
                for (i = 1; i <= n; ++i) {
                    split(line[i], f, " ")
                    printf "2021-07-14T11:%02d:%06.3fZ %s %s %s %s %s %s\n", 2 + int(row / 5000),
                           (row % 5000) * 0.01, f[2], f[3], f[4], f[5], f[6], f[7]
                }
        }' >"$folder/in.txt"
    /usr/bin/python3 "$OSMIRA_ROOT/tests/calculator/envi_image.py" make "$folder/in.txt" "$folder/in.bin" \
        --samples 300 >/dev/null
    points=$(wc -l <"$folder/in.txt")
    echo "instructions a point, counted by callgrind, osmira.exe --threads 1:"
    echo "  $points points, 1000 lines of the sample's 300, a line an instant; the output on the disk"
    for calculator in "$@"; do
        count_each_way "$calculator" "$folder" "$points"
    done
}
