// cPhysicsObject: the physics body of one game object. It owns one physics data object whose
// kind follows the body's PhysObjType, and adds the collision switches, the collision-solve
// priority and callback, the movement inputs, the body's dimensions and volume, and the user
// units of the game: forces, impulses and masses given here reach the data multiplied by 0.1.
// Calls with numbers that are not finite are refused with a log line and change nothing.
// Calls that need a manager do only their local part while the body has none.
#pragma once

#include "quorblet/physics_object_data.h"
#include "quorblet/physics_object_index_set.h"
#include "quorblet/physics_object_manager.h"
#include "quorblet/physics_object_speeds.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class cObjEntity;
class cByteStream;

// Kind of physics body.
enum PhysObjType : int32_t
{
    PHYS_OBJ_STATIC = 0,
    PHYS_OBJ_PUSHER = 1,
    PHYS_OBJ_WALKER = 2,
    PHYS_OBJ_PLAYER_WALKER = 3, // a walker built through the player path of the type constructor
    PHYS_OBJ_BOX = 4,
    PHYS_OBJ_CYLINDER = 5,
    PHYS_OBJ_SPHERE = 6,
    PHYS_OBJ_UNBUILT_7 = 7, // no constructor builds it
    PHYS_OBJ_UNBUILT_8 = 8, // not built here; kept out of saves
    PHYS_OBJ_SOFT_HUMAN = 9,
    PHYS_OBJ_VEHICLE = 10,
};

// Collision shapes (`geometricType`); 0 none.
constexpr int32_t PHYS_GEOM_NONE = 0;
constexpr int32_t PHYS_GEOM_BOX = 4;
constexpr int32_t PHYS_GEOM_CYLINDER = 5;
constexpr int32_t PHYS_GEOM_SPHERE = 6;

// Collision switch bits of `testFlags`, `solveFlags` and `ignoreFlags`.
constexpr uint32_t PHYS_COL_BSP = 0x1;
constexpr uint32_t PHYS_COL_OBJ = 0x2;
constexpr uint32_t PHYS_COL_MOV = 0x4;
constexpr uint32_t PHYS_COL_ALL = 0x7;
constexpr uint32_t PHYS_COL_NONE = 0xFFFFFFF8; // every bit except the three

// Collision callback: (callbackData, the other body or null for the level).
using tPhysCollisionFn = void (*)(void*, void*);

class cPhysicsObject
{
public:
    // A box of edge 2.
    cPhysicsObject();
    // A walker of the given mass.
    cPhysicsObject(float mass, int);
    // A sphere, or a static body for a mass of 0.
    cPhysicsObject(float mass, float radius, int);
    // An upright cylinder, or a static body for a mass of 0.
    cPhysicsObject(float mass, float radius, float halfHeight, int);
    // A box of the given mass and full edge lengths, or a static body for a mass of 0.
    cPhysicsObject(float mass, float x, float y, float z, int);
    // The data of the kind; a type no kind is built for is refused with a log line and gives a box.
    cPhysicsObject(PhysObjType type, int playerFlag);
    virtual ~cPhysicsObject();
    // A body owns its data and sets: it is not copied.
    cPhysicsObject(const cPhysicsObject&) = delete;
    cPhysicsObject& operator=(const cPhysicsObject&) = delete;

    cPhysObj* GetPhysData() const { return physData; }
    PhysObjType GetType() const { return type; }

    // --- state seen by models ---
    // 1 when the body has been off the ground for at most n steps.
    virtual int OnGroundState(unsigned n) const { return n >= airSteps; }
    void SetGroundCounter(unsigned steps) { airSteps = steps; }
    uint32_t GetStateFlags() const { return physData->flags; }
    void SetStateFlags(uint32_t bits) { physData->flags = bits; }
    int TestState(uint32_t bits) const { return (physData->flags & bits) == bits; }
    float GetWaterLevel() const { return physData->waterLevel; }
    void SetWaterLevel(float height) { physData->waterLevel = height; }

