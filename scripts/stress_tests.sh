#!/bin/sh
# Shows that the tests pass whatever the timing and the order: the whole suite RUNS times
# in a row (default 5), then every GUI test program with --gtest_shuffle --gtest_repeat=3.
#   scripts/stress_tests.sh [RUNS]           in this checkout (builds it with the test
#                                            command first when it has no test build)
#   scripts/stress_tests.sh --clone DIR [RUNS]  on a fresh clone of HEAD in DIR (removed
#                                            first), starting with the README's test command
# Stops at the first failure; the logs are in BUILD/stress/.
set -eu
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--clone" ]; then
    target=${2:?usage: scripts/stress_tests.sh --clone DIR [RUNS]}
    shift 2
    rm -rf "$target"
    git clone -q "$PWD" "$target"
    cd "$target"
    ./scripts/test.sh
fi
RUNS=${1:-5}
BUILD_DIR=${BUILD_DIR:-build-test}
if [ ! -f "$BUILD_DIR/gui_tests.txt" ]; then
    ./scripts/test.sh
fi
logs="$BUILD_DIR/stress"
rm -rf "$logs"
mkdir -p "$logs"

run=1
while [ "$run" -le "$RUNS" ]; do
    start=$(date +%s)
    if ! (cd "$BUILD_DIR" && ctest -j2 --output-on-failure) >"$logs/suite-$run.log" 2>&1; then
        echo "whole suite, run $run of $RUNS: FAILED (see $logs/suite-$run.log)"
        tail -40 "$logs/suite-$run.log"
        exit 1
    fi
    echo "whole suite, run $run of $RUNS: green ($(($(date +%s) - start)) s)"
    run=$((run + 1))
done

# The GUI test programs, as the build listed them, each in a random order three times over.
# They run with the environment CTest gives them.
while IFS= read -r exe; do
    name=$(basename "$exe")
    start=$(date +%s)
    if ! env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
        LSAN_OPTIONS=suppressions="$PWD/cmake/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1 \
        "$exe" --gtest_shuffle --gtest_repeat=3 >"$logs/$name.log" 2>&1; then
        echo "$name shuffled x3: FAILED (see $logs/$name.log)"
        grep -E "^\[  FAILED|Failure|seed" "$logs/$name.log" | head -20
        exit 1
    fi
    seeds=$(grep -o 'with a seed of [0-9]*' "$logs/$name.log" | grep -o '[0-9]*$' | tr '\n' ' ')
    echo "$name shuffled x3: green (seeds ${seeds% }, $(($(date +%s) - start)) s)"
done <"$BUILD_DIR/gui_tests.txt"
echo "all green"
