// The level's sound zones: built by SetBSP from the level's sound entries, entered and left by
// listeners, and the occlusion rule between a source and the first listener.
#include "quorblet/sound_driver.h"
#include "quorblet/sound_level.h"

#include "sound/sound_engine.h"
#include "sound/sound_listener.h"

#include "sound/sound_log.h"

#include <algorithm>

namespace
{
// Ties a level's sound zones to the engine. SetBSP asks the hook for the tree's sound queries, so
// the hook must be in place before the tree is set. SetLevel then drops the old zones, resets the
// listeners and builds new zones with their environment presets and ambient sources. EnterZone and
// LeaveZone share a count per zone, which starts the ambient sources at the first entry and stops
// them at the last exit.
tSoundLevelOf g_levelOf = nullptr;
} // namespace

void SetSoundLevelOf(tSoundLevelOf hook)
{
    g_levelOf = hook;
}

tSoundLevelOf GetSoundLevelOf()
{
    return g_levelOf;
}

const tSoundZone* cSoundEngine::GetZone(int zone) const
{
    return zone >= 0 && zone < static_cast<int>(m_zones.size()) ? m_zones[zone].get() : nullptr;
}

void cSoundEngine::SetBSP(cBspTree* tree)
{
    cSoundLevel* level = nullptr;
    if (tree && g_levelOf) level = g_levelOf(tree);
    if (tree && !level) cDebugSystem::SendToLog(kSoundChannel, "Sound: the level offers no sound queries\n");
    // Set before SetLevel, which clears it again when there is no level, so a tree without sound
    // queries is not kept.
    m_pTree = tree;
    SetLevel(level);
}

void cSoundEngine::DropZones()
{
    for (auto& zone : m_zones)
    {
        if (!zone) continue;
        // The source is deleted before the sound it was made from is released; -1 marks one that
        // could not be made.
        for (const tSoundZone::tAmbient& ambient : zone->ambient)
        {
            if (ambient.source != -1) DeleteSource(ambient.source);
            if (ambient.proto != -1) ReleaseSound(ambient.proto);
        }
        if (zone->preset != -1 && m_pDriver) m_pDriver->ReleaseEnvironment(zone->preset);
        zone.reset();
    }
}

void cSoundEngine::SetLevel(cSoundLevel* level)
{
    DropZones();
    m_pLevel = level;
    if (!level) m_pTree = nullptr;
    // DropZones has left null entries in m_zones, so GetZone finds nothing here and no listener
    // tries to stop a source that is already deleted.
    ResetListeners();
    m_bListenerMoved = 1;
    m_zones.clear();
    if (!level) return;
    // A negative count would become a huge size in resize, so it is taken as zero.
    const int zoneCount = std::max(0, level->GetZoneCount());
    m_zones.resize(zoneCount);
    BuildZones();
}

void cSoundEngine::BuildZones()
{
    const int entryCount = std::max(0, m_pLevel->GetSoundEntryCount());
    std::vector<tSoundLevelEntry> entries(entryCount);
    // An entry outside the leaves keeps -1, which matches no zone, so it is not loaded.
    std::vector<int> zoneOf(entryCount, -1);
    for (int i = 0; i < entryCount; ++i)
    {
        entries[i] = m_pLevel->GetSoundEntry(i);
        const int leaf = m_pLevel->GetLeaf(entries[i].position);
        if (leaf != -1) zoneOf[i] = m_pLevel->GetLeafZone(leaf);
    }
    for (int z = 0; z < static_cast<int>(m_zones.size()); ++z)
    {
        int environment = -1;
        // The last entry of kind 1 in a zone wins: with such entries at 2 and 5, environment ends
        // as 5, and the ambient loop below passes over both.
        for (int i = 0; i < entryCount; ++i)
            if (zoneOf[i] == z && entries[i].kind == 1) environment = i;
        auto zone = std::make_unique<tSoundZone>();
        if (environment != -1 && entries[environment].name)
        {
            zone->environmentName = entries[environment].name;
            zone->preset = m_pDriver ? m_pDriver->FindEnvironment(entries[environment].name) : -1;
        }
        for (int i = 0; i < entryCount; ++i)
        {
            if (zoneOf[i] != z || i == environment || entries[i].kind == 1) continue;
            tSoundZone::tAmbient ambient;
            const char* name = entries[i].name ? entries[i].name : "";
            ambient.proto = LoadSound(name);
            if (ambient.proto == -1)
                cDebugSystem::SendToLog(kSoundChannel, "Cannot load sound %s\n", name);
            else
                ambient.source = NewSource(ambient.proto);
            if (ambient.proto != -1 && ambient.source == -1)
                cDebugSystem::SendToLog(kSoundChannel, "Cannot create source of %s\n", name);
            if (ambient.source != -1) Set(ambient.source, FLS_POSITION, entries[i].position);
            // An ambient that failed is stored too, with its ids at -1; code that walks the list
            // has to test them.
            zone->ambient.push_back(ambient);
        }
        m_zones[z] = std::move(zone);
    }
}