    // --- movement inputs ---
    // The move vector the manager adds to the body's speed each step. Taken only once the last
    // one was applied; with SLIDE_ON_CONTACTS it slides along the body's level contacts.
    virtual void Move(const tVect3& v);
    // Ends a pending move vector, or else the walking inputs while no point list runs.
    virtual void UserStop();
    // Ends every input but the crouch, and any point list.
    virtual void ForceStop();
    const tVect3& GetMoveVector() const { return moveVector; }
    virtual void InitSpeeds();

    // --- movement commands (walkers) ---
    // Within a pair (forward/backward, left/right) the first command wins until the inputs are
    // cleared. Bodies that are not walkers, and directions that are not finite, are refused.
    virtual void WalkForward(const tVect3& dir);
    virtual void WalkBackward(const tVect3& dir);
    virtual void WalkStrafeLeft(const tVect3& dir);
    virtual void WalkStrafeRight(const tVect3& dir);
    virtual void RunForward(const tVect3& dir);
    virtual void RunBackward(const tVect3& dir);
    virtual void RunStrafeLeft(const tVect3& dir);
    virtual void RunStrafeRight(const tVect3& dir);
    // The manager jumps the body once it stands on the ground.
    virtual void Jump(const tVect3& dir);
    virtual void Crouch();
    virtual void StandUp();
    // Ends the run ramps and user speeds once applied, unless a point list runs.
    virtual void Idle();
    // Turns a running point list into the walking direction (the manager calls it each step).
    virtual void UpdateMovement();
    // Heading of the point-list direction in degrees about y, from +z.
    virtual float GetAIOrientation();
    // Toward the current point across y; zero without one.
    virtual void GetForwardDir(tVect3& out);
    virtual int GetMoveType() { return moveType; }
    // 2, 4, 8, 16 and the diagonals 10, 12, 18, 20; anything else stores 0.
    virtual void SetMoveType(int t);
    // Walk or run through the points in turn; nothing for no points.
    virtual void WalkForward2(const tVect3* pts, int count);
    virtual void RunForward2(const tVect3* pts, int count);
    virtual void WalkBackward2(const tVect3* pts, int count);
    virtual void RunBackward2(const tVect3* pts, int count);
    virtual void WalkStrafeLeft2(const tVect3* pts, int count);
    virtual void RunStrafeLeft2(const tVect3* pts, int count);
    virtual void WalkStrafeRight2(const tVect3* pts, int count);
    virtual void RunStrafeRight2(const tVect3* pts, int count);
    // Setters of the shared tuning; values outside their ranges are ignored.
    static void SetForwardSpeed(float v);
    static void SetBackwardSpeed(float v);
    static void SetStrafeSpeed(float v);
    static void SetJumpSpeed(float v);
    static void SetRunCoef(float v);
    static void SetCrouchRunCoef(float v);
    static void SetStrafeRunCoef(float v);
    static void SetOnAirCoef(float v);
    static void SetCrouchCoef(float v);
    static void SetAcceleration(float v);
    static void SetStrafeAcceleration(float v);
    int GetPointCount() const { return pointCount; }
    int GetCurrentPoint() const { return curPoint; }

