#!/bin/sh
# Builds the Debian package of the suite with CPack from a Release build without tests and
# benchmarks (BUILD_DIR, default build-pkg):
#   scripts/package.sh           writes BUILD_DIR/velvix_<version>_<architecture>.deb
#   scripts/package.sh --check   also installs it with apt and runs the installed programs on
#                                a demo suite in a temporary folder; ends with a verdict line
set -eu
cd "$(dirname "$0")/.."
check=false
case "${1:-}" in
"") ;;
--check) check=true ;;
*)
    echo "usage: scripts/package.sh [--check]" >&2
    exit 2
    ;;
esac
./scripts/setup.sh package
BUILD_DIR=${BUILD_DIR:-build-pkg}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELVIX_BUILD_TESTS=OFF -DVELVIX_BUILD_BENCH=OFF >/dev/null
nice -n 19 cmake --build "$BUILD_DIR" -j2
rm -f "$BUILD_DIR"/velvix_*.deb
if ! (cd "$BUILD_DIR" && cpack -G DEB >cpack.log 2>&1); then
    cat "$BUILD_DIR/cpack.log" >&2
    exit 1
fi
deb=$(ls "$PWD/$BUILD_DIR"/velvix_*.deb)
echo "package: $deb"
$check || exit 0

verdict="package check: FAILED"
work=$(mktemp -d)
trap 'status=$?; rm -rf "$work"; [ $status -eq 0 ] || echo "$verdict" >&2' EXIT
fail() {
    echo "package check: $*" >&2
    exit 1
}
step() { echo "== $*"; }

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
step "apt-get install $deb"
# --reinstall: a rebuilt package of the same version replaces the installed one.
install_deb() {
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall "$deb"
}
install_deb || { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q && install_deb; }

step "dpkg -L velvix"
listing=$(dpkg -L velvix)
for f in KVT QN3DViewer LTAutoBK Stepview kvtbatch velvix-admin velvix-demomovie \
    velvix-backup-timer; do
    expected="/usr/bin/$f /opt/velvix/bin/$f"
    for p in $expected; do
        echo "$listing" | grep -qx "$p" || fail "dpkg -L velvix does not list $p"
    done
done
for name in kvt qn3dviewer ltautobk stepview; do
    for p in /usr/share/applications/velvix-$name.desktop \
        /usr/share/icons/hicolor/scalable/apps/velvix-$name.svg; do
        echo "$listing" | grep -qx "$p" || fail "dpkg -L velvix does not list $p"
    done
done
for p in /usr/share/mime/packages/velvix.xml /usr/lib/systemd/user/velvix-backup.service \
    /usr/lib/systemd/user/velvix-backup.timer; do
    echo "$listing" | grep -qx "$p" || fail "dpkg -L velvix does not list $p"
done
echo "$listing" | grep -E '\.desktop$|\.svg$|/mime/packages/|systemd/user/'
desktop-file-validate /usr/share/applications/velvix-*.desktop ||
    fail "a desktop entry does not validate"

# A demo suite of its own: settings, database, a patient with a frontal and a sagittal movie.
export VELVIX_SETTINGS_DIR="$work/settings"
export QT_QPA_PLATFORM=offscreen
cd "$work"
step "velvix-admin, velvix-demomovie"
velvix-admin init "$work/root"
velvix-admin patient set --key 0000000001 --name "見本 花子" --birth 19900412
velvix-demomovie front.mp4 --truth front.json --size 320x240 --seconds 8 --cycles 4
velvix-demomovie side.mp4 --truth side.json --size 320x240 --seconds 8 --cycles 4 \
    --view sagittal
front=$(velvix-admin movie add --patient 0000000001 --file front.mp4 --photo-id 0000000001)
side=$(velvix-admin movie add --patient 0000000001 --file side.mp4 --photo-id 0000000002)

step "kvtbatch movie, track, analyse, export-3d, horizontal"
kvtbatch movie "$front" >movie.json
grep -q '"frameCount": *240' movie.json || fail "kvtbatch movie: $(cat movie.json)"
# Sample rectangles of 11 x 11 pixels around the markers of frame 0.
rects() {
    tr -d ' \t\r\n' <"$1" |
        sed -n 's/.*"frame":0,"upper":\[\([0-9]*\),\([0-9]*\)\],"lower":\[\([0-9]*\),\([0-9]*\)\].*/\1 \2 \3 \4/p' |
        awk '{ printf "--rect %d,%d,%d,%d --rect %d,%d,%d,%d\n",
                      $1 - 5, $2 - 5, $1 + 6, $2 + 6, $3 - 5, $4 - 5, $3 + 6, $4 + 6 }'
}
front_rects=$(rects front.json)
side_rects=$(rects side.json)
{ [ -n "$front_rects" ] && [ -n "$side_rects" ]; } || fail "no marker centres in the demo truth"
# shellcheck disable=SC2086
kvtbatch track "$front" $front_rects --plane 0 --calibration 10 --out front.kvt 2>track.log
# shellcheck disable=SC2086
kvtbatch track "$side" $side_rects --plane 1 --calibration 10 --out side.kvt 2>>track.log
kvtbatch analyse front.kvt --movie "$front" >front-analysis.json
cycles=$(tr -d ' \n' <front-analysis.json | grep -o '"cycleCount":[0-9]*' | head -1 |
    cut -d: -f2)
