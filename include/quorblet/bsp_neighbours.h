// The level's neighbours that come in later pieces (terrain, grass), declared as far as the level
// calls them, and the sky's maker: the game installs one; without it the level runs without a sky.
// The grass exists once the loader hands its chunk to its class.
#pragma once

#include "quorblet/bsp_rain.h"
#include "quorblet/bsp_sky.h"

#include <cstddef>
#include <cstdint>

class cTerrain; // quorblet/terrain.h

class cTerrainGrass
{
public:
    virtual ~cTerrainGrass() = default;
    // 1 when the grass's render data could be made.
    virtual int Init() = 0;
    virtual void Draw() {}
};

using tSkyMaker = cSky* (*)();
