// A physics manager whose collision step is a floor at y = 0 and piles of upright unit boxes
// (half size 0.5): each active box whose bottom reaches the floor gets a floor contact, each pile
// pair in which a box is active the contact of the lower with the upper. It stands in for the real
// collision step in tests and benchmarks.
#pragma once

#include "quorblet/physics_object.h"

#include "contact_builder.h"

#include <cmath>
#include <utility>
#include <vector>

namespace test
{
class cStackContactsManager : public cPhysManager
{
public:
    using cPhysManager::cPhysManager;

    // Upper stands on lower.
    void Pile(cPhysicsObject* lower, cPhysicsObject* upper) { m_pairs.emplace_back(lower, upper); }

    // Kind of the newest collision record seen at the end of a step, -1 before any.
    int32_t lastRecordKind = -1;

    void TestColisions() override
    {
        const cPhysIndexSet& active = *activeObjects->set;
        const std::vector<int32_t> slots(active.items, active.items + active.count);
        for (int32_t slot : slots)
            TouchFloor(objects[slot]);
        for (const auto& [lower, upper] : m_pairs)
            Stack(lower, upper);
    }

    // The stand-in answers its contacts as it finds them.
    void SolveColisions() override
    {
        if (const tPhysManagerColisionData* last = GetLastCollisionData()) lastRecordKind = last->kind;
        EndColisionStep();
    }

private:
    static void AddBottomCorners(cPhysObj& data)
    {
        for (float x : {-0.5f, 0.5f})
            for (float z : {-0.5f, 0.5f})
                data.AddSupportPoint(data.position + tVect3(x, -0.5f, z));
    }

    void TouchFloor(cPhysicsObject* body)
    {
        cPhysObj& data = *body->GetPhysData();
        const float bottom = data.position.y - 0.5f;
        if (bottom > 0.001f) return;
        data.flags |= PHYS_STATE_COLLIDED;
        AddBottomCorners(data);
        _tColision col = test::Contact(tVect3(data.position.x, 0, data.position.z), yAxis,
                                       std::fmax(-bottom, 0.0f), data.position);
        AddPhysManagerColisionData({1, 0, body->GetIndex(), -1, 0.0f, col});
        body->SolveColisions(nullptr, col, nullVect);
    }

    void Stack(cPhysicsObject* lower, cPhysicsObject* upper)
    {
        cPhysObj& a = *lower->GetPhysData();
        cPhysObj& b = *upper->GetPhysData();
        if (!(a.flags & PHYS_STATE_ACTIVE) && !(b.flags & PHYS_STATE_ACTIVE)) return;
        const float gap = b.position.y - a.position.y;
        if (gap <= 0.0f || gap > 1.001f) return;
        a.flags |= PHYS_STATE_COLLIDED;
        b.flags |= PHYS_STATE_COLLIDED;
        AddBottomCorners(b);
        _tColision col =
            test::Contact(a.position + tVect3(0, 0.5f, 0), yAxis, std::fmax(1.0f - gap, 0.0f), nullVect);
        AddPhysManagerColisionData({0, -1, lower->GetIndex(), upper->GetIndex(), 0.0f, col});
        lower->SolveColisions(upper, col, nullVect);
    }

    std::vector<std::pair<cPhysicsObject*, cPhysicsObject*>> m_pairs;
};
} // namespace test
