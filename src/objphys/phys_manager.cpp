// cPhysManager: tags, the shared bridge, slots, shapes and collision records.
#include "quorblet/physics_object_manager.h"

#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/phys_bridge.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_entities.h"

#include "phys_leaf_grids.h"
#include "phys_level_hit_cache.h"
#include "phys_level_links.h"

#include <algorithm>
#include <memory>
#include <set>

// Holds bodies in a fixed table of slots, with each body's shape, brush model and level link under
// the same index. The AddObject variants settle a body's shape and end in Register, which takes
// the first empty slot; MoveObj and RemoveObject carry or clear the per-slot entries together.
// Init and Destroy are a pair, and Clean runs both to start afresh. A tag tells managers apart in
// contacts and touches, whose indices count only within one manager. The bridge in g_pPhysBridge
// is shared by the managers and counted by its users.
int32_t cPhysManager::countManIndex = -1;

namespace
{
constexpr int32_t kSetCapacity = 64;
constexpr int kMappedSet = 1;
constexpr int kListSet = 0;
constexpr int32_t kRecordCapacity = 64;
// Level-test flags of a body added with its own shape, and with a shape from sizes.
constexpr uint32_t kColLODWithShape = 0x55;
constexpr uint32_t kColLODFromSizes = 0x15;

// Tags of the live managers: a tag is handed out again only once its manager is gone.
std::set<int32_t>& LiveTags()
{
    // Built on first use, so a manager constructed during static initialisation in another source
    // file still finds the set ready.
    static std::set<int32_t> tags;
    return tags;
}

// The set is walked in rising order until a number is skipped: live tags 0, 1 and 3 give 2, and an
// empty set gives 0.
int32_t LowestFreeTag()
{
    int32_t candidate = 0;
    for (int32_t live : LiveTags())
    {
        if (live != candidate) break;
        ++candidate;
    }
    return candidate;
}

// The bridge the managers made and how many managers use it: it goes with the last of them.
int g_nBridgeUsers = 0;
// True only for a bridge made in UseBridge. One that was there before is counted but not deleted
// here.
bool g_bManagersOwnBridge = false;

void UseBridge()
{
    if (!g_pPhysBridge)
    {
        g_pPhysBridge = new cPhysBridge();
        g_pPhysBridge->Create();
        g_bManagersOwnBridge = true;
    }
    ++g_nBridgeUsers;
}

void ReleaseBridge()
{
    // The decrement stands first so that it happens on each call, whoever owns the bridge.
    if (--g_nBridgeUsers > 0 || !g_bManagersOwnBridge || !g_pPhysBridge) return;
    // Models still attached belong to other users (ragdolls): they keep the bridge.
    if (g_pPhysBridge->GetNumModels() > 0) return;
    delete g_pPhysBridge;
    // A null pointer makes the next UseBridge create a new bridge. If models kept the old one
    // above, it is counted again by later managers and tried again when the last of them goes.
    g_pPhysBridge = nullptr;
    g_bManagersOwnBridge = false;
}

cPhysIndexSetHolder* NewSet(cPhysManager* owner, int kind)
{
    auto* set = new cPhysIndexSetHolder(kSetCapacity, kind);
    set->SetOwner(owner);
    return set;
}

// The sizes a walker takes from a shape: half extents, radius and half height, or radius.
tVect3 SizesOf(const tGeometricObject& shape)
{
    switch (shape.kind)
    {
    case PHYS_GEOM_BOX:
        return {shape.box.halfSize[0], shape.box.halfSize[1], shape.box.halfSize[2]};
    case PHYS_GEOM_CYLINDER:
        // The zeros matter: AddObject with three sizes reads a zero z as a cylinder and a zero y
        // as a sphere.
        return {shape.cylinder.radius, shape.cylinder.halfHeight, 0.0f};
    case PHYS_GEOM_SPHERE:
        return {shape.sphere.radius, 0.0f, 0.0f};
    default:
        return nullVect;
    }
}

// A shape of the kind from a body's sizes (half extents; radius and half height; radius); false
// for a kind that is no shape, which leaves the record unset.
bool ShapeFromSizes(int32_t kind, const tVect3& d, tGeometricObject& shape)
{
    shape.kind = kind;
    switch (kind)
    {
    case PHYS_GEOM_BOX:
        MakeBox(d.x, d.y, d.z, shape.box);
        TransformBoxAbs(shape.box, i3x3);
        return true;
    case PHYS_GEOM_CYLINDER:
        MakeCylinder(d.x, d.y, shape.cylinder);
        return true;
    case PHYS_GEOM_SPHERE:
        shape.sphere = {nullVect, d.x};
        return true;
    default:
        return false;
    }
}

// The sizes of the unit shape of a kind.
tVect3 UnitSizes(int32_t kind)
{
    // Read by ShapeFromSizes, a cylinder gets radius 1 and half height 2, a box half extents of 1,
    // and a sphere radius 1 from x alone.
    return kind == PHYS_GEOM_CYLINDER ? tVect3(1.0f, 2.0f, 0.0f) : tVect3(1.0f, 1.0f, 1.0f);
}

bool HasNoSize(const cPhysicsObject* body)
{
    const PhysObjType type = body->GetType();
    return (type == PHYS_OBJ_WALKER || type == PHYS_OBJ_UNBUILT_8 || type == PHYS_OBJ_SOFT_HUMAN) &&
           body->dimensions == nullVect;
}
} // namespace

