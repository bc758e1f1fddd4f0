// cObjEntity in the level: its link record kept in step with its box, properties and render
// flags, and handed to the level after every change so that marking finds it and draws it.
#include "quorblet/obj_entity.h"

#include "quorblet/bsp_tree.h"

void cObjEntity::LinkToLevel()
{
    cBspTree* level = g_bsp;
    if (m_pLinkedLevel != level)
    {
        // The earlier level's pools went with it: its link indices mean nothing to this one.
        m_levelLinks = tBspEntityLinks{};
        m_pLinkedLevel = nullptr;
    }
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
    if (m_pLinkedLevel && m_pLinkedLevel == g_bsp) m_pLinkedLevel->ClearEntity(&m_levelLinks);
    m_levelLinks = tBspEntityLinks{};
    m_pLinkedLevel = nullptr;
}
