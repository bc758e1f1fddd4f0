// cSoundLevel: what the sound engine asks of the current level (its leaves, zones, line of sight
// and the sound entries of its map). The level provides it for its tree through the hook below;
// cSoundManager::SetBSP takes the tree and reaches the level only through this interface.
#pragma once

#include "quorblet/vector.h"

class cBspTree;

// One sound entry of the map: kind 1 names an environment preset, any other kind an ambient
// sound placed at the position.
struct tSoundLevelEntry
{
    int kind;
    const char* name;
    tVect3 position;
};

class cSoundLevel
{
public:
    virtual ~cSoundLevel() = default;
    // The leaf that holds the point, -1 when none.
    virtual int GetLeaf(const tVect3& point) = 0;
    // The zone number of a leaf (the caller checks it against GetZoneCount).
    virtual int GetLeafZone(int leaf) = 0;
    virtual int GetZoneCount() = 0;
    // 1 when the straight line between the points is clear.
    virtual int Point2Point(const tVect3& a, const tVect3& b, int flags) = 0;
    virtual int GetSoundEntryCount() = 0;
    virtual tSoundLevelEntry GetSoundEntry(int index) = 0;
};

// The level's queries for a tree: installed by the level module, which owns the object it
// returns for as long as the tree lives. Without a hook no tree gives sound zones.
using tSoundLevelOf = cSoundLevel* (*)(cBspTree* tree);
void SetSoundLevelOf(tSoundLevelOf hook);
tSoundLevelOf GetSoundLevelOf();