// Room for three bodies and no joints.
cPhysManager::cPhysManager() : cPhysManager(3, 0) {}

// Capacities below zero become 0, so the arrays made in Init never get a negative size.
cPhysManager::cPhysManager(int32_t objectCapacity, int32_t jointCapacity)
    : maxObjects(objectCapacity > 0 ? objectCapacity : 0), maxJoints(jointCapacity > 0 ? jointCapacity : 0)
{
    UseBridge();
    // Entities reach their bodies through object physics from the first manager on.
    InstallObjectPhysicsForEntities();
    Init();
}

cPhysManager::~cPhysManager()
{
    Destroy();
    // Comes after Destroy, so this manager still counts as a user of the bridge while its bodies
    // and joints are let go.
    ReleaseBridge();
}

void cPhysManager::Init()
{
    // countManIndex holds the tag of the manager set up last, not a number of managers.
    tag = countManIndex = LowestFreeTag();
    LiveTags().insert(tag);
    // The empty parentheses set each entry to null, which FirstEmptySlot takes as the sign of a
    // free slot.
    objects = new cPhysicsObject*[maxObjects]();
    geometricObjects = new tGeometricObject*[maxObjects]();
    colModels.assign(static_cast<size_t>(maxObjects), nullptr);
    colisionRecords = new tPhysManagerColisionData[kRecordCapacity]();
    colisionRecordCapacity = kRecordCapacity;
    numColisionRecords = 0;
    for (cPhysIndexSetHolder** set :
         {&objectsToActivateByPlayer, &movedObjects, &activeObjects, &objectsToActivate,
          &objectsToForceActivate, &objectsToDeactivate, &stopCandidates, &restingGroup})
        *set = NewSet(this, kMappedSet);
    softHumans = NewSet(this, kListSet);
    stuckObjects = NewSet(this, kMappedSet);
    levelLinks = new cPhysLevelLinks(maxObjects);
    leafGrids = new cPhysLeafGrids;
    sharedHitCache = new cPhysSharedHitCache;
    pairStamp.assign(static_cast<size_t>(maxObjects), -1);
    droppedContacts = 0;
    numObjects = objectsEnd = numActive = 0;
    timeRemainder = 0.0f;
    dontTestColisions = dontTestObjectToPlaneColisions = dontTestObjectToObjectColisions = 0;
    dontTestMoverToPlaneColisions = dontTestMoverToObjectsColisions = 0;
}

void cPhysManager::Destroy()
{
    ReleaseParked();
    ReleaseJointsAndLoadedBodies();
    ReleaseSlots();
    // The tag goes last: removing bodies above compares it with the tags in their contacts and
    // touches.
    LiveTags().erase(tag);
    tag = -1;
}

