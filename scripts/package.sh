#!/usr/bin/env bash
# Installs what is missing, builds Sarvik for release and makes its Debian package,
# build/sarvik_<version>_<architecture>.deb, for `apt install ./build/sarvik_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build build/release
cpack --config build/release/CPackConfig.cmake -B build
