// cPhysVehicle: its own record in a save, after its body record. Loading reads the whole record
// into a plain copy, checks every count, number and raw image, and only then builds the vehicle,
// so a damaged record leaves the vehicle as the loader made it.
#include "quorblet/physics_object_vehicle.h"

#include "quorblet/byte_stream.h"
#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <type_traits>

namespace
{
// Flag bits outside these masks make a record invalid, so a new flag needs its mask widened or its
// saves will be refused.
constexpr uint32_t kWheelBits = 0xFF;
constexpr uint32_t kVehicleBits = 0x3FFF;
constexpr float kAxisTolerance = 1e-3f;
// Bounds every float that goes through Finite, including speeds, forces and angles, not just
// positions.
constexpr float kMaxCoordinate = 1e7f;
// Boxes and contacts are saved as raw images of these sizes.
static_assert(sizeof(_tBox) == 280);
// A size change in either structure stops the build here, since it would shift all later fields of
// existing saves.
static_assert(sizeof(_tColision) == 244);
} // namespace

// The record's values, in record order.
struct tVehicleRecord
{
    // One wheel together with its suspension, in the order in which Write emits them and Read
    // takes them back.
    struct tWheel
    {
        // Suspension.
        float springConst, damping;
        tVect3 force, tirePoint, prevTop, top;
        float restLength;
        tVect3 springVector, spare, topVelocity;
        float maxLength, minLength;
        _tColision contact;
        uint8_t hasContact;
        float length;
        // Wheel body: its pose and spin.
        cPhysObjState body;
        // Wheel.
        float radius, gripFactor, sideForceCoef;
        tVect3 contactPoint, contactNormal;
        int32_t terrainMaterial;
        float tireQuality;
        uint32_t flags;
        // These two belong to the vehicle's own arrays, not to the wheel object.
        tVect3 tirePosition, springPosition;
    };
    // One entry for each pair of wheels.
    struct tAxle
    {
        tVect3 point;
        float height, length;
    };

    uint32_t numWheels = 0;
    tWheel wheels[PHYS_VEHICLE_MAX_WHEELS]{};
    float steerInput = 0, maxSteerAngle = 0, rpm = 0;
    uint32_t flags = 0;
    float rollingFactor = 0, brakeAmount = 0, enginePower = 0;
    // Signed, so that a damaged negative count can be recognised and refused.
    int32_t boxCount = 0;
    _tBox boxes[PHYS_VEHICLE_MAX_BOXES]{};
    tVect3 boxOffsets[PHYS_VEHICLE_MAX_BOXES]{};
    tAxle axles[PHYS_VEHICLE_MAX_WHEELS / 2]{};
    tVect3 tiePoint, winchPoint;
    float winchPower = 0;
    // -1 means that no body is hooked.
    int32_t hookedSlot = -1;
    // The driving state a loaded vehicle resumes with (after the winch block).
    struct tDrive
    {
        float steerAngle, validTimer;
        int32_t started, throttleOn, nitro, gear;
        float rpm, wheelRpm, torqueScale, throttle, throttleTarget, clutch;
        int32_t absCounters[PHYS_VEHICLE_MAX_WHEELS];
        // The differentials share the torque by the tractions of the step before.
        tVect3 tractions[PHYS_VEHICLE_MAX_WHEELS];
    } drive{};

    // Takes its values straight from the vehicle and not from this record's fields, so an empty
    // record is enough to call it. Its order must match Read and ReadDrive exactly.
    void Write(const cPhysVehicle& v, cByteStream& s) const;
    // 0 with the reason in `error` when the record is short or holds what a vehicle cannot take.
    int Read(cByteStream& s, const char*& error);
    // Reads the tail of the record and relies on numWheels, which Read has already checked.
    int ReadDrive(cByteStream& s, const char*& error);
    // Has no way to report failure, so it may only follow a successful Read.
    void Apply(cPhysVehicle& v) const;
    void ApplyDrive(cPhysVehicle& v) const;
};

