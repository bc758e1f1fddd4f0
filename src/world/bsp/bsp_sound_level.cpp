// The sound engine's queries of a level, answered by the tree.
#include "world/bsp/bsp_sound_level.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "world/bsp/bsp_chunk_reader.h"

#include <map>
#include <memory>

namespace
{
// The adapters of the trees the engine was given, each kept while the program runs: the engine
// holds the pointer SetBSP returned until the next SetBSP.
std::map<const cBspTree*, std::unique_ptr<cBspSoundLevel>>& Adapters()
{
    static std::map<const cBspTree*, std::unique_ptr<cBspSoundLevel>> adapters;
    return adapters;
}

cSoundLevel* SoundLevelOf(cBspTree* tree)
{
    auto& adapter = Adapters()[tree];
    if (adapter)
        adapter->ReadEntries();
    else
        adapter = std::make_unique<cBspSoundLevel>(*tree);
    return adapter.get();
}

// Installed as the library loads, so that SetBSP with a loaded tree finds the level's queries
// without the game having to know of them.
[[maybe_unused]] const bool g_installed = (InstallBspSoundLevel(), true);
} // namespace

cBspSoundLevel::cBspSoundLevel(cBspTree& tree) : m_tree(tree)
{
    ReadEntries();
}

// The environment chunk: a count, then per entry its kind, the length of its name, the name's
// bytes and its position.
void cBspSoundLevel::ReadEntries()
{
    m_entries.clear();
    for (const auto& [id, body] : m_tree.Level().keptChunks)
    {
        if (id != CHUNK_ENV) continue;
        cChunkReader in(body.data(), body.size());
        int32_t count = 0;
        in.ReadCount(count, 20, "environment sound");
        for (int32_t i = 0; i < count && !in.Failed(); ++i)
        {
            int32_t kind = 0, nameLength = 0;
            std::vector<char> name;
            tEntry entry{0, {}, {0.0f, 0.0f, 0.0f}};
            if (in.Read(kind, "environment sound") && in.ReadCount(nameLength, 1, "sound name") &&
                in.ReadArray(name, static_cast<size_t>(nameLength), "sound name") &&
                in.Read(entry.position, "sound position"))
            {
                entry.kind = kind;
                entry.name.assign(name.begin(), name.end());
                m_entries.push_back(std::move(entry));
            }
        }
        if (in.Failed())
        {
            cDebugSystem::SendToLog(LOG_CHANNEL_BSP, "Sound entries of the level not read: %s\n",
                                    in.Error().c_str());
            m_entries.clear();
        }
        return;
    }
}

int cBspSoundLevel::GetLeaf(const tVect3& point)
{
    return m_tree.GetLeaf(point);
}

int cBspSoundLevel::GetLeafZone(int leaf)
{
    return leaf >= 0 && leaf < m_tree.GetNumLeafs() ? m_tree.Level().leafs[leaf].zone : -1;
}

int cBspSoundLevel::GetZoneCount()
{
    return m_tree.GetNumZones();
}

int cBspSoundLevel::Point2Point(const tVect3& a, const tVect3& b, int flags)
{
    return m_tree.Point2Point(a, b, static_cast<uint32_t>(flags));
}

int cBspSoundLevel::GetSoundEntryCount()
{
    return static_cast<int>(m_entries.size());
}

tSoundLevelEntry cBspSoundLevel::GetSoundEntry(int index)
{
    if (index < 0 || index >= GetSoundEntryCount()) return {0, nullptr, {0.0f, 0.0f, 0.0f}};
    const tEntry& entry = m_entries[static_cast<size_t>(index)];
    return {entry.kind, entry.name.c_str(), entry.position};
}

void InstallBspSoundLevel()
{
    SetSoundLevelOf(SoundLevelOf);
}
