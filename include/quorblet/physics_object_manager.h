// cPhysManager: the object physics manager. It holds physics bodies in numbered slots with their
// collision shapes, keeps the sets of active, waking and sleeping bodies, and advances the active
// bodies in fixed steps of PHYS_DELTA_TIME (Update). Every manager has a tag unique among live
// managers; a body added to a manager records its slot and that tag, and sets and contacts name
// bodies by both. All managers share the solvers' bridge, which lives while a manager does.
// Results are 1 for success, 0 otherwise; bad slots and a full manager are refused with a log line.
#pragma once

#include "quorblet/collision_shapes.h"
#include "quorblet/geometry.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class cPhysicsObject;
class cJoint;
class cObjEntity;
class cByteStream;
enum PhysObjType : int32_t;
class cPhysObj;
class cPhysIndexSetHolder;
class cBspModel;
class cBspTree;
class cPhysLevelLinks;
class cPhysLeafGrids;
class cPhysSharedHitCache;
struct tPhysReuse;
struct tPhysHeld;

// The collision shape of one body: 4 box, 5 cylinder, 6 sphere, 0 none.
struct tGeometricObject
{
    int32_t kind = 0;
    _tBox box;
    _tCylinder cylinder;
    _tSphere sphere;
};

// One collision record of the current step.
struct tPhysManagerColisionData
{
    int32_t kind;      // 1 a body against the level, 0 two bodies
    int32_t secondTag; // -1 in a two-body record
    int32_t first;     // slot of the first body
    int32_t second;    // slot of the second body (two-body records)
    float separation;
    _tColision contact;
};

class cPhysManager
{
public:
    // Three bodies and no joints.
    cPhysManager();
    cPhysManager(int32_t maxObjects, int32_t maxJoints);
    virtual ~cPhysManager();
    // Slots, sets and shapes are owned: a manager is not copied.
    cPhysManager(const cPhysManager&) = delete;
    cPhysManager& operator=(const cPhysManager&) = delete;

    int32_t GetTag() const { return tag; }
    int32_t GetNumObjects() const { return numObjects; }
    int32_t GetMaxObjects() const { return maxObjects; }
    int32_t GetNumActive() const { return numActive; }
    float GetTimeRemainder() const { return timeRemainder; }

    // --- bodies ---
    // Registers the body in the first free slot, with its shape when withShape is set. A walker
    // without dimensions is refused quietly; a full manager logs and answers 0.
    virtual int AddObject(cPhysicsObject* body, int withShape);
    // Registers the body with a shape made from the sizes: y 0 a sphere of radius x, else z 0 a
    // cylinder (radius x, half height y), else a box of half extents x, y, z.
    virtual int AddObject(cPhysicsObject* body, float x, float y, float z);
    int AddObject(cPhysicsObject* body, const tVect3& sizes)
    {
        return AddObject(body, sizes.x, sizes.y, sizes.z);
    }
    // Registers the body with the given shape, which the manager owns from then on; a null shape
    // is refused with a log line (the caller keeps the body).
    virtual int AddObject(cPhysicsObject* body, tGeometricObject* shape);
    // Registers a walker with a unit shape of the kind (box 1x1x1 half extents, cylinder of radius 1
    // and half height 2, sphere of radius 1); other bodies and kinds are refused.
    virtual int AddObject(cPhysicsObject* body, PhysObjType kind);
    // Moves the body in slot from to the free slot to, keeping its shape and activity.
    virtual int MoveObj(int32_t from, int32_t to);
    // The body in the slot carries the brush model (null: none) and takes its box; the manager
    // never deletes the model. A slot outside the manager is refused with a log line.
    virtual void SetColModel(int32_t slot, cBspModel* model);
    cBspModel* GetColModel(int32_t slot) const;
    // Links the body in the slot to its entity, which owns it from then on (also a body a load
    // made), and binds the entity's brush model again when the body wanted one. A null entity
    // or an empty slot changes nothing.
    void SetObjEntity(int32_t slot, cObjEntity* entity);
    // Only links the body to the entity.
    void SetObjEntity(cPhysicsObject* body, cObjEntity* entity);
    // Registers a soft human (kind 9): never stepped, only let rest; 0 for other kinds or when full.
    virtual int AddSoftHuman(cPhysicsObject* body);
    virtual void RemoveSoftHuman(cPhysicsObject* body);
    // A box about the origin reaching, on each world axis, as far as the body's axes turned by
    // its orientation (the carried model's axes, or the unit axes).
    virtual _tBox GetBBox(const cPhysicsObject* body) const;
    // Unregisters the body; deleteBody deletes it (the manager then owns it no more either way),
    // deleteShape its shape.
    virtual void RemoveObject(cPhysicsObject* body, int deleteBody, int deleteShape);
    // The body in the slot; null for an empty or bad slot.
    cPhysicsObject* GetObjectA(int32_t slot) const;
    tGeometricObject* GetGeometricObject(int32_t slot) const;
    // Empties the manager: bodies are unregistered, shapes deleted; it takes a new tag.
    void Clean();

