#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the game and the tests need.
# Only missing packages are installed; safe to run again.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  clang libclang-rt-14-dev lld clang-format-14
  libsdl2-dev libgl1-mesa-dev libglu1-mesa-dev libglew-dev libgl1-mesa-dri
  libfreetype-dev fonts-dejavu-core fonts-dosis fonts-lato
  libpng-dev zlib1g-dev libjpeg62-turbo-dev ccache
  libopenal-dev libogg-dev libvorbis-dev
  libcurl4-openssl-dev libnatpmp-dev libminiupnpc-dev
  libcpp-httplib-dev libmicrohttpd-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils
  imagemagick libjpeg-turbo-progs sox
  appstream desktop-file-utils dpkg-dev
  miniupnpd-nftables stun-server nftables iproute2
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
