// cPhysVehicle: construction, set-up from the game's description and the queries.
#include "quorblet/physics_object_vehicle.h"

#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/physics_object_world.h"

#include <cmath>

namespace
{
// Builds a vehicle in a fixed order and then answers queries about its parts. SetNumWheels and
// SetGearboxType must come before Create, which makes the wheels, suspensions, winch and gearbox;
// setters that index or loop over those parts have no effect until then. One wheel index selects
// the matching entries of wheels, suspensions, springPositions, tirePositions and tractions, and
// half of it selects the axle. Driver aids, rigid axles and the winch hook are kept as bits in
// flags, while driven, steered and present are bits on each wheel.
constexpr float kMaxLinearSpeed = 50.0f;
constexpr float kMaxAngularSpeed = 20.0f;
// Gravity to the suspension's scale: 1 under the default gravity.
constexpr float kGravityToSpringScale = -0.101936795f;
constexpr int kForwardGears = 5;
constexpr int kReverseGears = 1;
} // namespace

cPhysVehicle::cPhysVehicle() : cPhysicsObject(PHYS_OBJ_VEHICLE, 0)
{
    physData->SetSpeedLimits(kMaxLinearSpeed, kMaxAngularSpeed);
}

cPhysVehicle::~cPhysVehicle() = default;

int cPhysVehicle::SetNumWheels(unsigned n)
{
    if (n < PHYS_VEHICLE_MIN_WHEELS || n > PHYS_VEHICLE_MAX_WHEELS || !wheels.empty())
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_PHYS,
                                "[WARNING] vehicle: %u wheels refused (%u to %u, before Create)\n", n,
                                PHYS_VEHICLE_MIN_WHEELS, PHYS_VEHICLE_MAX_WHEELS);
        return 0;
    }
    numWheels = n;
    // Two wheels share an axle, so these hold n / 2 entries. Calling again before Create clears
    // the lengths and heights already set.
    axlePoints.assign(n / 2, nullVect);
    bascHeights.assign(n / 2, 0.0f);
    bascLens.assign(n / 2, 0.0f);
    return 1;
}

int cPhysVehicle::Create()
{
    // Refusing a second Create keeps the pointers handed out by GetWheel and GetSusp from being
    // left behind by a rebuild.
    if (numWheels < PHYS_VEHICLE_MIN_WHEELS || !wheels.empty())
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_PHYS, "[WARNING] vehicle: Create refused (%u wheels, parts %s)\n",
                                numWheels, wheels.empty() ? "absent" : "built");
        return 0;
    }
    tractions.assign(numWheels, nullVect);
    for (unsigned i = 0; i < numWheels; ++i)
    {
        auto wheel = std::make_unique<cPhysWheel>();
        if (i < 2) wheel->flags |= PHYS_WHEEL_STEERED;
        wheel->GetPhysData()->index = static_cast<int32_t>(i);
        wheel->vehicle = this;
        auto suspension = std::make_unique<cPhysSuspension>();
        // A plain pointer to a wheel that the wheels array will own. Moving the unique_ptr below
        // does not move the wheel itself, so the pointer stays good.
        suspension->wheel = wheel.get();
        suspension->vehicle = this;
        wheels.push_back(std::move(wheel));
        suspensions.push_back(std::move(suspension));
    }
    springPositions.assign(numWheels, nullVect);
    tirePositions.assign(numWheels, nullVect);
    whinch = std::make_unique<cPhysWhinch>();
    whinch->SetParent(this);
    // The flag is read only at this point: a later SetGearboxType changes the flag but not the
    // gearbox already built.
    if (flags & PHYS_VEHICLE_AUTO_GEARBOX)
        gearbox = std::make_unique<cPhysAutoGearbox>();
    else
        gearbox = std::make_unique<cPhysGearbox>();
    gearbox->SetForwardGears(kForwardGears);
    gearbox->SetReverseGears(kReverseGears);
    gearbox->vehicle = this;
    gearbox->InitTables();
    if (gearbox->gear == 0) gearbox->SetGear(1);
    diffRatios[0] = diffRatios[1] = 2.3f;
    diffRatios[2] = 2.6f;
    gearbox->Start();
    for (cPhysDifferential& d : differentials)
        d = cPhysDifferential();
    // Comes after the wheels exist, so that it can mark the driven ones, and after the
    // differentials are reset, which would otherwise overwrite the lock it sets on the first.
    SetTractionType(PHYS_TRACTION_REAR);
    return 1;
}

