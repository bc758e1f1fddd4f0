// The compound mover model: a manager of member models, tested after the level's hit cache is
// filled around the compound's box.
#include "quorblet/coll_manager.h"

cCMComplex::cCMComplex() : cCollModel(CM_KIND_COMPLEX)
{
    SetFlag(CM_USE_HIT_CACHE);
}

// The box is the union of the members' boxes, grown by 0.05 and kept until CM_BOUND_VALID is
// cleared. Member positions are not watched, so whoever needs a current box clears the flag first,
// as TestCollisions does.
void cCMComplex::GetAABB(tAABB& box)
{
    if (!IsFlagSet(CM_BOUND_VALID))
    {
        m_bound.Init();
        for (int i = 0; i < GetModelCount(); ++i)
        {
            cCollModel* member = GetModel(unsigned(i));
            // A member that caches its own box would otherwise hand back an old one; a nested
            // compound passes the reset on to its members.
            member->RemoveFlag(CM_BOUND_VALID);
            tAABB memberBox;
            member->GetAABB(memberBox);
            m_bound.Add(memberBox);
        }
        m_bound.Inflate(0.05f);
        SetFlag(CM_BOUND_VALID);
    }
    box = m_bound;
}

int cCMComplex::TestCollisions()
{
    if (IsFlagSet(CM_USE_HIT_CACHE) && cCollModel::GetBsp())
    {
        // The hit cache has to surround the members where they are now, and be filled before
        // Update runs their tests against it.
        RemoveFlag(CM_BOUND_VALID);
        tAABB box;
        GetAABB(box);
        cCollModel::GetBsp()->SetHitCache(box, PHYSICS::PHYS_LEVEL_QUERY_FLAGS);
    }
    Update();
    return 1;
}

void cCMComplex::SetBound(const tAABB& /*box*/)
{
    for (int i = 0; i < GetModelCount(); ++i)
        GetModel(unsigned(i))->SetFlag(CM_USE_HIT_CACHE);
    SetFlag(CM_USE_HIT_CACHE);
}

void cCMComplex::SetBsp(PHYSICS::cPhysLevel* level)
{
    // Both bases hold a level pointer. A null level leaves the model's as it was but clears the
    // manager's.
    cCollModel::SetBsp(level);
    cCollManager::SetBsp(level);
}

int cCMComplex::Save(cByteStream& stream)
{
    cCollModel::Save(stream);
    return cCollManager::Save(stream);
}

int cCMComplex::Load(cByteStream& stream)
{
    return LoadMembers(stream, 0);
}
