// Grass writer of the test-level builder: the grass chunk (26) and its mask file, a run-length
// coded matrix of type sets and height levels. Shared by the map_builder tool, the grass tests,
// the fuzz target and the benchmarks.
//
// Description line (see level_builder.h), after a terrain line:
//   grass side blades width height mask x0 x1
//     grass of blade type 0 at full height where x lies between the fractions x0 and x1 of the
//     terrain's width, none elsewhere; the square side world units across with blades blades across,
//     blades width × height; mask names the mask file inside the game's files (the map_builder
//     tool writes it under that name in the map's folder).
#pragma once

#include "quorblet/bsp_tree.h"
#include "quorblet/rle_matrix.h"
#include "quorblet/terrain_grass.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace mapbuilder
{
constexpr int CHUNK_ID_TERRAIN_GRASS = 26;

struct tGrassDesc
{
    tGrassSettings settings;
    // The mask: its size and each cell's value (bits 0 .. 3 the type set, 4 .. 7 the height).
    int maskWidth = 32, maskHeight = 32;
    std::function<uint8_t(int x, int z)> mask = [](int, int) { return uint8_t(0xF1); };
    float typeHeights[4] = {};
};

inline tGrassDesc GrassDesc(float side, int blades, float width, float height, const std::string& maskName)
{
    tGrassDesc d;
    d.settings.side = side;
    d.settings.bladesAcross = blades;
    d.settings.bladeWidth = width;
    d.settings.bladeHeight = height;
    std::strncpy(d.settings.maskName, maskName.c_str(), sizeof d.settings.maskName - 1);
    std::strncpy(d.settings.shaderName, "GrassShader", sizeof d.settings.shaderName - 1);
    return d;
}

// Grass of type 0 at full height where the mask column lies in [from, to) of its width.
inline std::function<uint8_t(int, int)> Strip(int maskWidth, float from, float to)
{
    return [=](int x, int)
    {
        const float f = float(x) / float(maskWidth);
        return uint8_t(f >= from && f < to ? 0xF1 : 0);
    };
}

// Grass of type 0 at full height where x lies in the western half of the mask.
inline std::function<uint8_t(int, int)> WesternHalf(int maskWidth)
{
    return Strip(maskWidth, 0.0f, 0.5f);
}

inline std::vector<uint8_t> GrassChunk(const tGrassDesc& d, float version = GRASS_VERSION)
{
    std::vector<uint8_t> out(4);
    std::memcpy(out.data(), &version, 4);
    const size_t stored = version == GRASS_OLD_VERSION ? GRASS_OLD_SETTINGS_BYTES : GRASS_SETTINGS_BYTES;
    const uint8_t* settings = reinterpret_cast<const uint8_t*>(&d.settings);
    out.insert(out.end(), settings, settings + stored);
    return out;
}

inline std::vector<uint8_t> GrassMaskFile(const tGrassDesc& d)
{
    std::vector<uint32_t> values(size_t(d.maskWidth) * size_t(d.maskHeight));
    for (int z = 0; z < d.maskHeight; ++z)
        for (int x = 0; x < d.maskWidth; ++x)
            values[size_t(z) * size_t(d.maskWidth) + size_t(x)] = d.mask(x, z);
    std::vector<uint8_t> out(2 + sizeof d.typeHeights);
    const uint16_t version = GRASS_MASK_VERSION;
    std::memcpy(out.data(), &version, 2);
    std::memcpy(out.data() + 2, d.typeHeights, sizeof d.typeHeights);
    cRLEMatrixCompresor writer;
    writer.Compress(values.data(), d.maskWidth, d.maskHeight, 4, 8, RLE_ALLOW_ALL);
    writer.Save(out, 0);
    return out;
}

// The rest of a "grass" line.
inline bool ParseGrassLine(std::istringstream& words, tGrassDesc& d)
{
    float side = 0, width = 0, height = 0, from = 0, to = 0;
    int blades = 0;
    std::string mask;
    if (!(words >> side >> blades >> width >> height >> mask >> from >> to) || !(side > 0) ||
        blades < GRASS_MIN_BLADES || blades > GRASS_MAX_BLADES || mask.size() >= sizeof d.settings.maskName)
        return false;
    d = GrassDesc(side, blades, width, height, mask);
    d.mask = Strip(d.maskWidth, from, to);
    return true;
}

// Gives the level (which has its terrain) the grass chunk, and writes the mask file under its name
// in root, the folder the game mounts. False when the mask cannot be written.
inline bool AttachGrass(const tGrassDesc& d, cBspTree& tree, const std::string& root)
{
    tree.EditLevel().keptChunks.emplace_back(CHUNK_ID_TERRAIN_GRASS, GrassChunk(d));
    const std::filesystem::path mask = std::filesystem::path(root) / d.settings.maskName;
    std::error_code error;
    std::filesystem::create_directories(mask.parent_path(), error);
    const std::vector<uint8_t> bytes = GrassMaskFile(d);
    std::ofstream out(mask, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return static_cast<bool>(out);
}
} // namespace mapbuilder
