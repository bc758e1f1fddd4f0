// cPhysVehicle: the level test of a step (its boxes against the level, the wheels' ground rays),
// its bound, the rest test, and recording valid states and putting the vehicle back on one.
#include "quorblet/physics_object_vehicle.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/physics_object_level.h"
#include "quorblet/terrain.h"

#include <cmath>

namespace
{
// What the hit cache collects for a vehicle: brushes, surfaces, models and terrain cells.
constexpr uint32_t kVehicleHitCacheFlags = 1079997;
constexpr int kBoxContacts = 16;
constexpr int kBoxPoints = 16;
constexpr float kTireGive = 0.1f;
constexpr float kWheelOnSlopeUp = 0.25f;
constexpr float kValidInterval = 3.0f;
constexpr float kValidSpacingSquared = 25.0f;
constexpr float kRestSpeed = 0.1f;
constexpr float kRestSpin = 0.005f;
constexpr float kRestSpinBroken = 0.03f;
constexpr float kRestSteer = 0.01f;
// A box contact whose normal is this close to the body's up axis is ground under the body.
constexpr float kGroundUnderBox = 0.9f;

// The level's hit cache grows the box it is given by this much, and so must a box put in its
// terrain's place.
constexpr float kHitCacheMargin = 0.01f;

tAABB CacheBox(tAABB box)
{
    box.Inflate(kHitCacheMargin);
    return box;
}

float DistanceSquared(const tVect3& a, const tVect3& b)
{
    const tVect3 d = a - b;
    return d | d;
}
} // namespace

int cPhysSuspension::CastRay()
{
    if (!wheel || !vehicle || !g_bsp) return 0;
    const tVect3 down = -vehicle->GetPhysData()->refOrientation.Row(1);
    const float length = wheel->radius + maxLength - kTireGive;
    wheel->flags &= ~(PHYS_WHEEL_GROUND | PHYS_WHEEL_ON_TERRAIN);
    tRayHitInfo hit;
    if (!(length > 0.0f) || g_bsp->HitCache(top, down, length, hit) != 1) return 0;
    if ((Unit(springVector) | hit.normal) < 0.0f) return 0;
    if (hit.kind != RAY_HIT_ENTITY) wheel->terrainMaterial = hit.material;
    wheel->hitInfo = hit;
    wheel->contactNormal = -down;
    wheel->contactPoint = hit.point;
    wheel->flags |= PHYS_WHEEL_GROUND;
    if (hit.kind == RAY_HIT_TERRAIN) wheel->flags |= PHYS_WHEEL_ON_TERRAIN;
    return 1;
}

void cPhysWheel::PlaceOnContact()
{
    if (!OnGround() || !vehicle) return;
    GetPhysData()->position =
        contactPoint + (radius - kTireGive) * vehicle->GetPhysData()->refOrientation.Row(1);
}

void cPhysVehicle::UpdateCollModel()
{
    const cPhysObj& d = *physData;
    for (size_t i = 0; i < collBoxes.size(); ++i)
    {
        _tBox& box = collBoxes[i];
        box.center = collBoxOffsets[i] * d.orientation + d.position;
        for (int axis = 0; axis < 3; ++axis)
            box.axis[axis] = d.orientation.Row(axis);
        TransformBox(box);
    }
}

tAABB cPhysVehicle::BoxesBound() const
{
    tAABB b;
    b.Init();
    for (const _tBox& box : collBoxes)
        for (const tVect3& corner : box.corner)
            b.Add(corner);
    return b;
}

void cPhysVehicle::FillAABB(tAABB& b) const
{
    b = BoxesBound();
    const tVect3 down = -BodyAxis(1);
    for (unsigned i = 0; i < numWheels; ++i)
        if (Present(i))
        {
            const cPhysSuspension& s = *suspensions[i];
            b.Add(s.top);
            b.Add(s.top + down * (wheels[i]->radius + s.maxLength));
        }
}

const tAABB& cPhysVehicle::GetAABB()
{
    if (!(flags & PHYS_VEHICLE_AABB_VALID)) FillAABB(aabb);
    return aabb;
}

bool cPhysVehicle::AnyWheelBroken() const
{
    for (const auto& w : wheels)
        if (!w->Present()) return true;
    return false;
}

// The flag and the record's place are written before the manager copies the contact, so they
// name this contact's record even when a collision callback adds records of its own.
void cPhysVehicle::RegisterContact(const _tColision& c, int32_t surfaceFlag)
{
    _tColision copy = c;
    copy.surfaceFlag = surfaceFlag;
    copy.recordIndex = physManager->GetNumColisionRecords();
    physManager->AddPhysManagerColisionData(this, nullptr, copy, 0);
}

void cPhysVehicle::RegisterBoxContact(const _tColision& c)
{
    const bool underBody = (c.normal | BodyAxis(1)) > kGroundUnderBox;
    RegisterContact(c, underBody && AnyWheelBroken() ? PHYS_SURFACE_SCRAPE : PHYS_SURFACE_BOX);
}

