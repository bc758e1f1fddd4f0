// The SKY record and the RAIN chunk of a built level.
//   sky [top=S] [sides=S] [bottom=S] [half] [stretch] [nobottom] [height=F]
//        the sky box's face shaders (all faces unnamed: a record with no faces), the half-height
//        sides, their stretched v, no bottom face and the height scale
//   rain x0 y0 z0 x1 y1 z1 count [width=F] [shader=S] [splash=S] [distance=F]
//        count streaks on a grid over the box, from its top to its floor, each splashing, listed
//        in every leaf whose bound the streak passes through
#pragma once

#include "quorblet/bsp_rain.h"
#include "quorblet/bsp_sky.h"
#include "quorblet/bsp_tree.h"

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace mapbuilder
{
struct tRainDesc
{
    tAABB box;
    int count = 0;
    float width = 0.01f;
    std::string shader = "DefaultRainShader";
    std::string splash;
    float distance = 0.0f;
};

inline bool CopyName(const std::string& value, char* field, size_t size)
{
    if (value.size() >= size) return false;
    std::strncpy(field, value.c_str(), size);
    return true;
}

inline bool ParseSkyLine(std::istringstream& words, tSkySetup& setup)
{
    std::string word;
    while (words >> word)
    {
        const size_t equals = word.find('=');
        const std::string key = word.substr(0, equals),
                          value = equals == std::string::npos ? "" : word.substr(equals + 1);
        bool ok = true;
        if (key == "top")
            ok = CopyName(value, setup.faceShader[SKY_FACE_TOP], SKY_NAME_SIZE);
        else if (key == "bottom")
            ok = CopyName(value, setup.faceShader[SKY_FACE_BOTTOM], SKY_NAME_SIZE);
        else if (key == "sides")
            for (int face : {SKY_FACE_POS_X, SKY_FACE_POS_Z, SKY_FACE_NEG_X, SKY_FACE_NEG_Z})
                ok = ok && CopyName(value, setup.faceShader[face], SKY_NAME_SIZE);
        else if (key == "half")
            setup.halfSky = 1;
        else if (key == "stretch")
            setup.stretchV = 1;
        else if (key == "nobottom")
            setup.noBottom = 1;
        else if (key == "height")
            ok = static_cast<bool>(std::istringstream(value) >> setup.heightScale);
        else
            ok = false;
        if (!ok) return false;
    }
    return true;
}

inline std::vector<uint8_t> SkyRecord(const tSkySetup& setup)
{
    std::vector<uint8_t> bytes(SKY_RECORD_SIZE);
    std::memcpy(bytes.data(), &setup, SKY_RECORD_SIZE);
    return bytes;
}

inline bool ParseRainLine(std::istringstream& words, std::vector<tRainDesc>& rains)
{
    tRainDesc rain;
    tAABB& b = rain.box;
    if (!(words >> b.min.x >> b.min.y >> b.min.z >> b.max.x >> b.max.y >> b.max.z >> rain.count) ||
        rain.count <= 0 || rain.count > 0xFFFF)
        return false;
    std::string word;
    while (words >> word)
    {
        const size_t equals = word.find('=');
        if (equals == std::string::npos) return false;
        const std::string key = word.substr(0, equals), value = word.substr(equals + 1);
        std::istringstream number(value);
        if (key == "width")
            number >> rain.width;
        else if (key == "distance")
            number >> rain.distance;
        else if (key == "shader")
            rain.shader = value;
        else if (key == "splash")
            rain.splash = value;
        else
            return false;
        if ((key == "width" || key == "distance") && number.fail()) return false;
        if (value.size() >= cBspRain::NAME_SIZE) return false;
    }
    rains.push_back(rain);
    return true;
}

// Streaks on a grid over the box, top at its ceiling, bottom on its floor.
inline std::vector<tRainDrop> RainDrops(const tRainDesc& rain)
{
    const int side = std::max(1, int(std::ceil(std::sqrt(double(rain.count)))));
    const tAABB& b = rain.box;
    std::vector<tRainDrop> drops;
    for (int k = 0; k < rain.count; ++k)
    {
        const float x = b.min.x + (b.max.x - b.min.x) * (float(k % side) + 0.5f) / float(side);
        const float z = b.min.z + (b.max.z - b.min.z) * (float(k / side) + 0.5f) / float(side);
        tRainDrop drop{};
        drop.top = tVXBsp(tVect3(x, b.max.y, z), tVect3(0, 1, 0), 0.0f, 0.0f, 0.0f, 0.0f);
        drop.bottom = tVXBsp(tVect3(x, b.min.y, z), tVect3(0, 1, 0), 0.0f, 1.0f, 0.0f, 0.0f);
        drop.drawFrame = -1;
        drop.splashTime = -1.0f;
        drop.flags = cBspRain::RAIN_DROP_SPLASHES;
        drop.surface = -1;
        drops.push_back(drop);
    }
    return drops;
}

// The RAIN chunk of the level's rains (the first one's shaders and distance).
inline std::vector<uint8_t> RainChunk(const std::vector<tRainDesc>& rains, const tBspLevel& level)
{
    std::vector<tRainDrop> drops;
    for (const tRainDesc& rain : rains)
    {
        const std::vector<tRainDrop> more = RainDrops(rain);
        drops.insert(drops.end(), more.begin(), more.end());
    }
    std::vector<uint8_t> out;
    auto put = [&out](const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        out.insert(out.end(), bytes, bytes + size);
    };
    const float version = cBspRain::VERSION, width = rains.front().width, distance = rains.front().distance;
    const int32_t count = int32_t(drops.size()), reserved = 0;
    put(&version, 4);
    put(&count, 4);
    put(drops.data(), drops.size() * sizeof(tRainDrop));
    put(&width, 4);
    for (const tBspLeaf& leaf : level.leafs)
    {
        std::vector<uint16_t> list;
        for (size_t d = 0; d < drops.size(); ++d)
        {
            const tVect3 &top = drops[d].top.pos, &bottom = drops[d].bottom.pos;
            if (top.x >= leaf.bound.min.x && top.x <= leaf.bound.max.x && top.z >= leaf.bound.min.z &&
                top.z <= leaf.bound.max.z && top.y > leaf.bound.min.y && bottom.y < leaf.bound.max.y)
                list.push_back(uint16_t(d));
        }
        const int32_t n = int32_t(list.size());
        put(&n, 4);
        put(list.data(), list.size() * 2);
    }
    char name[cBspRain::NAME_SIZE] = {};
    std::strncpy(name, rains.front().shader.c_str(), sizeof(name) - 1);
    put(name, sizeof(name));
    std::memset(name, 0, sizeof(name));
    std::strncpy(name, rains.front().splash.c_str(), sizeof(name) - 1);
    put(name, sizeof(name));
    put(&reserved, 4);
    put(&distance, 4);
    return out;
}
} // namespace mapbuilder
