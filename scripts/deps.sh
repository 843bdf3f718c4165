#!/usr/bin/env bash
# Makes sure every Debian package that Sarvik needs to build, run and test is present.
# As root it installs what is missing; otherwise it prints the exact apt-get line and stops.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins qt6-translations-l10n
  libqcustomplot-dev libqcustomplot2.1-qt6
  libgl-dev
  fonts-liberation fonts-dejavu-core
  xvfb xauth xdotool socat ser2net lrzsz
  librsvg2-bin dpkg-dev desktop-file-utils appstream lintian man-db git libxml2-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Sarvik needs these Debian packages. Run as root (or with sudo):" >&2
  echo "  apt-get update && $line" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q </dev/null
apt-get install -y --no-install-recommends "${missing[@]}" </dev/null
