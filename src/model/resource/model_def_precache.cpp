// Precache passes of a definition: skins that nothing used during the pass are destroyed.
#include "quorblet/model_def.h"

#include "quorblet/model_skin.h"

bool cModelDef::IsSkinInUse(const cModelSkin* skin) const
{
    // Clones share their source's meshes and makeups: a live clone keeps its source.
    if (skin->GetLiveCloneCount() > 0) return true;
    for (const cModelDefInstance* instance : m_instances)
        if (instance->GetSkin() == skin) return true;
    return false;
}

void cModelDef::BeginPrecache()
{
    for (cModelSkin* skin : m_skins)
        if (!IsSkinInUse(skin)) skin->BeginPrecache();
}

int cModelDef::EndPrecache()
{
    for (size_t i = 0; i < m_skins.size();)
    {
        cModelSkin* skin = m_skins[i];
        if (!IsSkinInUse(skin) && skin->EndPrecache())
        {
            m_skins.erase(m_skins.begin() + static_cast<std::ptrdiff_t>(i));
            cModelSkin::Destroy(skin);
        }
        else
            ++i;
    }
    return m_skins.empty() && m_instances.empty();
}
