#!/usr/bin/env bash
# The moment that dates a build, as scripts/source_date_epoch.sh finds it in a scratch
# copy of the source: from the environment, from a git checkout, from the changelog of a
# tarball; and a failure, never the clock's time, where it finds none.
#   source_date_epoch_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Two entries, the newer first, and not in UTC: 2024-03-02 09:20:30 UTC is 1709371230.
changelog='sarvik (1.09) unstable; urgency=medium

  * A newer release.

 -- A Maintainer <a@example.org>  Sat, 02 Mar 2024 10:20:30 +0100

sarvik (1.08) unstable; urgency=medium

  * An older one.

 -- A Maintainer <a@example.org>  Mon, 01 Jan 2024 00:00:00 +0000
'
changelog_epoch=1709371230
commit_epoch=1600000000

# make_tree NAME [git|git-empty|none] [changelog|undated]: a copy of what the script reads.
make_tree() {
    local dir=$scratch/$1
    mkdir -p "$dir/scripts" "$dir/packaging"
    cp "$source_dir/scripts/source_date_epoch.sh" "$dir/scripts/"
    if [ "$3" = changelog ]; then
        printf '%s' "$changelog" >"$dir/packaging/changelog"
    else
        printf 'sarvik (1.08) unstable; urgency=medium\n\n  * Not yet signed.\n' >"$dir/packaging/changelog"
    fi
    case $2 in
    git | git-empty) git -C "$dir" init -q ;;
    esac
    if [ "$2" = git ]; then
        git -C "$dir" add -A
        # The author's date differs: a rebased commit is dated by when it was committed.
        GIT_AUTHOR_DATE="@1500000000 +0000" GIT_COMMITTER_DATE="@$commit_epoch +0200" \
            git -C "$dir" -c user.name=T -c user.email=t@example.org commit -q -m fixture
    fi
    echo "$dir"
}

# A tarball unpacked inside a checkout of some other project.
outer=$(make_tree outer git changelog)
mkdir -p "$outer/vendor"
mv "$(make_tree inner none changelog)" "$outer/vendor/sarvik"

# name | SOURCE_DATE_EPOCH (<unset> for none) | tree | expected output, or <fails>
cases="set in the environment|1234567890|git changelog|1234567890
set to 0|0|none changelog|0
empty counts as unset||git changelog|$commit_epoch
not a number|yesterday|git changelog|<fails>
negative|-5|git changelog|<fails>
git checkout|<unset>|git changelog|$commit_epoch
git checkout of an undated changelog|<unset>|git undated|$commit_epoch
git repository without a commit|<unset>|git-empty changelog|$changelog_epoch
tarball|<unset>|none changelog|$changelog_epoch
tarball inside another checkout|<unset>|$outer/vendor/sarvik|$changelog_epoch
tarball with an undated changelog|<unset>|none undated|<fails>"

n=0
while IFS='|' read -r name env where expected; do
    n=$((n + 1))
    case $where in
    /*) dir=$where ;;
    *)
        read -r history changelog_kind <<<"$where"
        dir=$(make_tree "case$n" "$history" "$changelog_kind")
        ;;
    esac
    status=0
    if [ "$env" = "<unset>" ]; then
        output=$(cd / && env -u SOURCE_DATE_EPOCH sh "$dir/scripts/source_date_epoch.sh" 2>"$scratch/err") || status=$?
    else
        output=$(cd / && SOURCE_DATE_EPOCH=$env sh "$dir/scripts/source_date_epoch.sh" 2>"$scratch/err") || status=$?
    fi
    if [ "$expected" = "<fails>" ]; then
        [ "$status" -ne 0 ] || fail "$name: gave '$output' instead of failing"
        [ -s "$scratch/err" ] || fail "$name: failed without a word"
    else
        [ "$status" -eq 0 ] || fail "$name: failed: $(cat "$scratch/err")"
        [ "$output" = "$expected" ] || fail "$name: gave '$output', expected '$expected'"
    fi
done <<<"$cases"

if [ "$failures" -ne 0 ]; then
    echo "$failures of $n cases failed" >&2
    exit 1
fi
echo "$n cases pass"
