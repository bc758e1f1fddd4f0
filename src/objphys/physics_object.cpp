// cPhysicsObject: construction, the state seen by the manager, activation and the step.
#include "quorblet/physics_object.h"

#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/physics_object_box.h"
#include "quorblet/physics_object_kinds.h"
#include "quorblet/physics_object_walker.h"

#include "phys_obj_kind_factory.h"

namespace
{
// Capacity and kind (list) of a body's own index sets.
constexpr int32_t kBodySetCapacity = 32;
constexpr int kBodySetKind = 0;
// Must equal the size of colPriority, because it is the bound check for that table.
constexpr int32_t kPriorityCount = 11;

// Kinds not listed, the walkers among them, have no geometric shape.
int32_t GeometricTypeOf(PhysObjType kind)
{
    switch (kind)
    {
    case PHYS_OBJ_STATIC:
    case PHYS_OBJ_PUSHER:
    case PHYS_OBJ_BOX:
    case PHYS_OBJ_VEHICLE:
        return PHYS_GEOM_BOX;
    case PHYS_OBJ_CYLINDER:
        return PHYS_GEOM_CYLINDER;
    case PHYS_OBJ_SPHERE:
        return PHYS_GEOM_SPHERE;
    default:
        return PHYS_GEOM_NONE;
    }
}
} // namespace

// Indexed by body kind. By default the priority is the kind's own number; SolveColisions compares
// two of them to choose which body does the solving.
int32_t cPhysicsObject::colPriority[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
tSpeeds cPhysicsObject::speed;

cPhysicsObject::cPhysicsObject()
{
    Adopt(new cPhysObjBox(), PHYS_OBJ_BOX);
    geometricType = PHYS_GEOM_BOX;
}

cPhysicsObject::cPhysicsObject(float mass, int)
{
    Adopt(new cPhysObjWalker(mass), PHYS_OBJ_WALKER);
}

// Zero mass selects static data, but the radius is still stored in dimensions.x and the shape
// stays a sphere.
cPhysicsObject::cPhysicsObject(float mass, float radius, int)
{
    if (mass == 0.0f)
        AdoptSized(new cPhysObjStatic(), PHYS_OBJ_STATIC, tVect3(radius, 0, 0), PHYS_GEOM_SPHERE);
    else
        AdoptSized(new cPhysObjSphere(mass, radius), PHYS_OBJ_SPHERE, tVect3(radius, 0, 0), PHYS_GEOM_SPHERE);
}

cPhysicsObject::cPhysicsObject(float mass, float radius, float halfHeight, int)
{
    // A cylinder keeps its radius in x and its half height in y; z is unused.
    const tVect3 sizes(radius, halfHeight, 0);
    if (mass == 0.0f)
        AdoptSized(new cPhysObjStatic(), PHYS_OBJ_STATIC, sizes, PHYS_GEOM_CYLINDER);
    else
        AdoptSized(new cPhysObjCylinder(mass, radius, halfHeight), PHYS_OBJ_CYLINDER, sizes,
                   PHYS_GEOM_CYLINDER);
}

cPhysicsObject::cPhysicsObject(float mass, float x, float y, float z, int)
{
    const tVect3 sizes(x, y, z);
    if (mass == 0.0f)
        AdoptSized(new cPhysObjStatic(), PHYS_OBJ_STATIC, sizes, PHYS_GEOM_BOX);
    else
        AdoptSized(new cPhysObjBox(mass, x, y, z), PHYS_OBJ_BOX, sizes, PHYS_GEOM_BOX);
}

cPhysicsObject::cPhysicsObject(PhysObjType kind, int playerFlag)
{
    // release() hands the data over to this body, whose destructor deletes it.
    cPhysObj* data = MakePhysObjData(kind).release();
    if (!data)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_PHYS, "[WARNING] no physics body of type %d: a box is built\n",
                                static_cast<int>(kind));
        // The kind is changed along with the data, so that type, shape and priority below describe
        // the box that was really built.
        kind = PHYS_OBJ_BOX;
        data = new cPhysObjBox();
    }
    physData = data;
    type = kind;
    if (kind == PHYS_OBJ_PLAYER_WALKER) MakePlayer(playerFlag);
    Init();
    geometricType = GeometricTypeOf(kind);
    // Has to follow Init, which resets the priority to 0.
    solvePriority = GetColisionSolvePriority(type);
}

