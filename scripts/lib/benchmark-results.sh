# Shell functions for the game's benchmark result files, sourced by scripts/run and the end-to-end test.
#
# The game writes them into its documents folder, "<user data folder>/Ashgrove/": the user data folder is
# $XDG_DATA_HOME when that is an absolute path, else $HOME/.local/share. A run writes a results text
# "<name>_<computer>_<date>.txt" (CRLF line ends) and a frame-time file
# "<name>_<computer>_frametimes_<date>.txt" with the same date.

# The game's documents folder, with a trailing slash.
ash_documents_folder() {
    local data_home="${XDG_DATA_HOME:-}"
    if [ "${data_home:0:1}" != "/" ]; then
        data_home="$HOME/.local/share"
    fi
    echo "$data_home/Ashgrove/"
}

# The newest results text in a documents folder (not a frame-time file); nothing when there is none.
ash_newest_benchmark_results() {
    local folder="$1" newest="" file
    for file in "$folder"*_*.txt; do
        [ -f "$file" ] || continue
        case "$file" in *_frametimes_*) continue ;; esac
        if [ -z "$newest" ] || [ "$file" -nt "$newest" ]; then
            newest="$file"
        fi
    done
    echo "$newest"
}

# The frame-time file that belongs to a results text (same name and date); nothing when it is missing.
ash_benchmark_frametimes() {
    local results="$1"
    local base="${results##*/}" folder="${results%/*}/"
    local name_computer="${base%_????-??-??_??.??.??.txt}"
    local date="${base#"$name_computer"_}"
    local frametimes="$folder${name_computer}_frametimes_$date"
    [ -f "$frametimes" ] && echo "$frametimes"
}

# A value of the first run's block of a results text: "Num Frames", "Min FPS", "Max FPS", "Average FPS".
ash_benchmark_value() {
    local results="$1" label="$2"
    tr -d '\r' <"$results" |
        awk -v label="$label" '/Benchmark Statistics \(Run No\. 1\)/ { inrun = 1; next }
            inrun && index($0, label ":") { sub(/^[ \t]*[^:]*:[ \t]*/, ""); print; exit }'
}
