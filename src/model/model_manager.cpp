// The model manager global, its lifetime, flags, path translation, lookups and the operations it
// passes on to every definition.
#include "quorblet/model_manager.h"

#include "quorblet/debug_system.h"
#include "quorblet/model.h"
#include "quorblet/model_def.h"
#include "quorblet/model_log.h"
#include "quorblet/model_skin.h"

#include <cstring>

// Holds the loaded model definitions in m_defs and serves as the source that definitions are asked
// from. The constructor installs the manager as that source and keeps the previous one, which the
// destructor puts back after emptying the list. Lookups of definitions, skins and instances walk
// the list in order, so their cost grows with what is loaded. Clearing decals, regenerating
// renderers and dumping are passed down the same list.
cModelManager* modelManager = nullptr;

// While this is null, CreateInstance falls back to the definition's own CreateInstance.
cModelManager::tInstanceFactory cModelManager::m_pInstanceFactory = nullptr;

cModelManager::cModelManager() : m_pPreviousSource(GetModelDefSource())
{
    SetModelDefSource(this);
}

cModelManager::~cModelManager()
{
    // Static models can hold skins, so they go before the definitions that own those skins.
    FreeStaticModels();
    ClearCache();
    // Flagged definitions survive ClearCache, not the manager.
    while (GetModelDefCount() > 0)
        RemoveModelDef(m_defs[m_defs.GetLast()]);
    // A source installed after this one is left in place.
    if (GetModelDefSource() == this) SetModelDefSource(m_pPreviousSource);
}

void cModelManager::SetFlag(uint16_t bits, int on)
{
    // Several bits can change at once and the others keep their value: 0x5 with 0x4 switched off
    // leaves 0x1.
    m_wFlags = static_cast<uint16_t>(on ? m_wFlags | bits : m_wFlags & ~bits);
}

int cModelManager::ProcessModelPath(const char* path, char* out, size_t size)
{
    if (!m_pProcessPath) return cModelDefSource::ProcessModelPath(path, out, size);
    if (!size) return 0;
    // The buffer starts empty so that a callback that writes nothing is seen as a failure below;
    // the last byte is set to 0 afterwards to guarantee an end.
    out[0] = 0;
    m_pProcessPath(path, out, static_cast<unsigned>(size));
    out[size - 1] = 0;
    return out[0] != 0;
}

// On a match, position is the index RemoveModelDef removes at; on a miss or a null name it is the
// count, which is where a new definition would be appended. The comparison is case-sensitive.
cModelDef* cModelManager::SearchModelDef(const char* name, int& position) const
{
    for (int i = 0; name && i <= m_defs.GetLast(); ++i)
        if (std::strcmp(m_defs[i]->GetName(), name) == 0)
        {
            position = i;
            return m_defs[i];
        }
    position = GetModelDefCount();
    return nullptr;
}

cModelDef* cModelManager::FindModelDef(const char* name) const
{
    int position = 0;
    return SearchModelDef(name, position);
}

cModelSkin* cModelManager::SearchSkin(const char* name, int& position) const
{
    position = -1;
    for (int i = 0; name && i <= m_defs.GetLast(); ++i)
        for (int s = 0; s < m_defs[i]->GetSkinCount(); ++s)
            if (std::strcmp(m_defs[i]->GetSkin(s)->GetName(), name) == 0) return m_defs[i]->GetSkin(s);
    return nullptr;
}

cModelSkin* cModelManager::FindModelSkin(const char* name) const
{
    int position = 0;
    return SearchSkin(name, position);
}

// Compares addresses across the clones of each definition, so an instance that no definition lists
// gives null, as does a null instance.
cModelDef* cModelManager::FindInstanceDef(const cModelDefInstance* instance) const
{
    for (int i = 0; instance && i <= m_defs.GetLast(); ++i)
        for (int c = 0; c < m_defs[i]->GetCloneCount(); ++c)
            if (m_defs[i]->GetClone(c) == instance) return m_defs[i];
    return nullptr;
}

int cModelManager::IsModelValid(const cModel* model) const
{
    return FindInstanceDef(dynamic_cast<const cModelDefInstance*>(model)) != nullptr;
}

void cModelManager::AddModelDef(cModelDef* def, int position)
{
    m_defs.Insert(position, def);
}

void cModelManager::ClearDecals()
{
    // Clones that are not a cModel are passed over by the cast.
    for (int i = 0; i <= m_defs.GetLast(); ++i)
        for (int c = 0; c < m_defs[i]->GetCloneCount(); ++c)
            if (auto* model = dynamic_cast<cModel*>(m_defs[i]->GetClone(c))) model->ClearDecals();
    ClearStaticDecals();
}

void cModelManager::RegenMeshRenderers()
{
    for (int i = 0; i <= m_defs.GetLast(); ++i)
        m_defs[i]->RegenMeshRenderers();
}

void cModelManager::Dump() const
{
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Dump:\n");
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Model defs: %d\n", GetModelDefCount());
    for (int i = 0; i <= m_defs.GetLast(); ++i)
        m_defs[i]->Dump();
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Dump done.\n");
}