cPhysicsObject::~cPhysicsObject()
{
    // A body deleted while registered leaves its manager first.
    if (physManager) physManager->RemoveObject(this, 0, 1);
    // The data and sets are freed after the manager has removed the body, since removal may still
    // use them.
    delete physData;
    delete contactSet;
    delete touchSet;
    physManager = nullptr;
}

// Takes ownership of data. Both fields must be set before Init, which reads them, and the priority
// after it, because Init zeroes it.
void cPhysicsObject::Adopt(cPhysObj* data, PhysObjType kind)
{
    physData = data;
    type = kind;
    Init();
    solvePriority = GetColisionSolvePriority(type);
}

void cPhysicsObject::AdoptSized(cPhysObj* data, PhysObjType kind, const tVect3& sizes, int32_t shape)
{
    Adopt(data, kind);
    // Set after Adopt, whose Init clears the dimensions.
    dimensions = sizes;
    geometricType = shape;
    ModifyBBox(dimensions);
}

int32_t cPhysicsObject::GetColisionSolvePriority(int32_t kind)
{
    // A kind outside the table, such as -1 or 11, gets priority 0 instead of an out-of-range read.
    return kind >= 0 && kind < kPriorityCount ? colPriority[kind] : 0;
}

// Expects physData and type to be set. It allocates the two index sets without freeing earlier
// ones, so it may run once per body.
void cPhysicsObject::Init()
{
    controlCoef = 1.0f;
    solvePriority = 0;
    airSteps = 0;
    contactSet = new cPhysIndexSetHolder(kBodySetCapacity, kBodySetKind);
    touchSet = new cPhysIndexSetHolder(kBodySetCapacity, kBodySetKind);
    testFlags = PHYS_COL_NONE; // nothing is tested until switched on
    ignoreFlags = PHYS_COL_NONE;
    solveFlags = PHYS_COL_ALL;
    // Points into physData and is valid just as long as that object lives.
    positionRef = &physData->position;
    physData->SetType(type);
    dimensions = nullVect;
    volume = 0.0f;
    callbackFlags = 1;
    InitSpeeds();
    // No movement inputs and nothing to walk to.
    cmdForward = cmdBackward = cmdStrafeLeft = cmdStrafeRight = cmdRun = cmdJump = 0.0f;
    moveDir = nullVect;
    physData->flags |= PHYS_STATE_AT_DESTINATION | PHYS_STATE_MOVE_APPLIED;
    SetState();
    moveVector = nullVect;
    InitMovement();
}

void cPhysicsObject::InitSpeeds()
{
    rampForward = rampBackward = rampLeft = rampRight = 0.0f;
    userVelocity = nullVect;
    crouchCoef = 1.0f;
}

// airSteps counts the saves in a row without ground: three in the air give 3, and the next one on
// the ground returns it to 0.
void cPhysicsObject::SetState()
{
    physData->SaveState();
    airSteps = physData->IsOnGround() ? 0 : airSteps + 1;
}

// Null detaches the body and sets its tag to -1. Both index sets must follow the manager, so they
// are told here too.
void cPhysicsObject::SetPhysManager(cPhysManager* m)
{
    physManager = m;
    physData->managerTag = m ? m->GetTag() : -1;
    contactSet->SetOwner(m);
    touchSet->SetOwner(m);
}

void cPhysicsObject::SetCallBack(tPhysCollisionFn fn, void* data, int flags)
{
    callback = fn;
    callbackData = data;
    callbackFlags = flags;
}

// A player's inertia tensors are zeroed so that torques cannot turn it. Calling this for a kind
// that is not a walker clears the player flag even when flag is set.
void cPhysicsObject::MakePlayer(int flag)
{
    if (flag && (type == PHYS_OBJ_WALKER || type == PHYS_OBJ_PLAYER_WALKER))
    {
        physData->flags |= PHYS_STATE_PLAYER;
        physData->bodyInertia = kZero3x3;
        physData->invInertia = kZero3x3;
        return;
    }
    physData->flags &= ~PHYS_STATE_PLAYER;
}

void cPhysicsObject::Fly(int flag)
{
    const bool flying = physData->flags & PHYS_STATE_FLYING;
    if (flag && !flying)
    {
        // Flying cancels gravity with an opposite permanent force: a gravity force of (0, -98, 0)
        // is met by (0, 98, 0). The value is taken once, so a later change of the gravity force is
        // not followed while flying.
        physData->ModifyPermForce(physData->thirdForceId, -GetForce(physData->gravityForceId));
        physData->flags |= PHYS_STATE_FLYING;
    }
    else if (!flag && flying)
    {
        physData->ModifyPermForce(physData->thirdForceId, nullVect);
        physData->flags &= ~PHYS_STATE_FLYING;
    }
}

