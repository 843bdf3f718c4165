#!/usr/bin/env bash
# Installs what is missing, builds Sarvik and starts it in ./workdir, where it keeps its files.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build/release --target sarvik
mkdir -p workdir
cd workdir
exec ../build/release/src/app/sarvik "$@"
