#!/bin/sh
# Prints the moment that dates a build, in seconds since 1970 UTC: the build date the
# program shows, the dates of the manual pages and of the AppStream release, and the time
# of every file in the Debian package. Two builds of one commit must come out byte for
# byte alike, so it is never the clock's time:
#   SOURCE_DATE_EPOCH when set and not empty (the reproducible-builds convention),
#   else the time of the last commit, when the source is a git checkout of its own,
#   else the date of the newest entry of packaging/changelog (a source tarball).
set -eu
top=$(cd -- "$(dirname -- "$0")/.." && pwd -P)

if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    case $SOURCE_DATE_EPOCH in
    *[!0-9]*)
        echo "SOURCE_DATE_EPOCH must be a number of seconds, not '$SOURCE_DATE_EPOCH'" >&2
        exit 1
        ;;
    esac
    echo "$SOURCE_DATE_EPOCH"
    exit 0
fi

# A tarball unpacked inside some other repository must not take that repository's date.
if git_top=$(git -C "$top" rev-parse --show-toplevel 2>/dev/null) &&
    [ "$(cd -- "$git_top" && pwd -P)" = "$top" ] &&
    commit_time=$(git -C "$top" log -1 --format=%ct 2>/dev/null) && [ -n "$commit_time" ]; then
    echo "$commit_time"
    exit 0
fi

# The trailer line of an entry: " -- Name <address>  Tue, 15 Dec 2026 12:00:00 +0000".
date=$(sed -n 's/^ -- .*>  //p' "$top/packaging/changelog" | head -n 1)
if [ -z "$date" ]; then
    echo "packaging/changelog has no dated entry" >&2
    exit 1
fi
date -u -d "$date" +%s
