// Terrain chunk writer of the test-level builder: the terrain body (chunk 40 or 41), a direction
// map (42) and a water map (50) made from height functions. Written from the chunk layouts alone,
// so the engine's reader is tested against an independent writer. Shared by the map_builder tool,
// the terrain tests and the benchmarks.
//
// Description line (see level_builder.h):
//   terrain x y z blocksX blocksZ levels cell step shape [water h]
//     a colour-map terrain at (x, y, z) of blocksX × blocksZ blocks of 2^levels cells of size cell,
//     one sample step step high, shaped flat, tilt or hill; with "water" a water map at world
//     height h over the whole terrain and a direction map of all four values.
//   terrain ... shape [water h] blend base
//     the blended kind instead: two layers in every block, the block shaders "base_zz_xx".
#pragma once

#include "terrain_blend_builder.h"

#include "quorblet/terrain_kinds.h"
#include "quorblet/vector.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace mapbuilder
{
constexpr int CHUNK_ID_COLORMAP_TERRAIN = 40;
constexpr int CHUNK_ID_BLEND_TERRAIN = 41;
constexpr int CHUNK_ID_DIRMAP = 42;
constexpr int CHUNK_ID_WATERMAP = 50;

// Raw sample at grid vertex (gx, gz), clamped into 0 .. 65534 and made even by the writer.
using tHeightFunction = std::function<float(int gx, int gz)>;

struct tTerrainDesc
{
    int blocksX = 1, blocksZ = 1, levels = 4;
    tVect3 pos{0.0f, 0.0f, 0.0f};
    tVect3 unitSize{1.0f, 0.01f, 1.0f};
    tHeightFunction height = [](int, int) { return 0.0f; };
    std::vector<std::pair<int, int>> emptySquares;
    // Invisible-node codes by block square.
    struct tInvisible
    {
        int x, z;
        uint32_t code;
    };
    std::vector<tInvisible> invisible;
    bool blend = false;
    std::vector<uint8_t> blendExtra; // the blended kind's extra block, written as it stands
    int32_t layerMask = 0;           // blended kind: the layers of every block, bit j for layer j
    bool water = false;
    float waterHeight = 0.0f;
};

constexpr uint32_t TerrainCode(int depth, int x, int z)
{
    return uint32_t(depth) << 28 | uint32_t(x) << 14 | uint32_t(z);
}

// Shapes in raw samples over grid vertices.
inline tHeightFunction FlatHeights(float h)
{
    return [h](int, int) { return h; };
}
inline tHeightFunction TiltedHeights(float base, float perX, float perZ)
{
    return [=](int gx, int gz) { return base + perX * float(gx) + perZ * float(gz); };
}
inline tHeightFunction HillHeights(float base, float top, float cx, float cz, float radius)
{
    return [=](int gx, int gz)
    {
        const float d2 = (float(gx) - cx) * (float(gx) - cx) + (float(gz) - cz) * (float(gz) - cz);
        return base + top * std::exp(-d2 / (radius * radius));
    };
}

inline uint16_t TerrainSample(const tHeightFunction& height, int gx, int gz)
{
    const float h = std::fmin(std::fmax(height(gx, gz), 0.0f), 65534.0f);
    return uint16_t(int(h) & ~1);
}

class cChunkBody
{
public:
    std::vector<uint8_t> bytes;
    template <class T> cChunkBody& Put(const T& value)
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof(T));
        return *this;
    }
};

inline bool IsEmptySquare(const tTerrainDesc& d, int x, int z)
{
    for (const auto& [ex, ez] : d.emptySquares)
        if (ex == x && ez == z) return true;
    return false;
}

inline std::vector<uint8_t> TerrainChunk(const tTerrainDesc& d)
{
    const int cells = 1 << d.levels, size = cells + 1;
    std::vector<std::pair<int, int>> blocks;
    std::vector<uint16_t> grid(size_t(d.blocksX * d.blocksZ), 0xFFFF);
    for (int z = 0; z < d.blocksZ; ++z)
        for (int x = 0; x < d.blocksX; ++x)
            if (!IsEmptySquare(d, x, z))
            {
                grid[size_t(x + z * d.blocksX)] = uint16_t(blocks.size());
                blocks.emplace_back(x, z);
            }
    cChunkBody body;
    body.Put(int32_t(d.blocksX)).Put(int32_t(d.blocksZ)).Put(int32_t(size)).Put(int32_t(d.levels));
    body.Put(d.pos).Put(d.unitSize).Put(int32_t(blocks.size()));
    for (const auto& [x, z] : blocks)
    {
        uint8_t record[72] = {};
        std::memcpy(record, &x, 4);
        std::memcpy(record + 4, &z, 4);
        uint16_t count = 0;
        for (const auto& inv : d.invisible)
            count += inv.x == x && inv.z == z;
        std::memcpy(record + 20, &count, 2);
        std::strcpy(reinterpret_cast<char*>(record + 28), "textures/terrain");
        std::memcpy(record + 68, &d.layerMask, 4);
        body.bytes.insert(body.bytes.end(), record, record + 72);
    }
    for (uint16_t entry : grid)
        body.Put(entry);
    for (const auto& [x, z] : blocks)
        for (int lz = 0; lz < size; ++lz)
            for (int lx = 0; lx < size; ++lx)
                body.Put(TerrainSample(d.height, x * cells + lx, z * cells + lz));
    for (const auto& [x, z] : blocks)
        for (const auto& inv : d.invisible)
            if (inv.x == x && inv.z == z) body.Put(inv.code);
    body.bytes.insert(body.bytes.end(), d.blendExtra.begin(), d.blendExtra.end());
    return body.bytes;
}

