/*
 * Turns a level description into map bytes, saves them and loads them back by path through the
 * base class, keeping the map's bounds beside it. Show then expresses the player's position as
 * fractions of those bounds, so it draws nothing until a level is loaded.
 */
#include "sample_radar.h"

#include "../../tools/map_builder/level_map_writer.h"

#include "quorblet/render.h"

#include <cmath>
#include <fstream>

namespace
{
constexpr float kMarkHalf = 3.0f; // pixels
constexpr unsigned kFrameColour = 0xFFFFFFFFu;
constexpr unsigned kRouteColour = 0xFFC0C0C0u;
} // namespace

int cSampleRadar::Start(const mapbuilder::tDescription& description, const std::string& path)
{
    const mapbuilder::tLevelMapFile file = mapbuilder::LevelMapFile(description);
    m_bound = file.bound;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.bytes.data()),
              static_cast<std::streamsize>(file.bytes.size()));
    // Closing before the check flushes what is still buffered, so a late write error also returns
    // 0, and Load opens a complete file.
    out.close();
    if (!out) return 0;
    _tLMapDefs style;
    style.frameColour = kFrameColour;
    style.lineColour = kRouteColour;
    SetStyle(style);
    return Load(path.c_str(), LEVEL_MAP_EDGE_MARKS);
}

void cSampleRadar::Show(const tVect3& player, float yaw, const std::vector<tVect3>& characters)
{
    if (!render || LevelCount() == 0) return;
    const float extentX = m_bound.max.x - m_bound.min.x, extentZ = m_bound.max.z - m_bound.min.z;
    // Together with REACH this gives the zoom: bounds of 30 by 40 have a half diagonal of 25, so
    // 15 / 50 = 0.3.
    const float halfDiagonal = 0.5f * std::sqrt(extentX * extentX + extentZ * extentZ);
    const float left = render->GetWidth() - MARGIN - SIZE, top = MARGIN;
    const float radians = yaw * 0.017453292f;
    // A negative level is raised to 0, so the first level is drawn then.
    const int level = std::max(GetLevel(player.y), 0);
    Draw(tVect3{std::sin(radians), 0.0f, std::cos(radians)}, static_cast<int>(left), static_cast<int>(top),
         SIZE, SIZE, (player.x - m_bound.min.x) / extentX, (player.z - m_bound.min.z) / extentZ,
         REACH / (2.0f * halfDiagonal), level, 1);
    for (const tVect3& character : characters)
        Mark(character, CHARACTER, left, top);
    Mark(player, PLAYER, left, top);
}

void cSampleRadar::Mark(const tVect3& at, unsigned colour, float left, float top) const
{
    tVect3 radar;
    if (!ToRadar(at, radar)) return;
    // The radar's z grows upwards and the screen's y downwards, hence the subtraction: with top
    // 10, a z of 80 lands at 88.
    const float x = left + radar.x, y = top + SIZE - 2.0f - radar.z;
    render->DrawBar({x - kMarkHalf, y - kMarkHalf, x + kMarkHalf, y + kMarkHalf}, colour);
}
