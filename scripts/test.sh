#!/bin/sh
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings are errors) and runs every test.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build-test}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELVIX_SANITIZE=ON -DVELVIX_WERROR=ON -DVELVIX_BUILD_BENCH=ON
cmake --build "$BUILD_DIR" -j2
(cd "$BUILD_DIR" && ctest --output-on-failure -j2)
# Every fuzz harness once over its seed corpus and kept crashers (no new fuzzing).
./scripts/fuzz.sh --regress
