#!/bin/sh
# Builds a release of Quorvel64 and its Debian package: build/package/quorvel64_VERSION_ARCH.deb, checked
# with lintian when it is installed (an error fails the script). Install it with
# `sudo apt install ./build/package/quorvel64_*.deb`; scripts/fresh-install.sh tries it on a new Debian 12.
# The release build lives in build/package, apart from the test build.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# Debian's hardening flags (fortified functions, stack protector, read-only relocations, bind now).
CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $CPPFLAGS"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS
launcher=""
if command -v ccache >/dev/null; then
    launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
fi
# shellcheck disable=SC2086
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DQV_BUILD_TESTS=OFF \
    $launcher >/dev/null
cmake --build build/package
cd build/package
rm -f quorvel64_*.deb
cpack -G DEB >/dev/null
deb=$(ls "$PWD"/quorvel64_*.deb)
if command -v lintian >/dev/null; then
    lintian --fail-on error "$deb"
else
    echo "(lintian is not installed: apt-get install lintian to check the package)"
fi
echo "$deb"
