// Contact anchors: each step's contacts are matched with the last step's, so that a contact that
// goes on touching at the same place keeps the points where its bodies first touched there.
#include "physics/rigid/joint_geometry.h"
#include "quorblet/phys_joint_contact.h"
#include "quorblet/phys_rigid_math.h"
#include "quorblet/phys_world.h"

#include <algorithm>
#include <functional>

namespace PHYSICS
{
namespace
{
// How far a contact may be from its anchor, and its bodies' anchor points from each other, and
// still be the same contact; beyond, the bodies slide or roll there and it is anchored afresh.
constexpr float kAnchorReach = 0.01f;

// A point of a body's frame in the world (for no body, a world point).
void ToWorld(float* out, const cPhysObject* body, const float* local)
{
    if (!body)
    {
        Copy3(out, local);
        return;
    }
    RotMul(out, body->m_mRot, local);
    for (int q = 0; q < 3; ++q)
        out[q] += body->m_vPos[q];
}

void ToBody(float* out, const cPhysObject* body, const float* world)
{
    if (!body)
    {
        Copy3(out, world);
        return;
    }
    float offset[3];
    for (int q = 0; q < 3; ++q)
        offset[q] = world[q] - body->m_vPos[q];
    RotTMul(out, body->m_mRot, offset);
}

float DistanceSquared(const float* a, const float* b)
{
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return Dot3(d, d);
}

// Traces ordered by their pair of bodies.
struct tPairOrder
{
    template <class tA, class tB> bool operator()(const tA& a, const tB& b) const
    {
        const std::less<const void*> less;
        if (a.body1 != b.body1) return less(a.body1, b.body1);
        return less(a.body2, b.body2);
    }
};
} // namespace

void cPhysWorld::RememberContacts()
{
    m_contactTraces.clear();
    for (int i = 0; m_pContactCache && i < m_nContacts; ++i)
    {
        const cPhysJointContact* contact = m_pContactCache[i];
        const tPhysContactAnchor* anchor = contact ? contact->GetAnchor() : nullptr;
        if (anchor && contact->GetParent() == this)
            m_contactTraces.push_back({contact->GetBody(0), contact->GetBody(1), *anchor, false});
    }
    std::sort(m_contactTraces.begin(), m_contactTraces.end(), tPairOrder{});
}

void cPhysWorld::AnchorContact(cPhysJointContact& contact)
{
    const tPhysContactGeomParam& geom = *contact.GetGeomParam();
    struct
    {
        const cPhysObject* body1;
        const cPhysObject* body2;
    } const pair{geom.body1, geom.body2};
    const auto [first, last] =
        std::equal_range(m_contactTraces.begin(), m_contactTraces.end(), pair, tPairOrder{});
    tContactTrace* found = nullptr;
    float nearest = kAnchorReach * kAnchorReach;
    for (auto trace = first; trace != last; ++trace)
    {
        if (trace->taken) continue;
        float point1[3], point2[3];
        ToWorld(point1, geom.body1, trace->anchor.point1);
        ToWorld(point2, geom.body2, trace->anchor.point2);
        const float distance = DistanceSquared(geom.pos, point2);
        if (DistanceSquared(point1, point2) <= kAnchorReach * kAnchorReach && distance <= nearest)
        {
            found = &*trace;
            nearest = distance;
        }
    }
    if (found)
    {
        found->taken = true;
        contact.SetAnchor(found->anchor);
        return;
    }
    tPhysContactAnchor fresh = {};
    ToBody(fresh.point1, geom.body1, geom.pos);
    ToBody(fresh.point2, geom.body2, geom.pos);
    contact.SetAnchor(fresh);
}
} // namespace PHYSICS
