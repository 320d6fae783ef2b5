#!/usr/bin/env bash
# Installs every system package the project needs to build, test and run.
# Idempotent: packages already installed are skipped, and nothing is fetched
# when everything is present. Uses sudo only when not running as root.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libglib2.0-dev
  bubblewrap xdg-dbus-proxy
  libbrotli-dev brotli nlohmann-json3-dev libtomlplusplus-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  xvfb xauth dbus dbus-x11 xdotool x11-utils imagemagick libx11-dev
  desktop-file-utils appstream dpkg-dev curl lintian man-db groff-base
  fonts-wqy-microhei
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
