// cObjEntity and its physics body: linking it to the object physics manager, following it, pushing it.
#include "quorblet/obj_entity.h"

#include "quorblet/entity_physics.h"
#include "quorblet/physics_object.h"

// Takes a body that stays with its keeper. A body the entity owned is deleted first; a lent one is
// just replaced. Null leaves the entity without a body.
void cObjEntity::SetPhysicsObject(cPhysicsObject* body)
{
    if (m_pPhysics && !m_bBodyLent) DestroyPhysModel();
    m_pPhysics = body;
    m_bBodyLent = body != nullptr;
}

// Same as SetPhysicsObject, but clears the lent flag afterwards, so the entity deletes the body
// later.
void cObjEntity::AdoptPhysicsObject(cPhysicsObject* body)
{
    SetPhysicsObject(body);
    m_bBodyLent = false;
}

// Forgets the body without deleting it; if the entity owned it, the caller must now take care of
// it.
void cObjEntity::ReleasePhysicsObject()
{
    m_pPhysics = nullptr;
    m_bBodyLent = false;
}

void cObjEntity::DestroyPhysModel()
{
    // A lent body is merely forgotten. Removal from the manager is not done here;
    // UnlinkWithPhysics does that before it calls this.
    if (!m_bBodyLent) delete m_pPhysics;
    ReleasePhysicsObject();
}

void cObjEntity::SetBodyPosition()
{
    if (m_pPhysics && GetEntityPhysics()) GetEntityPhysics()->SetPosition(*m_pPhysics, m_vPos);
}

void cObjEntity::LinkWithPhysics(cPhysManager* manager)
{
    cEntityPhysics* physics = GetEntityPhysics();
    // A body that already has a manager is left alone, so repeated calls do not add it twice.
    if (!manager || !m_pPhysics || !physics || physics->GetManager(*m_pPhysics)) return;
    physics->AddObject(*manager, *m_pPhysics);
    physics->SetEntity(*m_pPhysics, this);
}

void cObjEntity::UnlinkWithPhysics(int destroy)
{
    if (!m_pPhysics) return;
    cEntityPhysics* physics = GetEntityPhysics();
    // The removal needs the physics interface and a manager, but the body is still destroyed on
    // request without them.
    if (physics)
        if (cPhysManager* manager = physics->GetManager(*m_pPhysics))
            physics->RemoveObject(*manager, *m_pPhysics);
    if (destroy) DestroyPhysModel();
}

void cObjEntity::CheckPhysics()
{
    cEntityPhysics* physics = GetEntityPhysics();
    if (!m_pPhysics || !physics) return;
    // Copies from body to entity, the reverse of Move, so it uses SetPos, which does not write to
    // the body.
    SetPos(physics->GetPosition(*m_pPhysics));
    // Bodies whose rotation should not show on the entity stop here with the position alone.
    if (!TestProps(ENTITY_PROP_PHYS_ORIENTATION)) return;
    tVect3 angle;
    MatToAngles(physics->GetOrientation(*m_pPhysics), angle.z, angle.x, angle.y);
    SetAngle(angle);
}

void cObjEntity::Impulse(tVect3&, tVect3& dir, float strength)
{
    cEntityPhysics* physics = GetEntityPhysics();
    if (!m_pPhysics || !physics) return;
    // Works on a copy, so the caller's vector stays as it was. Only its direction counts: (0, 0,
    // 5) with strength 10 pushes by (0, 0, 10). The first parameter is unused.
    tVect3 push = dir;
    VectNor(push);
    physics->AddImpulse(*m_pPhysics, push * strength, nullVect);
}
