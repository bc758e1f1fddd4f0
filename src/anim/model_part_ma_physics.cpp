// cModelPartMA: moving the owner's physics body with the velocity of the blend tree.
#include "quorblet/model_part_ma.h"

#include "quorblet/mixed_anim_control.h"
#include "quorblet/model.h"
#include "quorblet/obj_entity.h"
#include "quorblet/physics_object.h"

cPhysicsObject* cModelPartMA::GetOwnerPhysics() const
{
    const cObjEntity* owner = m_pModel ? m_pModel->GetOwner() : nullptr;
    cPhysicsObject* body = owner ? owner->GetPhysicsObject() : nullptr;
    return body && body->GetPhysManager() ? body : nullptr;
}

void cModelPartMA::UpdatePhysics()
{
    cPhysicsObject* body = m_pMachine ? GetOwnerPhysics() : nullptr;
    if (!body) return;
    if (m_pMixedControl) SetVelocity(m_pMixedControl->GetCharacterVelocity());
    const tVect3 velocity = GetVelocity();
    if (velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z <= MIN_MOVE_SPEED2)
    {
        body->UserStop();
        return;
    }
    // The tree moves the character in its own space; the body moves in the world.
    SetVelocity(velocity * m_pModel->GetRot());
    body->Move(GetVelocity());
}
