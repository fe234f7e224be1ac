#!/bin/sh
# Installs what is missing, builds Quorvel64 and starts it.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target quorvel64
# Without arguments the application starts with its built-in demo slave, so there is live data at once.
if [ $# -eq 0 ]; then
    set -- --demo
fi
exec ./build/release/app/quorvel64 "$@"
