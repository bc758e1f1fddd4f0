// The level's neighbours that come in later pieces (terrain, grass), declared as far as the level
// calls them, and the sky's maker: the game installs one; without it the level runs without a sky.
// The grass exists once the loader hands its chunk to its class.
#pragma once

#include "quorblet/bsp_rain.h"
#include "quorblet/bsp_sky.h"
#include "quorblet/terrain_grass.h" // cTerrainGrass

#include <cstddef>
#include <cstdint>

class cTerrain; // quorblet/terrain.h

using tSkyMaker = cSky* (*)();