void cPhysManager::ReleaseSlots()
{
    // The bodies belong to their entities: they are unregistered, not deleted.
    for (int32_t slot = 0; slot < objectsEnd; ++slot)
        if (objects[slot]) RemoveObject(objects[slot], 0, 1);
    // RemoveObject uses the sets and the level links, so they may go only after the loop. It has
    // also deleted the shapes, which leaves just the arrays to free here.
    delete[] objects;
    delete[] geometricObjects;
    delete[] colisionRecords;
    delete levelLinks;
    levelLinks = nullptr;
    delete leafGrids;
    leafGrids = nullptr;
    delete sharedHitCache;
    sharedHitCache = nullptr;
    externalObjects.clear();
    colModels.clear();
    objects = nullptr;
    geometricObjects = nullptr;
    colisionRecords = nullptr;
    for (cPhysIndexSetHolder** set : {&objectsToActivateByPlayer, &movedObjects, &activeObjects,
                                      &objectsToActivate, &objectsToForceActivate, &objectsToDeactivate,
                                      &stopCandidates, &restingGroup, &softHumans, &stuckObjects})
    {
        delete *set;
        *set = nullptr;
    }
}

void cPhysManager::Clean()
{
    // The tag is given back and the lowest free one taken, so it can change: a manager with tag 1
    // comes back as 0 if the holder of 0 has gone. The capacities stay.
    Destroy();
    Init();
}

int32_t cPhysManager::FirstEmptySlot() const
{
    for (int32_t slot = 0; slot < maxObjects; ++slot)
        if (!objects[slot]) return slot;
    // No slot is free; callers test for a negative result.
    return -1;
}

cPhysicsObject* cPhysManager::GetObjectA(int32_t slot) const
{
    return slot >= 0 && slot < maxObjects ? objects[slot] : nullptr;
}

tGeometricObject* cPhysManager::GetGeometricObject(int32_t slot) const
{
    return slot >= 0 && slot < maxObjects ? geometricObjects[slot] : nullptr;
}

cPhysicsObject* cPhysManager::BodyAt(int32_t slot) const
{
    // Slots from objectsEnd on are empty, so this tighter bound misses no body.
    return slot >= 0 && slot < objectsEnd ? objects[slot] : nullptr;
}

int cPhysManager::Register(cPhysicsObject* body, uint32_t colLOD)
{
    const int32_t slot = FirstEmptySlot();
    if (slot < 0)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "PHYS - No memory left for alocating objects\n");
        return 0;
    }
    objects[slot] = body;
    body->GetPhysData()->index = slot;
    // The slot must be filled before this, as BuildGeometricObject takes the sizes from the body
    // in objects[slot].
    if (body->GetPhysData()->flags & PHYS_STATE_HAS_GEOMETRY) BuildGeometricObject(slot, body->geometricType);
    body->SetPhysManager(this);
    body->SetColLOD(colLOD);
    AddActiveObject2List(body, 1);
    Flush(body);
    body->SetState();
    body->SetState();
    // Filling a gap leaves the end alone: with bodies in 0 and 2 the end is 3, and a new body in
    // slot 1 keeps it at 3.
    if (slot == objectsEnd) ++objectsEnd;
    ++numObjects;
    return 1;
}

int cPhysManager::AddObject(cPhysicsObject* body, int withShape)
{
    if (!body || !body->GetPhysData())
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_PHYS, "[WARNING] AddObject: no body\n");
        return 0;
    }
    // A body belongs to one manager at a time, and the kinds that HasNoSize names are refused
    // while their dimensions are zero.
    if (body->GetPhysManager() || HasNoSize(body)) return 0;
    const PhysObjType type = body->GetType();
    // These kinds get a shape from their dimensions whatever withShape says.
    if (type == PHYS_OBJ_WALKER || type == PHYS_OBJ_UNBUILT_8)
        return AddObject(body, body->dimensions.x, body->dimensions.y, body->dimensions.z);
    uint32_t& flags = body->GetPhysData()->flags;
    // Register reads this flag to decide whether to build a shape, so it has to be settled before
    // the call.
    flags = withShape ? flags | PHYS_STATE_HAS_GEOMETRY : flags & ~PHYS_STATE_HAS_GEOMETRY;
    return Register(body, kColLODWithShape);
}

int cPhysManager::AddObject(cPhysicsObject* body, float x, float y, float z)
{
    if (!body || !body->GetPhysData() || body->GetPhysManager()) return 0;
    // Tested before the body is changed, so a refusal for lack of room leaves its sizes and type
    // as they were.
    if (FirstEmptySlot() < 0)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "PHYS - No memory left for alocating objects\n");
        return 0;
    }
    body->dimensions = tVect3(x, y, z);
    // Zeros choose the kind, y first: (0.5, 0, 0) is a sphere, (0.5, 1, 0) a cylinder and (0.5, 1,
    // 2) a box.
    body->geometricType = y == 0.0f ? PHYS_GEOM_SPHERE : z == 0.0f ? PHYS_GEOM_CYLINDER : PHYS_GEOM_BOX;
    body->GetPhysData()->flags |= PHYS_STATE_HAS_GEOMETRY;
    return Register(body, kColLODFromSizes);
}

