// cDynaSkeletonRigid: a ragdoll on the rigid-body solver.
#include "quorblet/dyna_skeleton_rigid.h"

#include "quorblet/bone.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/coll_man.h"
#include "quorblet/dyna_control_rigid.h"
#include "quorblet/model_log.h"
#include "quorblet/phys_bridge.h"
#include "quorblet/phys_world.h"

#include <cstring>
#include <vector>

// Simulates a ragdoll as rigid bodies, joints and collision shapes that change homes. Create loads
// them into m_pBodies and m_pShapes, the containers they rest in while inactive. Activation with
// simulate set moves them into g_pPhysWorld and g_pPhysCollMan, which empties the containers, and
// deactivation brings them back. While the ragdoll runs, the controls are the way to reach its
// pieces, so they must outlive the move home.
QB_REGISTER_MODEL_CLASS(cDynaSkeletonRigid, "DynaSkeletonRigid", &MODEL_REPLICATOR(cDynaSkeleton), 32, 8);

namespace
{
constexpr float kDynaRigidImpulseScale = 10.0f;

void DynaRigidAddBound(tAABB& box, const tAABB& bound)
{
    box.Add(bound.min);
    box.Add(bound.max);
}

// Moves a body between worlds; 0 when `from` did not hold it.
int DynaRigidMoveBody(PHYSICS::cPhysObject* body, PHYSICS::cPhysWorld& from, PHYSICS::cPhysWorld& to)
{
    // A body is added only if it was really taken out, so it never lands in a world twice.
    // MoveHome relies on this when it asks for the same body again.
    if (!from.RemoveObject(body)) return 0;
    to.AddObject(body);
    return 1;
}

// Moves a joint between worlds, attached to the same bodies as before.
void DynaRigidMoveJoint(PHYSICS::cPhysJoint* joint, PHYSICS::cPhysWorld& from, PHYSICS::cPhysWorld& to)
{
    // Both ends are read before the joint leaves its world, because they are set again after it
    // has joined the new one.
    PHYSICS::cPhysObject* first = joint->GetBody(0);
    PHYSICS::cPhysObject* second = joint->GetBody(1);
    from.RemoveJoint(joint);
    to.AddJoint(joint);
    joint->SetBodies(first, second);
}
} // namespace

cDynaSkeletonRigid::~cDynaSkeletonRigid()
{
    // Has to come before DestroyControls: MoveHome finds the bodies and shapes through the
    // controls, and DeleteContainers can only clear what is back in the containers.
    PhysDeactivate(cBspTree::useServer);
    DestroyControls();
    DeleteContainers();
}

void cDynaSkeletonRigid::DeleteContainers()
{
    if (m_pBodies)
    {
        m_pBodies->Clear();
        delete m_pBodies;
        m_pBodies = nullptr;
    }
    if (m_pShapes)
    {
        m_pShapes->Clean();
        delete m_pShapes;
        m_pShapes = nullptr;
    }
}

cPhysicsBaseClass* cDynaSkeletonRigid::GetPhysModel()
{
    return m_pBodies;
}

cCollisionBaseClass* cDynaSkeletonRigid::GetCollModel()
{
    return m_pShapes;
}

int cDynaSkeletonRigid::CreatePhysModel(unsigned type)
{
    m_nPhysType = type;
    if (!m_pBodies) m_pBodies = PHYSICS::CreatePhysSkelCtrl();
    if (!m_pShapes) m_pShapes = new COLLISION_BRUTE::cCollComplex;
    return m_pBodies && m_pShapes;
}

tVect3 cDynaSkeletonRigid::GetPhysModelPos()
{
    return m_controls.empty() ? nullVect : m_controls[0]->GetPos(0);
}

// Two positions per control, with the even index naming end 1 and the odd index end 0. Index 4 is
// end 1 of control 2, and index 5 is end 0 of the same control. SetPos uses the same mapping.
tVect3 cDynaSkeletonRigid::GetPos(int index)
{
    if (index < 0 || index >= GetPosCount()) return nullVect;
    return m_controls[size_t(index / 2)]->GetPos(index % 2 == 0 ? 1 : 0);
}