[ "${cycles:-0}" -ge 1 ] || fail "kvtbatch analyse found no cycle: $(head -c 400 front-analysis.json)"
kvtbatch export-3d front.kvt side.kvt --frontal-movie "$front" --sagittal-movie "$side" \
    --out jaw.qnd >export-3d.json
kvtbatch horizontal front.kvt side.kvt --frontal-movie "$front" --sagittal-movie "$side" \
    --jhd horizontal.kvt >horizontal.json

step "file types and the programs that open them"
for pair in front.kvt:application/x-velvix-analysis \
    horizontal.kvt:application/x-velvix-horizontal jaw.qnd:application/x-velvix-3d; do
    type=$(gio info -a standard::content-type "${pair%%:*}" | sed -n 's/.*content-type: //p')
    [ "$type" = "${pair#*:}" ] || fail "${pair%%:*} is of type '$type', not ${pair#*:}"
    echo "${pair%%:*}: $type"
done
gio mime application/x-velvix-3d | grep -q 'velvix-qn3dviewer.desktop' ||
    fail "no program opens application/x-velvix-3d"
gio mime application/x-velvix-steps | grep -q 'velvix-stepview.desktop' ||
    fail "no program opens application/x-velvix-steps"

step "QN3DViewer --snapshot, Stepview --help"
QN3DViewer --snapshot jaw.png jaw.qnd
[ -s jaw.png ] || fail "QN3DViewer wrote no snapshot"
Stepview --help >/dev/null

step "KVT on the demo patient's movie (offscreen)"
# It opens the plane dialog and waits there: still running when the time is up.
status=0
timeout 15 KVT 00000000010000000001 || status=$?
[ $status -eq 124 ] || fail "KVT ended with status $status instead of waiting in its dialog"
grep -qx 'Program=/opt/velvix/bin/' "$VELVIX_SETTINGS_DIR/kvt.ini" ||
    fail "KVT did not take /opt/velvix/bin as its program folder"
[ -d /opt/velvix/bin/tmp ] || fail "KVT's tmp folder /opt/velvix/bin/tmp is missing"

step "velvix-backup-timer, LTAutoBK --headless"
printf '[SUBDISK_BACKUP]\nBK_TIME=21:30\nCMN_SEDAI=2\nCMN_DATABASE=1\nCMN_OTHERS=1\n' \
    >>"$VELVIX_SETTINGS_DIR/latrix.ini"
schedule=$(velvix-backup-timer --print)
[ "$schedule" = "OnCalendar=*-*-* 21:30:00" ] || fail "velvix-backup-timer: $schedule"
# The units with the drop-ins the helper writes, read by systemd's own parser. A stand-in
# systemctl keeps the helper away from any running service manager.
mkdir -p stub
printf '#!/bin/sh\nexit 1\n' >stub/systemctl
chmod +x stub/systemctl
if PATH="$work/stub:$PATH" XDG_CONFIG_HOME="$work/config" velvix-backup-timer 2>timer.log; then
    fail "velvix-backup-timer said the timer is on without a service manager"
fi
units="$work/config/systemd/user"
grep -qx 'OnCalendar=\*-\*-\* 21:30:00' "$units/velvix-backup.timer.d/schedule.conf" ||
    fail "velvix-backup-timer wrote no schedule: $(cat timer.log)"
cp /usr/lib/systemd/user/velvix-backup.service /usr/lib/systemd/user/velvix-backup.timer "$units/"
# Settings it cannot parse are only warned of: any message fails the check.
verify=$(systemd-analyze verify "$units/velvix-backup.timer" "$units/velvix-backup.service" 2>&1) ||
    fail "the backup units with their drop-ins: $verify"
[ -z "$verify" ] || fail "the backup units with their drop-ins: $verify"
LTAutoBK --headless >backup.json 2>backup.log || fail "LTAutoBK --headless: $(cat backup.json)"
grep -q '"completed": *true' backup.json || fail "LTAutoBK --headless: $(cat backup.json)"

verdict="package check: OK — $(basename "$deb") installed; from /usr/bin kvtbatch tracked \
$cycles cycles of the demo movie, KVT waited in its dialog, QN3DViewer drew the 3-D data, \
LTAutoBK backed up the demo suite ($schedule)"
echo "$verdict"
