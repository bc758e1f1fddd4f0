// The level's neighbours that come in later pieces (sky, terrain, grass), declared as far as the
// level calls them. The game installs a maker for the sky; without one the level runs without it.
// Terrain and grass exist once the loader hands their chunks to their classes.
#pragma once

#include "quorblet/box.h"
#include "quorblet/vector.h"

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

class cTerrain
{
public:
    virtual ~cTerrain() = default;
    virtual int GetGridSize() const = 0;
    virtual int GetCellCount() const = 0; // per visibility cell
    virtual void SetPvsLevel(int level) = 0;
    virtual void SetPvs(const uint8_t* row) = 0;
    virtual void AfterLoad(int render) = 0;
    virtual void SetReflectionHeight(float height) = 0;
    virtual void Scale(float s) = 0;
    virtual void ReloadShaders() = 0;
    // Drawing, as the level's frame drives it.
    virtual void Mark(const tVect3& /*camera*/) {}
    virtual void Flush() {}
    // Packed visibility rows (null: everything visible); a row already held is not taken again.
    virtual void SetPvsPk(const uint8_t* /*row*/, int /*length*/) {}
    virtual void SetRefPvsPk(const uint8_t* /*row*/, int /*length*/) {}
    // Limits updates to the bound (null: unlimited) and flags the update.
    virtual void SetUpdateBoundClip(const tAABB* /*bound*/) {}
    // 0 normal, 1 camera below the water level, 2 above; updates wait while it is not 0.
    virtual void SetReflection(int /*flag*/, int /*side*/) {}
    virtual int GetReflectionSide() const { return 0; }
    virtual void SetDrawMode(int /*mode*/) {}
    virtual void SetUseFlush(int /*on*/) {}
    // Non-zero where the terrain has a height at (x, z).
    virtual int GetHeight(float& /*height*/, float /*x*/, float /*z*/) const { return 0; }
};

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
