// The sample's radar: the level's overview map (the floor outlines of its open boxes, written
// into the data folder's "Levels" as NAME.lmap) drawn as a radar in the screen's top right
// corner, centred on the player and turned with the player's heading, with a mark for the player
// and one for each character within its reach.
#pragma once

#include "quorblet/level_map.h"

#include <string>
#include <vector>

namespace mapbuilder
{
struct tDescription;
}

class cSampleRadar : public cLevelMap
{
public:
    static constexpr float SIZE = 160.0f;  // pixels a side
    static constexpr float MARGIN = 10.0f; // from the screen's top and right edges
    static constexpr float REACH = 15.0f;  // world units from the centre to the circle
    static constexpr unsigned PLAYER = 0xFF00FF00u;
    static constexpr unsigned CHARACTER = 0xFFFF2020u;

    // Writes the map of the description to path and loads it; 0 when either fails.
    int Start(const mapbuilder::tDescription& description, const std::string& path);
    // The radar around the player looking along yaw (degrees; 0 looks along +z).
    void Show(const tVect3& player, float yaw, const std::vector<tVect3>& characters);

private:
    void Mark(const tVect3& at, unsigned colour, float left, float top) const;

    tAABB m_bound{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
};
