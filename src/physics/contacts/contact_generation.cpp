// The contact generator's step: every pair of geometries (masks, joints, sleep, bounds, then the
// pair test their kinds name), then each geometry against the ground plane and the level. Every
// contact written has a body first and its normal pointing into that body.
#include "quorblet/coll_man.h"

#include "quorblet/phys_body.h"
#include "quorblet/phys_world.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

void cCollMan::GatherPairFilter()
{
    tPairFilter& f = m_filter;
    for (auto& values : f.bound)
        values.clear();
    f.sweepKey.clear();
    f.category.clear();
    f.collideWith.clear();
    f.geometry.clear();
    for (cCollGeom* g = m_pFirst; g; g = g->GetNext())
    {
        g->RemoveFlag(GEOM_BOUND_VALID);
        const tAABB& bound = g->GetBound();
        for (int k = 0; k < 6; ++k)
            f.bound[k].push_back(bound.v(k));
        // Empty, inverted or NaN extents along x meet nothing; they sort last.
        f.sweepKey.push_back(bound.min.x < bound.max.x ? bound.min.x
                                                       : std::numeric_limits<float>::infinity());
        f.category.push_back(g->GetCollCategory());
        f.collideWith.push_back(g->GetCollWith());
        f.geometry.push_back(g);
    }
}

void cCollMan::FindPairs()
{
    tPairFilter& f = m_filter;
    const uint32_t n = uint32_t(f.geometry.size());
    if (f.order.size() != n)
    {
        f.order.resize(n);
        for (uint32_t i = 0; i < n; ++i)
            f.order[i] = i;
    }
    const float* key = f.sweepKey.data();
    // Insertion sort: the order of the last test is nearly right.
    for (uint32_t k = 1; k < n; ++k)
    {
        const uint32_t moving = f.order[k];
        uint32_t at = k;
        for (; at > 0 && key[f.order[at - 1]] > key[moving]; --at)
            f.order[at] = f.order[at - 1];
        f.order[at] = moving;
    }
    f.swept.resize(n);
    for (uint32_t k = 0; k < n; ++k)
    {
        const uint32_t g = f.order[k];
        f.swept[k] = {key[g],        f.bound[3][g], f.bound[1][g], f.bound[4][g],
                      f.bound[2][g], f.bound[5][g], f.category[g], f.collideWith[g]};
    }
    f.pairs.clear();
    const auto* swept = f.swept.data();
    for (uint32_t k = 0; k < n; ++k)
    {
        const auto& a = swept[k];
        if (a.key == std::numeric_limits<float>::infinity()) break;
        for (uint32_t l = k + 1; l < n; ++l)
        {
            const auto& b = swept[l];
            if (!(b.key < a.maxX)) break;
            if (!(a.key < b.maxX) || !(a.maxY > b.minY && a.minY < b.maxY) ||
                !(a.maxZ > b.minZ && a.minZ < b.maxZ))
                continue;
            if (!(b.collideWith & a.category) && !(b.category & a.collideWith)) continue;
            const uint32_t first = std::min(f.order[k], f.order[l]),
                           second = std::max(f.order[k], f.order[l]);
            f.pairs.push_back(uint64_t(first) << 32 | second);
        }
    }
    std::sort(f.pairs.begin(), f.pairs.end());
}

void cCollMan::TestGeoms(cPhysJointContact** joints, int& count, int maximum)
{
    // Every bound is computed once per test.
    GatherPairFilter();
    FindPairs();
    const tPairFilter& f = m_filter;
    auto pair = f.pairs.begin();
    for (uint32_t i = 0; i < uint32_t(f.geometry.size()); ++i)
    {
        // The pairs with a later geometry, in list order.
        for (; pair != f.pairs.end() && uint32_t(*pair >> 32) == i; ++pair)
            if (count < maximum)
                TestPair(*f.geometry[i], *f.geometry[uint32_t(*pair)], joints, count, maximum);
        // The ground and the level give contacts only to a body that is awake and placed.
        cCollGeom& r = *f.geometry[i];
        if (!r.GetPhysModel() || Disabled(r.GetPhysModel()) || !Finite(r.GetBound())) continue;
        if (f.collideWith[i] & GEOM_COLLIDE_GROUND) TestGround(r, joints, count, maximum);
        if ((f.collideWith[i] & GEOM_COLLIDE_LEVEL) && m_pLevel) TestLevel(r, joints, count, maximum);
    }
}

void cCollMan::TestPair(cCollGeom& r, cCollGeom& s, cPhysJointContact** joints, int& count, int maximum)
{
    cPhysObject* b1 = r.GetPhysModel();
    cPhysObject* b2 = s.GetPhysModel();
    if (!b1 && !b2) return;
    if (Connected(b1, b2)) return;
    if (b1 && b2 && Disabled(b1) && Disabled(b2)) return;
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