void cPhysVehicle::SetPosTire(unsigned i, const tVect3& offset)
{
    if (i >= wheels.size()) return;
    // The offset is added unrotated, so it describes a body that has not been turned. The wheel
    // and its suspension receive the same point to keep all three in step.
    tirePositions[i] = physData->position + offset;
    wheels[i]->GetPhysData()->position = tirePositions[i];
    suspensions[i]->tirePoint = tirePositions[i];
}

void cPhysVehicle::SetPosSpring(unsigned i, const tVect3& offset)
{
    if (i >= wheels.size()) return;
    springPositions[i] = physData->position + offset;
    suspensions[i]->top = springPositions[i];
}

void cPhysVehicle::SetSuspInitLength(float rest, float min, float max)
{
    for (auto& s : suspensions)
    {
        s->restLength = rest;
        s->minLength = min;
        s->maxLength = max;
    }
}

void cPhysVehicle::SetSuspConst(float k, float c)
{
    // Gravity of -9.81 gives s = 1. At twice that, s is 2: stiffness doubles and damping grows by
    // 1.414, which keeps the damping ratio, since critical damping follows the square root of
    // stiffness.
    const float s = world.gravity * kGravityToSpringScale;
    for (auto& suspension : suspensions)
        suspension->SetConst(k * s, c * std::sqrt(std::fabs(s)));
}

void cPhysVehicle::SetBascLen(const float* v)
{
    // Reads one float per axle, so v must hold half as many values as there are wheels.
    for (size_t k = 0; k < bascLens.size(); ++k)
        bascLens[k] = v[k];
}

void cPhysVehicle::SetBascHeight(const float* v)
{
    // At most two values are read; further axles keep the 0 given by SetNumWheels.
    for (size_t k = 0; k < bascHeights.size() && k < 2; ++k)
        bascHeights[k] = v[k];
}

void cPhysVehicle::SetAxleState(int front, int rear)
{
    // Both bits are cleared first, so each call replaces the state of both axles. Only the lowest
    // bit of each argument counts.
    flags &= ~(PHYS_VEHICLE_FRONT_RIGID | PHYS_VEHICLE_REAR_RIGID);
    if (front & 1) flags |= PHYS_VEHICLE_FRONT_RIGID;
    if (rear & 1) flags |= PHYS_VEHICLE_REAR_RIGID;
}

void cPhysVehicle::SetAxleParams(int axle, float scale, float offset)
{
    if (axle < 0 || axle > 1) return;
    axleAngleScale[axle] = scale;
    axleAngleOffset[axle] = offset;
}

int cPhysVehicle::SetCollBoxes(const _tBox* boxes, int count)
{
    // A null array is accepted with a count of 0, which removes all the boxes.
    if (count < 0 || count > PHYS_VEHICLE_MAX_BOXES || (count > 0 && !boxes))
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_PHYS, "[WARNING] vehicle: %d collision boxes refused (0 to %d)\n",
                                count, PHYS_VEHICLE_MAX_BOXES);
        return 0;
    }
    collBoxes.assign(boxes, boxes + count);
    // Offsets run parallel to collBoxes. UpdateCollModel turns them by the body's orientation to
    // place the boxes, so they must be given around an unrotated body.
    collBoxOffsets.clear();
    for (const _tBox& box : collBoxes)
        collBoxOffsets.push_back(box.center - physData->position);
    return 1;
}

int cPhysVehicle::AddCollBox(const _tBox& box)
{
    if (collBoxes.size() >= size_t(PHYS_VEHICLE_MAX_BOXES))
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_PHYS, "[WARNING] vehicle: more than %d collision boxes refused\n",
                                PHYS_VEHICLE_MAX_BOXES);
        return 0;
    }
    collBoxes.push_back(box);
    collBoxOffsets.push_back(box.center - physData->position);
    return 1;
}

