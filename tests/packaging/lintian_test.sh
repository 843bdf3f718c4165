#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree and has lintian judge it by
# Debian's rules: any error or warning fails, with lintian's explanation of each.
#   lintian_test.sh BUILD_DIR VERSION
set -euo pipefail
# shellcheck source=tests/packaging/build_package.sh
source "$(dirname "$0")/build_package.sh"

scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT
deb=$(build_package "$1" "$2" "$scratch/out")
lintian --fail-on error,warning --tag-display-limit 0 --info "$deb"
echo "lintian finds no error or warning in $(basename "$deb")"
