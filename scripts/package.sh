#!/usr/bin/env bash
# Installs what is missing, builds Sarvik for release with Debian's hardening flags and
# makes its Debian package, build/sarvik_<version>_<architecture>.deb, for
# `apt install ./build/sarvik_*.deb`. Two runs on one commit, in any folder and at any
# time, make the same package byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

# Configuring dates the build by it, rcc stamps the resources with it, and cpack the files.
SOURCE_DATE_EPOCH=$(sh scripts/source_date_epoch.sh)
export SOURCE_DATE_EPOCH

# All of Debian's hardening, bindnow included. Asked for from the top of the source, so that
# -ffile-prefix-map takes this folder's name out of the program. CMake has no CPPFLAGS of
# its own: _FORTIFY_SOURCE goes in with the compiler's flags.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all ${DEB_BUILD_MAINT_OPTIONS:-}"
flags() { dpkg-buildflags --get "$1"; }

# A tree of its own, configured here alone, so that nothing set by hand in another tree
# finds its way into the package.
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build build/package
cpack --config build/package/CPackConfig.cmake -B build