namespace
{
// The bytes are written as they lie in memory, so the type of the argument fixes the width in the
// save. That is why callers cast counts and flags to sized types.
template <class T> void Put(cByteStream& s, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    s.Write(&value, sizeof value);
}

template <class T> bool Get(cByteStream& s, T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    return s.Read(&value, sizeof value) == 1;
}

bool Finite(float f)
{
    // The bound is exclusive: 1e7 itself is refused, as are NaN and the infinities.
    return std::isfinite(f) && std::fabs(f) < kMaxCoordinate;
}

bool Finite(const tVect3& v)
{
    return Finite(v.x) && Finite(v.y) && Finite(v.z);
}

bool Finite(const m3x3& m)
{
    return Finite(m.Row(0)) && Finite(m.Row(1)) && Finite(m.Row(2));
}

bool AllFinite(std::initializer_list<float> values)
{
    for (float f : values)
        if (!Finite(f)) return false;
    return true;
}

bool AllFinite(std::initializer_list<tVect3> values)
{
    for (const tVect3& v : values)
        if (!Finite(v)) return false;
    return true;
}

// A raw box image: a frame of unit axes and non-negative half sizes; the derived corners and
// faces are rebuilt on loading, never taken from the image.
bool SoundBox(const _tBox& b)
{
    if (!Finite(b.center) || !Finite(b.boundRadius)) return false;
    // Each axis must have a length within 0.001 of 1, so 1.0005 passes and 1.002 does not.
    for (int i = 0; i < 3; ++i)
        if (!Finite(b.halfSize[i]) || b.halfSize[i] < 0.0f || !Finite(b.axis[i]) ||
            std::fabs(VectLen(b.axis[i]) - 1.0f) > kAxisTolerance)
            return false;
    return true;
}

// A raw contact image: finite numbers, a point count within the list, a surface flag the body's
// response knows and a record place that is a place (or none).
bool SoundContact(const _tColision& c)
{
    // The count may be at most 15, yet the loop below checks all points, so unused entries must
    // hold finite numbers too.
    if (!Finite(c.point) || !Finite(c.normal) || !Finite(c.depth) || c.numPoints > 15) return false;
    if (c.surfaceFlag < PHYS_SURFACE_BOX || c.surfaceFlag > PHYS_SURFACE_BUMP_STOP || c.recordIndex < -1)
        return false;
    if (!Finite(c.reserved1)) return false;
    for (int i = 0; i < 3; ++i)
        if (!Finite(c.reserved0[i])) return false;
    for (const tVect3& p : c.points)
        if (!Finite(p)) return false;
    return true;
}

void PutState(cByteStream& s, const cPhysObjState& b)
{
    Put(s, b.orientation);
    Put(s, b.position);
    Put(s, b.linVel);
    Put(s, b.angVel);
    Put(s, b.refOrientation);
}

bool GetState(cByteStream& s, cPhysObjState& b)
{
    // Reading stops at the first short field, and the numbers are judged only after all five
    // fields have arrived.
    return Get(s, b.orientation) && Get(s, b.position) && Get(s, b.linVel) && Get(s, b.angVel) &&
           Get(s, b.refOrientation) && Finite(b.orientation) && Finite(b.refOrientation) &&
           AllFinite({b.position, b.linVel, b.angVel});
}
} // namespace

