#!/bin/sh
# Installs what is missing, builds the suite, prepares a demo suite root in ./demo
# (settings, database, one demo patient with a demo movie) and starts the analysis
# program on it.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELVIX_BUILD_TESTS=OFF -DVELVIX_BUILD_BENCH=OFF
cmake --build "$BUILD_DIR" -j2

DEMO=$(pwd)/demo
export VELVIX_SETTINGS_DIR="$DEMO/settings"
BIN="$BUILD_DIR/bin"
ADMIN="$BIN/velvix-admin"
PATIENT=0000000001

"$ADMIN" init "$DEMO/root"
"$ADMIN" patient set --key "$PATIENT" --name "見本 花子" \
    --reading "ミホン ハナコ" --sex female --birth 19900412 --patient-id DEMO-1 \
    --comment "Demo patient"
if [ ! -f "$DEMO/demo.mp4" ]; then
    mkdir -p "$DEMO"
    "$BIN/velvix-demomovie" "$DEMO/demo.mp4" \
        --truth "$DEMO/demo-truth.json"
fi
PHOTO=$("$ADMIN" movie add --patient "$PATIENT" --file "$DEMO/demo.mp4" --photo-id 0000000001 \
    --if-missing)
echo "Demo suite root: $DEMO/root (settings in $VELVIX_SETTINGS_DIR)"
"$ADMIN" list photos --patient "$PATIENT"
"$BIN/kvtbatch" movie "$PHOTO"

# The analysis program on the demo patient's movie, as the clinical suite starts it
# (patient key and photo identifier, ten characters each): the plane dialog comes first.
exec "$BIN/KVT" "${PATIENT}0000000001"