    // --- forces and impulses (user units, except ModifyPermForce and GetForce) ---
    virtual void AddInstForceLocal(const tVect3& f);
    virtual void AddInstForceLocal(const tVect3& f, const tVect3& p);
    virtual void AddInstForce(const tVect3& f, int wake);
    // Forces shorter than 0.02 change nothing.
    virtual void AddInstForce(const tVect3& f);
    virtual void AddInstForce(const tVect3& f, const tVect3& p, int wake);
    virtual void AddInstForce(const tVect3& f, const tVect3& p);
    // Forces in body axes are not kept: -1.
    virtual int AddPermForceLocal(const tVect3& f);
    virtual int AddPermForceLocal(const tVect3& f, const tVect3& p);
    // The new force's id, or -1 when the data's 4 entries are used.
    virtual int AddPermForce(const tVect3& f);
    virtual int AddPermForce(const tVect3& f, const tVect3& p);
    virtual void ModifyPermForce(int id, const tVect3& f, const tVect3& p);
    virtual void ModifyPermForce(int id, const tVect3& f);
    // Permanent force i in data units; zero outside 0..3.
    virtual tVect3 GetForce(int i);
    // An immediate change of speed by J at point p (relative to the centre).
    virtual void AddImpulse(float x, float y, float z, const tVect3& p);
    virtual void AddImpulse(const tVect3& J, const tVect3& p);
    // Each user force keeps its own pointer; a fifth is ignored.
    void AddUserPerForce(tPhysUserForceFn callback, void* data);

    // --- collision switches ---
    virtual void TestAllColisions() { testFlags = PHYS_COL_ALL; }
    virtual void TestBspColisions() { testFlags |= PHYS_COL_BSP; }
    virtual void TestObjColisions() { testFlags |= PHYS_COL_OBJ; }
    virtual void TestMovColisions() { testFlags |= PHYS_COL_MOV; }
    virtual void DontTestAllColisions() { testFlags = PHYS_COL_NONE; }
    virtual void DontTestBspColisions() { testFlags &= ~PHYS_COL_BSP; }
    virtual void DontTestObjColisions() { testFlags &= ~PHYS_COL_OBJ; }
    virtual void DontTestMovColisions() { testFlags &= ~PHYS_COL_MOV; }
    virtual void SolveAllColisions() { solveFlags = PHYS_COL_ALL; }
    virtual void DontSolveAllColisions() { solveFlags = PHYS_COL_NONE; }
    virtual void IgnoreAllColisions() { ignoreFlags = PHYS_COL_ALL; }
    virtual void IgnoreBspColisions() { ignoreFlags |= PHYS_COL_BSP; }
    virtual void IgnoreObjColisions() { ignoreFlags |= PHYS_COL_OBJ; }
    virtual void IgnoreMovColisions() { ignoreFlags |= PHYS_COL_MOV; }
    virtual void DontIgnoreAllColisions() { ignoreFlags = PHYS_COL_NONE; }
    virtual void DontIgnoreBspColisions() { ignoreFlags &= ~PHYS_COL_BSP; }
    virtual void DontIgnoreObjColisions() { ignoreFlags &= ~PHYS_COL_OBJ; }
    virtual void DontIgnoreMovColisions() { ignoreFlags &= ~PHYS_COL_MOV; }

    // --- pose, speeds and mass ---
    virtual void SetLinearSpeed(float x, float y, float z) { SetLinearSpeed(tVect3(x, y, z)); }
    virtual void SetLinearSpeed(const tVect3& v);
    virtual void SetAngularSpeed(float x, float y, float z) { SetAngularSpeed(tVect3(x, y, z)); }
    virtual void SetAngularSpeed(const tVect3& v);
    virtual void SetPosition(float x, float y, float z) { SetPosition(tVect3(x, y, z)); }
    // The first placement of a body also places both snapshots.
    virtual void SetPosition(const tVect3& v);
    // A rotation vector (radians about its direction) from the identity; upright kinds (2, 5) stay upright.
    virtual void SetOrientation(float x, float y, float z) { SetOrientation(tVect3(x, y, z)); }
    virtual void SetOrientation(const tVect3& rotationVector);
    virtual void SetOrientation(const m3x3& m);
    // 0 or less makes the body immovable.
    virtual void SetMass(float m);
    // The user mass grows by a tenth of m (nothing for an immovable or very heavy body).
    virtual void AddSupplMass(float m);
    // Solid-box inertia of a walker with a box shape.
    virtual void SetInertia();
    virtual void SetFrictionCoef(float f);
    virtual void SetBodyFrictionCoef(float f);
    virtual void Freeze() { physData->flags |= PHYS_STATE_FROZEN; }
    virtual void Unfreeze() { physData->flags &= ~PHYS_STATE_FROZEN; }
    // Sets PLAYER on a walker for a non-zero flag (the player never turns); any other call clears it.
    virtual void MakePlayer(int flag);
    // The FLYING bit; a walker's third force then cancels gravity.
    virtual void Fly(int flag);
    virtual void NoClip(int flag);

