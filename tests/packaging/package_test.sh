#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree, unpacks it into a scratch
# root the way dpkg would install it, and checks what a machine gets: every file in its
# place, the programs runnable, the icons of their stated sizes, the menu entry and the
# AppStream file pointing at what the package holds.
#   package_test.sh BUILD_DIR VERSION
set -euo pipefail

build_dir=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

cpack --config "$build_dir/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || {
    cat "$scratch/cpack.log" >&2
    exit 1
}
deb="$scratch/out/sarvik_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || {
    ls "$scratch/out" >&2
    fail "no package named $(basename "$deb")"
    exit 1
}

# The control fields a user's apt reads.
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = sarvik ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = comm ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
depended=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
# Found by the library scan, and the ones loaded at run time that it cannot find.
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 qt6-qpa-plugins \
    fonts-liberation fonts-dejavu-core; do
    grep -qxF "$needed" <<<"$depended" || fail "Depends lacks $needed: $depends"
done

root="$scratch/root"
dpkg -x "$deb" "$root"

id=io.github.sarvik.Sarvik
expected="usr/bin/sarvik
usr/bin/sarvik-launcher
usr/share/applications/$id.desktop
usr/share/doc/sarvik/README.md
usr/share/doc/sarvik/copyright
usr/share/icons/hicolor/128x128/apps/$id.png
usr/share/icons/hicolor/16x16/apps/$id.png
usr/share/icons/hicolor/22x22/apps/$id.png
usr/share/icons/hicolor/24x24/apps/$id.png
usr/share/icons/hicolor/256x256/apps/$id.png
usr/share/icons/hicolor/32x32/apps/$id.png
usr/share/icons/hicolor/48x48/apps/$id.png
usr/share/icons/hicolor/64x64/apps/$id.png
usr/share/icons/hicolor/scalable/apps/$id.svg
usr/share/metainfo/$id.metainfo.xml"
actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" != "$(LC_ALL=C sort <<<"$expected")" ]; then
    fail "files differ from the expected list:"
    diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual") >&2 || true
fi

for program in usr/bin/sarvik usr/bin/sarvik-launcher; do
    [ -x "$root/$program" ] || fail "$program is not executable"
done
head -c 4 "$root/usr/bin/sarvik" | grep -q 'ELF' || fail "usr/bin/sarvik is no ELF program"

# Width and height are the big-endian words at bytes 16 and 20 of a PNG.
for png in "$root"/usr/share/icons/hicolor/*x*/apps/$id.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
    dims=$(od -An -j16 -N8 -tu1 "$png" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
    [ "$dims" = "$size" ] || fail "$png is $dims"
done

desktop="$root/usr/share/applications/$id.desktop"
key() { sed -n "s/^$1=//p" "$desktop"; }
[ -x "$root/usr/bin/$(key Exec)" ] || fail "the menu starts '$(key Exec)', which the package lacks"
[ "$(key TryExec)" = "$(key Exec)" ] || fail "TryExec '$(key TryExec)' is not the launcher"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$(key Icon).svg" ] || fail "no icon named '$(key Icon)'"

metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "metainfo launches no $id.desktop"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo names no release $version"

if [ "$failures" -ne 0 ]; then
    echo "$failures package check(s) failed" >&2
    exit 1
fi
echo "package $(basename "$deb") holds the expected $(wc -l <<<"$actual") files"