// The wheels' rays first, through the cache of the whole vehicle; then the boxes'. Contacts are
// registered boxes first, then the bump stops in wheel order.
void cPhysVehicle::TestCollisions()
{
    if ((physData->flags & PHYS_STATE_FROZEN) || !g_bsp) return;
    UpdateCollModel();
    flags &= ~PHYS_VEHICLE_AABB_VALID;
    FillAABB(aabb);
    g_bsp->SetHitCache(aabb, kVehicleHitCacheFlags);
    for (unsigned i = 0; i < numWheels; ++i)
        if (Present(i)) CastWheelRay(i);
    TestBoxes();
    if (!physManager) return;
    for (unsigned i = 0; i < numWheels; ++i)
        if (Present(i) && suspensions[i]->hasContact)
            RegisterContact(suspensions[i]->contact, PHYS_SURFACE_BUMP_STOP);
}

void cPhysVehicle::CastWheelRay(unsigned i)
{
    suspensions[i]->CastRay();
    wheels[i]->PlaceOnContact();
    if (RigidAxle(i)) return;
    // An independent wheel swings at its arm's length about the axle point.
    const tVect3& pivot = axlePoints[i / 2];
    tVect3& centre = wheels[i]->GetPhysData()->position;
    const tVect3 arm = centre - pivot;
    const float armLength = bascLens[i / 2];
    if (armLength > 0.0f) centre = pivot + Unit(arm) * armLength;
}

// The box rays stay inside the boxes, so the terrain is asked about the cells under the boxes
// alone: cells wholly below them (a body riding on its springs) are left out before any ray walks
// them. The cache's cells are set back to the whole vehicle's after.
void cPhysVehicle::TestBoxes()
{
    if (collBoxes.empty()) return;
    cTerrain* terrain = g_bsp->GetTerrain();
    if (terrain) terrain->SetHitCache(CacheBox(BoxesBound()));
    const tVect3 still = nullVect;
    for (_tBox& box : collBoxes)
    {
        _tColision contacts[kBoxContacts];
        tVect3 points[kBoxPoints];
        int count = 0, pointCount = 0;
        if (BoxRaysOnBsp(g_bsp, &box, &still, &count, contacts, &pointCount, points,
                         colLOD | PHYS_LEVEL_CACHE_SET) != 1)
            continue;
        for (int p = 0; p < pointCount && p < kBoxPoints; ++p)
            physData->AddSupportPoint(points[p]);
        physData->flags |= PHYS_STATE_COLLIDED;
        if (physManager)
            for (int c = 0; c < count && c < kBoxContacts; ++c)
                RegisterBoxContact(contacts[c]);
    }
    if (terrain) terrain->SetHitCache(CacheBox(aabb));
}

int cPhysVehicle::TestStop()
{
    // A hooked winch pulls only while the vehicle steps.
    if (flags & (PHYS_VEHICLE_ACCELERATING | PHYS_VEHICLE_WINCH_HOOKED)) return 0;
    bool broken = false;
    for (const auto& w : wheels)
    {
        broken = broken || !w->Present();
        if (w->Present() && !w->OnGround()) return 0;
    }
    if (VectLen(physData->linVel) > kRestSpeed) return 0;
    if (VectLen(physData->angVel) > (broken ? kRestSpinBroken : kRestSpin)) return 0;
    return std::fabs(steerAngle) > kRestSteer ? 0 : 1;
}

tPhysVehicleState cPhysVehicle::CaptureState() const
{
    const cPhysObj& d = *physData;
    return {d.position,       d.linVel,       d.angVel,      d.orientation,
            d.refOrientation, d.supportLevel, d.bodyInertia, d.invInertia};
}

void cPhysVehicle::ApplyState(const tPhysVehicleState& s)
{
    cPhysObj& d = *physData;
    d.position = s.position;
    d.linVel = s.linVel;
    d.angVel = s.angVel;
    d.orientation = s.orientation;
    d.refOrientation = s.refOrientation;
    d.supportLevel = s.supportLevel;
    d.bodyInertia = s.bodyInertia;
    d.invInertia = s.invInertia;
}

// A state is recorded at most every few seconds, with every present wheel on ground it can
// stand on, and only well away from the previous one.
int cPhysVehicle::MarkValidPosition()
{
    if (physData->flags & PHYS_STATE_FROZEN) return 0;
    for (const auto& w : wheels)
        if (w->Present() && (!w->OnGround() || w->contactNormal.y < kWheelOnSlopeUp)) return 0;
    if (!(validTimer > kValidInterval)) return 0;
    tPhysVehicleState newest;
    if (stateStack.Peek(newest) &&
        DistanceSquared(newest.position, physData->position) <= kValidSpacingSquared)
        return 0;
    stateStack.Push(CaptureState());
    return 1;
}

int cPhysVehicle::Reset()
{
    tPhysVehicleState state;
    if ((physData->flags & PHYS_STATE_FROZEN) || !stateStack.Pop(state)) return 0;
    while (DistanceSquared(state.position, physData->position) <= kValidSpacingSquared &&
           !stateStack.IsEmpty())
        stateStack.Pop(state);
    validTimer = 0.0f;
    ApplyState(state);
    for (auto& w : wheels)
        w->flags &= ~PHYS_WHEEL_GROUND;
    Unfreeze();
    ForceActivate();
    return 1;
}
