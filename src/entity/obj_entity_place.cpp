// cObjEntity placement: positions and angles pushed to the model and the attached children, and
// attaching to a parent's pivot or tag.
#include "quorblet/obj_entity.h"

#include "quorblet/bone_static.h"

// Finds the rotation that turns an attach offset: the parent model's own for tag -1, else the tag
// bone's. On 0 the output is not set, and SetPos adds the offset unturned.
int cObjEntity::ParentOffsetRotation(const cObjEntity& parent, m3x3& rotation) const
{
    cModel* model = parent.m_pModel;
    if (!model) return 0;
    if (m_state.m_nParentTag == -1)
    {
        rotation = model->GetRot();
        return 1;
    }
    cBoneStatic* tag = model->GetTag(m_state.m_nParentTag);
    if (!tag) return 0;
    rotation = tag->GetRot();
    return 1;
}

// For a free entity the argument is the new position. For an attached one it is ignored and the
// position is worked out from the parent's tag and the stored offset.
void cObjEntity::SetPos(const tVect3& position)
{
    if (m_state.m_nParentIdx < 0)
    {
        // Without a model the call goes on even if nothing moved.
        if (m_pModel && position == m_vLastPos) return;
        m_state.m_vLocalPos = position;
        m_vPos = position;
    }
    else
    {
        m_state.m_vLocalPos = nullVect;
        if (const cObjEntity* parent = Sibling(m_state.m_nParentIdx))
        {
            parent->GetTagPos(m_state.m_nParentTag, m_vPos);
            if (m_state.m_nAttachFlags & ENTITY_ATTACH_OFFSET)
            {
                // Without a parent model or tag bone the offset is added unturned.
                m3x3 rotation;
                // With a parent at (10, 0, 0) that is not rotated, an offset of (0, 2, 0) gives
                // (10, 2, 0).
                m_vPos += ParentOffsetRotation(*parent, rotation) ? m_state.m_vAttachOffset * rotation
                                                                  : m_state.m_vAttachOffset;
            }
        }
        if (m_vPos == m_vLastPos) return;
    }
    m_vLastPos = m_vPos;
    // The model has to move before the children are visited, because they read their tag positions
    // from its bones.
    if (m_pModel) m_pModel->SetPos(m_vPos);
    LinkToLevel();
    for (int16_t id : m_nChildIds)
        if (cObjEntity* child = Sibling(id))
            child->SetPos(child->m_state.m_nParentIdx < 0 ? child->m_vPos : nullVect);
}

// Stores the angle as asked in m_vLocalAngle and the one in effect in m_vAngle. They differ for a
// child that follows its parent, whose angle comes from the tag.
void cObjEntity::SetAngle(const tVect3& angle)
{
    if (m_state.m_nParentIdx < 0)
    {
        if (angle == m_vLastAngle) return;
        m_vAngle = angle;
    }
    else
    {
        const cObjEntity* parent = Sibling(m_state.m_nParentIdx);
        if (parent && (m_state.m_nAttachFlags & ENTITY_ATTACH_FOLLOW_ANGLE))
            parent->GetTagAngle(m_state.m_nParentTag, m_vAngle);
        else
            m_vAngle = angle;
        // Compared after the tag lookup, since a child's angle can change while the argument stays
        // the same.
        if (m_vAngle == m_vLastAngle) return;
    }
    m_state.m_vLocalAngle = angle;
    m_vLastAngle = m_vAngle;
    if (m_pModel) m_pModel->SetRot(m_vAngle);
    LinkToLevel();
    for (int16_t id : m_nChildIds)
        if (cObjEntity* child = Sibling(id))
            child->SetAngle(child->m_state.m_nParentIdx < 0 ? child->m_vAngle : child->m_state.m_vLocalAngle);
}

void cObjEntity::UpdatePos()
{
    // Picks up a direct write to m_vPos, or a parent's tag that has moved; if neither happened,
    // SetPos returns early for an entity with a model.
    SetPos(m_state.m_nParentIdx < 0 ? m_vPos : nullVect);
}

void cObjEntity::UpdateAngle()
{
    SetAngle(m_state.m_nParentIdx < 0 ? m_vAngle : m_state.m_vLocalAngle);
}

void cObjEntity::Update(float dt)
{
    // The model is advanced first, as this can move its bones. If the entity itself stays put, its
    // children are not visited from here; they follow an animated tag in their own Update.
    if (m_pModel) m_pModel->Update(dt);
    UpdatePos();
    UpdateAngle();
    // An animated model's box changes without a move.
    LinkToLevel();
}

