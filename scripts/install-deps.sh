#!/usr/bin/env bash
# Installs the system packages the project needs. `install-deps.sh run`
# installs what building and running the client takes (`make run`); without
# an argument it also installs every tool the tests, fuzzing, packaging,
# benchmarks and CI use.
# Idempotent: packages already installed are skipped, and nothing is fetched
# when everything is present. Uses sudo only when not running as root.
set -euo pipefail
case "${1:-}" in
  "" | run) ;;
  *) echo "usage: $0 [run]" >&2; exit 2 ;;
esac

# The client, the stand-in and quarn-config, and the private X server and bus
# `make run` starts when there is no display.
packages=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libglib2.0-dev libcurl4-openssl-dev
  bubblewrap xdg-dbus-proxy
  libbrotli-dev brotli nlohmann-json3-dev libtomlplusplus-dev libicu-dev
  xvfb dbus imagemagick
  fonts-wqy-microhei
)
if [ "${1:-}" != run ]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    clang-14 libclang-rt-14-dev clang-format-14
    xauth dbus-x11 xdotool x11-utils libx11-dev weston strace
    desktop-file-utils appstream dpkg-dev curl lintian man-db groff-base
  )
fi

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
