#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need (only the missing ones).
set -euo pipefail

PACKAGES=(
  cmake make python3
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  nlohmann-json3-dev googletest
  wine wine64 xvfb xdotool x11-utils imagemagick
  fonts-dejavu-core fonts-liberation fonts-noto-cjk fonts-wine
)

missing=()
for pkg in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
