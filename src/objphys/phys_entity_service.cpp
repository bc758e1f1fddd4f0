// The entity service of object physics: what entities ask of their bodies and of the manager
// they link them to, answered by the bodies and the manager themselves.
#include "quorblet/entity_physics.h"

#include "quorblet/bsp_model.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_entities.h"
#include "quorblet/physics_object_joint.h"

#include "phys_constants.h"

namespace
{
// Adapts the entity-facing physics interface to the bodies and managers of this library. Calls are
// passed to the body or manager they name, and the service keeps no state of its own, so a single
// shared instance is enough. InstallObjectPhysicsForEntities registers that instance, after which
// entities reach it through GetEntityPhysics.
cPhysicsObject& Mutable(const cPhysicsObject& body)
{
    return const_cast<cPhysicsObject&>(body);
}

// Mostly plain forwarding; the methods that add something handle a missing manager, a stale joint,
// a model without brushes or a failed load.
class cObjectPhysicsService final : public cEntityPhysics
{
public:
    tVect3 GetPosition(const cPhysicsObject& body) override { return body.GetPhysData()->position; }
    void SetPosition(cPhysicsObject& body, const tVect3& position) override { body.SetPosition(position); }
    m3x3 GetOrientation(const cPhysicsObject& body) override { return body.GetPhysData()->orientation; }
    void SetOrientation(cPhysicsObject& body, const m3x3& orientation) override
    {
        body.SetOrientation(orientation);
    }
    void SetMass(cPhysicsObject& body, float mass) override { body.SetMass(mass); }
    tVect3 GetDimensions(const cPhysicsObject& body) override { return body.dimensions; }
    void SetDimensions(cPhysicsObject& body, const tVect3& halfExtents) override
    {
        body.SetDimensions(halfExtents);
    }
    void AddImpulse(cPhysicsObject& body, const tVect3& impulse, const tVect3& point) override
    {
        body.AddImpulse(impulse, point);
    }
    // Bodies have no debug shape of their own.
    void Draw(cPhysicsObject&) override {}
    // A model that only calls itself a brush model has no boxes to weigh: the body keeps its mass.
    float ComputeMassFromModel(cPhysicsObject& body, cModel& model) override
    {
        // The cast checks the real type instead of trusting what the model says of itself. The
        // leading :: picks the free function, as the member of the same name would hide it.
        if (const auto* brush = dynamic_cast<const cBspModel*>(&model))
            return ::ComputeMassFromModel(body, *brush);
        const float invMass = body.GetPhysData()->invMass;
        // Gives the mass back in user units. A mass of 5 is kept as 0.5, so invMass is 2 and 10 /
        // 2 returns 5. An invMass of zero would divide by zero, so it reports 0.
        return invMass > 0.0f ? kPhysDataToUser / invMass : 0.0f;
    }
    void SetEntity(cPhysicsObject& body, cObjEntity* entity) override { body.SetEntity(entity); }
    tPhysCallBack GetCallBack(const cPhysicsObject& body, int& parameter) override
    {
        parameter = body.callbackFlags;
        return body.callback;
    }
    void SetCallBack(cPhysicsObject& body, tPhysCallBack callback, void* user, int parameter) override
    {
        body.SetCallBack(callback, user, parameter);
    }

    cPhysManager* GetManager(const cPhysicsObject& body) override { return body.GetPhysManager(); }
    // An index means something only inside a manager, so a body without one gets -1.
    int GetIndex(const cPhysicsObject& body) override { return body.GetPhysManager() ? body.GetIndex() : -1; }
    void AddObject(cPhysManager& manager, cPhysicsObject& body) override { manager.AddObject(&body, 1); }
    void RemoveObject(cPhysManager& manager, cPhysicsObject& body) override
    {
        manager.RemoveObject(&body, 0, 1);
    }
    cPhysicsObject* GetObjectA(cPhysManager& manager, int index) override
    {
        return manager.GetObjectA(index);
    }
    void SetObjEntity(cPhysManager& manager, int index, cObjEntity* entity) override
    {
        manager.SetObjEntity(index, entity);
    }
    cJoint* GetJoint(cPhysManager& manager, int index) override { return manager.GetJoint(index); }
    int GetJointIndex(cPhysManager& manager, const cJoint* joint) override
    {
        // The slot must still hold this very joint; a null joint, one of another manager or one no
        // longer in its slot gives -1.
        return joint && joint->GetPhysManager() == &manager && manager.GetJoint(joint->GetIndex()) == joint
                   ? joint->GetIndex()
                   : -1;
    }

    int SaveBody(cByteStream& stream, const cPhysicsObject& body) override
    {
        // Save takes a non-const body, hence the cast.
        return cPhysManager::Save(stream, &Mutable(body));
    }
    cPhysicsObject* LoadBody(cByteStream& stream) override
    {
        cPhysicsObject* body = nullptr;
        // A failed load returns null, whatever was left in body.
        return cPhysManager::Load(stream, body) ? body : nullptr;
    }
};
} // namespace

cEntityPhysics& ObjectPhysicsForEntities()
{
    // Built on the first call and shared by all later ones.
    static cObjectPhysicsService service;
    return service;
}

void InstallObjectPhysicsForEntities()
{
    // A service that is already installed stays, so calling this again changes nothing.
    if (!GetEntityPhysics()) SetEntityPhysics(&ObjectPhysicsForEntities());
}
