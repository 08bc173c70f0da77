#!/usr/bin/env bash
# Installs the Debian 12 packages Daubrick builds, runs and tests with.
# Quick when everything is present: apt-get runs only for what is missing.
set -euo pipefail

packages=(
  build-essential cmake ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-tools-dev
  libqt6concurrent6 libqt6network6 libqt6printsupport6 libqt6test6 libqt6opengl6-dev
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-templates
  libfreeimage-dev libsoil-dev zlib1g-dev
  libbenchmark-dev
  clang libclang-rt-14-dev
  fontconfig fonts-liberation fonts-open-sans
  xvfb xauth xdotool
  qt6-wayland
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages (run as root to install): ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Text layers default to the family "arial"; fontconfig must resolve it to the
# metric-compatible Liberation Sans so that text lays out alike everywhere.
if ! fc-match arial | grep -q 'Liberation Sans'; then
  fc-cache -f >/dev/null 2>&1 || true
  if ! fc-match arial | grep -q 'Liberation Sans'; then
    echo "fontconfig does not resolve arial to Liberation Sans (got: $(fc-match arial))" >&2
    exit 1
  fi
fi
