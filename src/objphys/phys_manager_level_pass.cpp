// cPhysManager: the collision step's order and its level pass. Each active body's box is tested
// against the level's brushes, surfaces and terrain; its contacts become level records.
#include "quorblet/physics_object_manager.h"

#include "quorblet/bsp_model.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_level.h"
#include "quorblet/physics_object_vehicle.h"

#include "phys_level_hit_cache.h"
#include "phys_manager_sets.h"
#include "phys_shape_pair.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr int kPointList = 16;
constexpr int32_t kGroundedSupport = 100;
// Compared with groundSteps, which a supported step sets to 1 and each other step raises by one.
// The eighth unsupported step in a row therefore reaches 9.
constexpr int32_t kLongFallSteps = 9;
// The cosine of 45 degrees: a contact counts as floor when its unit normal leans less than that
// from straight up.
constexpr float kFloorNormalY = 0.70710677f;
constexpr unsigned kRayGroundFlags = 0x10;

// Calls test(body) for the members of the set not in tested; the set's count is read anew, as a
// test's callbacks may wake more bodies.
template <class tTest>
void TestOthers(const cPhysIndexSet& set, cPhysicsObject* const* bodies, const std::vector<int32_t>& tested,
                tTest test)
{
    // A sorted copy allows a binary search, and each new slot is inserted in place to keep it
    // sorted. With 5 and 2 already tested and a set of 2, 5 and 7, only 7 is tested.
    std::vector<int32_t> done = tested;
    std::sort(done.begin(), done.end());
    for (int32_t i = 0; i < set.count; ++i)
    {
        const int32_t slot = set.items[i];
        const auto at = std::lower_bound(done.begin(), done.end(), slot);
        if (at != done.end() && *at == slot) continue;
        done.insert(at, slot);
        test(bodies[slot]);
    }
}

bool AnyFloor(const _tColision* contacts, int count)
{
    for (int i = 0; i < count; ++i)
        if (contacts[i].normal.y > kFloorNormalY) return true;
    return false;
}
} // namespace

// Runs the step in a fixed order: clear the old results, link the bodies into the tree, test
// pairs, then test water and level body by body. Without a tree, pairs and level are skipped but
// water is still tested.
void cPhysManager::TestColisions()
{
    for (int32_t slot : PhysSetMembers(activeObjects))
    {
        // The clearing is finished for the whole active set before the pair test, so no body's
        // reset can wipe results a pair has just written.
        objects[slot]->GetPhysData()->ResetCollisionState();
        objects[slot]->touchSet->Clear();
    }
    numColisionRecords = 0;
    cBspTree* tree = g_bsp;
    if (tree) LinkActiveBodies(tree);
    if (!dontTestObjectToObjectColisions && tree) TestPairs(tree);
    if (dontTestObjectToPlaneColisions) return;
    sharedHitCache->Forget();
    // A changed stamp is the sign that a callback ran. This first value is kept to the end, to
    // tell whether the walk needs a second round for newly woken bodies.
    const uint64_t before = pairGridStamp;
    uint64_t stamp = before;
    const cPhysIndexSet& active = *activeObjects->set;
    const auto test = [&](cPhysicsObject* body)
    {
        // A callback that ran may have used the level's caches.
        if (stamp != pairGridStamp) sharedHitCache->Forget();
        // Taking the new stamp means one change costs one Forget, not one for each body that
        // follows.
        stamp = pairGridStamp;
        TestWater(body);
        if (tree) TestLevel(body, tree);
    };
    // A body's level records answer it alone, so the walk may take the bodies cell by cell: a
    // cell's bodies share the level's hit cache.
    const std::vector<int32_t>& order =
        sharedHitCache->Plan(active.items, active.count, objects, geometricObjects);
    // The order is fixed before the walk while the set may change during it, so each slot is
    // looked up afresh and its body must still be active.
    for (int32_t slot : order)
        // A callback may have removed the body.
        if (cPhysicsObject* body = objects[slot]; body && active.Contains(body)) test(body);
    // Only a callback wakes bodies during the walk.
    if (pairGridStamp != before) TestOthers(active, objects, order, test);
}

// Answers a level result of 2: the body goes back to its previous position with no velocity, stays
// awake and is noted in stuckObjects.
void cPhysManager::PutBack(cPhysicsObject* body)
{
    cPhysObj& data = *body->GetPhysData();
    body->Return2PrevPosition();
    data.linVel = data.angVel = nullVect;
    body->ForceActivate();
    stuckObjects->set->Add(body);
}

