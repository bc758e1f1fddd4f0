// cBoneSound: the sound names, the bone record and the data-item parameters.
#include "quorblet/bone_sound.h"

#include "quorblet/debug_system.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"

#include <cstdlib>
#include <cstring>

namespace
{
const char* BoneSoundNameOf(const cBoneStatic& bone)
{
    return bone.GetName() ? bone.GetName() : "";
}
} // namespace

// Capacity counts entries, not bytes. The first call allocates and later ones reallocate, so
// existing names keep their slots while new slots stay unset until AppendName fills them.
// cBoneSoundStep extends this to keep its key array at the same capacity.
void cBoneSound::GrowSounds(int capacity)
{
    const int bytes = capacity * static_cast<int>(sizeof(char*));
    m_pNames = static_cast<char**>(m_pNames ? cDebugSystem::SafeRealloc(bytes, m_pNames)
                                            : cDebugSystem::SafeMalloc(bytes));
    m_nCapacity = capacity;
}

int cBoneSound::AppendName(const char* name)
{
    // A full bone, one whose names belong elsewhere, or one with m_pPrototypes set must not have
    // its array moved or written, so the name is refused with a log line and a 0 that callers can
    // test.
    if (m_nSounds >= MAX_SOUNDS || !OwnsSounds() || m_pPrototypes)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Sound bone '%s' takes no more sounds ('%s')\n",
                                BoneSoundNameOf(*this), name ? name : "");
        return 0;
    }
    // Capacity runs 4, 8, 16 and so on: the fifth name finds 4 of 4 slots in use and grows the
    // array to 8.
    if (m_nSounds == m_nCapacity) GrowSounds(m_nCapacity ? 2 * m_nCapacity : 4);
    // An empty name is stored as null but still takes a slot, so sound indices keep matching the
    // order of the calls.
    m_pNames[m_nSounds++] = name && *name ? cDebugSystem::sstrdup_dbg(name) : nullptr;
    return 1;
}

int cBoneSound::SetParam(const char* name, const char* value)
{
    if (std::strcmp(name, "sound") == 0) return AppendName(value);
    if (std::strcmp(name, "doppler") == 0)
    {
        // A null value is read as an empty string, for which atof gives 0.
        m_fDoppler = static_cast<float>(std::atof(value ? value : ""));
        // The flag also decides whether Save writes the factor and Load expects one.
        SetFlag(BONE_SOUND_DOPPLER);
        return 1;
    }
    QB_FATAL(MESHMAN_CHANNEL, "Invalid parameter %s:%s\n", name, value ? value : "");
    return 0;
}

int cBoneSound::Load(cModelFileLoad* file)
{
    ReleaseSounds();
    if (!cBone::Load(file)) return 0;
    uint16_t count = 0;
    // Every name takes at least its length byte.
    if (file->Read(&count, 1) != 1 || count > file->GetRemaining())
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Sound bone '%s': bad sound count\n",
                                BoneSoundNameOf(*this));
        return 0;
    }
    // Room for all the names is made at once, so the doubling in AppendName isn't needed during a
    // load. With a count of 0 nothing is allocated.
    if (count) GrowSounds(count);
    for (int i = 0; i < count; ++i)
    {
        char name[MODEL_STRING_MAX + 2];
        if (!file->ReadStaticString(name))
        {
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Sound bone '%s': sound %d cut short\n",
                                    BoneSoundNameOf(*this), i);
            ReleaseSounds();
            return 0;
        }
        AppendName(name);
    }
    if (IsFlagSet(BONE_SOUND_DOPPLER) && file->Read(&m_fDoppler, 1) != 1)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Sound bone '%s': Doppler factor cut short\n",
                                BoneSoundNameOf(*this));
        ReleaseSounds();
        return 0;
    }
    return 1;
}

void cBoneSound::Save(cModelFileSave* file) const
{
    cBone::Save(file);
    // Load reads this count as 16 bits, so the width of m_nSounds is part of the file format.
    file->Write(m_nSounds);
    for (int i = 0; i < m_nSounds; ++i)
        file->WriteString(m_pNames[i]);
    if (IsFlagSet(BONE_SOUND_DOPPLER)) file->Write(m_fDoppler);
}
