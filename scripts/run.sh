#!/usr/bin/env bash
# Sets up the machine, builds the engine and plays the sample game, on the level "rooms" unless the
# arguments name another with -level. With no display it runs on SDL's offscreen driver for a fixed
# number of frames.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build/release -j "$(nproc)" --target vorz_game
mkdir -p build/game
cd build/game
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=offscreen
fi
level=(-level rooms)
for argument in "$@"; do
  if [ "$argument" = -level ]; then level=(); fi
done
exec ../release/samples/vorz_game "${level[@]}" "$@"
