#!/usr/bin/env bash
# Installs every Debian package the engine, its tests and benchmarks need.
# Idempotent: installs only what is missing and refreshes the package lists only then.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache clang lld libclang-rt-14-dev clang-format
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libglm-dev libode-dev librecast-dev libbullet-dev zip unzip
  libenet-dev    # a peer of the LAN game benchmark only
  libboost-graph-dev  # a peer of the grid path benchmark only
  imagemagick ffmpeg
  xvfb xdotool   # a real window resized by the window manager in the render tests
  python3        # the layer check (scripts/check_layers.py)
  # engine dependencies
  zlib1g-dev liblua5.1-0-dev libsdl2-dev libepoxy-dev libgl1-mesa-dri libopenal-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libjpeg62-turbo-dev
  libmeshoptimizer-dev libdw-dev
  # the font generator: FreeType and a free font to rasterise
  libfreetype-dev
  fonts-dejavu-core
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

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
