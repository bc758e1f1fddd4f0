// An overview map file (the level map's raw file, with edge marks) for a builder level: the floor
// outline of every open box as four points joined round in a ring, all in one height band.
#pragma once

#include "level_builder.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace mapbuilder
{
struct tLevelMapFile
{
    std::vector<uint8_t> bytes;
    tAABB bound{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
};

inline tLevelMapFile LevelMapFile(const tDescription& description)
{
    std::vector<tVect3> points;
    for (const tBox& box : description.boxes)
    {
        if (box.kind != tBox::OPEN && box.kind != tBox::WATER) continue;
        const tAABB& b = box.bound;
        points.insert(points.end(), {{b.min.x, b.min.y, b.min.z},
                                     {b.max.x, b.min.y, b.min.z},
                                     {b.max.x, b.min.y, b.max.z},
                                     {b.min.x, b.min.y, b.max.z}});
    }
    tLevelMapFile file;
    if (points.empty()) return file;
    file.bound = {points[0], points[0]};
    for (const tVect3& p : points)
        file.bound.Add(p);
    const auto put = [&](const auto& value)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        file.bytes.insert(file.bytes.end(), bytes, bytes + sizeof(value));
    };
    const int32_t count = static_cast<int32_t>(points.size());
    for (const int32_t c : {count, count, int32_t{1}, int32_t{0}, int32_t{0}, int32_t{0}})
        put(c);
    put(file.bound.min);
    put(file.bound.max);
    for (const float f :
         {file.bound.max.x - file.bound.min.x, file.bound.max.z - file.bound.min.z, 0.0f, 0.0f})
        put(f);
    for (const tVect3& p : points)
        put(p);
    file.bytes.insert(file.bytes.end(), points.size(), uint8_t{1}); // one edge a point
    for (int32_t p = 0; p < count; ++p)
        put(p);
    for (int32_t p = 0; p < count; ++p)
        put(p / 4 * 4 + (p + 1) % 4); // round its ring
    file.bytes.insert(file.bytes.end(), points.size(), uint8_t{0});
    put(int32_t{0});
    put(count);
    put(file.bound.min.y - 1.0f);
    put(file.bound.max.y + 1.0f);
    for (int i = 0; i < 6; ++i)
        put(int32_t{0});
    return file;
}
} // namespace mapbuilder