    // --- shape ---
    virtual void SetGeometricType(int32_t t) { geometricType = t; }
    // (0, 0, 0) changes nothing.
    virtual void SetDimensions(const tVect3& v);
    virtual void SetDimensions(float x, float y, float z);
    virtual tVect3 GetBBox() const;
    // Volume from the shape's sizes, and the manager's shape; sizes with a squared length below
    // 0.001 change nothing.
    virtual void ModifyBBox(const tVect3& v);
    // The manager's box of this body, null without one.
    virtual _tBox* GetBoundingBox();
    // Answers a contact with another body or, for null, with the level: the body of the lower
    // priority (the lower kind) answers, the normal reversed when it is the other. The push
    // applied to this body along the normal.
    virtual tVect3 SolveColisions(cPhysicsObject* other, _tColision& col, const tVect3& surfaceSpeed);

    // --- step ---
    // The data saves its state; airSteps counts the steps off the ground.
    virtual void SetState();
    virtual void Return2PrevPosition() { physData->RestoreState(); }
    virtual void Update(float dt);
    virtual void ComputeForcesAndTorques();
    virtual void Integrate(float dt);
    virtual void Start();
    virtual void Stop();
    virtual int TestStop();
    virtual void ResetLevelFromGround() { physData->ResetLevelFromGround(); }
    virtual void TakeNoDamage() { physData->TakeNoDamage(); }
    virtual void TakeDamage() { physData->TakeDamage(); }

    // --- save record (phys_body_record.cpp) ---
    // The body's state as a record of kRecordSize bytes; the file forms carry the same bytes.
    // Load answers 0, with a log line, for a record cut short or one the body cannot take (another
    // kind, numbers that are not finite, force ids outside the list), and then changes nothing.
    virtual int Save(cByteStream* s);
    virtual int Load(cByteStream* s);
    virtual int Save(FILE* f);
    virtual int Load(FILE* f);
    static constexpr int32_t kRecordSize = 868;

    // --- activation and manager ---
    // Asks the manager to wake the body at the next step.
    virtual void ActivateObject();
    // Wakes the body now and has the manager start it at the next step.
    virtual void ForceActivate();
    virtual void DeactivateObject(int);
    virtual void ForceDeactivateObject(int i) { DeactivateObject(i); }
    virtual int IsInActiveList();
    // Null detaches the body from its manager.
    virtual void SetPhysManager(cPhysManager* m);
    virtual cPhysManager* GetPhysManager() const { return physManager; }
    virtual int GetPhysManagerIndex() const { return physManager ? physManager->GetTag() : -1; }
    virtual int GetColisionSolvePriority() const { return solvePriority; }

    // --- plain accessors ---
    void SetEntity(cObjEntity* e) { entity = e; }
    cObjEntity* GetEntity() const { return entity; }
    int32_t GetIndex() const { return physData->index; }
    int32_t GetManagerTag() const { return physData->managerTag; }
    int IsPlayer() const { return (physData->flags & PHYS_STATE_PLAYER) != 0; }
    int ReachedDestination() const { return (physData->flags & PHYS_STATE_AT_DESTINATION) != 0; }
    int IsOnGround() const { return physData->IsOnGround(); }
    int FalledOnGround() const { return physData->FalledOnGround(); }
    void SetCallBack(tPhysCollisionFn fn, void* data, int flags);
    void SetWaterFrictionCoef(float f) { physData->waterFriction = f; }
    float GetWaterFrictionCoef() const { return physData->waterFriction; }
    void SetArchimedicCoefficient(const float& c) { physData->archimedicCoef = c; }
    void SetColLOD(unsigned lod) { colLOD = lod; }
    float GetReceivedImpulse() const { return physData->receivedImpulse; }
    void ResetReceivedImpulse() { physData->receivedImpulse = 0.0f; }
    // Mass times the change of speed since the last save of the state.
    void ComputeTotalImpulseReceived();

