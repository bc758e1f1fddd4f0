// The contact generator's step: every pair of geometries (masks, joints, sleep, bounds, then the
// pair test their kinds name), then each geometry against the ground plane and the level. Every
// contact written has a body first and its normal pointing into that body.
#include "quorblet/coll_man.h"

#include "quorblet/phys_body.h"
#include "quorblet/phys_world.h"

#include <cmath>

namespace COLLISION_BRUTE
{
using PHYSICS::cPhysJointContact;
using PHYSICS::cPhysObject;
using PHYSICS::tPhysContactGeomParam;

namespace
{
bool Disabled(const cPhysObject* body)
{
    return body && body->IsFlagSet(PHYSICS::PHYS_BODY_DISABLED);
}

bool Connected(const cPhysObject* a, const cPhysObject* b)
{
    if (!a || !b) return false;
    if (a == b) return true;
    return a->m_pWorld && a->m_pWorld->AreConnected(a, b);
}

bool Finite(const tAABB& box)
{
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(box.v(i))) return false;
    return true;
}

void Negate(tPhysContactGeomParam& contact)
{
    for (float& n : contact.normal)
        n = -n;
}

// Writes the contact with the given bodies; a contact whose first body is missing is turned round
// so that the body comes first.
void Emit(tPhysContactGeomParam contact, cPhysObject* first, cPhysObject* second, cPhysJointContact** joints,
          int& count)
{
    if (!first)
    {
        Negate(contact);
        first = second;
        second = nullptr;
    }
    contact.body1 = first;
    contact.body2 = second;
    joints[count++]->SetGeomParam(contact);
}
} // namespace

void cCollMan::Test(cPhysJointContact** joints, int& count, int maximum)
{
    if (g_pPhysCollMan) g_pPhysCollMan->TestGeoms(joints, count, maximum);
}

void cCollMan::TestGeoms(cPhysJointContact** joints, int& count, int maximum)
{
    for (cCollGeom* g = m_pFirst; g; g = g->GetNext())
        g->RemoveFlag(GEOM_BOUND_VALID);
    for (cCollGeom* r = m_pFirst; r; r = r->GetNext())
    {
        for (cCollGeom* s = r->GetNext(); s && count < maximum; s = s->GetNext())
            TestPair(*r, *s, joints, count, maximum);
        // The ground and the level give contacts only to a body that is awake and placed.
        if (!r->GetPhysModel() || Disabled(r->GetPhysModel()) || !Finite(r->GetBound())) continue;
        if (r->GetCollWith() & GEOM_COLLIDE_GROUND) TestGround(*r, joints, count, maximum);
        if ((r->GetCollWith() & GEOM_COLLIDE_LEVEL) && m_pLevel) TestLevel(*r, joints, count, maximum);
    }
}

void cCollMan::TestPair(cCollGeom& r, cCollGeom& s, cPhysJointContact** joints, int& count, int maximum)
{
    if (!r.MayCollide(s)) return;
    cPhysObject* b1 = r.GetPhysModel();
    cPhysObject* b2 = s.GetPhysModel();
    if (!b1 && !b2) return;
    if (Connected(b1, b2)) return;
    if (b1 && b2 && Disabled(b1) && Disabled(b2)) return;
    if (!r.GetBound().Touch(s.GetBound())) return;
    const cCollGeom* first = &r;
    const cCollGeom* second = &s;
    tPairTest test = r.GetColliderFn(s.GetType());
    if (!test)
    {
        test = s.GetColliderFn(r.GetType());
        if (!test) return;
        std::swap(first, second);
    }
    const int n = test(*first, *second, m_pair, PAIR_ROOM);
    // Every normal is turned to point into r.
    const bool intoR = (first == &r) == NormalIntoFirst(first->GetType(), second->GetType());
    for (int i = 0; i < n && count < maximum; ++i)
    {
        if (!intoR) Negate(m_pair[i]);
        Emit(m_pair[i], b1, b2, joints, count);
    }
}

void cCollMan::TestGround(cCollGeom& r, cPhysJointContact** joints, int& count, int maximum)
{
    const tPairTest test = r.GetColliderFn(GEOM_PLANE);
    if (!test || count >= maximum) return;
    cCollPlane ground;
    ground.SetParam(0.0f, 1.0f, 0.0f, 0.0f);
    const int n = test(r, ground, m_pair, PAIR_ROOM);
    for (int i = 0; i < n && count < maximum; ++i)
        Emit(m_pair[i], r.GetPhysModel(), nullptr, joints, count);
}

void cCollMan::TestLevel(cCollGeom& r, cPhysJointContact** joints, int& count, int maximum)
{
    const int n = r.TestWorld(*m_pLevel, m_world, m_worldData, WORLD_ROOM);
    for (int i = 0; i < n && count < maximum; ++i)
    {
        Emit(m_world[i], r.GetPhysModel(), nullptr, joints, count);
        r.ReportCollision(joints[count - 1]->GetGeomParam());
    }
}
} // namespace COLLISION_BRUTE
