#!/usr/bin/env bash
# Installs the Debian 12 packages the program and its tests need (as root).
set -euo pipefail
packages=(cmake g++ make qt6-base-dev libqt6opengl6-dev libglu1-mesa-dev zlib1g-dev
          libgtest-dev libbenchmark-dev libosmesa6-dev xvfb xauth locales python3-biopython openbabel
          povray povray-includes ghostscript python3-pil tm-align dssp gzip
          pkg-config librtmidi-dev xterm
          libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg xdg-utils
          emboss ncbi-blast+ ncbi-blast+-legacy
          gemmi python3-gemmi libdeflate-dev
          x11-utils libxtst-dev libxdamage-dev libxfixes-dev libxcb1-dev openbox)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
# One configuration test runs under a decimal-comma locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
