// The compound geometry: a manager of member geometries whose bound is the union of theirs.
#include "quorblet/coll_man.h"

namespace COLLISION_BRUTE
{
const tAABB& cCollComplex::GetBound()
{
    m_bound.Init();
    for (cCollGeom* member = GetFirstGeom(); member; member = member->GetNext())
    {
        member->RemoveFlag(GEOM_BOUND_VALID);
        m_bound.Add(member->GetBound());
    }
    return m_bound;
}

int cCollComplex::Save(cByteStream& stream)
{
    return cCollMan::Save(stream);
}

int cCollComplex::Load(cByteStream& stream)
{
    return cCollMan::Load(stream);
}
} // namespace COLLISION_BRUTE
