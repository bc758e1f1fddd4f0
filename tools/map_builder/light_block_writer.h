// The light block at the end of the LIGHT chunk: ambient colour, then each static light's type and
// record, as the light engine reads it. Shared by the map_builder tool, the light tests, the
// fuzz seeds and the benchmark.
//
// Description lines (angles in degrees; options as key=value after the numbers):
//   ambient r g b [a]
//   light point x y z range r g b [options]
//   light spot x y z range r g b dx dy dz hotspot falloff [options]
//   light sun x y z r g b dx dy dz [options]      a directional light (listed before the others)
// Options: style=S on=0|1 appearance=A switch=B (the light switches mask bit B of every surface
// whose bound its range reaches).
#pragma once

#include "quorblet/bsp_tree.h"
#include "quorblet/light_base.h"
#include "quorblet/render_color.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace mapbuilder
{
struct tLightDesc
{
    int32_t type = LIGHT_POINT_RADIAL;
    tVect3 position{0.0f, 0.0f, 0.0f};
    tColor colour{1.0f, 1.0f, 1.0f, 1.0f};
    float range = 10.0f;
    int32_t style = 0;
    int32_t on = 1;
    int32_t appearance = 0;
    int32_t switchBit = -1; // -1: no surface pairs
    std::vector<cBaseStaticLight::tSurfacePair> surfaces;
    tVect3 direction{0.0f, -1.0f, 0.0f};
    float hotspot = 30.0f;
    float falloff = 15.0f;
};

struct tLightBlockDesc
{
    tColor ambient{0.5f, 0.5f, 0.5f, 1.0f};
    std::vector<tLightDesc> lights;
    bool any = false; // an ambient or light line was given
};

namespace lightblock
{
template <class T> void Put(std::vector<uint8_t>& out, const T& value)
{
    const size_t at = out.size();
    out.resize(at + sizeof value);
    std::memcpy(out.data() + at, &value, sizeof value);
}

inline void PutVect(std::vector<uint8_t>& out, const tVect3& v)
{
    Put(out, v.x), Put(out, v.y), Put(out, v.z);
}

inline bool ParseOption(const std::string& word, tLightDesc& light)
{
    const size_t equals = word.find('=');
    if (equals == std::string::npos) return false;
    const std::string key = word.substr(0, equals);
    int32_t value = 0;
    try
    {
        value = std::stoi(word.substr(equals + 1));
    }
    catch (...)
    {
        return false;
    }
    if (key == "style")
        light.style = value;
    else if (key == "on")
        light.on = value;
    else if (key == "appearance")
        light.appearance = value;
    else if (key == "switch" && value >= 0 && value < 8)
        light.switchBit = value;
    else
        return false;
    return true;
}
} // namespace lightblock

// One "ambient" or "light" line's words after the kind; false when they do not parse.
inline bool ParseLightLine(const std::string& kind, std::istringstream& words, tLightBlockDesc& out)
{
    out.any = true;
    if (kind == "ambient")
    {
        tColor& c = out.ambient;
        if (!(words >> c.r >> c.g >> c.b)) return false;
        if (!(words >> c.a)) c.a = 1.0f;
        return true;
    }
    std::string shape;
    tLightDesc light;
    tVect3& p = light.position;
    tColor& c = light.colour;
    tVect3& d = light.direction;
    if (!(words >> shape)) return false;
    bool ok = false;
    if (shape == "point")
        ok = static_cast<bool>(words >> p.x >> p.y >> p.z >> light.range >> c.r >> c.g >> c.b);
    else if (shape == "spot")
    {
        light.type = LIGHT_POINT_SPOT;
        ok = static_cast<bool>(words >> p.x >> p.y >> p.z >> light.range >> c.r >> c.g >> c.b >> d.x >> d.y >>
                               d.z >> light.hotspot >> light.falloff);
    }
    else if (shape == "sun")
    {
        light.type = LIGHT_DIRECTIONAL;
        ok = static_cast<bool>(words >> p.x >> p.y >> p.z >> c.r >> c.g >> c.b >> d.x >> d.y >> d.z);
    }
    std::string option;
    while (ok && words >> option)
        ok = lightblock::ParseOption(option, light);
    // The engine takes its directional lights from the front of the block.
    if (ok)
        out.lights.insert(light.type == LIGHT_DIRECTIONAL
                              ? std::find_if(out.lights.begin(), out.lights.end(),
                                             [](const tLightDesc& l) { return l.type != LIGHT_DIRECTIONAL; })
                              : out.lights.end(),
                          light);
    return ok;
}

// Pairs every switching light with the level's surfaces its range reaches.
inline void PairLightSurfaces(const tBspLevel& level, tLightBlockDesc& block)
{
    for (tLightDesc& light : block.lights)
    {
        if (light.switchBit < 0) continue;
        const tAABB reach(light.position, light.range);
        for (size_t s = 0; s < level.surfs.size(); ++s)
            if (level.surfs[s].bound.max.x >= reach.min.x && level.surfs[s].bound.min.x <= reach.max.x &&
                level.surfs[s].bound.max.y >= reach.min.y && level.surfs[s].bound.min.y <= reach.max.y &&
                level.surfs[s].bound.max.z >= reach.min.z && level.surfs[s].bound.min.z <= reach.max.z)
                light.surfaces.push_back({static_cast<int32_t>(s), light.switchBit});
    }
}

// The block's bytes (without the length the chunk puts before them).
inline std::vector<uint8_t> WriteLightBlock(const tLightBlockDesc& block)
{
    using lightblock::Put;
    using lightblock::PutVect;
    std::vector<uint8_t> out;
    Put(out, block.ambient);
    Put(out, static_cast<int32_t>(block.lights.size()));
    for (const tLightDesc& light : block.lights)
    {
        Put(out, light.type);
        PutVect(out, light.position);
        Put(out, light.colour);
        Put(out, light.range);
        Put(out, light.style);
        Put(out, light.on);
        Put(out, light.appearance);
        Put(out, int32_t{0}); // reserved
        Put(out, static_cast<int32_t>(light.surfaces.size()));
        for (const cBaseStaticLight::tSurfacePair& pair : light.surfaces)
            Put(out, pair.surface), Put(out, pair.bit);
        if (light.type == LIGHT_POINT_SPOT) Put(out, light.hotspot), Put(out, light.falloff);
        if (light.type != LIGHT_POINT_RADIAL) PutVect(out, light.direction);
    }
    return out;
}
} // namespace mapbuilder
