#!/bin/sh
# Installs everything Quorvel64 needs to build, run and test, from Debian's packages.
# Works as root, or as a normal user with sudo.
set -eu

# Installed without recommends, so every package a test imports or starts is named here, even when it is
# only a recommend of another: pymodbus's servers import `serial` and `serial_asyncio` (python3-serial,
# python3-serial-asyncio), which python3-pymodbus merely recommends. Its other recommend, python3-typer,
# serves only pymodbus's console, which no test runs. poppler-utils gives the gui tests pdftotext, which reads
# a printed page back from PDF; fonts-dejavu-core the fixed-pitch font (DejaVu Sans Mono) that the printed-page
# test pins, so that its columns measure the same on every machine. appstream and desktop-file-utils validate
# the metainfo and the desktop entry; man-db and groff-base render the generated manual pages in a unit test.
PACKAGES="
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev qt6-serialbus-dev libqt6serialbus6
    libasio-dev libssl-dev openssl
    googletest libgtest-dev libgmock-dev
    clang libclang-rt-14-dev
    python3 python3-pymodbus python3-serial python3-serial-asyncio socat ser2net
    libmodbus-dev mbpoll
    dbus dbus-x11 xvfb xauth
    poppler-utils fonts-dejavu-core
    man-db groff-base
    libglib2.0-bin systemd
    appstream desktop-file-utils
"

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    # shellcheck disable=SC2086
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
fi