void tVehicleRecord::Write(const cPhysVehicle& v, cByteStream& s) const
{
    // Goes first because Read sizes its wheel, axle and traction loops by it.
    Put(s, uint32_t(v.numWheels));
    for (unsigned i = 0; i < v.numWheels; ++i)
    {
        const cPhysSuspension& p = *v.suspensions[i];
        Put(s, p.springConst);
        Put(s, p.damping);
        for (const tVect3* x : {&p.force, &p.tirePoint, &p.prevTop, &p.top})
            Put(s, *x);
        Put(s, p.restLength);
        for (const tVect3* x : {&p.springVector, &p.spare, &p.topVelocity})
            Put(s, *x);
        Put(s, p.maxLength);
        Put(s, p.minLength);
        Put(s, p.contact);
        // Reduced to 0 or 1, because Read refuses any other value.
        Put(s, uint8_t(p.hasContact != 0));
        Put(s, p.length);
        const cPhysWheel& w = *v.wheels[i];
        PutState(s, *w.GetPhysData());
        Put(s, w.radius);
        Put(s, w.gripFactor);
        Put(s, w.sideForceCoef);
        Put(s, w.contactPoint);
        Put(s, w.contactNormal);
        Put(s, w.terrainMaterial);
        Put(s, w.tireQuality);
        Put(s, w.flags);
        // Taken from the vehicle's arrays by wheel index, which keeps everything about one wheel
        // together in the record.
        Put(s, v.tirePositions[i]);
        Put(s, v.springPositions[i]);
    }
    for (float f : {v.steerInput, v.maxSteerAngle, v.rpm})
        Put(s, f);
    Put(s, v.flags);
    for (float f : {v.rollingFactor, v.brakeAmount, v.enginePower})
        Put(s, f);
    Put(s, int32_t(v.collBoxes.size()));
    for (size_t b = 0; b < v.collBoxes.size(); ++b)
    {
        Put(s, v.collBoxes[b]);
        Put(s, v.collBoxOffsets[b]);
    }
    // No count is written here. Read expects one entry for every two wheels, so these arrays must
    // have that length or everything after them is misread.
    for (size_t k = 0; k < v.axlePoints.size(); ++k)
    {
        Put(s, v.axlePoints[k]);
        Put(s, v.bascHeights[k]);
        Put(s, v.bascLens[k]);
    }
    const cPhysWhinch& winch = *v.whinch;
    Put(s, winch.tiePoint);
    Put(s, winch.winchPoint);
    Put(s, winch.power);
    // The winch is asked for a slot only while the hooked flag is set; otherwise -1 is stored.
    Put(s, (v.flags & PHYS_VEHICLE_WINCH_HOOKED) ? winch.GetHookedSlot() : int32_t(-1));
    const cPhysGearbox& g = *v.gearbox;
    Put(s, v.steerAngle);
    Put(s, v.validTimer);
    // The gear is widened to 32 bits to match the field that ReadDrive fills.
    for (int32_t x : {g.started, g.throttleOn, g.nitro, int32_t(g.gear)})
        Put(s, x);
    for (float f : {g.rpm, g.wheelRpm, g.torqueScale, g.throttle, g.throttleTarget, g.clutch})
        Put(s, f);
    for (unsigned i = 0; i < v.numWheels; ++i)
    {
        // Written per wheel, counter then traction, and read back in the same alternation.
        Put(s, v.wheels[i]->absCounter);
        Put(s, v.tractions[i]);
    }
}

