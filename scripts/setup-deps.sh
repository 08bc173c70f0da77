#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Daubrick
# need (scripts/run.sh and scripts/test.sh). The benchmarks and the fuzzing
# toolchain are installed by the commands that use them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake ccache pkg-config
  # The build links with mold when it is there (much quicker than GNU ld).
  mold
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-tools-dev
  libqt6concurrent6 libqt6network6 libqt6printsupport6 libqt6test6 libqt6opengl6-dev
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-templates
  libfreeimage-dev libsoil-dev zlib1g-dev libjpeg62-turbo-dev
  # The image decoder confines itself with a system-call filter.
  libseccomp-dev
  # The test suite lays out text with these fonts through its own fontconfig
  # file (tests/fonts.conf.in), whatever the desktop's own font settings are.
  fontconfig fonts-liberation fonts-open-sans
  xvfb xauth xdotool
  qt6-wayland
)

bash "$top/scripts/need-packages.sh" "${packages[@]}"