// Tag -1 stands for the entity's pivot. A missing model or bone gives the zero vector, not the
// pivot.
void cObjEntity::GetTagPos(int tag, tVect3& out) const
{
    if (tag == -1)
    {
        out = m_vPos;
        return;
    }
    cBoneStatic* bone = m_pModel ? m_pModel->GetTag(tag) : nullptr;
    out = bone ? bone->GetPos() : nullVect;
}

void cObjEntity::GetTagAngle(int tag, tVect3& out) const
{
    if (tag == -1)
    {
        out = m_vAngle;
        return;
    }
    cBoneStatic* bone = m_pModel ? m_pModel->GetTag(tag) : nullptr;
    out = bone ? bone->GetRotAngles() : nullVect;
}

// Returns 1 once attached. It refuses itself, an unknown parent, a parent below this entity in the
// chain, and a parent with no free child slot.
int cObjEntity::Attach(int parent, int tag, int followAngle, tVect3 offset)
{
    if (parent == m_state.m_nIdx) return 0;
    cObjEntity* host = Sibling(parent);
    if (!host) return 0;
    // A parent that hangs below this entity would make the chain a loop.
    const cObjEntity* up = host;
    // Climbs from the new parent to its root. Ending on null means this entity was not met;
    // stopping at this entity or at the depth limit leaves up set, and the attach is refused.
    for (int depth = 0; up && up != this && depth < OBJMGR_TABLE_SIZE; ++depth)
        up = up->Sibling(up->m_state.m_nParentIdx);
    if (up) return 0;
    // Comes before the slot search so that attaching again to the same full parent finds the slot
    // just freed. From here on, a refusal leaves the entity detached.
    Detach();
    int slot = 0;
    while (slot < ENTITY_MAX_CHILDREN && host->m_nChildIds[slot] != -1)
        ++slot;
    if (slot == ENTITY_MAX_CHILDREN) return 0;

    m_state.m_vAttachOffset = offset;
    m_state.m_nParentIdx = int16_t(parent);
    m_state.m_nParentTag = int8_t(tag);
    m_state.m_nAttachFlags = uint8_t((followAngle ? ENTITY_ATTACH_FOLLOW_ANGLE : 0) |
                                     (offset == nullVect ? 0 : ENTITY_ATTACH_OFFSET));
    host->m_nChildIds[slot] = m_state.m_nIdx;
    ++host->m_nChildCount;
    // The link fields above must be set first: SetPos now sees a parent and uses m_vAttachOffset,
    // not this argument.
    SetPos(offset);
    // If the entity does not follow the parent's angle, it keeps its own on a pivot and is set to
    // zero on a tag.
    SetAngle(tag == -1 ? m_vAngle : nullVect);
    return 1;
}

// Keeps the world position but resets the angle to zero. It does not touch the parent's child
// slot, which Detach and DetachAll clear themselves.
void cObjEntity::LeaveParent()
{
    m_state.m_nParentIdx = -1;
    SetPos(m_vPos);
    SetAngle(nullVect);
}

void cObjEntity::Detach()
{
    if (m_state.m_nParentIdx < 0) return;
    cObjEntity* parent = Sibling(m_state.m_nParentIdx);
    // If the parent cannot be found, the link stays as it is; a parent going away cuts it from its
    // own side in DetachAll.
    if (!parent) return;
    for (int16_t& id : parent->m_nChildIds)
        if (id == m_state.m_nIdx)
        {
            // Leaves a hole instead of closing up the array, which is why Attach looks for the
            // first free slot and loops over children visit all of them.
            id = -1;
            --parent->m_nChildCount;
            break;
        }
    LeaveParent();
}

// Children are freed here rather than through their Detach: a parent being removed from its
// manager is no longer found by them.
void cObjEntity::DetachAll()
{
    for (int16_t& id : m_nChildIds)
    {
        if (id == -1) continue;
        cObjEntity* child = Sibling(id);
        // The index check leaves alone a child that has since been attached elsewhere; just the
        // slot is cleared then.
        if (child && child->m_state.m_nParentIdx == m_state.m_nIdx) child->LeaveParent();
        id = -1;
    }
    m_nChildCount = 0;
}

void cObjEntity::Move(const tVect3& position)
{
    // Entity first, then body, because SetBodyPosition sends m_vPos as SetPos settled it. Without
    // the second step the next CheckPhysics would pull the entity back to the body's old place.
    SetPos(position);
    SetBodyPosition();
}
