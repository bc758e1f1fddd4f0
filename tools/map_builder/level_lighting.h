// Zone shading for builder levels: every surface still on the builder's wall shader takes the
// shader "LevelZone<z>Face<f>" of its leaf's zone z and its face f (walls across x, walls across z,
// floors, ceilings), so that a game can give each room its own colour, lit from above: walls across
// x brightest, then walls across z, floors, ceilings darkest. Surfaces a description's "shader"
// line named keep their shader (a sky ceiling must stay in the sky group).
#pragma once

#include "level_builder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace mapbuilder
{
constexpr int LIT_WALL_X = 0;
constexpr int LIT_WALL_Z = 1;
constexpr int LIT_FLOOR = 2;
constexpr int LIT_CEILING = 3;
constexpr int LIT_FACES = 4;

// A zone's colour 0xRRGGBB as a face shows it, 0xFFRRGGBB.
inline uint32_t LitColour(uint32_t zoneColour, int face)
{
    static const uint32_t kPercent[LIT_FACES] = {100, 80, 55, 35};
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (((zoneColour >> shift) & 0xFFu) * kPercent[face] / 100u) << shift;
    return out;
}

inline int LitFace(const _tPlane& plane)
{
    if (std::fabs(plane.normal.x) > 0.5f) return LIT_WALL_X;
    if (std::fabs(plane.normal.z) > 0.5f) return LIT_WALL_Z;
    return plane.normal.y > 0 ? LIT_FLOOR : LIT_CEILING;
}

inline std::string LitShaderName(int zone, int face)
{
    return "LevelZone" + std::to_string(zone) + "Face" + std::to_string(face);
}

// Renames the builder's brush-model shader (the first entry of the chunk's shader table).
inline void NameBrushModelShader(tBspLevel& level, const char* name)
{
    for (auto& [id, body] : level.keptChunks)
        if (id == CHUNK_BRUSH_MODELS && body.size() >= 4 + sizeof(tBspShaderRef))
        {
            char field[sizeof(tBspShaderRef::name)] = {};
            std::snprintf(field, sizeof(field), "%s", name);
            std::memcpy(body.data() + 4, field, sizeof(field));
        }
}

inline void ShadeByZone(tBspLevel& level)
{
    const int zones = std::max<int>(int(level.zones.size()), 1);
    int16_t wall = 0;
    while (wall < int16_t(level.shaders.size()) &&
           std::strcmp(level.shaders[size_t(wall)].name, "textures/builder/wall") != 0)
        ++wall;
    const int16_t first = int16_t(level.shaders.size());
    for (int z = 0; z < zones; ++z)
        for (int f = 0; f < LIT_FACES; ++f)
        {
            tBspShaderRef ref{};
            std::snprintf(ref.name, sizeof(ref.name), "%s", LitShaderName(z, f).c_str());
            ref.index = -1;
            level.shaders.push_back(ref);
        }
    for (const tBspLeaf& leaf : level.leafs)
        for (int s = leaf.firstSurf; s < leaf.firstSurf + leaf.numSurfs && s < int(level.surfs.size()); ++s)
            if (level.surfInfos[size_t(s)].bspShader == wall)
                level.surfInfos[size_t(s)].bspShader =
                    int16_t(first + leaf.zone % zones * LIT_FACES +
                            LitFace(level.planes[size_t(level.surfs[size_t(s)].plane)]));
}
} // namespace mapbuilder