int cPhysVehicle::SetTractionType(unsigned t)
{
    if (t != PHYS_TRACTION_FRONT && t != PHYS_TRACTION_REAR && t != PHYS_TRACTION_ALL &&
        t != PHYS_TRACTION_ALL_LOW)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_PHYS, "[WARNING] vehicle: traction type %u refused\n", t);
        return 0;
    }
    tractionType = t;
    for (unsigned i = 0; i < wheels.size(); ++i)
    {
        // Bit 0x20 drives every wheel. Otherwise the first two wheels count as front and the rest
        // as rear: with six wheels, rear traction drives 2 to 5.
        const bool driven =
            (t & 0x20) || (t == PHYS_TRACTION_FRONT && i < 2) || (t == PHYS_TRACTION_REAR && i > 1);
        if (driven)
            wheels[i]->flags |= PHYS_WHEEL_DRIVEN;
        else
            wheels[i]->flags &= ~PHYS_WHEEL_DRIVEN;
    }
    // This replaces any lock set on the first differential through LockDifferential.
    differentials[0].locked = (t & 0x20) ? 1 : 0;
    return 1;
}

void cPhysVehicle::SetGearboxType(eGearboxType t)
{
    if (t == GEARBOX_AUTOMATIC)
        flags |= PHYS_VEHICLE_AUTO_GEARBOX;
    else
        flags &= ~PHYS_VEHICLE_AUTO_GEARBOX;
}

void cPhysVehicle::SetEngineTorqueCoeffs(int unlimited, const float* c)
{
    // The curve belongs to the gearbox, so values given before Create are dropped, not remembered.
    if (!gearbox) return;
    gearbox->curveUnlimited = unlimited;
    for (int k = 0; k < cPhysGearbox::kTorqueCoeffs; ++k)
        gearbox->torqueCoeffs[k] = c[k];
}

void cPhysVehicle::SetTireQuality(int i, float q)
{
    if (i >= 0 && unsigned(i) < wheels.size()) wheels[i]->tireQuality = q;
}

void cPhysVehicle::SetTireQuality(float q)
{
    for (auto& w : wheels)
        w->tireQuality = q;
}

void cPhysVehicle::BreakWheel(int i)
{
    // The wheel object stays in the array, so the indexes and the suspension's pointer still hold;
    // level tests skip it through Present.
    if (i >= 0 && unsigned(i) < wheels.size()) wheels[i]->flags &= ~PHYS_WHEEL_PRESENT;
}

void cPhysVehicle::SetDiffRatio(const float* r)
{
    for (int k = 0; k < 3; ++k)
        diffRatios[k] = r[k];
}

void cPhysVehicle::SetABS(int on)
{
    flags = (flags & ~PHYS_VEHICLE_ABS) | ((on & 1) ? PHYS_VEHICLE_ABS : 0);
}

void cPhysVehicle::SetHDC(int on)
{
    // The acting bit is cleared in either case, so the aid starts idle when switched on and cannot
    // stay acting once switched off.
    flags = (flags & ~(PHYS_VEHICLE_HDC | PHYS_VEHICLE_HDC_ACTING)) | ((on & 1) ? PHYS_VEHICLE_HDC : 0);
}

void cPhysVehicle::SetETC(int on)
{
    flags = (flags & ~(PHYS_VEHICLE_ETC | PHYS_VEHICLE_ETC_ACTING)) | ((on & 1) ? PHYS_VEHICLE_ETC : 0);
}

void cPhysVehicle::LockDifferential(int i)
{
    // Flips the lock alone; unlike the overload below, it leaves the traction type and the driven
    // wheels as they are.
    if (i >= 0 && i < 3) differentials[i].locked = !differentials[i].locked;
}

void cPhysVehicle::LockDifferential(int i, int v)
{
    if (i < 0 || i > 2) return;
    differentials[i].locked = v;
    // For the first differential the traction type must follow, which also re-marks the driven
    // wheels. Releasing it selects rear traction, whatever type was set before.
    if (i == 0) SetTractionType(v ? PHYS_TRACTION_ALL : PHYS_TRACTION_REAR);
}

void cPhysVehicle::Steer(float d)
{
    SetSteerAngle(steerInput + d);
}