void cDynaSkeletonRigid::SetPos(int index, const tVect3& position)
{
    if (index < 0 || index >= GetPosCount()) return;
    m_controls[size_t(index / 2)]->SetPos(index % 2 == 0 ? 1 : 0, position);
}

// Pairs shapes with bodies by id and reads nothing from the stream, so both containers must be
// loaded first. A shape whose id matches no body is left as it is.
void cDynaSkeletonRigid::LoadPhysCollConnections(cByteStream&)
{
    if (!m_pBodies || !m_pShapes) return;
    for (COLLISION_BRUTE::cCollGeom* shape = m_pShapes->GetFirstGeom(); shape; shape = shape->GetNext())
        if (PHYSICS::cPhysObject* body = m_pBodies->FindBodyId(shape->GetBodyId())) shape->AttachBody(body);
}

void cDynaSkeletonRigid::GetAABB(tAABB& box)
{
    box.Init();
    for (cDynaControl* control : m_controls)
        if (auto* rigid = dynamic_cast<cDynaControlRigid*>(control); rigid && rigid->GetCollModel())
            DynaRigidAddBound(box, rigid->GetCollModel()->GetBound());
}

// Reads bodies and then shapes, the same order as Create, but into scratch containers, so the live
// ragdoll is untouched. A shape load that returns zero counts as a failure too.
int cDynaSkeletonRigid::TestPhysState(cByteStream& stream)
{
    PHYSICS::cPhysSkelCtrl* bodies = PHYSICS::CreatePhysSkelCtrl();
    COLLISION_BRUTE::cCollComplex shapes;
    const int sound = bodies->Load(stream) && shapes.Load(stream) > 0;
    bodies->Clear();
    delete bodies;
    return sound;
}

int cDynaSkeletonRigid::Create(cByteStream& stream)
{
    DestroyControls();
    if (m_pBodies)
        m_pBodies->Clear();
    else
        m_pBodies = PHYSICS::CreatePhysSkelCtrl();
    if (m_pShapes)
    {
        m_pShapes->Clean();
        delete m_pShapes;
    }
    m_pShapes = new COLLISION_BRUTE::cCollComplex;
    if (!m_pBodies->Load(stream) || m_pShapes->Load(stream) <= 0) return 0;
    LoadPhysCollConnections(stream);
    if (m_pSource) CloneControls();
    return 1;
}

void cDynaSkeletonRigid::Rescale()
{
    if (!m_pBodies) return;
    for (cDynaControl* control : m_controls)
    {
        control->Preactivate();
        if (auto* rigid = dynamic_cast<cDynaControlRigid*>(control)) rigid->Rescale();
    }
    // Only joints still in m_pBodies are reached, so rescaling belongs before MoveIntoWorld
    // empties that list. Each joint takes the x scale of its first body's bone; without such a
    // bone it keeps its size.
    for (PHYSICS::cPhysJoint* joint = m_pBodies->GetFirstJoint(); joint; joint = joint->GetNext())
    {
        auto* body = dynamic_cast<PHYSICS::cPhysObjectBone*>(joint->GetBody(0));
        cBone* bone = body ? FindSkeletonBone(body->GetBoneName()) : nullptr;
        if (bone) joint->Scale(bone->GetScale().x);
    }
}

void cDynaSkeletonRigid::ReportWideBound()
{
    tAABB box;
    GetAABB(box);
    // A box with min past max got no shape at all, so there is no size to report.
    if (box.min.x > box.max.x || VectLen(box.max - box.min) <= MAX_BOUND_DIAGONAL) return;
    cDebugSystem::SendToLog(0, "PhysActivate: bound too large: %g %g %g; %g %g %g\n", box.min.x, box.min.y,
                            box.min.z, box.max.x, box.max.y, box.max.z);
}

void cDynaSkeletonRigid::MoveIntoWorld()
{
    if (g_pPhysWorld && m_pBodies)
    {
        // Each pass takes the head of the list until none is left. Bodies go before joints so that
        // a joint is attached to bodies already in its new world.
        while (PHYSICS::cPhysObject* body = m_pBodies->GetFirstBody())
            DynaRigidMoveBody(body, *m_pBodies, *g_pPhysWorld);
        while (PHYSICS::cPhysJoint* joint = m_pBodies->GetFirstJoint())
            DynaRigidMoveJoint(joint, *m_pBodies, *g_pPhysWorld);
    }
    if (!g_pPhysCollMan || !m_pShapes) return;
    while (COLLISION_BRUTE::cCollGeom* shape = m_pShapes->GetFirstGeom())
        g_pPhysCollMan->AddGeom(shape);
    ReportWideBound();
}