int cPhysManager::AddObject(cPhysicsObject* body, tGeometricObject* shape)
{
    if (!shape || !body || !body->GetPhysData() || body->GetPhysManager())
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_PHYS, "[WARNING] AddObject: a body and a shape are needed\n");
        return 0;
    }
    // Register searches again and finds this same slot, since nothing is added in between; it is
    // kept here to place the shape afterwards.
    const int32_t slot = FirstEmptySlot();
    if (slot < 0)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "PHYS - No memory left for alocating objects\n");
        return 0;
    }
    const PhysObjType type = body->GetType();
    if (type == PHYS_OBJ_WALKER || type == PHYS_OBJ_UNBUILT_8) body->dimensions = SizesOf(*shape);
    body->GetPhysData()->flags &= ~PHYS_STATE_HAS_GEOMETRY; // Register builds no shape of its own
    const int added = Register(body, kColLODFromSizes);
    body->GetPhysData()->flags |= PHYS_STATE_HAS_GEOMETRY;
    body->geometricType = shape->kind;
    // The manager owns the shape from here and RemoveObject deletes it, so it must come from new.
    // On the refusals above it stays with the caller.
    geometricObjects[slot] = shape;
    // The flush inside Register ran before the shape was in place, so the body is flushed again
    // with it.
    Flush(body);
    return added;
}

void cPhysManager::BuildGeometricObject(int32_t slot, int32_t kind)
{
    auto* shape = new tGeometricObject();
    ShapeFromSizes(kind, objects[slot]->dimensions, *shape);
    delete geometricObjects[slot];
    geometricObjects[slot] = shape;
}

void cPhysManager::RemoveObject(cPhysicsObject* body, int deleteBody, int deleteShape)
{
    if (!body || body->GetPhysManager() != this) return;
    // A parked body names this manager but holds no slot, so it must leave before its index is
    // used.
    if (Unpark(body))
    {
        if (deleteBody) delete body;
        return;
    }
    const int32_t slot = body->GetIndex();
    if (slot < 0 || slot >= maxObjects || objects[slot] != body) return;
    // A soft human in that set leaves through RemoveSoftHuman and skips the slot steps below.
    if (body->GetType() == PHYS_OBJ_SOFT_HUMAN && softHumans->set->Contains(body))
    {
        RemoveSoftHuman(body);
        if (deleteBody) delete body;
        return;
    }
    // Runs while the body still has its index and slot, which the level link and the neighbours'
    // records are found by.
    RemoveObjectFromLists(body);
    std::erase(loadedBodies, body); // the caller owns it from now on
    RemoveExternalObjectFromExternObjectList(slot);
    cPhysObj& data = *body->GetPhysData();
    if (data.flags & PHYS_STATE_HAS_GEOMETRY && deleteShape)
        data.flags &= ~(PHYS_STATE_HAS_GEOMETRY | PHYS_STATE_COL_MODEL);
    // The shape record goes whatever deleteShape says; that argument only decides whether the
    // body's geometry flags are cleared.
    delete geometricObjects[slot];
    geometricObjects[slot] = nullptr;
    body->SetPhysManager(nullptr);
    data.index = -1;
    objects[slot] = nullptr;
    colModels[slot] = nullptr;
    // The end drops by one at most: with bodies in 0 and 2, removing 2 leaves an end of 2 although
    // slot 1 is empty. Loops up to the end must therefore test each slot for null.
    if (slot + 1 == objectsEnd) --objectsEnd;
    --numObjects;
    if (deleteBody) delete body;
}

void cPhysManager::RemoveObjectFromLists(cPhysicsObject* body)
{
    UpdateBodiesInContact(body);
    UpdateContacts(body);
    for (cPhysIndexSetHolder* set :
         {objectsToActivateByPlayer, activeObjects, objectsToActivate, objectsToDeactivate,
          objectsToForceActivate, stopCandidates, movedObjects, stuckObjects})
        set->set->Remove(body);
    levelLinks->Unlink(body->GetIndex());
    ++pairGridStamp;
}

