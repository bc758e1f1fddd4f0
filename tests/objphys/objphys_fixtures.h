// Shared set-up of the object physics tests: the default world for the length of a test, and
// bodies registered at a chosen slot of a manager.
#pragma once

#include "quorblet/physics_object.h"
#include "quorblet/physics_object_world.h"

#include "contact_builder.h"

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

// A body of the manager at a slot, as the manager registers it.
inline std::unique_ptr<cPhysicsObject> BodyAt(cPhysManager& manager, int32_t slot)
{
    auto body = std::make_unique<cPhysicsObject>();
    body->SetPhysManager(&manager);
    body->GetPhysData()->index = slot;
    return body;
}

// A unit box (half size 0.5, mass 1) standing at x, y.
inline std::unique_ptr<cPhysicsObject> BoxAt(float x, float y)
{
    auto box = std::make_unique<cPhysicsObject>(1.0f, 0.5f, 0.5f, 0.5f, 0);
    box->SetPosition(x, y, 0);
    return box;
}
} // namespace test
