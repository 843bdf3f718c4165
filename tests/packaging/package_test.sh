#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree, unpacks it into a scratch
# root the way dpkg would install it, and checks what a machine gets: every file in its
# place, the programs runnable, the icons of their stated sizes, the menu entry and the
# AppStream file pointing at what the package holds, a manual page for each program, and
# one moment, the build's, dating everything.
#   package_test.sh BUILD_DIR VERSION SOURCE_DATE_EPOCH
set -euo pipefail
# shellcheck source=tests/packaging/build_package.sh
source "$(dirname "$0")/build_package.sh"

build_dir=$1
version=$2
epoch=$3
scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

deb=$(build_package "$build_dir" "$version" "$scratch/out")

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
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libqcustomplot2.1-qt6 qt6-qpa-plugins \
    fonts-liberation fonts-dejavu-core; do
    grep -qxF "$needed" <<<"$depended" || fail "Depends lacks $needed: $depends"
done

root="$scratch/root"
dpkg -x "$deb" "$root"

id=io.github.sarvik.Sarvik
expected="usr/bin/sarvik
usr/bin/sarvik-capture
usr/bin/sarvik-launcher
usr/bin/sarvik-run
usr/share/applications/$id.desktop
usr/share/doc/sarvik/README.md
usr/share/doc/sarvik/changelog.gz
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
usr/share/man/man1/sarvik-capture.1.gz
usr/share/man/man1/sarvik-launcher.1.gz
usr/share/man/man1/sarvik-run.1.gz
usr/share/man/man1/sarvik.1.gz
usr/share/metainfo/$id.metainfo.xml"
actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" != "$(LC_ALL=C sort <<<"$expected")" ]; then
    fail "files differ from the expected list:"
    diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual") >&2 || true
fi

for program in usr/bin/sarvik usr/bin/sarvik-launcher usr/bin/sarvik-run usr/bin/sarvik-capture; do
    [ -x "$root/$program" ] || fail "$program is not executable"
done
for program in usr/bin/sarvik usr/bin/sarvik-run usr/bin/sarvik-capture; do
    head -c 4 "$root/$program" | grep -q 'ELF' || fail "$program is no ELF program"
done
# The program without a window runs where there is no display: it needs no library of one.
if ldd "$root/usr/bin/sarvik-run" | grep -qE 'libQt6(Gui|Widgets)'; then
    fail "usr/bin/sarvik-run needs Qt's GUI libraries: $(ldd "$root/usr/bin/sarvik-run" | grep -oE 'libQt6[A-Za-z]+' | tr '\n' ' ')"
fi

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

date=$(date -u -d "@$epoch" +%Y-%m-%d)

# Each program's manual page, read as man reads it once installed: named for the program,
# headed by the version and the build's date. A missing page fails the list above.
for program in "$root"/usr/bin/*; do
    name=$(basename "$program")
    page="$root/usr/share/man/man1/$name.1.gz"
    [ -f "$page" ] || continue
    whatis=$(MANWIDTH=200 man -l "$page" 2>/dev/null | sed -n '/^NAME/{n;p;q}' | sed 's/^ *//')
    [[ "$whatis" == "$name - "* ]] || fail "the page of $name begins with '$whatis'"
    th=$(zcat "$page" | sed -n 's/^\.TH //p')
    [[ "$th" == *" \"$date\" \"Sarvik $version\" "* ]] || fail "the page of $name is headed '$th'"
done

# The changelog speaks of the version the package carries.
if [ -f "$root/usr/share/doc/sarvik/changelog.gz" ]; then
    zcat "$root/usr/share/doc/sarvik/changelog.gz" >"$scratch/changelog"
    changelog_version=$(dpkg-parsechangelog -l "$scratch/changelog" -SVersion)
    [ "$changelog_version" = "$version" ] || fail "the changelog's newest entry is $changelog_version"
fi

# One moment dates it all: the program's Info window and the AppStream release show it as a
# UTC date, and every member and file of the package carries it.
grep -qaF "v$version, $date" "$root/usr/bin/sarvik" || fail "the program shows no 'v$version, $date'"
grep -q "<release version=\"$version\" date=\"$date\"/>" "$metainfo" ||
    fail "the metainfo's release is not dated $date: $(grep '<release ' "$metainfo")"
# An ar member's header: name (16 bytes), time (12), owner, group, mode, size (10), magic.
member_times=$(offset=8
    while [ "$offset" -lt "$(stat -c %s "$deb")" ]; do
        header=$(dd if="$deb" bs=1 skip="$offset" count=60 status=none)
        echo "${header:16:12}"
        offset=$((offset + 60 + ${header:48:10} + ${header:48:10} % 2))
    done | tr -d ' ' | sort -u)
[ "$member_times" = "$epoch" ] || fail "the package's members are dated $member_times"
file_times=$(dpkg-deb --fsys-tarfile "$deb" | tar -t -v --full-time --utc | awk '{ print $4, $5 }' | sort -u)
[ "$file_times" = "$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')" ] || fail "the package's files are dated $file_times"

if [ "$failures" -ne 0 ]; then
    echo "$failures package check(s) failed" >&2
    exit 1
fi
echo "package $(basename "$deb") holds the expected $(wc -l <<<"$actual") files"