void cPhysManager::UpdateContacts(cPhysicsObject* body)
{
    cPhysObj& data = *body->GetPhysData();
    for (int i = 0; i < data.contactCount; ++i)
    {
        const tPhysContact& c = data.contacts[i];
        // An index recorded under another manager's tag would pick an unrelated body from this
        // table.
        if (c.otherTag != tag) continue;
        if (cPhysicsObject* other = BodyAt(c.otherIndex))
            other->GetPhysData()->RemoveContact(&data, nullVect);
    }
    data.contactCount = 0;
}

void cPhysManager::UpdateBodiesInContact(cPhysicsObject* body)
{
    cPhysObj& data = *body->GetPhysData();
    for (int i = 0; i < data.touchCount; ++i)
    {
        const tPhysTouch& t = data.touches[i];
        if (t.otherTag != tag) continue;
        cPhysicsObject* other = BodyAt(t.otherIndex);
        if (!other || other == body) continue;
        other->GetPhysData()->RemoveTouch(&data);
        // The neighbour is woken so that it does not stay at rest against a body that is leaving.
        other->ForceActivate();
    }
    data.touchCount = 0;
}

int cPhysManager::AddPhysManagerColisionData(const tPhysManagerColisionData& record)
{
    // Grows while one place is still spare: the first 64 places become 128 when a record arrives
    // with 63 held.
    if (numColisionRecords >= colisionRecordCapacity - 1)
    {
        auto grown =
            std::make_unique<tPhysManagerColisionData[]>(static_cast<size_t>(colisionRecordCapacity) * 2);
        std::copy(colisionRecords, colisionRecords + numColisionRecords, grown.get());
        delete[] colisionRecords;
        colisionRecords = grown.release();
        colisionRecordCapacity *= 2;
    }
    colisionRecords[numColisionRecords++] = record;
    return 1;
}

const tPhysManagerColisionData* cPhysManager::GetLastCollisionData() const
{
    // Points into the array, so it holds only until the next record is added, which may move the
    // array.
    return numColisionRecords > 0 ? &colisionRecords[numColisionRecords - 1] : nullptr;
}

int cPhysManager::AddObject(cPhysicsObject* body, PhysObjType kind)
{
    if (!body || !body->GetPhysData() || body->GetPhysManager() || body->GetType() != PHYS_OBJ_WALKER)
        return 0;
    if (FirstEmptySlot() < 0)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "PHYS - No memory left for alocating objects\n");
        return 0;
    }
    auto shape = std::make_unique<tGeometricObject>();
    if (!ShapeFromSizes(kind, UnitSizes(kind), *shape)) return 0;
    body->SetGeometricType(kind);
    // The shape overload also sets the walker's dimensions from the shape, (1, 2, 0) for a
    // cylinder and (1, 0, 0) for a sphere. If it refuses, the unique_ptr deletes the shape.
    if (!AddObject(body, shape.get())) return 0;
    shape.release(); // the manager owns it now
    return 1;
}

int cPhysManager::MoveObj(int32_t from, int32_t to)
{
    if (from == to) return 1;
    cPhysicsObject* body = GetObjectA(from);
    if (!body || to < 0 || to >= maxObjects || objects[to])
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_PHYS, "[WARNING] MoveObj: no body in %d or %d not free\n", from,
                                to);
        return 0;
    }
    const bool active = IsActive(body);
    // The body leaves the active list under its old index and returns under the new one, so the
    // list does not hold it while the index changes.
    RemoveObjectFromActiveList(body, 0);
    objects[to] = body;
    // Emptying the last slot does not lower objectsEnd: a move from 4 to 1 keeps an end of 5, and
    // empty slots below the end are allowed.
    objects[from] = nullptr;
    body->GetPhysData()->index = to;
    if (active) AddActiveObject2List(body, 0);
    geometricObjects[to] = geometricObjects[from];
    geometricObjects[from] = nullptr;
    levelLinks->Unlink(from); // the next step links the new slot
    // The brush model goes with its body: a model left behind would ride on the slot's next body.
    colModels[to] = colModels[from];
    colModels[from] = nullptr;
    // Slot loops run to objectsEnd: a body moved past it must stay in reach.
    if (to >= objectsEnd) objectsEnd = to + 1;
    return 1;
}
