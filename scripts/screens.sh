#!/bin/sh
# Pictures of every screen and printed page of the suite on one sheet, for looking at them:
# the windows of the four programs at 1366 × 768 and 1920 × 1080 (the offscreen platform
# with a screen of that size) and every printed page at 150 dpi, drawn from a demo patient
# with a frontal and a sagittal analysis. Open OUT/index.html in a browser.
#   scripts/screens.sh [OUT]        (default: screens/)
# BUILD_DIR (default build-test, configured as the test command does) holds the programs.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
out=$(realpath -m "${1:-screens}")
BUILD_DIR=${BUILD_DIR:-build-test}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    ./scripts/setup.sh
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DVELVIX_SANITIZE=ON -DVELVIX_WERROR=ON -DVELVIX_BUILD_BENCH=ON
fi
cmake --build "$BUILD_DIR" -j2 --target velvix-screens kvtbatch velvix-admin velvix-demomovie
bin=$(realpath "$BUILD_DIR/bin")
# Memory the programs keep until they exit is not what these pictures are about.
export ASAN_OPTIONS=detect_leaks=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
rm -f "$out"/*.png "$out"/index.html

# A demo suite of its own: a patient with a frontal and a sagittal movie, both tracked and
# registered as the patient's analyses.
export VELVIX_SETTINGS_DIR="$work/settings"
export QT_QPA_PLATFORM=offscreen
cd "$work"
"$bin/velvix-admin" init "$work/root" >/dev/null
# A backup disk for the backup window: one common set with three generations.
mkdir -p "$work/disk"
cat >>"$work/settings/latrix.ini" <<EOF
[SUBDISK_BACKUP]
BK_PATH=$work/disk/backup/
BK_OPTION=0
CMN_SEDAI=3
CMN_DATABASE=1
CMN_OTHERS=1
EOF
"$bin/velvix-admin" patient set --key 0000000001 --name "見本 花子" --reading "ミホン ハナコ" \
    --sex female --birth 19900412 --patient-id DEMO-1 >/dev/null
"$bin/velvix-demomovie" front.mp4 --truth front.json --size 640x480 --seconds 8 --cycles 4
"$bin/velvix-demomovie" side.mp4 --truth side.json --size 640x480 --seconds 8 --cycles 4 \
    --view sagittal
"$bin/velvix-admin" movie add --patient 0000000001 --file front.mp4 --photo-id 0000000001 >/dev/null
"$bin/velvix-admin" movie add --patient 0000000001 --file side.mp4 --photo-id 0000000002 >/dev/null
# Sample rectangles of 11 × 11 pixels around the markers of frame 0.
rects() {
    tr -d ' \t\r\n' <"$1" |
        sed -n 's/.*"frame":0,"upper":\[\([0-9]*\),\([0-9]*\)\],"lower":\[\([0-9]*\),\([0-9]*\)\].*/\1 \2 \3 \4/p' |
        awk '{ printf "--rect %d,%d,%d,%d --rect %d,%d,%d,%d\n",
                      $1 - 5, $2 - 5, $1 + 6, $2 + 6, $3 - 5, $4 - 5, $3 + 6, $4 + 6 }'
}
# shellcheck disable=SC2046
front=$("$bin/kvtbatch" track --patient 0000000001 --photo 0000000001 $(rects front.json) \
    --plane 0 --calibration 10 --comment "開閉運動" 2>/dev/null | tail -n 1)
# shellcheck disable=SC2046
side=$("$bin/kvtbatch" track --patient 0000000001 --photo 0000000002 $(rects side.json) \
    --plane 1 --calibration 10 2>/dev/null | tail -n 1)
[ -f "$front" ] && [ -f "$side" ] || { echo "screens: tracking the demo movies failed" >&2; exit 1; }
front_id=$(basename "$front" .kvt)
side_id=$(basename "$side" .kvt)
"$bin/kvtbatch" export-3d "$front" "$side" --frontal-movie front.mp4 --sagittal-movie side.mp4 \
    --out jaw.qnd >/dev/null
"$bin/kvtbatch" horizontal "$front" "$side" --frontal-movie front.mp4 --sagittal-movie side.mp4 \
    --jhd horizontal.kvt >/dev/null

# The windows at each screen size.
for size in 1366x768 1920x1080; do
    w=${size%x*}
    h=${size#*x}
    cat >"screen-$size.json" <<EOF
{ "synchronousWindowSystemEvents": true, "windowFrameMargins": true,
  "screens": [ { "name": "screen", "x": 0, "y": 0, "width": $w, "height": $h,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1.0 } ] }
EOF
    export QT_QPA_PLATFORM="offscreen:configfile=$work/screen-$size.json"
    dir="$work/shots-$size"
    # Each program starts on a fresh copy of the settings, as on a first start.
    rm -rf "$work/settings-run" && cp -r "$work/settings" "$work/settings-run"
    export VELVIX_SETTINGS_DIR="$work/settings-run"
    "$bin/velvix-screens" kvt "$dir" 0000000001 0000000001 "$front_id" "$side_id" || true
    "$bin/velvix-screens" viewer3d "$dir" "$work/jaw.qnd" || true
    "$bin/velvix-screens" stepview "$dir" || true
    "$bin/velvix-screens" backup "$dir" || true
    for f in "$dir"/*.png; do
        [ -f "$f" ] && cp "$f" "$out/$(basename "$f" .png)@$size.png"
    done
done
export QT_QPA_PLATFORM=offscreen
export VELVIX_SETTINGS_DIR="$work/settings"

# Every printed page at 150 dpi.
print() {
    name=$1
    shift
    "$bin/kvtbatch" print "$@" --pdf "$work/$name.pdf" --png "$out/page-$name.png" --dpi 150 \
        >/dev/null || echo "screens: page $name failed" >&2
}
print cycle "$front" --view cycle --movie front.mp4
print cycle-sd "$front" --view cycle --movie front.mp4 --sd
print velocity "$front" --view velocity --movie front.mp4
print graph "$front" --view graph --movie front.mp4
print compare "$front" "$side" --view compare
print horizontal horizontal.kvt --view horizontal
print horizontal-velocity horizontal.kvt --view horizontal-velocity

# The contact sheet.
{
    echo '<!DOCTYPE html><html lang="ja"><head><meta charset="utf-8"><title>Screens</title>'
    echo '<style>body{font-family:sans-serif;background:#ddd}figure{display:inline-block;'
    echo 'margin:8px;vertical-align:top;background:#fff;padding:6px}img{max-width:460px;'
    echo 'max-height:360px;border:1px solid #888}figcaption{font-size:12px}</style></head><body>'
    echo "<h1>Screens and pages</h1><p>$(date -u '+%Y-%m-%d %H:%M UTC'), $(cd "$root" && git rev-parse --short HEAD 2>/dev/null || echo '')</p>"
    for group in "@1366x768:Windows at 1366 × 768" "@1920x1080:Windows at 1920 × 1080" "page-:Printed pages at 150 dpi"; do
        key=${group%%:*}
        echo "<h2>${group#*:}</h2>"
        for f in "$out"/*.png; do
            name=$(basename "$f")
            case "$name" in *"$key"*) ;; *) continue ;; esac
            echo "<figure><a href=\"$name\"><img src=\"$name\" loading=\"lazy\"></a><figcaption>$name</figcaption></figure>"
        done
    done
    echo '</body></html>'
} >"$out/index.html"
echo "$(find "$out" -name '*.png' | wc -l) pictures; open $out/index.html"