    // --- step ---
    // Advances by dt in whole fixed steps, carrying the rest; at most kMaxStepsPerUpdate steps,
    // the time beyond them dropped with a log line. 1 when a step ran or there are no bodies.
    virtual int Update(float dt);
    // The phases of one step, in order.
    virtual void ActivateUserObjects();
    virtual void ActivateObjects();
    virtual void ComputeForcesAndTorques();
    virtual void Integrate(float step);
    virtual void Flush();
    // Finds this step's contacts of the active bodies with the level (g_bsp) and with the bodies
    // that share a leaf with them, as records.
    virtual void TestColisions();
    // Answers the step's records, then drops them and the external objects.
    virtual void SolveColisions();
    virtual void DeactivateObjects();
    virtual void SetState();
    // One body's shape to its pose.
    virtual void Flush(cPhysicsObject* body);

    // Mass times the change of speed over the last step, for every active body.
    void ComputeTotaImpulseReceived();
    // The length of the last step of every body, as integrations after a load expect it.
    virtual void SetObjectDeltaTime(float dt);

    // --- activation ---
    virtual void AddActiveObject2List(cPhysicsObject* body, int);
    virtual void RemoveObjectFromActiveList(cPhysicsObject* body, int);
    virtual void AddObject2Activate(cPhysicsObject* body);
    virtual void AddObject2ForceActivate(cPhysicsObject* body);
    virtual void AddObject2Deactivate(cPhysicsObject* body);
    // Wakes the sleeping bodies the body touches.
    virtual void ActivateBodiesInContact(cPhysicsObject* body);
    virtual void ActivateAllObjects();
    // ActivateBodiesInContact for every active body.
    virtual void ActivateBodiesInContactIfNeeded();
    // Not a phase: stops every active body at rest while keeping it in the active set, for the host.
    virtual void Prepare2DeactivateObjects();
    int IsActive(const cPhysicsObject* body) const;
    int IsInSet(const cPhysIndexSetHolder* set, const cPhysicsObject* body) const;
    // The sets a body leaves when it stops.
    void ForgetWakeRequests(cPhysicsObject* body);

    // --- user speeds ---
    // A user-driven body (PLAYER set) gets the speeds of its movement inputs each step.
    virtual void AddObject2ActivateByPlayer(cPhysicsObject* body);
    virtual void RemoveObjectFromObject2ActivateByPlayerList(cPhysicsObject* body, int);
    // The body gets its move vector added to its speed each step.
    virtual void AddObject2Move(cPhysicsObject* body);
    virtual void RemoveObjectFromMovedList(cPhysicsObject* body);
    // The inputs of every user-driven body, then the move vectors, turned into speed.
    virtual void ApplyUserSpeeds();
    virtual void ApplyUserSpeeds(int32_t slot);
    // Bends the wanted velocity w along the floors the body stands on: one floor's plane, two
    // floors' crease, unchanged on three, nothing on four or more.
    virtual void AdjustMoveDir(cPhysicsObject* body, tVect3& w);
    // Takes the walking speed back from user-driven bodies that just left the ground.
    virtual void UnApplyUserSpeeds();

    // --- external objects: bodies that take part in one step only ---
    // Marks the registered body as external; the end of the step unregisters it.
    virtual int AddExternalObject2List(cPhysicsObject* body);
    virtual void BackUpExternalData(cPhysicsObject* body);
    virtual void RestoreDataFromExternData(cPhysicsObject* body);
    virtual void RemoveExternalObjects();
    virtual void RemoveExternalObject(int32_t slot);
    virtual void RemoveExternalObjectFromExternObjectList(int32_t slot);
    int32_t GetExternalCount() const { return static_cast<int32_t>(externalObjects.size()); }

    // --- joints (phys_manager_joints.cpp) ---
    // Takes the joint into the first free slot and owns it; 0 when full or the joint is in a manager.
    virtual int AddJoint(cJoint* joint);
    // Ignores a joint of another manager; deleteJoint deletes it, else it keeps no slot.
    virtual void RemoveJoint(cJoint* joint, int deleteJoint);
    // The joint in the slot; null for an empty or bad slot.
    cJoint* GetJoint(int32_t slot) const;
    int32_t GetNumJoints() const { return numJoints; }
    int32_t GetJointsEnd() const { return jointsEnd; }
    int32_t GetMaxJoints() const { return maxJoints; }
    // The step's two joint phases: after the forces, and after the collisions are answered.
    virtual void ComputeConstraints();
    virtual void ApplyConstraints();

