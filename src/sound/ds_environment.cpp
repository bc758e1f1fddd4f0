// Reverb environments: the named presets, choosing one (at once or morphed over a second) and
// the listener block that EAX clients read and write.
#include "sound/ds_driver.h"

#include "quorblet/debug_system.h"

#include "sound/ds_environment_morph.h"

#include <cstring>
#include <strings.h>

using platform::eax::tEaxListener;

// Keeps the named reverb environments in a fixed table and brings the chosen one to the device.
// Entries are counted by reference: adding or finding a name takes one, ReleaseEnvironment gives
// it back, and the last frees the slot. SelectEnvironment either sets the reverb at once or starts
// a morph, which Update then carries on through Morph. Each change reaches the device through
// SetReverbNow. Lookups by index go through this method, which gives null for a bad index or an
// empty slot.
const tDSEnvironment* cSndDrvDS::Environment(int index) const
{
    return index >= 0 && index < kDSEnvironments ? m_environments[index].get() : nullptr;
}

int cSndDrvDS::NewEnvironment(const char* name)
{
    for (int i = 0; i < kDSEnvironments; ++i)
        if (!m_environments[i])
        {
            // A new entry starts with the generic listener and one reference, which belongs to the
            // caller.
            m_environments[i] =
                std::make_unique<tDSEnvironment>(tDSEnvironment{name, platform::eax::kGenericListener});
            m_nFilling = i;
            return i;
        }
    cDebugSystem::SendToLog(kDSChannel, "TOO MANY ENV TYPES\n");
    return -1;
}

int cSndDrvDS::AddEnvironment(const char* name, const void* block)
{
    if (!name || !block) return -1;
    tEaxListener record;
    // Copies without looking at the length, so the block must hold at least a whole tEaxListener.
    std::memcpy(&record, block, sizeof record);
    for (int i = 0; i < kDSEnvironments; ++i)
        if (m_environments[i] && strcasecmp(m_environments[i]->name.c_str(), name) == 0)
        {
            // A known name, whatever its case, gets the new values for all its holders. Adding
            // "Cave" and then "cave" gives one index with two references, so it takes two releases
            // to free.
            ++m_environments[i]->refs;
            m_environments[i]->record = record;
            return i;
        }
    const int index = NewEnvironment(name);
    if (index != -1) m_environments[index]->record = record;
    return index;
}

int cSndDrvDS::FindEnvironment(const char* name)
{
    if (!name) return -1;
    for (int i = 0; i < kDSEnvironments; ++i)
        if (m_environments[i] && strcasecmp(m_environments[i]->name.c_str(), name) == 0)
        {
            // A successful search takes a reference too, so the caller must release it.
            ++m_environments[i]->refs;
            return i;
        }
    return -1;
}

void cSndDrvDS::ReleaseEnvironment(int environment)
{
    if (!Environment(environment)) return;
    if (--m_environments[environment]->refs <= 0) m_environments[environment].reset();
}

void cSndDrvDS::SetReverbNow(const tEaxListener& listener)
{
    if (!m_pDevice || !m_pDevice->SetReverb(listener))
    {
        cDebugSystem::SendToLog(kDSChannel, "Error: %s setting eax properties\n", GetErrorText(0x80070057));
        return;
    }
    // Reached only when the device took the values, so m_current stays at the last ones accepted.
    m_current = listener;
}

void cSndDrvDS::SelectEnvironment(int environment)
{
    if (m_bEAXInUse && m_bMorphSwitch)
    {
        // Starts from what is heard now, so a choice made in the middle of a morph goes on from
        // the blend without a jump.
        m_morphStart = m_current;
        m_fMorphStart = m_fClock;
        m_bMorphing = 1;
    }
    else if (m_bEAXInUse && Environment(environment))
        SetReverbNow(m_environments[environment]->record);
    m_nEnvironment = environment;
}

void cSndDrvDS::Morph()
{
    // Begun at clock 10.0, the ratio is 0.25 at 10.25; at 11.5 it is held at 1.0 and the morph
    // ends.
    const float t = m_fClock - m_fMorphStart;
    float ratio = t;
    if (t >= 1.0f)
    {
        m_bMorphing = 0;
        ratio = 1.0f;
    }
    const tDSEnvironment* target = Environment(m_nEnvironment);
    // Checked after the end test, so a morph toward a missing environment still runs out.
    if (!target) return;
    tEaxListener blended = m_current;
    InterpolateEaxListener(m_morphStart, target->record, ratio, blended);
    SetReverbNow(blended);
}

int cSndDrvDS::GetData(FLS_ENUMS what, void* data, int size)
{
    if (what != FLS_EAXLISTENER || !m_bEAXInUse || size != kSoundEnvironmentBlockSize || !data || !m_pDevice)
        return 0;
    std::memcpy(data, &m_pDevice->Reverb(), sizeof(tEaxListener));
    return 1;
}

int cSndDrvDS::SetData(FLS_ENUMS what, void* data, int size)
{
    if (what != FLS_EAXLISTENER) return 0;
    // A request that cannot be carried out still returns 1; 0 only means that `what` is of another
    // kind.
    if (!m_bEAXInUse || size != kSoundEnvironmentBlockSize || !data || !Environment(m_nEnvironment)) return 1;
    tEaxListener block;
    std::memcpy(&block, data, sizeof block);
    SetReverbNow(block);
    // Read back from the device, so the environment and the caller's block both get the values it
    // really holds.
    m_environments[m_nEnvironment]->record = m_pDevice->Reverb();
    std::memcpy(data, &m_environments[m_nEnvironment]->record, sizeof block);
    return 1;
}