int tVehicleRecord::Read(cByteStream& s, const char*& error)
{
    // The message is set ahead of each group of reads or checks, so a plain return 0 already
    // carries the right reason.
    error = "short record";
    if (!Get(s, numWheels)) return 0;
    // Must come before the loop, because the count indexes the fixed wheel array.
    if (numWheels < PHYS_VEHICLE_MIN_WHEELS || numWheels > PHYS_VEHICLE_MAX_WHEELS)
    {
        error = "wheel count out of range";
        return 0;
    }
    for (unsigned i = 0; i < numWheels; ++i)
    {
        tWheel& w = wheels[i];
        const bool read = Get(s, w.springConst) && Get(s, w.damping) && Get(s, w.force) &&
                          Get(s, w.tirePoint) && Get(s, w.prevTop) && Get(s, w.top) && Get(s, w.restLength) &&
                          Get(s, w.springVector) && Get(s, w.spare) && Get(s, w.topVelocity) &&
                          Get(s, w.maxLength) && Get(s, w.minLength) && Get(s, w.contact) &&
                          Get(s, w.hasContact) && Get(s, w.length);
        if (!read) return 0;
        // From here to the next change of message a failure means bad content, not missing bytes.
        error = "bad suspension";
        if (!AllFinite({w.springConst, w.damping, w.restLength, w.maxLength, w.minLength, w.length}) ||
            !AllFinite({w.force, w.tirePoint, w.prevTop, w.top, w.springVector, w.spare, w.topVelocity}) ||
            !SoundContact(w.contact) || w.hasContact > 1)
            return 0;
        error = "short record";
        if (!GetState(s, w.body)) return 0;
        const bool wheel = Get(s, w.radius) && Get(s, w.gripFactor) && Get(s, w.sideForceCoef) &&
                           Get(s, w.contactPoint) && Get(s, w.contactNormal) && Get(s, w.terrainMaterial) &&
                           Get(s, w.tireQuality) && Get(s, w.flags) && Get(s, w.tirePosition) &&
                           Get(s, w.springPosition);
        if (!wheel) return 0;
        error = "bad wheel";
        // A positive radius is required because spins and engine speed are computed by dividing by
        // it.
        if (!AllFinite({w.radius, w.gripFactor, w.sideForceCoef, w.tireQuality}) || !(w.radius > 0.0f) ||
            !AllFinite({w.contactPoint, w.contactNormal, w.tirePosition, w.springPosition}) ||
            (w.flags & ~kWheelBits))
            return 0;
        error = "short record";
    }
    const bool scalars = Get(s, steerInput) && Get(s, maxSteerAngle) && Get(s, rpm) && Get(s, flags) &&
                         Get(s, rollingFactor) && Get(s, brakeAmount) && Get(s, enginePower) &&
                         Get(s, boxCount);
    if (!scalars) return 0;
    if (!AllFinite({steerInput, maxSteerAngle, rpm, rollingFactor, brakeAmount, enginePower}) ||
        (flags & ~kVehicleBits))
    {
        error = "bad vehicle values";
        return 0;
    }
    // Checked before any box is read, since the boxes go into an array of fixed size.
    if (boxCount < 0 || boxCount > PHYS_VEHICLE_MAX_BOXES)
    {
        error = "box count out of range";
        return 0;
    }
    for (int b = 0; b < boxCount; ++b)
    {
        if (!Get(s, boxes[b]) || !Get(s, boxOffsets[b])) return 0;
        // Each box is judged as soon as it is read, so a bad one ends the load before the next is
        // touched.
        if (!SoundBox(boxes[b]) || !Finite(boxOffsets[b]))
        {
            error = "bad collision box";
            return 0;
        }
    }
    // All axle and winch values are read before any is judged, which keeps a short record apart
    // from one with bad numbers.
    for (unsigned k = 0; k < numWheels / 2; ++k)
        if (!Get(s, axles[k].point) || !Get(s, axles[k].height) || !Get(s, axles[k].length)) return 0;
    if (!Get(s, tiePoint) || !Get(s, winchPoint) || !Get(s, winchPower) || !Get(s, hookedSlot)) return 0;
    error = "bad axle or winch values";
    for (unsigned k = 0; k < numWheels / 2; ++k)
        if (!Finite(axles[k].point) || !AllFinite({axles[k].height, axles[k].length})) return 0;
    // Any slot from -1 up is accepted here; whether a body is there is settled later, when the
    // winch is linked again.
    if (!AllFinite({tiePoint, winchPoint}) || !Finite(winchPower) || hookedSlot < -1) return 0;
    return ReadDrive(s, error);
}

