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

bool SamePair(const cPhysObject* a1, const cPhysObject* a2, const cPhysObject* b1, const cPhysObject* b2)
{
    return a1 == b1 && a2 == b2;
}

bool PairBefore(const cPhysObject* a1, const cPhysObject* a2, const cPhysObject* b1, const cPhysObject* b2)
{
    const std::less<const void*> less;
    return a1 != b1 ? less(a1, b1) : less(a2, b2);
}
} // namespace

void cPhysWorld::RememberContacts()
{
    m_contactTraces.clear();
    m_traceOrder.clear();
    m_nNextTrace = 0;
    for (int i = 0; m_pContactCache && i < m_nContacts; ++i)
    {
        const cPhysJointContact* contact = m_pContactCache[i];
        const tPhysContactAnchor* anchor =
            contact && contact->GetParent() == this ? contact->GetAnchor() : nullptr;
        tContactTrace& trace = m_contactTraces.emplace_back();
        trace.taken = true;
        if (!anchor) continue;
        trace.body1 = contact->GetBody(0);
        trace.body2 = contact->GetBody(1);
        trace.anchor = *anchor;
        float point1[3];
        ToWorld(point1, trace.body1, anchor->point1);
        ToWorld(trace.point2, trace.body2, anchor->point2);
        for (int q = 0; q < 3; ++q)
            trace.slip[q] = trace.point2[q] - point1[q];
        trace.taken = Dot3(trace.slip, trace.slip) > kAnchorReach * kAnchorReach;
    }
}

std::pair<const int*, const int*> cPhysWorld::TracesOf(const cPhysObject* body1, const cPhysObject* body2)
{
    if (m_traceOrder.empty())
    {
        for (int i = 0; i < int(m_contactTraces.size()); ++i)
            m_traceOrder.push_back(i);
        std::sort(m_traceOrder.begin(), m_traceOrder.end(),
                  [this](int a, int b)
                  {
                      const tContactTrace &x = m_contactTraces[a], &y = m_contactTraces[b];
                      return PairBefore(x.body1, x.body2, y.body1, y.body2);
                  });
    }
    const int* first = std::partition_point(m_traceOrder.data(), m_traceOrder.data() + m_traceOrder.size(),
                                            [&](int i)
                                            {
                                                const tContactTrace& t = m_contactTraces[i];
                                                return PairBefore(t.body1, t.body2, body1, body2);
                                            });
    const int* last = first;
    while (last != m_traceOrder.data() + m_traceOrder.size() &&
           SamePair(m_contactTraces[*last].body1, m_contactTraces[*last].body2, body1, body2))
        ++last;
    return {first, last};
}

void cPhysWorld::AnchorContact(cPhysJointContact& contact)
{
    const tPhysContactGeomParam& geom = *contact.GetGeomParam();
    const float reach = kAnchorReach * kAnchorReach;
    const auto fits = [&](const tContactTrace& trace)
    { return !trace.taken && SamePair(trace.body1, trace.body2, geom.body1, geom.body2); };
    // A tester finds mostly the same contacts in the same order as the step before: the trace
    // after the last one taken is tried first.
    int found = -1;
    const int next = m_nNextTrace;
    if (next < int(m_contactTraces.size()) && fits(m_contactTraces[next]) &&
        DistanceSquared(geom.pos, m_contactTraces[next].point2) <= reach)
        found = next;
    else
    {
        float nearest = reach;
        const auto [first, last] = TracesOf(geom.body1, geom.body2);
        for (const int* i = first; i != last; ++i)
        {
            const tContactTrace& trace = m_contactTraces[*i];
            const float distance = DistanceSquared(geom.pos, trace.point2);
            if (fits(trace) && distance <= nearest)
            {
                found = *i;
                nearest = distance;
            }
        }
    }
    if (found >= 0)
    {
        m_nNextTrace = found + 1;
        tContactTrace* trace = &m_contactTraces[found];
        trace->taken = true;
        contact.SetAnchor(trace->anchor, trace->slip);
        return;
    }
    tPhysContactAnchor fresh = {};
    ToBody(fresh.point1, geom.body1, geom.pos);
    ToBody(fresh.point2, geom.body2, geom.pos);
    const float none[3] = {};
    contact.SetAnchor(fresh, none);
}
} // namespace PHYSICS
