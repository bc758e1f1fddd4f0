// cEntityPhysics: what entities ask of object physics: moving and shaping a body, linking it to
// the object physics manager, and writing and re-creating a body's own record in a game save.
// Object physics installs its own service with SetEntityPhysics when its first manager is made
// (unless another is installed); without one, entities keep their bodies but nothing moves them,
// and a save that holds a body cannot be read.
#pragma once

#include "quorblet/matrix.h"
#include "quorblet/vector.h"

class cByteStream;
class cJoint;
class cModel;
class cObjEntity;
class cPhysManager;
class cPhysicsObject;

// The collision callback a body may be given: (its user pointer, the other body's user pointer,
// null for the level). Its parameter says which collisions call it: 1 with bodies, 2 the level.
using tPhysCallBack = void (*)(void* user, void* other);

class cEntityPhysics
{
public:
    virtual ~cEntityPhysics() = default;

    virtual tVect3 GetPosition(const cPhysicsObject& body) = 0;
    virtual void SetPosition(cPhysicsObject& body, const tVect3& position) = 0;
    virtual m3x3 GetOrientation(const cPhysicsObject& body) = 0;
    virtual void SetOrientation(cPhysicsObject& body, const m3x3& orientation) = 0;
    virtual void SetMass(cPhysicsObject& body, float mass) = 0;
    // Half extents.
    virtual tVect3 GetDimensions(const cPhysicsObject& body) = 0;
    virtual void SetDimensions(cPhysicsObject& body, const tVect3& halfExtents) = 0;
    virtual void AddImpulse(cPhysicsObject& body, const tVect3& impulse, const tVect3& point) = 0;
    // The debug shape (bodies of the kind without one draw nothing).
    virtual void Draw(cPhysicsObject& body) = 0;
    virtual float ComputeMassFromModel(cPhysicsObject& body, cModel& model) = 0;
    virtual void SetEntity(cPhysicsObject& body, cObjEntity* entity) = 0;
    virtual tPhysCallBack GetCallBack(const cPhysicsObject& body, int& parameter) = 0;
    virtual void SetCallBack(cPhysicsObject& body, tPhysCallBack callback, void* user, int parameter) = 0;

    // The manager the body belongs to, or null.
    virtual cPhysManager* GetManager(const cPhysicsObject& body) = 0;
    // The body's index in its manager (-1 without one).
    virtual int GetIndex(const cPhysicsObject& body) = 0;
    virtual void AddObject(cPhysManager& manager, cPhysicsObject& body) = 0;
    virtual void RemoveObject(cPhysManager& manager, cPhysicsObject& body) = 0;
    // Null for an index that names no body.
    virtual cPhysicsObject* GetObjectA(cPhysManager& manager, int index) = 0;
    virtual void SetObjEntity(cPhysManager& manager, int index, cObjEntity* entity) = 0;
    // Null for an index that names no joint; -1 for a joint not in the manager.
    virtual cJoint* GetJoint(cPhysManager& manager, int index) = 0;
    virtual int GetJointIndex(cPhysManager& manager, const cJoint* joint) = 0;

    // A body's own record; Load gives null for a damaged record and leaves nothing behind.
    virtual int SaveBody(cByteStream& stream, const cPhysicsObject& body) = 0;
    virtual cPhysicsObject* LoadBody(cByteStream& stream) = 0;
};

// Null when object physics has installed nothing.
cEntityPhysics* GetEntityPhysics();
void SetEntityPhysics(cEntityPhysics* physics);
