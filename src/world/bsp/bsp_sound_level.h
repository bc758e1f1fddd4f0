// cBspSoundLevel: the sound engine's queries of a level (quorblet/sound_level.h) answered by a
// loaded tree: its leaves and their zones, its line of sight, and the sound entries of its map's
// environment chunk. InstallBspSoundLevel hands them to cSoundManager::SetBSP for any tree.
#pragma once

#include "quorblet/sound_level.h"

#include <string>
#include <vector>

class cBspTree;

class cBspSoundLevel final : public cSoundLevel
{
public:
    // Reads the tree's sound entries; a damaged environment chunk gives none, with a log line.
    explicit cBspSoundLevel(cBspTree& tree);

    int GetLeaf(const tVect3& point) override;
    int GetLeafZone(int leaf) override;
    int GetZoneCount() override;
    int Point2Point(const tVect3& a, const tVect3& b, int flags) override;
    int GetSoundEntryCount() override;
    // The name stays valid until the entries are read again.
    tSoundLevelEntry GetSoundEntry(int index) override;
    // Reads the entries again, as the tree holds them now.
    void ReadEntries();

private:
    struct tEntry
    {
        int kind;
        std::string name;
        tVect3 position;
    };

    cBspTree& m_tree;
    std::vector<tEntry> m_entries;
};

// Sets the sound engine's hook (done once as the library loads): every tree given to SetBSP gets
// queries of its own, read again at each call so that a tree that loaded another map is seen as
// it is now.
void InstallBspSoundLevel();