// A direction map over the terrain with one cell a grid cell: tile t of the 2 × 2 tiles is the
// uniform value t (0 stored as a tile of zeros), except tile 3, stored, whose cell (cx, cz) holds
// (cx + cz) & 3.
inline std::vector<uint8_t> DirMapChunk(const tTerrainDesc& d)
{
    cChunkBody body;
    body.Put(d.unitSize.x).Put(d.unitSize.z).Put(int32_t(2)).Put(int32_t(2)).Put(int32_t(2));
    body.Put(uint32_t(0)).Put(uint32_t(0));
    for (uint16_t entry : {uint16_t(0), uint16_t(0x4000), uint16_t(0x8000), uint16_t(1)})
        body.Put(entry);
    for (int row = 0; row < 16; ++row)
        body.Put(uint32_t(0));
    for (int row = 0; row < 16; ++row)
    {
        uint32_t bits = 0;
        for (int col = 0; col < 16; ++col)
            bits |= uint32_t((col + row) & 3) << (2 * col);
        body.Put(bits);
    }
    return body.bytes;
}

// A water map over the terrain at the description's water height, one sample a grid vertex, with
// one dry corner sample at (0, 0) and the tile index 0 (dry) for every tile beyond the first row.
inline std::vector<uint8_t> WaterMapChunk(const tTerrainDesc& d)
{
    const int width = (d.blocksX << d.levels) + 1, depth = (d.blocksZ << d.levels) + 1;
    const int tilesX = (width + 15) / 16, tilesZ = (depth + 15) / 16;
    const float scale = 0.01f;
    cChunkBody body;
    body.Put(d.pos.x).Put(0.0f).Put(d.pos.z).Put(d.unitSize.x).Put(scale).Put(d.unitSize.z);
    body.Put(int32_t(tilesX))
        .Put(int32_t(tilesZ))
        .Put(int32_t(width))
        .Put(int32_t(depth))
        .Put(int32_t(tilesX));
    body.Put(uint32_t(0)).Put(uint32_t(0));
    for (int tz = 0; tz < tilesZ; ++tz)
        for (int tx = 0; tx < tilesX; ++tx)
            body.Put(uint16_t(tz == 0 ? tx + 1 : 0));
    const uint16_t sample = uint16_t(std::lround(d.waterHeight / scale));
    for (int t = 0; t < tilesX; ++t)
        for (int i = 0; i < 256; ++i)
            body.Put(uint16_t(t == 0 && i == 0 ? 0xFFFF : sample));
    return body.bytes;
}
// The terrain of a description as the level loads it: its kind, its body and its maps read by the
// engine's readers. Null when a reader refuses what the writer made.
inline std::unique_ptr<cTerrain> BuildTerrain(const tTerrainDesc& d)
{
    std::unique_ptr<cTerrain> terrain;
    if (d.blend)
        terrain = std::make_unique<cBlendTerrain>();
    else
        terrain = std::make_unique<cColormapTerrain>();
    const std::vector<uint8_t> body = TerrainChunk(d);
    if (!terrain->Load(body.data(), body.size())) return nullptr;
    if (d.water)
    {
        const std::vector<uint8_t> dir = DirMapChunk(d), water = WaterMapChunk(d);
        if (!terrain->LoadDirMap(dir.data(), dir.size()) ||
            !terrain->LoadWaterMap(water.data(), water.size()))
            return nullptr;
    }
    return terrain;
}

// The rest of a "terrain" line.
inline bool ParseTerrainLine(std::istringstream& words, tTerrainDesc& d)
{
    std::string shape;
    float cell = 0.0f, step = 0.0f;
    if (!(words >> d.pos.x >> d.pos.y >> d.pos.z >> d.blocksX >> d.blocksZ >> d.levels >> cell >> step >>
          shape) ||
        d.blocksX < 1 || d.blocksZ < 1 || d.levels < 1 || d.levels > 10 || !(cell > 0.0f) || !(step > 0.0f))
        return false;
    d.unitSize = {cell, step, cell};
    const float cells = float(d.blocksX << d.levels);
    if (shape == "flat")
        d.height = FlatHeights(1000.0f);
    else if (shape == "tilt")
        d.height = TiltedHeights(1000.0f, 40.0f, 20.0f);
    else if (shape == "hill")
        d.height = HillHeights(1000.0f, 20000.0f, cells / 2, float(d.blocksZ << d.levels) / 2, cells / 4);
    else
        return false;
    std::string option;
    if (words >> option && option == "water")
    {
        if (!(words >> d.waterHeight)) return false;
        d.water = true;
        option.clear();
        words >> option;
    }
    if (option.empty()) return true;
    std::string base;
    if (option != "blend" || !(words >> base)) return false;
    d.blend = true;
    d.layerMask = 0x3;
    d.blendExtra = BlendExtraBlock(BlendLayersInBlocks(base));
    return true;
}
} // namespace mapbuilder