void cDynaSkeletonRigid::MoveHome()
{
    for (cDynaControl* control : m_controls)
    {
        auto* rigid = dynamic_cast<cDynaControlRigid*>(control);
        PHYSICS::cPhysObjectBone* body = rigid ? rigid->GetPhysModel() : nullptr;
        if (!body) continue;
        auto* world = static_cast<PHYSICS::cPhysWorld*>(body->GetParent());
        if (world && world != m_pBodies)
        {
            // The joints are copied out first because moving one changes the very list being
            // walked.
            std::vector<PHYSICS::cPhysJoint*> joints;
            for (PHYSICS::cPhysJointNode* node = body->GetFirstJoint(); node; node = node->next)
                joints.push_back(node->joint);
            for (PHYSICS::cPhysJoint* joint : joints)
            {
                // Contacts belong to the running world's cache.
                if (joint->GetType() == PHYSICS::PHYS_JOINT_CONTACT || joint->GetParent() != world) continue;
                // Both ends move before the joint, so it is never attached across two worlds. An
                // end that an earlier joint already brought home is skipped.
                for (int i = 0; i < 2; ++i)
                    if (joint->GetBody(i) && joint->GetBody(i)->GetParent() == world)
                        DynaRigidMoveBody(joint->GetBody(i), *world, *m_pBodies);
                DynaRigidMoveJoint(joint, *world, *m_pBodies);
            }
            // Brings in a body that had no joint to move it. If a joint above already did so, the
            // world no longer holds it and nothing happens.
            DynaRigidMoveBody(body, *world, *m_pBodies);
        }
        if (rigid->GetCollModel() && rigid->GetCollModel()->GetParent() != m_pShapes)
            m_pShapes->AddGeom(rigid->GetCollModel());
    }
    RestoreBodyIds();
}

// Gives bodies that are back home the ids their controls remember. LoadPhysCollConnections pairs
// shapes with bodies by id, so a changed id would break that match. Bodies still in another world
// keep theirs.
void cDynaSkeletonRigid::RestoreBodyIds()
{
    for (cDynaControl* control : m_controls)
    {
        auto* rigid = dynamic_cast<cDynaControlRigid*>(control);
        PHYSICS::cPhysObjectBone* body = rigid ? rigid->GetPhysModel() : nullptr;
        if (body && body->GetParent() == static_cast<PHYSICS::cPhysWorld*>(m_pBodies))
            body->m_nId = rigid->GetPhysModelId();
    }
}

void cDynaSkeletonRigid::PhysActivate(int simulate, int keepParts)
{
    if (m_bActivated) return;
    cDynaSkeleton::PhysActivate(simulate, keepParts);
    if (simulate) MoveIntoWorld();
}

void cDynaSkeletonRigid::PhysDeactivate(int simulate)
{
    if (!m_bActivated) return;
    // Must run before the base class deactivates. Without simulate the pieces stay where they are.
    if (simulate && m_pBodies && m_pShapes) MoveHome();
    cDynaSkeleton::PhysDeactivate(simulate);
}

// Pushes only the first body whose bone name matches, and does nothing if none does. The radius is
// ignored. A direction of (0, 0, 2) becomes a force of (0, 0, 20).
void cDynaSkeletonRigid::Impulse(const tVect3& point, const tVect3& direction, float, const char* boneName)
{
    const char* name = boneName ? boneName : "BipPelvis";
    for (cDynaControl* control : m_controls)
    {
        auto* rigid = dynamic_cast<cDynaControlRigid*>(control);
        PHYSICS::cPhysObjectBone* body = rigid ? rigid->GetPhysModel() : nullptr;
        if (!body || std::strcmp(body->GetBoneName(), name) != 0) continue;
        const tVect3 force = direction * kDynaRigidImpulseScale;
        const float f[3] = {force.x, force.y, force.z};
        const float p[3] = {point.x, point.y, point.z};
        body->AddForceAtPos(f, p);
        return;
    }
}