int tVehicleRecord::ReadDrive(cByteStream& s, const char*& error)
{
    error = "short record";
    tDrive& d = drive;
    bool read = Get(s, d.steerAngle) && Get(s, d.validTimer) && Get(s, d.started) && Get(s, d.throttleOn) &&
                Get(s, d.nitro) && Get(s, d.gear) && Get(s, d.rpm) && Get(s, d.wheelRpm) &&
                Get(s, d.torqueScale) && Get(s, d.throttle) && Get(s, d.throttleTarget) && Get(s, d.clutch);
    // The flag in the loop condition ends the reading at the first failure.
    for (unsigned i = 0; read && i < numWheels; ++i)
        read = Get(s, d.absCounters[i]) && Get(s, d.tractions[i]);
    if (!read) return 0;
    error = "bad driving state";
    for (unsigned i = 0; i < numWheels; ++i)
        if (!Finite(d.tractions[i])) return 0;
    // These integers are copied into the gearbox's switches, so only 0 and 1 are accepted.
    const auto flag = [](int32_t x) { return x == 0 || x == 1; };
    // The gear is held only within the largest box possible; SetGear later compares it with the
    // gears this box really has.
    return AllFinite({d.steerAngle, d.validTimer, d.rpm, d.wheelRpm, d.torqueScale, d.throttle,
                      d.throttleTarget, d.clutch}) &&
           flag(d.started) && flag(d.throttleOn) && flag(d.nitro) && d.gear >= -cPhysGearbox::kMaxGears &&
           d.gear <= cPhysGearbox::kMaxGears;
}

void tVehicleRecord::ApplyDrive(cPhysVehicle& v) const
{
    v.steerAngle = drive.steerAngle;
    v.validTimer = drive.validTimer;
    cPhysGearbox& g = *v.gearbox;
    // A gear the built box lacks leaves it in neutral.
    g.SetGear(drive.gear);
    // Assigned directly, because Start and Stop would also overwrite the engine speed.
    g.started = drive.started;
    g.throttleOn = drive.throttleOn;
    // Nitro is a toggle, so it is called only when the saved state differs. It must precede
    // SetTorqueScale: a saved scale of 1.2 fits under the nitro ceiling of 1.233 but would be cut
    // to 1 without it.
    if (drive.nitro != g.nitro) g.Nitro();
    g.rpm = drive.rpm;
    g.wheelRpm = drive.wheelRpm;
    g.SetTorqueScale(drive.torqueScale);
    g.throttle = drive.throttle;
    g.throttleTarget = drive.throttleTarget;
    // Restored as saved, so a shift that was under way continues from the same point and does not
    // start again at 0.
    g.clutch = drive.clutch;
    for (unsigned i = 0; i < numWheels; ++i)
    {
        v.wheels[i]->absCounter = drive.absCounters[i];
        // SplitTorque reads these before new tractions exist, so the first step after loading
        // shares torque as the saved vehicle would have.
        v.tractions[i] = drive.tractions[i];
    }
    // A box marked valid is rebuilt from the loaded boxes, not left empty.
    if (v.flags & PHYS_VEHICLE_AABB_VALID) v.FillAABB(v.aabb);
}