void cPhysVehicle::SetSteerAngle(float a)
{
    // A NaN would fail both comparisons below and be stored, so it is dropped here, as are
    // infinities; the previous angle stays.
    if (!std::isfinite(a)) return;
    steerInput = a > maxSteerAngle ? maxSteerAngle : (a < -maxSteerAngle ? -maxSteerAngle : a);
}

int cPhysVehicle::WhinchHook(const tVect3& point, cPhysicsObject* obj)
{
    if (!whinch || !whinch->Tie(point, obj)) return 0;
    // While this bit is set, TestStop does not let the vehicle come to rest.
    flags |= PHYS_VEHICLE_WINCH_HOOKED;
    return 1;
}

void cPhysVehicle::SetWhinchPower(float p)
{
    if (whinch) whinch->SetPower(p);
}

cPhysWheel* cPhysVehicle::GetWheel(int i) const
{
    return i >= 0 && unsigned(i) < wheels.size() ? wheels[i].get() : nullptr;
}

cPhysSuspension* cPhysVehicle::GetSusp(int i) const
{
    return i >= 0 && unsigned(i) < suspensions.size() ? suspensions[i].get() : nullptr;
}

cPhysDifferential* cPhysVehicle::GetDifferential(int i) const
{
    // The cast lets a const query hand out a differential that the caller can change.
    return i >= 0 && i < 3 ? const_cast<cPhysDifferential*>(&differentials[i]) : nullptr;
}

m4x4 cPhysVehicle::GetWheelTM(unsigned i) const
{
    if (i >= wheels.size()) return i4x4;
    const cPhysObj& d = *wheels[i]->GetPhysData();
    // Rotation fills the upper rows and row 3 takes the translation. A bad index has already
    // returned i4x4.
    m4x4 out = Mat3x3ToMat4x4(d.refOrientation);
    out.SetRow(3, d.position);
    return out;
}

tVect3 cPhysVehicle::GetTraction(unsigned i) const
{
    return i < tractions.size() ? tractions[i] : nullVect;
}

int cPhysVehicle::GetWheelCollStat(unsigned i) const
{
    return i < wheels.size() ? wheels[i]->OnGround() : 0;
}

int32_t cPhysVehicle::GetTerrainMaterial(unsigned i) const
{
    return i < wheels.size() ? wheels[i]->terrainMaterial : -1;
}

float cPhysVehicle::GetTireQuality() const
{
    if (wheels.empty()) return 0.0f;
    float sum = 0.0f;
    for (const auto& w : wheels)
        sum += w->tireQuality;
    return sum / float(wheels.size());
}

int cPhysVehicle::GetResetStatus() const
{
    // The answer is 0 only for an active body without the collided flag and with no wheel on the
    // ground.
    if ((physData->flags & PHYS_STATE_COLLIDED) || !(physData->flags & PHYS_STATE_ACTIVE)) return 1;
    for (const auto& w : wheels)
        if (w->OnGround()) return 1;
    return 0;
}

// The geometry was given with the body at the origin: the wheels and spring tops move with it.
void cPhysVehicle::SetPosition(const tVect3& p)
{
    cPhysicsObject::SetPosition(p);
    for (unsigned i = 0; i < wheels.size(); ++i)
    {
        if (Present(i)) wheels[i]->GetPhysData()->position += p;
        // Absent wheels keep their place, but every spring top is renewed, and only after the base
        // call has moved the body.
        suspensions[i]->top = SpringTop(i);
    }
    if (!wheels.empty()) UpdateAxlePoints();
}

void cPhysVehicle::Update(float dt)
{
    // A frozen body skips the whole base step; SolveColisions likewise returns nullVect for it
    // without reaching the base class.
    if (!(physData->flags & PHYS_STATE_FROZEN)) cPhysicsObject::Update(dt);
}

tVect3 cPhysVehicle::SolveColisions(cPhysicsObject* other, _tColision& col, const tVect3& surfaceSpeed)
{
    if (physData->flags & PHYS_STATE_FROZEN) return nullVect;
    return cPhysicsObject::SolveColisions(other, col, surfaceSpeed);
}