    // --- the "PhysMan" save stream (phys_man_stream.cpp) ---
    // Bodies, their slots and joints. Load needs an empty manager; a damaged stream is refused
    // with a log line on the load channel, answering 0 and leaving the manager empty. Bodies made
    // by Load belong to the manager while they are registered in it.
    virtual int Save(cByteStream* s);
    virtual int Load(cByteStream* s);
    // The same bytes through a file.
    virtual int Save(FILE* f);
    virtual int Load(FILE* f);
    // The stream over what the manager holds, for a game that loads a save while its entities
    // hold the bodies: a body in the saved slot of the saved kind (vehicles excepted) takes its
    // record in place and stays with its owner, as does a joint of the saved slot and type (hinges
    // excepted); the rest are made anew. Bodies and joints the save leaves out are kept aside,
    // outside the step, where a later load of their slot takes them back (a failed game load
    // puts the world back that way). Bodies set aside that no one else owns are deleted. A
    // damaged stream is refused as Load refuses it, changing nothing.
    virtual int Reload(cByteStream* s);
    // One body on its own: its kind, its player word, its record. The loaded body belongs to
    // the caller and is in no manager; null and 0 when the record does not load.
    static int Save(cByteStream& s, cPhysicsObject* body);
    static int Load(cByteStream& s, cPhysicsObject*& body);

    // --- collision step ---
    // 1 when the pair is to be tested: one side wanting it is enough, either ignoring it vetoes it.
    virtual int StillTestColision(const cPhysicsObject* a, const cPhysicsObject* b) const;
    // 1 when both sides want the pair answered.
    virtual int StillSolveColision(const cPhysicsObject* a, const cPhysicsObject* b) const;
    // Records the contact of a with b (null: the level) and runs the collision callbacks; flip
    // reverses the normal first. Pair normals point from a towards b.
    virtual void AddPhysManagerColisionData(cPhysicsObject* a, cPhysicsObject* b, _tColision& c, int flip);
    // The shapes of two bodies without brush models, each tested as its own kind; the contact in
    // pairColision, its normal from a towards b. hit is set to 1 when b's shape went first.
    virtual int TestColision(cPhysicsObject* a, cPhysicsObject* b, int& hit);
    // A swimming body in the level's water: water friction and buoyancy for this step; 1 in water.
    virtual int TestWater(cPhysicsObject* body);
    virtual void ApplyBuoyancy(cPhysicsObject* body, float waterLevel);
    // The contact buffer of one body's level test.
    static constexpr int kLevelContacts = 64;
    // Level contacts dropped because a body's brush model made more than the buffer holds.
    int32_t GetDroppedContacts() const { return droppedContacts; }
    const _tColision& GetPairColision() const { return pairColision; }

    // --- collision records ---
    // Keeps a record of this step; the array doubles when it is about to fill.
    int AddPhysManagerColisionData(const tPhysManagerColisionData& record);
    int32_t GetNumColisionRecords() const { return numColisionRecords; }
    const tPhysManagerColisionData& GetColisionRecord(int32_t i) const { return colisionRecords[i]; }
    // The newest record of this step, null when there is none.
    const tPhysManagerColisionData* GetLastCollisionData() const;

    // Switches kept for the host and the collision step; nothing but a new manager clears them.
    void DoNotTestColisions() { dontTestColisions = 1; }
    void DoNotTestObjectToPlaneColisions() { dontTestObjectToPlaneColisions = 1; }
    void DoNotTestObjectToObjectColisions() { dontTestObjectToObjectColisions = 1; }
    void DoNotTestMoverToPlaneColisions() { dontTestMoverToPlaneColisions = 1; }
    void DoNotTestMoverToObjectsColisions() { dontTestMoverToObjectsColisions = 1; }

