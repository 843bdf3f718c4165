# shellcheck shell=bash
# Sourced by the package tests: makes the Debian package of a configured and built tree
# in a folder of the test's own, as scripts/package.sh makes the release package.
#   build_package BUILD_DIR VERSION OUT_DIR   prints the package's path
build_package() {
    local build_dir=$1 version=$2 out=$3
    cpack --config "$build_dir/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1 || {
        cat "$out.log" >&2
        return 1
    }
    local deb
    deb="$out/sarvik_${version}_$(dpkg --print-architecture).deb"
    if [ ! -f "$deb" ]; then
        echo "FAIL: no package named $(basename "$deb") among: $(ls "$out")" >&2
        return 1
    fi
    echo "$deb"
}
