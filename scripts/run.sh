#!/bin/sh
# Installs what is missing, builds Quorvel64 and starts it.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target quorvel64
exec ./build/release/app/quorvel64 "$@"