void cSoundEngine::ResetListeners()
{
    for (int i = static_cast<int>(m_source.size()) - 1; i >= 0; --i)
    {
        cSoundObject* entry = m_source[i];
        if (!entry || entry->Kind() != SOUND_OBJECT_LISTENER) continue;
        if (GetZone(entry->m_nZone)) LeaveZone(entry->m_nZone, 1);
        entry->m_nLeaf = entry->m_nZone = -1;
        entry->m_position = {10000.0f, -10000.0f, -1000000.0f};
    }
    // The listeners are now in zone -1, so the counts must agree. A count left above zero would
    // keep the next EnterZone from starting the ambient sources.
    for (auto& zone : m_zones)
        if (zone) zone->activity = 0;
}

void cSoundEngine::EnterZone(int z)
{
    tSoundZone* zone = z >= 0 && z < static_cast<int>(m_zones.size()) ? m_zones[z].get() : nullptr;
    if (!zone) return;
    if (zone->activity == 0)
    {
        if (zone->preset != -1 && m_pDriver)
            m_pDriver->Set(FLS_ENVIRONMENT, static_cast<float>(zone->preset));
        for (const tSoundZone::tAmbient& ambient : zone->ambient)
            if (ambient.source != -1) Play(ambient.source);
    }
    ++zone->activity;
}

void cSoundEngine::LeaveZone(int z, int immediate)
{
    // Mirrors EnterZone: with two listeners inside, the first to leave takes the count from 2 to 1
    // and the sources play on; the second takes it to 0 and stops them. An unmatched call is
    // ignored, so the count cannot go negative.
    tSoundZone* zone = z >= 0 && z < static_cast<int>(m_zones.size()) ? m_zones[z].get() : nullptr;
    if (!zone || zone->activity <= 0) return;
    if (--zone->activity > 0) return;
    for (const tSoundZone::tAmbient& ambient : zone->ambient)
        if (ambient.source != -1 && GetSource(ambient.source)) GetSource(ambient.source)->Stop(immediate);
}

void cSoundEngine::ComputeOcclusion(const cSoundObject& source, int& occlusion, int& exclusion,
                                    int& obstruction)
{
    const cSoundListener* listener = FirstListener();
    // The three results stay untouched on this path, so the caller must give them values
    // beforehand.
    if (!listener || !m_pLevel) return;
    const cSoundObject& ear = *listener;
    const bool clear = m_pLevel->Point2Point(source.GetPosition(), ear.GetPosition(), 0) == 1;
    // Two zones of -1 count as the same zone. Within one zone the line of sight decides the
    // obstruction; across zones it decides occlusion and exclusion, and the obstruction is fixed.
    if (source.GetZone() == ear.GetZone())
    {
        occlusion = exclusion = 0;
        obstruction = clear ? 0 : -1000;
    }
    else
    {
        occlusion = clear ? 0 : -1000;
        exclusion = clear ? -1000 : -500;
        obstruction = -500;
    }
}

void cSoundEngine::SetEnvParam(FLS_ENUMS which, float value)
{
    // Reaches the ambient sources of zones without listeners as well, so the parameter is already
    // set when such a zone is entered.
    for (int z = static_cast<int>(m_zones.size()) - 1; z >= 0; --z)
    {
        if (!m_zones[z]) continue;
        for (const tSoundZone::tAmbient& ambient : m_zones[z]->ambient)
            if (ambient.source != -1) Set(ambient.source, which, value);
    }
}

void cSoundEngine::SetEnvParam1(float value)
{
    SetEnvParam(FLS_PARAM1, value);
}

void cSoundEngine::SetEnvParam2(float value)
{
    SetEnvParam(FLS_PARAM2, value);
}