// Leaving this mode switches on all collision tests and ignores none; masks set earlier are not
// brought back.
void cPhysicsObject::NoClip(int flag)
{
    if (flag)
    {
        DontTestAllColisions();
        IgnoreAllColisions();
        Fly(1);
        return;
    }
    testFlags = PHYS_COL_ALL;
    ignoreFlags = PHYS_COL_NONE;
    Fly(0);
}

int cPhysicsObject::TestStop()
{
    // Any solve bit outside PHYS_COL_ALL makes the body count as stopped without asking its data.
    if (solveFlags & ~PHYS_COL_ALL) return 1;
    return physData->TestStop();
}

void cPhysicsObject::Update(float dt)
{
    physData->Update(dt);
}

void cPhysicsObject::ComputeForcesAndTorques()
{
    if (!(physData->flags & PHYS_STATE_FROZEN)) physData->ComputeForcesAndTorques();
}

void cPhysicsObject::Integrate(float dt)
{
    if (!(physData->flags & PHYS_STATE_FROZEN)) physData->Integrate(dt);
    // Instant forces last one step. They are dropped for a frozen body too, so they do not act
    // later when it thaws.
    physData->instForceCount = 0;
}

// The body is woken before it joins the active list, and its neighbours in contact are activated
// after it.
void cPhysicsObject::Start()
{
    physData->Wake();
    if (physManager)
    {
        physManager->AddActiveObject2List(this, 0);
        physManager->ActivateBodiesInContact(this);
    }
    physData->ResetCollisionState();
}

// Motion and contacts are cleared before SetState, so the saved state is that of the stopped body.
// Pending wake requests are withdrawn as well, or they could start it again.
void cPhysicsObject::Stop()
{
    physData->StopMotion(1);
    physData->ResetCollisionState();
    touchSet->Clear();
    SetState();
    if (physManager)
    {
        physManager->ForgetWakeRequests(this);
        physManager->Flush(this);
    }
    physData->flags |= PHYS_STATE_MOVE_APPLIED;
}

// Leaves a request with the manager; a body without one is not affected.
void cPhysicsObject::ActivateObject()
{
    if (physManager) physManager->AddObject2Activate(this);
}

void cPhysicsObject::ForceActivate()
{
    // The body wakes at once, even when no manager is there to take the request.
    physData->Wake();
    if (physManager) physManager->AddObject2ForceActivate(this);
}

void cPhysicsObject::DeactivateObject(int)
{
    if (physManager) physManager->AddObject2Deactivate(this);
}

int cPhysicsObject::IsInActiveList()
{
    return physManager ? physManager->IsActive(this) : 0;
}

tVect3 cPhysicsObject::SolveColisions(cPhysicsObject* other, _tColision& col, const tVect3& surfaceSpeed)
{
    constexpr float kMinNormal2 = 0.04f;
    // Skips separated contacts and normals shorter than 0.2, whose squared length is below 0.04.
    if (col.depth < 0.0f || VectLenSquared(col.normal) < kMinNormal2) return nullVect;
    // Kept aside because the solver receives col by reference.
    const float depth = col.depth;
    if (!other)
        physData->SolveColisions(nullptr, col, surfaceSpeed);
    else if (other->GetColisionSolvePriority() < GetColisionSolvePriority())
    {
        // The body with the lower priority solves: with 2 for the other and 5 for this one, the
        // other does. The normal is turned to its point of view and stays turned in col and in the
        // result.
        col.normal = -col.normal;
        other->physData->SolveColisions(physData, col, surfaceSpeed);
    }
    else
        physData->SolveColisions(other->physData, col, surfaceSpeed);
    return col.normal * depth;
}

void cPhysicsObject::ComputeTotalImpulseReceived()
{
    // Mass times the velocity change since the saved state: an inverse mass of 0.5 and a change of
    // 3 give 6. An inverse mass of 0 would divide by zero, so it yields no impulse.
    physData->receivedImpulseVec = physData->invMass == 0.0f
                                       ? nullVect
                                       : (physData->linVel - physData->curState->linVel) / physData->invMass;
}
