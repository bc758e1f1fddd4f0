// Fixtures of the entity tests: object physics as games have it (the default world, the entity
// service object physics installs, bodies that count how many live), a model that counts what the
// entity pushes into it, and a game entity class registered for a test.
#pragma once

#include "quorblet/entity_physics.h"
#include "quorblet/model.h"
#include "quorblet/obj_entity.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_entities.h"
#include "quorblet/physics_object_world.h"

namespace test
{
// The default physics world and object physics' entity service while it lives.
class cObjectPhysicsScope
{
public:
    cObjectPhysicsScope() : m_savedWorld(world), m_savedService(GetEntityPhysics())
    {
        PhysWorldInit(0);
        SetEntityPhysics(&ObjectPhysicsForEntities());
    }
    ~cObjectPhysicsScope()
    {
        SetEntityPhysics(m_savedService);
        world = m_savedWorld;
    }
    cObjectPhysicsScope(const cObjectPhysicsScope&) = delete;
    cObjectPhysicsScope& operator=(const cObjectPhysicsScope&) = delete;

private:
    tWorld m_savedWorld;
    cEntityPhysics* m_savedService;
};

// A unit box (half size 0.5, mass 1) that counts the live ones, to tell a body deleted from one kept.
class cCountedBody : public cPhysicsObject
{
public:
    explicit cCountedBody(const tVect3& position = nullVect) : cPhysicsObject(1.0f, 0.5f, 0.5f, 0.5f, 0)
    {
        SetPosition(position);
        ++s_nLive;
    }
    ~cCountedBody() override { --s_nLive; }
    cCountedBody(const cCountedBody&) = delete;
    cCountedBody& operator=(const cCountedBody&) = delete;

    static inline int s_nLive = 0;
};

inline const tVect3& Position(const cPhysicsObject& body)
{
    return body.GetPhysData()->position;
}

// The body's mass in the units it was given (the data keeps a tenth).
inline float Mass(const cPhysicsObject& body)
{
    return 10.0f / body.GetPhysData()->invMass;
}

// A model that records what its entity pushes into it.
class cCountingModel : public cModel
{
public:
    using cModel::SetPos;
    void SetPos(const tVect3& position) override
    {
        ++positions;
        cModel::SetPos(position);
    }
    using cModel::SetRot;
    void SetRot(const tVect3& angles) override
    {
        ++rotations;
        cModel::SetRot(angles);
    }
    int GetModelType() override { return type; }
    // The model takes any name as a skin of its own when acceptSkin is set.
    int SetSkin(const char*, unsigned) override { return acceptSkin; }
    int Point2Point(const tVect3&, const tVect3&, int flags) override
    {
        lastFlags = flags;
        return 1;
    }
    // Every ray hits the model's origin, facing up.
    cBoneStatic* RayHitBone(const tVect3&, const tVect3&, tVect3& hit, tVect3* normal) override
    {
        hit = GetPos();
        if (normal) *normal = {0, 1, 0};
        return this;
    }

    int positions = 0;
    int rotations = 0;
    int type = MODEL_TYPE_BASE;
    int lastFlags = 0;
    int acceptSkin = 0;
};

// Entities of a manager made for the test, released with it.
inline cObjEntity* AddEntity(cObjManager& manager)
{
    return manager.Get(manager.AddEntity(new cObjEntity));
}
} // namespace test
