#!/bin/sh
# Worst time and peak memory of the headless program over hostile inputs: the fuzzing
# corpora (seeds, kept crashers and, when present, what the campaigns collected) and crafted
# files (an endless device, a FIFO, a folder, a playlist, an implausible frame rate) and
# well-formed files with extreme values (bench_make_hostile_inputs), drawn and printed.
#   scripts/refusal_bench.sh [KVTBATCH]   (default: build-test/bin/kvtbatch)
# Each input is given to the command that reads it as a user would; every run is limited to
# 20 s. Groups of kinds run side by side (one process per core). Prints a line per kind and the
# worst over all.
set -eu
cd "$(dirname "$0")/.."
KVTBATCH=${1:-build-test/bin/kvtbatch}
MAKE_HOSTILE=${MAKE_HOSTILE:-$(dirname "$KVTBATCH")/../bench/bench_make_hostile_inputs}
[ -x "$KVTBATCH" ] || { echo "no $KVTBATCH: build it first" >&2; exit 2; }
[ -x "$MAKE_HOSTILE" ] || { echo "no $MAKE_HOSTILE: build it first" >&2; exit 2; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
RESULTS="$WORK/results"
: >"$RESULTS"

# measure KIND EXT SUBCOMMAND [ARGS…] -- FILES…: runs "kvtbatch SUBCOMMAND FILE.EXT ARGS".
measure() {
    kind=$1 ext=$2 sub=$3
    shift 3
    args=""
    while [ "$1" != "--" ]; do args="$args $1"; shift; done
    shift
    for f in "$@"; do
        [ -e "$f" ] || continue
        input="$WORK/$kind-input$ext"
        if [ -f "$f" ]; then cp "$f" "$input"; else input=$f; fi
        # shellcheck disable=SC2086
        /usr/bin/time -f "%e %M" -o "$WORK/$kind.time" timeout 20 "$KVTBATCH" $sub "$input" \
            $args >/dev/null 2>&1 && status=ok || status=refused
        # A failing command puts "Command exited with non-zero status N" first.
        read -r secs kb <<EOT || { secs=20; kb=0; }
$(tail -n 1 "$WORK/$kind.time")
EOT
        echo "$kind $status $secs $kb" >>"$RESULTS"
    done
}

corpus() { # the files of a harness's corpora
    for d in fuzz/corpus/$1 fuzz/crashers/$1 build-fuzz/fuzz-work/$1; do
        [ -d "$d" ] && find "$d" -type f
    done
}

{
    # shellcheck disable=SC2046
    measure analysis .kvt analyse --frame-rate 30 -- $(corpus fuzz_kvt_file) $(corpus fuzz_summary)
    # shellcheck disable=SC2046
    measure comparison .kvc info -- $(corpus fuzz_comparison_file)
} &
{
    # shellcheck disable=SC2046
    measure horizontal .kvt info -- $(corpus fuzz_jhd_file)
    # shellcheck disable=SC2046
    measure 3-D .qnd info -- $(corpus fuzz_qn3d_file)
    # shellcheck disable=SC2046
    measure movie .mp4 movie -- $(corpus fuzz_movie_source)
    mkfifo "$WORK/fifo"
    mkdir "$WORK/folder"
    printf 'ffconcat version 1.0\nfile %s\n' \
        "$(find fuzz/corpus/fuzz_movie_source -type f | head -1)" >"$WORK/playlist.ffconcat"
    measure craft-file .kvt info -- /dev/zero "$WORK/fifo" "$WORK/folder"
    measure craft-movie .mp4 movie -- /dev/zero "$WORK/fifo" "$WORK/playlist.ffconcat"
    measure craft-rate .kvt analyse --frame-rate 1e12 -- \
        fuzz/corpus/fuzz_kvt_file/calibrated_2slots
} &
wait
{
    # Well-formed files with extreme values, each drawn, printed or listed as a user would.
    H="$WORK/hostile"
    "$MAKE_HOSTILE" "$H"
    for f in "$H"/*_scale.kvt "$H"/edge_uncalibrated.kvt; do
        measure draw-cycle .kvt print --frame-rate 1000 --view cycle --sd --pdf "$WORK/o.pdf" -- "$f"
        measure draw-velo .kvt print --frame-rate 1000 --view velocity --pdf "$WORK/o.pdf" -- "$f"
        measure draw-graph .kvt print --frame-rate 1000 --view graph --pdf "$WORK/o.pdf" -- "$f"
        measure draw-paths .kvt snapshot --frame 0 --paths all --out "$WORK/o.png" -- "$f"
    done
    measure draw-size .kvt snapshot --frame 0 --paths all --size 16384x16384 \
        --out "$WORK/o.png" -- "$H/edge_high_scale.kvt"
    measure draw-compare .kvc print --view compare --pdf "$WORK/o.pdf" -- "$H"/*.kvc
    for f in "$H"/*_horizontal.kvt; do
        measure horz-values .kvt values --mode velocity --csv "$WORK/o.csv" -- "$f"
        measure horz-print .kvt print --view horizontal-velocity --pdf "$WORK/o.pdf" -- "$f"
    done
    measure craft-info .kvt horizontal "$H/edge_high_scale.kvt" \
        --frontal-movie-info 1e12,640,480 --sagittal-movie-info 30,640,480 -- \
        "$H/edge_high_scale.kvt"
} &
wait

printf '%-11s %7s %8s %9s %9s\n' kind inputs refused "worst s" "peak MB"
awk '{
    n[$1]++; if ($2 == "refused") r[$1]++
    if ($3 > t[$1]) t[$1] = $3; if ($4 > m[$1]) m[$1] = $4
    N++; if ($2 == "refused") R++; if ($3 > T) T = $3; if ($4 > M) M = $4
} END {
    for (k in n) printf "%-11s %7d %8d %9.2f %9.1f\n", k, n[k], r[k], t[k], m[k] / 1024
    printf "%-11s %7d %8d %9.2f %9.1f\n", "all", N, R, T, M / 1024
}' "$RESULTS"