// Chooses the test by body type, then acts on its result: 1 records the contacts, 2 puts the body
// back, and anything else leaves no record.
void cPhysManager::TestLevel(cPhysicsObject* body, cBspTree* tree)
{
    cPhysObj& data = *body->GetPhysData();
    // Vehicles run a level test of their own.
    if (body->GetType() == PHYS_OBJ_VEHICLE)
    {
        if (auto* vehicle = dynamic_cast<cPhysVehicle*>(body)) vehicle->TestCollisions();
        return;
    }
    // The body must ask for level tests and not ignore them; the ignore flag wins when both are
    // set.
    if (!(body->testFlags & PHYS_COL_BSP) || (body->ignoreFlags & PHYS_COL_BSP) ||
        !(data.flags & PHYS_STATE_HAS_GEOMETRY))
        return;
    const tGeometricObject* shape = geometricObjects[data.index];
    if (!shape) return;
    _tBox box = PhysShapeBox(*shape);
    const tVect3 still = nullVect;
    int count = 0;
    int result = 0;
    bool rayGround = false;
    if (body->GetType() == PHYS_OBJ_WALKER)
    {
        const bool counted = (data.flags & PHYS_STATE_PLAYER) && (body->colLOD & 8);
        // Only players with bit 8 in colLOD are counted. A supportLevel of 100 or less restarts
        // the count at 1, not 0.
        if (counted) data.groundSteps = data.supportLevel <= kGroundedSupport ? 1 : data.groundSteps + 1;
        rayGround =
            counted && (data.flags & PHYS_STATE_RAY_GROUND_TEST) && data.groundSteps >= kLongFallSteps;
        result = rayGround ? BoxRaysOnBsp(tree, &box, &still, &count, levelContacts, nullptr, nullptr,
                                          kRayGroundFlags)
                           : AABoxOnBsp(tree, &box, count, levelContacts, body->colLOD);
        // After a long fall the rays act as a probe. Once they meet a floor the ordinary box test
        // runs and its result replaces theirs; contacts with steeper surfaces alone are kept as
        // the rays found them.
        if (rayGround && result == 1 && count > 0 && AnyFloor(levelContacts, count))
            result = AABoxOnBsp(tree, &box, count, levelContacts, body->colLOD);
    }
    else
    {
        int numPoints = 0;
        tVect3 points[kPointList];
        const unsigned flags = sharedHitCache->Prepare(tree, box, body->colLOD, data.index);
        result = BoxRaysOnBsp(tree, &box, &still, &count, levelContacts, &numPoints, points, flags);
        cBspModel* model = GetColModel(data.index);
        // The test of the whole box is a gate: brushes are tried only after it reports contacts.
        // Its support points are used only when no brush test follows, since that test adds its
        // own.
        if (result == 1 && data.managerTag == tag)
        {
            if ((data.flags & PHYS_STATE_COL_MODEL) && (body->colLOD & 2) && model)
                result = TestBrushModelOnLevel(body, tree, count);
            else
                for (int i = 0; i < numPoints; ++i)
                    data.AddSupportPoint(points[i]);
        }
    }
    // Reached by walkers, plain boxes and brush models alike, so a 2 from the brush test also puts
    // the body back.
    if (result == 2)
    {
        PutBack(body);
        return;
    }
    if (result != 1) return;
    data.flags |= PHYS_STATE_COLLIDED;
    // The null second body marks these records as contacts with the level.
    for (int i = 0; i < count; ++i)
        AddPhysManagerColisionData(body, nullptr, levelContacts[i], 0);
}

// Tests each brush of the carried model as a box of its own and gathers the contacts in
// levelContacts. The slot must hold a model, as it is used here without a check; TestLevel makes
// sure of that.
int cPhysManager::TestBrushModelOnLevel(cPhysicsObject* body, cBspTree* tree, int& count)
{
    cPhysObj& data = *body->GetPhysData();
    cBspModel& model = *GetColModel(data.index);
    const tVect3 still = nullVect;
    int result = 0;
    int dropped = 0;
    // Discards the contacts of the whole box, which the brushes' own now replace from the start of
    // the buffer.
    count = 0;
    for (int i = 0; i < model.GetNumBrushes(); ++i)
    {
        const tModelBrush& brush = model.GetBrush(i);
        _tBox box;
        for (int k = 0; k < 3; ++k)
        {
            // Brush axes and centre are relative to the body, so both are turned by
            // refOrientation, and the centre is then moved by the body's position.
            box.axis[k] = brush.axes[k] * data.refOrientation;
            // A negative extent becomes zero, giving a flat box rather than an inverted one.
            box.halfSize[k] = std::max(brush.extents[k], 0.0f);
        }
        box.center = data.position + brush.centre * data.refOrientation;
        _tColision found[14];
        int numFound = 0, numPoints = 0;
        tVect3 points[kPointList];
        const int answer =
            BoxRaysOnBsp(tree, &box, &still, &numFound, found, &numPoints, points, body->colLOD);
        if (answer == 2)
        {
            data.supportCount = 0;
            result = 2;
            continue;
        }
        if (answer != 1) continue;
        result = 1;
        for (int p = 0; p < numPoints; ++p)
            data.AddSupportPoint(points[p]);
        // The level buffer is bounded: a large model's further contacts are dropped.
        const int room = kLevelContacts - count;
        // With room for 3 and 5 found, 3 are copied and 2 counted as dropped. The count grows by
        // no more than the room, so room never falls below zero. Support points are added even
        // when the buffer is full.
        std::copy(found, found + std::min(numFound, room), levelContacts + count);
        count += std::min(numFound, room);
        dropped += std::max(numFound - room, 0);
    }
    if (dropped > 0)
    {
        // The member keeps a running total over calls, while the local count covers this body
        // alone, so one message reports both.
        droppedContacts += dropped;
        cDebugSystem::SendToLog(
            LOG_CHANNEL_PHYS,
            "[WARNING] collision buffer overflow: %d level contacts of body %d dropped (%d in all)\n",
            dropped, data.index, droppedContacts);
    }
    return result;
}