    // Steps one Update runs at most; the rest of a stalled frame is dropped.
    static constexpr int kMaxStepsPerUpdate = 30;
    // The last tag handed out; -1 before the first manager.
    static int32_t countManIndex;

protected:
    void Init();
    void Destroy();
    // Unregisters every body and frees the shapes and sets.
    void ReleaseSlots();
    void RemoveObjectFromLists(cPhysicsObject* body);
    // Removes the body from its neighbours' contact and touch lists, waking the neighbours.
    void UpdateContacts(cPhysicsObject* body);
    void UpdateBodiesInContact(cPhysicsObject* body);
    int32_t FirstEmptySlot() const;
    void BuildGeometricObject(int32_t slot, int32_t kind);
    // The body at the slot, when it is a live body of this manager.
    cPhysicsObject* BodyAt(int32_t slot) const;
    // Registers the body at a free slot and starts it; 0 when full.
    int Register(cPhysicsObject* body, uint32_t colLOD);
    void StopCandidates();
    // Soft humans that TestStop finds at rest lose their ACTIVE bit.
    void LetSoftHumansRest();
    void TakeModelBox(cPhysicsObject& body, cBspModel& model);
    // Sets user-driven bodies standing on the level back on their feet from the step's contacts.
    void CorrectRestingPlayers();
    void CorrectRestingPlayer(cPhysObj& data);
    void SleepOrKeepAwake(cPhysicsObject* candidate);
    // What the base's SolveColisions ends with: the records and the external objects dropped.
    void EndColisionStep();
    // The collision step's parts (phys_manager_level_pass.cpp, phys_manager_pair_pass.cpp).
    void LinkActiveBodies(cBspTree* tree);
    void TestLevel(cPhysicsObject* body, cBspTree* tree);
    int TestBrushModelOnLevel(cPhysicsObject* body, cBspTree* tree, int& count);
    void PutBack(cPhysicsObject* body);
    void TestPairs(cBspTree* tree);
    void TestPair(cPhysicsObject* a, cPhysicsObject* b);
    void SolveLevelRecord(tPhysManagerColisionData& record);
    void SolvePairRecord(tPhysManagerColisionData& record);

    cPhysicsObject** objects = nullptr;
    tGeometricObject** geometricObjects = nullptr;
    tPhysManagerColisionData* colisionRecords = nullptr;
    int32_t colisionRecordCapacity = 0;
    int32_t numColisionRecords = 0;
    int32_t maxObjects = 0;
    int32_t maxJoints = 0;
    float stepScale = 1.0f;
    int32_t tag = -1;
    int32_t numObjects = 0;
    int32_t objectsEnd = 0;
    int32_t numActive = 0;
    float timeRemainder = 0.0f;
    int32_t droppedSteps = 0;
    int32_t dontTestColisions = 0;
    int32_t dontTestObjectToPlaneColisions = 0;
    int32_t dontTestObjectToObjectColisions = 0;
    int32_t dontTestMoverToPlaneColisions = 0;
    int32_t dontTestMoverToObjectsColisions = 0;
    std::vector<int32_t> externalObjects; // slots, at most maxObjects
    std::vector<cBspModel*> colModels;    // per slot, not owned
    cPhysIndexSetHolder* objectsToActivateByPlayer = nullptr;
    cPhysIndexSetHolder* movedObjects = nullptr;
    cPhysIndexSetHolder* activeObjects = nullptr;
    cPhysIndexSetHolder* objectsToActivate = nullptr;
    cPhysIndexSetHolder* objectsToForceActivate = nullptr;
    cPhysIndexSetHolder* objectsToDeactivate = nullptr;
    cPhysIndexSetHolder* stopCandidates = nullptr;
    cPhysIndexSetHolder* restingGroup = nullptr;
    cPhysIndexSetHolder* softHumans = nullptr;   // list kind
    cPhysIndexSetHolder* stuckObjects = nullptr; // put back this step, not answered
    cPhysLevelLinks* levelLinks = nullptr;
    _tColision levelContacts[kLevelContacts] = {};
    _tColision pairColision = {};
    int32_t droppedContacts = 0;
    std::vector<int32_t> pairStamp; // per slot: the last body whose pair walk met it
    cPhysLeafGrids* leafGrids = nullptr;
    // What the crowded leaves' grids stand for: a new step or a callback that ran renews it.
    uint64_t pairGridStamp = 0;
    cPhysSharedHitCache* sharedHitCache = nullptr; // the level pass's hit cache region
    // Joints (owned) and the bodies a load made (owned while registered).
    void ReleaseJointsAndLoadedBodies();
    // Reads a stream into the emptied manager, taking what reuse offers before making anew; the
    // reason it refuses, or null (phys_man_stream.cpp).
    const char* ReadStream(cByteStream* s, const tPhysReuse* reuse);
    // Reload's two ends: every body and joint taken out of the manager, and those the stream did
    // not take back set aside (phys_man_reload.cpp).
    void TakeEverythingAside(tPhysHeld& held);
    void SetAsideWhatIsLeft(const tPhysHeld& held);
    // A body Reload set aside: it names this manager but holds no slot.
    bool Unpark(cPhysicsObject* body);
    void ReleaseParked();
    std::vector<cJoint*> joints; // maxJoints entries once the first joint comes
    int32_t numJoints = 0;
    int32_t jointsEnd = 0;
    std::vector<cPhysicsObject*> loadedBodies;
    // What Reload set aside, by the slot it held: bodies their owners keep, joints the manager owns.
    struct tParkedBody
    {
        int32_t slot;
        cPhysicsObject* body;
    };
    struct tParkedJoint
    {
        int32_t slot;
        cJoint* joint;
    };
    std::vector<tParkedBody> parkedBodies;
    std::vector<tParkedJoint> parkedJoints;
};
