// cBoneSoundStep: the material keys of its sounds, their index expressions and the bone record.
#include "quorblet/bone_sound.h"

#include "quorblet/debug_system.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"

#include <cctype>
#include <cstring>

namespace
{
bool IsStepDigit(char c)
{
    // isdigit is undefined for negative values, which a plain char can hold, hence the cast.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Reads the decimal number at text, leaving text after it; false when it is above 0xFFFF.
bool ReadStepKey(const char*& text, unsigned& key)
{
    // Without any digit the result would be 0 and true, so callers test for a digit first.
    key = 0;
    for (; IsStepDigit(*text); ++text)
    {
        key = key * 10 + static_cast<unsigned>(*text - '0');
        // Testing after each digit keeps the key small enough for the next multiplication not to
        // overflow: 65535 passes, 65536 stops at its last digit.
        if (key > cBoneSoundStep::ANY_MATERIAL) return false;
    }
    return true;
}
} // namespace

cBoneSoundStep::~cBoneSoundStep()
{
    // A clone made without copying names points at its source's keys, so only the owner frees
    // them.
    if (OwnsSounds() && m_pKeys) cDebugSystem::SafeFree(m_pKeys);
}

void cBoneSoundStep::GrowSounds(int capacity)
{
    // Both arrays share one capacity, which lets AddSound index the keys by the sound's position
    // without a check of its own.
    cBoneSound::GrowSounds(capacity);
    const int bytes = capacity * static_cast<int>(sizeof(uint16_t));
    m_pKeys = static_cast<uint16_t*>(m_pKeys ? cDebugSystem::SafeRealloc(bytes, m_pKeys)
                                             : cDebugSystem::SafeMalloc(bytes));
}

void cBoneSoundStep::AddSound(const char* name, uint16_t key)
{
    // AppendName has already advanced m_nSounds, so the new sound is the last one. A refused name
    // must leave the keys alone, or the previous sound's key would be overwritten.
    if (AppendName(name)) m_pKeys[m_nSounds - 1] = key;
}

// Here the parameter's name is the list of materials and its value is the sound. "3,7-9" adds the
// same sound four times, under keys 3, 7, 8 and 9. Entries added before a malformed part are not
// taken back.
int cBoneSoundStep::SetParam(const char* name, const char* value)
{
    if (std::strcmp(name, "sound") == 0)
    {
        QB_FATAL(MESHMAN_CHANNEL, "Parameter sound not supported by this bone!\n");
        return 0;
    }
    const char* sound = value ? value : "";
    const char* text = name;
    for (;;)
    {
        // Positions in messages count from 1.
        const int position = static_cast<int>(text - name) + 1;
        unsigned first = 0, last = 0;
        if (!IsStepDigit(*text) || !ReadStepKey(text, first))
        {
            QB_FATAL(MESHMAN_CHANNEL, "Invalid BoneSounStep index expression %s at index %d sound name %s!\n",
                     name + position - 1, position, sound);
            return 0;
        }
        last = first;
        if (*text == '-')
        {
            const char* end = ++text;
            if (!IsStepDigit(*text) || !ReadStepKey(text, last))
            {
                QB_FATAL(MESHMAN_CHANNEL,
                         "Invalid BoneSoundStep interval expression %s at index %d sound name %s!\n", end,
                         static_cast<int>(end - name) + 1, sound);
                return 0;
            }
        }
        // The counter is wider than a key, so an interval ending at 65535 still ends. A reversed
        // one such as 9-7 adds nothing.
        for (unsigned key = first; key <= last; ++key)
            AddSound(sound, static_cast<uint16_t>(key));
        // Any other character, as in "12x", goes round again and fails the digit test, and so does
        // the end of the text after a trailing comma.
        if (*text == ',')
            ++text;
        else if (!*text)
            return 1;
    }
}

int cBoneSoundStep::Load(cModelFileLoad* file)
{
    // Ownership is asked before the base load changes the bone's state. The null pointer then
    // makes GrowSounds allocate a fresh array rather than reallocate a freed one.
    if (OwnsSounds() && m_pKeys) cDebugSystem::SafeFree(m_pKeys);
    m_pKeys = nullptr;
    if (!cBoneSound::Load(file)) return 0;
    // The keys follow the whole base record, including the optional Doppler factor, one per sound
    // and in the same order.
    if (m_nSounds && file->Read(m_pKeys, m_nSounds) != m_nSounds)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Footstep bone '%s': material keys cut short\n",
                                GetName() ? GetName() : "");
        return 0;
    }
    return 1;
}

void cBoneSoundStep::Save(cModelFileSave* file) const
{
    cBoneSound::Save(file);
    for (int i = 0; i < m_nSounds; ++i)
        file->Write(m_pKeys[i]);
}

cBoneStatic* cBoneSoundStep::Clone(cBoneSkeleton* skeleton, int copyName)
{
    auto* copy = static_cast<cBoneSoundStep*>(cBoneSound::Clone(skeleton, copyName));
    if (!copy) return nullptr;
    // A copy without its own names shares the key array, so the source must outlive it. Otherwise
    // the keys are copied into the array that must already have been grown for the copied names.
    if (!copyName)
        copy->m_pKeys = m_pKeys;
    else if (m_nSounds)
        std::memcpy(copy->m_pKeys, m_pKeys, m_nSounds * sizeof(uint16_t));
    return copy;
}
