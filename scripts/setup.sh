#!/bin/sh
# Installs every Debian package the build, the programs and the tests need;
# `setup.sh fuzz` also installs clang and libFuzzer for fuzzing campaigns (scripts/fuzz.sh);
# `setup.sh package` what building and checking the Debian package needs (scripts/package.sh).
# Non-interactive and idempotent: apt-get update runs once, only when a package is missing.
set -eu

PACKAGES="
build-essential cmake pkg-config ninja-build
qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ffmpeg
libsqlite3-dev sqlite3
nlohmann-json3-dev libcli11-dev
libgtest-dev libgmock-dev googletest libbenchmark-dev
fonts-ipafont-gothic fonts-dejavu-core fontconfig
poppler-utils
time
"
if [ "${1:-}" = "fuzz" ]; then
    PACKAGES="$PACKAGES clang-14 libfuzzer-14-dev"
fi
if [ "${1:-}" = "package" ]; then
    PACKAGES="$PACKAGES dpkg-dev file desktop-file-utils shared-mime-info libglib2.0-bin systemd"
fi

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    echo "Installing:$missing"
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
    # shellcheck disable=SC2086
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
fi
