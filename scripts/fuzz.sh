#!/bin/sh
# Fuzzing of the suite's readers with libFuzzer (clang 14, ASan + UBSan).
#   scripts/fuzz.sh SECONDS   run every harness for SECONDS, keep new crashers in
#                             fuzz/crashers/<harness>/ and print a table per harness
#   scripts/fuzz.sh --regress run every harness once over its seed corpus and its kept
#                             crashers (seconds; no new fuzzing); non-zero when one fails
# FUZZ_JOBS (default 1) sets the parallel jobs of a campaign; HARNESSES limits the set.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh fuzz
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
HARNESSES=${HARNESSES:-"fuzz_archive fuzz_kvt_file fuzz_comparison_file fuzz_profile fuzz_summary
    fuzz_jhd_file fuzz_qn3d_file fuzz_backup_log fuzz_step_lists fuzz_step_description
    fuzz_frame_index fuzz_movie_source fuzz_movie_info"}

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD_DIR" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELVIX_FUZZ=ON \
        -DVELVIX_BUILD_TESTS=OFF -DVELVIX_BUILD_BENCH=OFF >/dev/null
fi
# shellcheck disable=SC2086
nice -n 10 cmake --build "$BUILD_DIR" -j"${FUZZ_BUILD_JOBS:-2}" --target $HARNESSES

if [ "${1:-}" = "--regress" ]; then
    failed=0
    for h in $HARNESSES; do
        mkdir -p "fuzz/crashers/$h"
        if "$BUILD_DIR/fuzz/$h" -runs=0 "fuzz/corpus/$h" "fuzz/crashers/$h" \
            >"$BUILD_DIR/$h.regress.log" 2>&1; then
            echo "$h: ok ($(find "fuzz/corpus/$h" "fuzz/crashers/$h" -type f | wc -l) inputs)"
        else
            echo "$h: FAILED (see $BUILD_DIR/$h.regress.log)"
            failed=1
        fi
    done
    exit $failed
fi

SECONDS_EACH=${1:?usage: scripts/fuzz.sh SECONDS | --regress}
printf '%-22s %12s %8s %8s %9s\n' harness executions coverage features findings
for h in $HARNESSES; do
    work="$BUILD_DIR/fuzz-work/$h"
    mkdir -p "$work" "fuzz/crashers/$h"
    cp -n "fuzz/corpus/$h/"* "$work/" 2>/dev/null || true
    before=$(ls "fuzz/crashers/$h" | wc -l)
    log="$PWD/$BUILD_DIR/$h.campaign.log"
    # Parallel jobs write their logs (fuzz-N.log) into the current folder: each harness
    # gets a fresh one of its own, so campaigns side by side never mix them up.
    logs="$BUILD_DIR/fuzz-logs/$h"
    rm -rf "$logs"
    mkdir -p "$logs"
    jobs=${FUZZ_JOBS:-1}
    (
        top=$PWD
        cd "$logs"
        if [ "$jobs" -gt 1 ]; then
            set -- -jobs="$jobs" -workers="$jobs"
        else
            set --
        fi
        "$top/$BUILD_DIR/fuzz/$h" "$top/$work" -max_total_time="$SECONDS_EACH" \
            -print_final_stats=1 -artifact_prefix="$top/fuzz/crashers/$h/" -rss_limit_mb=2048 \
            -timeout=10 "$@" >"$log" 2>&1
        if [ "$jobs" -gt 1 ]; then cat fuzz-*.log >>"$log"; fi
    ) || true
    after=$(ls "fuzz/crashers/$h" | wc -l)
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" |
        awk '{ n += $2 } END { print n + 0 }')
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo 0)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo 0)
    printf '%-22s %12s %8s %8s %9s\n' "$h" "${execs:-0}" "${cov:-0}" "${ft:-0}" \
        "$((after - before))"
done
