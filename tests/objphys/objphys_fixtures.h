// Shared set-up of the object physics tests: the default world for the length of a test, and
// bodies registered at a chosen slot of a manager.
#pragma once

#include "quorblet/physics_object.h"
#include "quorblet/physics_object_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace test
{
// The default world parameters while it lives; the earlier ones after.
class WorldScope
{
public:
    WorldScope() : m_saved(world) { EXPECT_EQ(PhysWorldInit(0), 1); }
    ~WorldScope() { world = m_saved; }
    WorldScope(const WorldScope&) = delete;
    WorldScope& operator=(const WorldScope&) = delete;

private:
    tWorld m_saved;
};

// A contact at point p along n with depth d, carrying the surface point the responses push out to
// (for a level contact the manager hands on, the body's position).
inline _tColision Contact(const tVect3& p, const tVect3& n, float depth, const tVect3& surface)
{
    _tColision col{};
    col.point = p;
    col.normal = n;
    col.depth = depth;
    col.reserved0[0] = surface.x;
    col.reserved0[1] = surface.y;
    col.reserved0[2] = surface.z;
    return col;
}

// A body of the manager at a slot, as the manager registers it.
inline std::unique_ptr<cPhysicsObject> BodyAt(cPhysManager& manager, int32_t slot)
{
    auto body = std::make_unique<cPhysicsObject>();
    body->SetPhysManager(&manager);
    body->GetPhysData()->index = slot;
    return body;
}
} // namespace test