void tVehicleRecord::Apply(cPhysVehicle& v) const
{
    // The gearbox is built of the saved kind.
    v.flags = flags & PHYS_VEHICLE_AUTO_GEARBOX;
    // The wheel count and the gearbox flag must be in place before Create, and the loops below
    // fill the parts that exist after it.
    v.SetNumWheels(numWheels);
    v.Create();
    for (unsigned i = 0; i < numWheels; ++i)
    {
        const tWheel& r = wheels[i];
        cPhysSuspension& p = *v.suspensions[i];
        p.springConst = r.springConst;
        p.damping = r.damping;
        p.force = r.force;
        p.tirePoint = r.tirePoint;
        p.prevTop = r.prevTop;
        p.top = r.top;
        p.restLength = r.restLength;
        p.springVector = r.springVector;
        p.spare = r.spare;
        p.topVelocity = r.topVelocity;
        p.maxLength = r.maxLength;
        p.minLength = r.minLength;
        p.contact = r.contact;
        p.hasContact = r.hasContact;
        p.length = r.length;
        cPhysWheel& w = *v.wheels[i];
        // Only the state part of the wheel's body is replaced, that is its pose and velocities;
        // its other members keep what Create gave them.
        static_cast<cPhysObjState&>(*w.GetPhysData()) = r.body;
        w.radius = r.radius;
        w.gripFactor = r.gripFactor;
        w.sideForceCoef = r.sideForceCoef;
        w.contactPoint = r.contactPoint;
        w.contactNormal = r.contactNormal;
        w.terrainMaterial = r.terrainMaterial;
        w.tireQuality = r.tireQuality;
        w.flags = r.flags;
        v.tirePositions[i] = r.tirePosition;
        v.springPositions[i] = r.springPosition;
    }
    v.steerInput = steerInput;
    v.maxSteerAngle = maxSteerAngle;
    v.rpm = rpm;
    // The full flags replace the single gearbox bit used for building. ApplyDrive tests them at
    // the end, so they must be set before it runs.
    v.flags = flags;
    v.rollingFactor = rollingFactor;
    v.brakeAmount = brakeAmount;
    v.enginePower = enginePower;
    v.collBoxes.assign(boxes, boxes + boxCount);
    v.collBoxOffsets.assign(boxOffsets, boxOffsets + boxCount);
    // The derived parts of each box are computed again from its centre, axes and half sizes, which
    // are the parts SoundBox has checked.
    for (_tBox& box : v.collBoxes)
        TransformBox(box);
    for (unsigned k = 0; k < numWheels / 2; ++k)
    {
        v.axlePoints[k] = axles[k].point;
        v.bascHeights[k] = axles[k].height;
        v.bascLens[k] = axles[k].length;
    }
    cPhysWhinch& winch = *v.whinch;
    winch.winchPoint = winchPoint;
    winch.power = winchPower;
    // The hooked body is found again by its slot once the manager's bodies are all loaded.
    winch.RelinkLater(tiePoint, hookedSlot);
    // A hooked flag without a slot stands for a rope tied to a fixed point, so the winch is tied
    // there at once with no body.
    if (hookedSlot < 0 && (flags & PHYS_VEHICLE_WINCH_HOOKED)) winch.Tie(tiePoint, nullptr);
    // Comes last, because it may rebuild the bounding box from the flags and collision boxes set
    // above.
    ApplyDrive(v);
}

int cPhysVehicle::Save(cByteStream* s)
{
    // The body record is written first, and the vehicle record is skipped if that fails; Load
    // keeps the same order.
    return s && cPhysicsObject::Save(s) && SaveVehicle(*s);
}

int cPhysVehicle::Load(cByteStream* s)
{
    return s && cPhysicsObject::Load(s) && LoadVehicle(*s);
}

int cPhysVehicle::SaveVehicle(cByteStream& s) const
{
    // Write dereferences both parts, so a vehicle that has not been built yet cannot be saved.
    if (!whinch || !gearbox) return 0;
    tVehicleRecord().Write(*this, s);
    // Single writes are not checked; the state of the stream at the end decides for the whole
    // record.
    return s.IsValid();
}

int cPhysVehicle::LoadVehicle(cByteStream& s)
{
    // Only a vehicle without wheels may be loaded, since Apply creates all its parts itself.
    if (!wheels.empty())
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_PHYS, "[WARNING] vehicle record: the vehicle is built already\n");
        return 0;
    }
    // Kept on the heap because the record holds full arrays of wheels and box images, whatever the
    // counts in the save.
    auto record = std::make_unique<tVehicleRecord>();
    const char* error = "";
    if (!record->Read(s, error))
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_PHYS, "[WARNING] vehicle record refused: %s\n", error);
        return 0;
    }
    // The first change to the vehicle's own values, reached only after every check has passed.
    record->Apply(*this);
    return 1;
}
