// The level's entity links of a manager's bodies. Entities do not link themselves into the
// level's leaves, so the manager links a record per slot, from the body's shape bound, into the
// current level; the pair pass and the water test walk those links. A record names its body.
#pragma once

#include "quorblet/bsp_entity_links.h"

#include <cstdint>
#include <vector>

class cBspTree;
class cPhysicsObject;

struct tPhysLevelLink : tBspEntityLinks
{
    cPhysicsObject* body = nullptr;
};

// The kind byte of the records the physics links (the level only reads KIND_WATER).
constexpr uint8_t PHYS_LEVEL_LINK_KIND = 0x50;

// The body a level link stands for: a physics record's own, or the body of the linked entity.
cPhysicsObject* PhysBodyOfLink(const tBspEntityLinks* link);

class cPhysLevelLinks
{
public:
    explicit cPhysLevelLinks(int32_t slots) : m_links(static_cast<size_t>(slots)) {}
    ~cPhysLevelLinks() { ClearAll(); }
    cPhysLevelLinks(const cPhysLevelLinks&) = delete;
    cPhysLevelLinks& operator=(const cPhysLevelLinks&) = delete;

    // Links the slot's record with the bound into the tree (records of an earlier tree are dropped).
    tPhysLevelLink& Link(int32_t slot, cPhysicsObject* body, const tAABB& bound, cBspTree* tree);
    // The slot's record when it is linked into the tree, else null.
    const tPhysLevelLink* Linked(int32_t slot, const cBspTree* tree) const;
    void Unlink(int32_t slot);
    void ClearAll();

private:
    void Forget(cBspTree* tree);

    std::vector<tPhysLevelLink> m_links;
    cBspTree* m_tree = nullptr;
};