    // The collision-solve priority of each PhysObjType: its own number.
    static int32_t colPriority[11];
    // The movement tuning of every controlled body.
    static tSpeeds speed;

    cPhysObj* physData = nullptr;
    cPhysManager* physManager = nullptr;
    cPhysIndexSetHolder* contactSet = nullptr; // bodies this one is never tested against
    cPhysIndexSetHolder* touchSet = nullptr;   // bodies already paired with this one this step
    cObjEntity* entity = nullptr;
    PhysObjType type = PHYS_OBJ_BOX;
    int32_t geometricType = PHYS_GEOM_NONE;
    uint32_t testFlags = 0;
    uint32_t solveFlags = 0;
    uint32_t ignoreFlags = 0;
    float controlCoef = 1.0f;
    float cmdForward = 0.0f, cmdBackward = 0.0f, cmdStrafeLeft = 0.0f, cmdStrafeRight = 0.0f;
    float cmdRun = 0.0f;
    float cmdJump = 0.0f;
    float crouchCoef = 1.0f;
    tVect3 moveDir = nullVect;
    float rampForward = 0.0f, rampBackward = 0.0f, rampLeft = 0.0f, rampRight = 0.0f;
    tVect3 userVelocity = nullVect;
    tVect3 dimensions = nullVect;
    float volume = 0.0f;
    uint32_t colLOD = 0;
    int32_t callbackFlags = 1;
    void* callbackData = nullptr;
    tPhysCollisionFn callback = nullptr;
    uint32_t airSteps = 0;
    tVect3* positionRef = nullptr; // the data's position
    tVect3 moveVector = nullVect;
    int32_t solvePriority = 0;
    int32_t moveType = 0;
    std::vector<tVect3> points; // the point list's block; pointCapacity entries
    int32_t pointCount = 0;
    int32_t pointCapacity = 0;
    int32_t curPoint = -1; // -1 before any point list
    tVect3 aiDir = nullVect;

protected:
    // Takes ownership of the data and sets the body up around it.
    void Adopt(cPhysObj* data, PhysObjType kind);
    // A round or box body from the dimension constructors: data, kind, sizes and shape.
    void AdoptSized(cPhysObj* data, PhysObjType kind, const tVect3& sizes, int32_t shape);

private:
    static int32_t GetColisionSolvePriority(int32_t kind);
    void Init();
    void InitMovement();
    void ReallocPointsList(int count);
    void InitiateMovement();
    void ClearCommands(int withRun);
    void SetCommand();
    void CopyPoints(const tVect3* pts, int count);
    int ReachedCurrentDestination() const;
    int InRangeOfCurrentDestination() const;
    void ComputeMoveDir();
    void SetNextDestination();
    // One direction command: the chosen input of a pair, the other one, running or not.
    void GiveDirection(float& chosen, float& opposite, float run, const tVect3& dir, int32_t typeBit);
    // A point-list command: the type, the points, then the direction command.
    void FollowPoints(const tVect3* pts, int count, int32_t kind,
                      void (cPhysicsObject::*command)(const tVect3&));
    int IsWalkerKind() const { return type == PHYS_OBJ_WALKER || type == PHYS_OBJ_PLAYER_WALKER; }
    // The horizontal squared distance to the current point; false without one.
    bool DistanceToCurrentPoint2(float& out) const;
};
