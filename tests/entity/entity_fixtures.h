// Fixtures of the entity tests: object physics doubles (bodies that keep what they are told, a
// physics manager holding them by index, a service that saves a body's own record), a model
// that counts what the entity pushes into it, and a game entity class registered for a test.
#pragma once

#include "quorblet/byte_stream.h"
#include "quorblet/entity_physics.h"
#include "quorblet/model.h"
#include "quorblet/obj_entity.h"
#include "quorblet/physics_object.h"

#include <memory>
#include <vector>

namespace test
{
class cTestBody : public cPhysicsObject
{
public:
    cTestBody() { ++s_nLive; }
    ~cTestBody() override { --s_nLive; }
    cTestBody(const cTestBody&) = delete;
    cTestBody& operator=(const cTestBody&) = delete;

    tVect3 position = nullVect;
    tVect3 velocity = nullVect;
    m3x3 orientation = i3x3;
    float mass = 1.0f;
    tVect3 dimensions = nullVect;
    tVect3 impulse = nullVect;
    cPhysManager* manager = nullptr;
    int index = -1;
    cObjEntity* entity = nullptr;
    tPhysCallBack callback = nullptr;
    void* user = nullptr;
    int parameter = 0;

    static inline int s_nLive = 0;
};

// Bodies by index; the manager does not own them (their entities do).
class cTestPhysManager : public cPhysManager
{
public:
    std::vector<cTestBody*> bodies;
};

// Installed for as long as it lives.
class cTestPhysics : public cEntityPhysics
{
public:
    cTestPhysics() { SetEntityPhysics(this); }
    ~cTestPhysics() override { SetEntityPhysics(nullptr); }
    cTestPhysics(const cTestPhysics&) = delete;
    cTestPhysics& operator=(const cTestPhysics&) = delete;

    static cTestBody& Body(const cPhysicsObject& body)
    {
        return const_cast<cTestBody&>(static_cast<const cTestBody&>(body));
    }

    tVect3 GetPosition(const cPhysicsObject& body) override { return Body(body).position; }
    void SetPosition(cPhysicsObject& body, const tVect3& position) override
    {
        Body(body).position = position;
    }
    m3x3 GetOrientation(const cPhysicsObject& body) override { return Body(body).orientation; }
    void SetOrientation(cPhysicsObject& body, const m3x3& orientation) override
    {
        Body(body).orientation = orientation;
    }
    void SetMass(cPhysicsObject& body, float mass) override { Body(body).mass = mass; }
    tVect3 GetDimensions(const cPhysicsObject& body) override { return Body(body).dimensions; }
    void SetDimensions(cPhysicsObject& body, const tVect3& half) override { Body(body).dimensions = half; }
    void AddImpulse(cPhysicsObject& body, const tVect3& impulse, const tVect3&) override
    {
        Body(body).impulse = impulse;
    }
    void Draw(cPhysicsObject&) override {}
    float ComputeMassFromModel(cPhysicsObject&, cModel&) override { return modelMass; }
    void SetEntity(cPhysicsObject& body, cObjEntity* entity) override { Body(body).entity = entity; }
    tPhysCallBack GetCallBack(const cPhysicsObject& body, int& parameter) override
    {
        parameter = Body(body).parameter;
        return Body(body).callback;
    }
    void SetCallBack(cPhysicsObject& body, tPhysCallBack callback, void* user, int parameter) override
    {
        Body(body).callback = callback;
        Body(body).user = user;
        Body(body).parameter = parameter;
    }
    cPhysManager* GetManager(const cPhysicsObject& body) override { return Body(body).manager; }
    int GetIndex(const cPhysicsObject& body) override { return Body(body).index; }
    void AddObject(cPhysManager& manager, cPhysicsObject& body) override
    {
        auto& bodies = static_cast<cTestPhysManager&>(manager).bodies;
        Body(body).manager = &manager;
        Body(body).index = int(bodies.size());
        bodies.push_back(&Body(body));
    }
    void RemoveObject(cPhysManager& manager, cPhysicsObject& body) override
    {
        static_cast<cTestPhysManager&>(manager).bodies[size_t(Body(body).index)] = nullptr;
        Body(body).manager = nullptr;
    }
    cPhysicsObject* GetObjectA(cPhysManager& manager, int index) override
    {
        auto& bodies = static_cast<cTestPhysManager&>(manager).bodies;
        return index >= 0 && size_t(index) < bodies.size() ? bodies[size_t(index)] : nullptr;
    }
    void SetObjEntity(cPhysManager& manager, int index, cObjEntity* entity) override
    {
        static_cast<cTestPhysManager&>(manager).bodies[size_t(index)]->entity = entity;
    }
    cJoint* GetJoint(cPhysManager&, int index) override
    {
        return index >= 0 && index < kJoints ? Joint(index) : nullptr;
    }
    int GetJointIndex(cPhysManager&, const cJoint* joint) override
    {
        for (int i = 0; i < kJoints; ++i)
            if (Joint(i) == joint) return i;
        return -1;
    }
    // Position, velocity, mass and dimensions.
    int SaveBody(cByteStream& stream, const cPhysicsObject& body) override
    {
        const cTestBody& b = Body(body);
        return stream.Write(&b.position, 12) && stream.Write(&b.velocity, 12) && stream.WriteFloat(b.mass) &&
               stream.Write(&b.dimensions, 12);
    }
    cPhysicsObject* LoadBody(cByteStream& stream) override
    {
        auto body = std::make_unique<cTestBody>();
        if (!stream.Read(&body->position, 12) || !stream.Read(&body->velocity, 12) ||
            !stream.Read(&body->mass, 4) || !stream.Read(&body->dimensions, 12))
            return nullptr;
        return body.release();
    }

    // Joints are only named, never used: addresses in a block of their own.
    static constexpr int kJoints = 3;
    static cJoint* Joint(int index) { return reinterpret_cast<cJoint*>(&s_joints[index]); }
    static inline char s_joints[kJoints] = {};
    float modelMass = 42.0f;
};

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
