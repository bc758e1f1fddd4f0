// cBoneFx: the effect's name and the three name lists; the bone record and the data-item
// parameters that fill them.
#include "quorblet/bone_fx.h"

#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Indexed by list number, so the order must follow the list constants of cBoneFx. SetParam
// compares parameter names with these spellings exactly as they stand.
const char* const BONE_FX_LIST_PARAMS[cBoneFx::FX_LISTS] = {"fxgenerator", "fxcolider", "fxmagnetic"};

const char* BoneFxNameOf(const cBoneStatic& bone)
{
    return bone.GetName() ? bone.GetName() : "";
}
} // namespace

// The index is unsigned, so one comparison covers the range. Null means either an index past the
// end or an entry stored without a name.
const char* cBoneFx::ListName(int list, uint16_t index) const
{
    return index < m_lists[list].count ? m_lists[list].names[index] : nullptr;
}

// Frees the strings only if this bone owns them, but clears the pointers in both cases. Afterwards
// the bone counts as owner of an empty set, so names assigned next will be freed.
void cBoneFx::ReleaseNames()
{
    if (!m_bSharedNames)
    {
        if (m_szFxName) cDebugSystem::SafeFree(m_szFxName);
        for (tNameList& list : m_lists)
            for (int i = 0; i < list.count; ++i)
                if (list.names[i]) cDebugSystem::SafeFree(list.names[i]);
    }
    m_szFxName = nullptr;
    for (tNameList& list : m_lists)
        list = tNameList();
    m_bSharedNames = false;
}

// Replaces each borrowed pointer with a copy of its string. It has to run before any name is
// changed, or this bone would free or mix up strings that the source of the clone still uses.
void cBoneFx::OwnNames()
{
    if (!m_bSharedNames) return;
    m_bSharedNames = false;
    if (m_szFxName) m_szFxName = cDebugSystem::sstrdup_dbg(m_szFxName);
    for (tNameList& list : m_lists)
        for (int i = 0; i < list.count; ++i)
            if (list.names[i]) list.names[i] = cDebugSystem::sstrdup_dbg(list.names[i]);
}

int cBoneFx::AppendName(int list, const char* name)
{
    tNameList& names = m_lists[list];
    if (names.count >= MAX_LIST_NAMES)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Effect bone '%s': no room for '%s' in its %s list\n",
                                BoneFxNameOf(*this), name ? name : "", BONE_FX_LIST_PARAMS[list]);
        return 0;
    }
    OwnNames();
    // An empty name is stored as null but still takes a slot, so later names keep their index in
    // the list.
    names.names[names.count++] = name && *name ? cDebugSystem::sstrdup_dbg(name) : nullptr;
    return 1;
}

// A null value counts as empty: it turns playonce off, clears fxname and adds a nameless entry to
// a list. The name itself must not be null, since it goes straight to strcmp.
int cBoneFx::SetParam(const char* name, const char* value)
{
    if (std::strcmp(name, "playonce") == 0)
    {
        m_bPlayOnce = std::atoi(value ? value : "");
        return 1;
    }
    if (std::strcmp(name, "fxname") == 0)
    {
        // The reference taken under the old name is given back under it.
        if (m_bHoldsDefinition)
        {
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Effect bone '%s' keeps its live effect's name\n",
                                    BoneFxNameOf(*this));
            return 0;
        }
        // Copies first and frees second; the other way round, a clone would free its source's
        // string.
        OwnNames();
        if (m_szFxName) cDebugSystem::SafeFree(m_szFxName);
        m_szFxName = value && *value ? cDebugSystem::sstrdup_dbg(value) : nullptr;
        return 1;
    }
    for (int list = 0; list < FX_LISTS; ++list)
        if (std::strcmp(name, BONE_FX_LIST_PARAMS[list]) == 0) return AppendName(list, value);
    return cBone::SetParam(name, value);
}

// Reads one count byte and then that many strings. The count is checked against the limit before
// any string is read, so a bad byte cannot send the loop through the rest of the file.
int cBoneFx::LoadList(cModelFileLoad* file, int list)
{
    unsigned char count = 0;
    if (file->Read(&count, 1) != 1 || count > MAX_LIST_NAMES)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Effect bone '%s': bad %s count\n", BoneFxNameOf(*this),
                                BONE_FX_LIST_PARAMS[list]);
        return 0;
    }
    for (int i = 0; i < count; ++i)
    {
        char name[MODEL_STRING_MAX + 2];
        if (!file->ReadStaticString(name))
        {
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Effect bone '%s': %s name %d cut short\n",
                                    BoneFxNameOf(*this), BONE_FX_LIST_PARAMS[list], i);
            return 0;
        }
        AppendName(list, name);
    }
    return 1;
}

// Starts by dropping the old names, so loading twice neither leaks nor appends to the earlier
// lists. A missing effect name is only logged, while a list that fails drops all names, leaving
// none of a half-read record behind.
int cBoneFx::Load(cModelFileLoad* file)
{
    ReleaseNames();
    if (!cBone::Load(file)) return 0;
    if (!file->ReadString(m_szFxName))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Effect bone '%s': effect name cut short\n",
                                BoneFxNameOf(*this));
        return 0;
    }
    if (!m_szFxName)
        cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL,
                                "Invalid FX name for bone '%s', model unknown at this point\n",
                                BoneFxNameOf(*this));
    for (int list = 0; list < FX_LISTS; ++list)
        if (!LoadList(file, list))
        {
            ReleaseNames();
            return 0;
        }
    return 1;
}

// Writes the base record, the effect name and then, for each list, a count byte and its strings,
// which is the order Load reads.
void cBoneFx::Save(cModelFileSave* file) const
{
    if (!m_szFxName)
    {
        char reason[MODEL_STRING_MAX + 160];
        std::snprintf(reason, sizeof(reason),
                      "!ISSTREMPTY(m_szFxName)\nReason: Bone '%s' has no effect assigned. Assign a valid "
                      "effect or remove the bone.\n",
                      BoneFxNameOf(*this));
        cDebugSystem::AssertHelper(reason, __FILE__, __LINE__);
    }
    cBone::Save(file);
    file->WriteString(m_szFxName);
    for (const tNameList& list : m_lists)
    {
        // The cast keeps the value only as long as MAX_LIST_NAMES is no more than 255.
        file->Write(static_cast<unsigned char>(list.count));
        // Null entries are written too, so the number of strings agrees with the count.
        for (int i = 0; i < list.count; ++i)
            file->WriteString(list.names[i]);
    }
}
