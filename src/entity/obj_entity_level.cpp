// cObjEntity in the level: its link record kept in step with its box, properties and render
// flags, and handed to the level after every change so that marking finds it and draws it.
// A level that is freed first resets the link heads of the entities still in it, so a record
// that still names a leaf or cache entry belongs to a level that is alive.
#include "quorblet/obj_entity.h"

#include "quorblet/bsp_tree.h"

namespace
{
bool HeldByLevel(const tBspEntityLinks& links)
{
    return links.firstLeaf != -1 || links.firstCache != -1;
}
} // namespace

void cObjEntity::LinkToLevel()
{
    cBspTree* level = g_bsp;
    if (m_pLinkedLevel != level) UnlinkFromLevel();
    if (!level || !m_pObjMgr) return;
    if (m_pModel) m_pModel->GetAABB(m_bound);
    m_levelLinks.bound = m_bound;
    m_levelLinks.position = m_vPos;
    m_levelLinks.props = m_nProps;
    m_levelLinks.rflags = m_state.m_nRFlags;
    m_levelLinks.owner = this;
    m_levelLinks.draw = this;
    m_levelLinks.model = m_pModel;
    m_pLinkedLevel = level;
    level->UpdateEntity(&m_levelLinks);
}

void cObjEntity::UnlinkFromLevel()
{
    if (m_pLinkedLevel && HeldByLevel(m_levelLinks)) m_pLinkedLevel->ClearEntity(&m_levelLinks);
    m_levelLinks = tBspEntityLinks{};
    m_pLinkedLevel = nullptr;
}
