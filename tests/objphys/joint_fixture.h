// Joint tests: a manager with room for bodies and joints, bodies it keeps, and joints made by
// kind and handed to it.
#pragma once

#include "quorblet/physics_object.h"
#include "quorblet/physics_object_joint.h"

#include "objphys_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace test
{
// Steps the constraints must hold their bodies through.
constexpr int kLongRun = 1000;

class cJointScene
{
public:
    explicit cJointScene(int32_t maxObjects = 64, int32_t maxJoints = 64) : manager(maxObjects, maxJoints) {}

    // A unit box (half size 0.5, mass 1) at p, registered.
    cPhysicsObject* Box(const tVect3& p)
    {
        bodies.push_back(std::make_unique<cPhysicsObject>(1.0f, 0.5f, 0.5f, 0.5f, 0));
        cPhysicsObject* body = bodies.back().get();
        body->SetPosition(p);
        EXPECT_EQ(manager.AddObject(body, 1), 1);
        return body;
    }

    // A joint of the kind on the bodies, its constraint of class T, handed to the manager after
    // set-up runs on it.
    template <class T, class tSetUp>
    T* Joint(PhysJointType type, cPhysicsObject* a, cPhysicsObject* b, tSetUp setUp)
    {
        auto* joint = new cJoint(type);
        joint->SetBodies(a, b);
        T* c = static_cast<T*>(joint->GetConstraint());
        setUp(*c);
        EXPECT_EQ(manager.AddJoint(joint), 1);
        return c;
    }

    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
            manager.Update(0.01f);
    }

    WorldScope world;
    // The bodies go before the manager, which owns the joints.
    cPhysManager manager;
    std::vector<std::unique_ptr<cPhysicsObject>> bodies;
};

inline const tVect3& Pos(const cPhysicsObject* body)
{
    return body->GetPhysData()->position;
}
} // namespace test
