// The level's neighbours that come in later pieces (sky, terrain, grass), declared as far as the
// level calls them. The game installs a maker for the sky; without one the level runs without it.
// The grass exists once the loader hands its chunk to its class.
#pragma once

#include <cstddef>
#include <cstdint>

// The sky setup record the map stores.
constexpr size_t SKY_RECORD_SIZE = 404;

class cSky
{
public:
    virtual ~cSky() = default;
    // From the map's raw sky setup record; 0 when it cannot be used.
    virtual int Init(const uint8_t* record, size_t size) = 0;
    // The shader of a sky-box face; -1 without one.
    virtual int GetSkyBoxShader(int face) const = 0;
    virtual void Draw() {}
};

class cTerrain; // quorblet/terrain.h

class cTerrainGrass
{
public:
    virtual ~cTerrainGrass() = default;
    // 1 when the grass's render data could be made.
    virtual int Init() = 0;
    virtual void Draw() {}
};

// Rain volumes, drawn in the leaves the last pass saw.
class cBspRain
{
public:
    virtual ~cBspRain() = default;
    virtual void Draw() = 0;
};

using tSkyMaker = cSky* (*)();
