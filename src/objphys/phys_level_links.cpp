// The manager's level links of its bodies.
#include "phys_level_links.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/obj_entity.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_level.h"

// Keeps one link record per body slot in the level's leaves and turns a link found there back into
// a body. Link fills a record and hands it to the tree, while Linked and Unlink judge it by its
// leaf and cache indices. All three depend on m_tree, the tree whose pools those indices belong
// to.
cPhysicsObject* PhysBodyOfLink(const tBspEntityLinks* link)
{
    if (!link) return nullptr;
    if (link->kind == PHYS_LEVEL_LINK_KIND) return static_cast<const tPhysLevelLink*>(link)->body;
    return link->owner ? link->owner->GetPhysicsObject() : nullptr;
}

void cPhysLevelLinks::Forget(cBspTree* tree)
{
    // Records of a level that has gone hold indices into its pools only.
    for (tPhysLevelLink& link : m_links)
        link.firstLeaf = link.firstCache = -1;
    m_tree = tree;
}

tPhysLevelLink& cPhysLevelLinks::Link(int32_t slot, cPhysicsObject* body, const tAABB& bound, cBspTree* tree)
{
    // Indices from another tree mean nothing here, so all records are reset before this one goes
    // to the new tree.
    if (tree != m_tree) Forget(tree);
    tPhysLevelLink& link = m_links[static_cast<size_t>(slot)];
    link.kind = PHYS_LEVEL_LINK_KIND;
    link.body = body;
    link.bound = bound;
    link.position = (bound.min + bound.max) * 0.5f;
    tree->UpdateEntity(&link);
    return link;
}

const tPhysLevelLink* cPhysLevelLinks::Linked(int32_t slot, const cBspTree* tree) const
{
    const tPhysLevelLink& link = m_links[static_cast<size_t>(slot)];
    return tree && tree == m_tree && link.firstLeaf != -1 ? &link : nullptr;
}

void cPhysLevelLinks::Unlink(int32_t slot)
{
    tPhysLevelLink& link = m_links[static_cast<size_t>(slot)];
    // The tree is touched only while it is still the current level; after a level change just the
    // record's own indices are reset.
    if (m_tree && m_tree == g_bsp && (link.firstLeaf != -1 || link.firstCache != -1))
        m_tree->ClearEntity(&link);
    link.firstLeaf = link.firstCache = -1;
    link.body = nullptr;
}

void cPhysLevelLinks::ClearAll()
{
    for (size_t slot = 0; slot < m_links.size(); ++slot)
        Unlink(static_cast<int32_t>(slot));
}

void ActivatePhysObjectsInLeaf(cBspTree* tree, int leaf)
{
    if (!tree || leaf < 0 || leaf >= tree->GetNumLeafs()) return;
    // The tree itself keeps the place of the walk, since FindNextEnt takes no argument. Links
    // without a body are passed over.
    for (tBspEntityLinks* e = tree->FindFirstEnt(leaf); e; e = tree->FindNextEnt())
        if (cPhysicsObject* body = PhysBodyOfLink(e)) body->ForceActivate();
}
