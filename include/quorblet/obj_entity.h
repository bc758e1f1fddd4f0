// What the model code asks of the game object that owns a model: its model, its physics body, its
// angles, its world box, its property bits, its ladder state, its reference count, and whether its
// object manager runs the server or the client side. The entities subsystem builds the full
// classes on these; an entity without an object manager counts as one of a game without network.
#pragma once

#include "quorblet/box.h"
#include "quorblet/model.h"
#include "quorblet/vector.h"

#include <cstdint>

class cModel;
class cPhysicsObject;

class cObjManager
{
public:
    virtual ~cObjManager() = default;
    // The plain manager runs both sides; a network client is no server, a server no client.
    virtual int IsServer() const { return 1; }
    virtual int IsClient() const { return 1; }
};

// Entity property: client-side parts run a plain body state machine.
constexpr uint32_t ENTITY_PROP_CLIENT_BODY = 0x2000;

class cObjEntity
{
public:
    virtual ~cObjEntity() = default;

    // Null when the entity has no model.
    virtual cModel* GetModel() const { return m_pModel; }
    void SetModel(cModel* model) { m_pModel = model; }
    // Null when the entity belongs to no manager.
    virtual cObjManager* GetObjMgr() const { return m_pObjMgr; }
    void SetObjMgr(cObjManager* manager) { m_pObjMgr = manager; }
    // Null when the entity has no physics body.
    cPhysicsObject* GetPhysicsObject() const { return m_pPhysicsObject; }
    void SetPhysicsObject(cPhysicsObject* body) { m_pPhysicsObject = body; }
    // Degrees: x pitch, y yaw, z roll.
    const tVect3& GetAngle() const { return m_vAngle; }
    void SetAngle(const tVect3& angle) { m_vAngle = angle; }
    const tAABB& GetBBox() const { return m_bbox; }
    // 1 when the entity does not block the segment: its model decides; without one nothing blocks.
    virtual int Point2Point(const tVect3& a, const tVect3& b) const
    {
        return m_pModel ? m_pModel->Point2Point(a, b, 0) : 1;
    }
    void SetBBox(const tAABB& box) { m_bbox = box; }
    // 1 when all the bits are set.
    virtual int TestProps(uint32_t bits) const { return (m_nProps & bits) == bits; }
    // Told when a ragdoll hands the model's bones back; game classes decide what moves next.
    virtual void CheckPhysics() {}
    void SetProps(uint32_t bits) { m_nProps = bits; }
    // Entities that climb ladders keep the state; the base never is on one.
    virtual int IsOnLadder() const { return 0; }
    virtual void SetOnLadder(int) {}
    // Seconds since the entity got onto its ladder.
    virtual float GetLadderTime() const { return 0.0f; }
    virtual void InternalAddRef() { ++m_nRefs; }
    virtual void InternalRelease() { --m_nRefs; }
    int GetRefCount() const { return m_nRefs; }

private:
    cModel* m_pModel = nullptr;
    cObjManager* m_pObjMgr = nullptr;
    cPhysicsObject* m_pPhysicsObject = nullptr;
    tVect3 m_vAngle = nullVect;
    tAABB m_bbox{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t m_nProps = 0;
    int m_nRefs = 0;
};
