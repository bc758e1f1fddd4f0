// cPhysicsObject: the body's save record, 868 bytes of little-endian words, and its file forms.
#include "quorblet/byte_stream.h"
#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/physics_object.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>

namespace
{
// The record as it lies in the stream: every member is a 4-byte word, so there is no padding.
struct tPhysObjData
{
    int32_t index;
    // Load compares this with the body's own kind and does not assign it.
    int32_t type;
    float invMass;
    tVect3 position;
    m3x3 orientation;
    m3x3 refOrientation;
    m3x3 bodyInertia;
    tVect3 linVel;
    tVect3 angVel;
    // The count covers entries at the front of the array. All slots are stored, used or not, so
    // the record size stays fixed.
    int32_t permForceCount;
    tPhysObjForce permForces[PHYS_MAX_PERM_FORCES];
    int32_t instForceCount;
    tPhysObjForce instForces[PHYS_MAX_INST_FORCES];
    tVect3 torque;
    // The first seven come from the shared cPhysicsObject::speed and the last from the body. Load
    // does not take them back, which is why Refusal does not check them.
    float speeds[8]; // forward, backward, strafe, jump, run, strafe run, on air, crouch
    m3x3 boxAxes;
    tVect3 dimensions;
    float restitution;
    float friction;
    float spinDampNormal;
    float spinDampTangent;
    float savedAirFriction;
    int32_t secondForceId;
    int32_t gravityForceId;
    int32_t thirdForceId;
    uint32_t flags;
    uint32_t testFlags;
    uint32_t solveFlags;
    uint32_t ignoreFlags;
    uint32_t colLOD;
};
// Saved records depend on this layout. The asserts catch a changed size and shifts around two
// members, but swapping two neighbours of equal size passes them and still changes the format.
static_assert(sizeof(tPhysObjData) == cPhysicsObject::kRecordSize);
static_assert(offsetof(tPhysObjData, torque) == 724 && offsetof(tPhysObjData, colLOD) == 864);

// The flag the manager's external list stands behind: that list is not saved.
constexpr uint32_t kUnsavedFlags = PHYS_STATE_EXTERNAL;

// The value -1 is accepted beside the slots 0 to PHYS_MAX_PERM_FORCES - 1.
bool IsForceId(int32_t id)
{
    return id >= -1 && id < PHYS_MAX_PERM_FORCES;
}

// Reads the value as a plain run of floats, so it may be used only on types made of nothing else,
// such as tVect3 and m3x3.
template <class tFloats> bool AllFinite(const tFloats& values)
{
    const auto* f = reinterpret_cast<const float*>(&values);
    for (size_t i = 0; i < sizeof(values) / sizeof(float); ++i)
        if (!std::isfinite(f[i])) return false;
    return true;
}

bool ForcesFinite(const tPhysObjForce* forces, int count)
{
    for (int i = 0; i < count; ++i)
        if (!AllFinite(forces[i].force) || !AllFinite(forces[i].point)) return false;
    return true;
}

// What a record must hold for a body of the kind to take it; the reason when it does not.
const char* Refusal(const tPhysObjData& r, PhysObjType type)
{
    if (r.type != type) return "its kind differs from the kind it was made as";
    if (!std::isfinite(r.invMass) || r.invMass < 0.0f) return "a bad inverse mass";
    if (!IsForceId(r.secondForceId) || !IsForceId(r.gravityForceId) || !IsForceId(r.thirdForceId))
        return "a force id outside the force list";
    // The counts must be within the arrays before Load hands them to the body, where they say how
    // many entries are in use.
    if (r.permForceCount < 0 || r.permForceCount > PHYS_MAX_PERM_FORCES || r.instForceCount < 0 ||
        r.instForceCount > PHYS_MAX_INST_FORCES)
        return "a force count outside the force lists";
    // All force slots are checked, not just those within the counts, because Load copies the
    // arrays whole.
    const bool finite =
        AllFinite(r.position) && AllFinite(r.orientation) && AllFinite(r.refOrientation) &&
        AllFinite(r.bodyInertia) && AllFinite(r.linVel) && AllFinite(r.angVel) && AllFinite(r.torque) &&
        AllFinite(r.boxAxes) && AllFinite(r.dimensions) && std::isfinite(r.restitution) &&
        std::isfinite(r.friction) && std::isfinite(r.spinDampNormal) && std::isfinite(r.spinDampTangent) &&
        std::isfinite(r.savedAirFriction) && ForcesFinite(r.permForces, PHYS_MAX_PERM_FORCES) &&
        ForcesFinite(r.instForces, PHYS_MAX_INST_FORCES);
    return finite ? nullptr : "a number that is not finite";
}

// The record starts uninitialised, so every member has to be assigned here; one left out would put
// stray memory into the stream. A new member needs a line here, one in Load and, where a bad value
// can do harm, a check in Refusal.
tPhysObjData RecordOf(const cPhysicsObject& body)
{
    const cPhysObj& d = *body.GetPhysData();
    const tSpeeds& s = cPhysicsObject::speed;
    tPhysObjData r;
    r.index = d.index;
    r.type = body.GetType();
    r.invMass = d.invMass;
    r.position = d.position;
    r.orientation = d.orientation;
    r.refOrientation = d.refOrientation;
    r.bodyInertia = d.bodyInertia;
    r.linVel = d.linVel;
    r.angVel = d.angVel;
    r.permForceCount = d.permForceCount;
    std::memcpy(r.permForces, d.permForces, sizeof(r.permForces));
    r.instForceCount = d.instForceCount;
    std::memcpy(r.instForces, d.instForces, sizeof(r.instForces));
    r.torque = d.torque;
    // The order must match the list beside the member in tPhysObjData.
    const float speeds[8] = {s.forward, s.backward,      s.strafe,    s.jump,
                             s.runCoef, s.strafeRunCoef, s.onAirCoef, body.crouchCoef};
    std::memcpy(r.speeds, speeds, sizeof(speeds));
    r.boxAxes = d.boxAxes;
    r.dimensions = body.dimensions;
    r.restitution = d.restitution;
    r.friction = d.friction;
    r.spinDampNormal = d.spinDampNormal;
    r.spinDampTangent = d.spinDampTangent;
    r.savedAirFriction = d.savedAirFriction;
    r.secondForceId = d.secondForceId;
    r.gravityForceId = d.gravityForceId;
    r.thirdForceId = d.thirdForceId;
    r.flags = d.flags;
    r.testFlags = body.testFlags;
    r.solveFlags = body.solveFlags;
    r.ignoreFlags = body.ignoreFlags;
    r.colLOD = body.colLOD;
    return r;
}
} // namespace

// The struct is written as it lies in memory, in one piece.
int cPhysicsObject::Save(cByteStream* s)
{
    const tPhysObjData r = RecordOf(*this);
    return s->InternalWrite(kRecordSize, &r);
}

// The speeds of the record stay the game's: a loaded body leaves the shared tuning alone. The
// force counts come back with their entries, so forces queued for the next step still act.
int cPhysicsObject::Load(cByteStream* s)
{
    tPhysObjData r;
    if (!s->InternalRead(kRecordSize, &r))
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_LOADSAVE,
                                "[PHYS] ERROR reading object: the record is cut short\n");
        return 0;
    }
    // The whole record is read and checked before the first assignment, so a cut or refused record
    // leaves the body as it was. The stream has still moved past a refused one.
    if (const char* reason = Refusal(r, type))
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_LOADSAVE, "[PHYS] ERROR reading object: %s\n", reason);
        return 0;
    }
    cPhysObj& d = *physData;
    d.index = r.index;
    d.invMass = r.invMass;
    d.position = r.position;
    d.orientation = r.orientation;
    d.refOrientation = r.refOrientation;
    d.bodyInertia = r.bodyInertia;
    d.linVel = r.linVel;
    d.angVel = r.angVel;
    dimensions = r.dimensions;
    d.boxAxes = r.boxAxes;
    d.restitution = r.restitution;
    d.friction = r.friction;
    d.torque = r.torque;
    d.secondForceId = r.secondForceId;
    d.gravityForceId = r.gravityForceId;
    d.thirdForceId = r.thirdForceId;
    d.spinDampNormal = r.spinDampNormal;
    d.spinDampTangent = r.spinDampTangent;
    // The bit is dropped on loading, not on saving: RecordOf copies the flags whole, so a record
    // may carry it. Left set, it would point to an external list that the record does not hold.
    d.flags = r.flags & ~kUnsavedFlags;
    testFlags = r.testFlags;
    solveFlags = r.solveFlags;
    ignoreFlags = r.ignoreFlags;
    colLOD = r.colLOD;
    d.savedAirFriction = r.savedAirFriction;
    std::memcpy(d.permForces, r.permForces, sizeof(r.permForces));
    std::memcpy(d.instForces, r.instForces, sizeof(r.instForces));
    d.permForceCount = r.permForceCount;
    d.instForceCount = r.instForceCount;
    // This tests the flags just loaded, so it must follow their assignment.
    if (d.flags & PHYS_STATE_ACTIVE) ForceActivate();
    // The rule every integration uses, so a loaded body turns as the saved one did.
    d.UpdateWorldInertia();
    d.flags |= PHYS_STATE_MOVE_APPLIED | PHYS_STATE_SPEED_APPLIED;
    // The shape is not stored either but follows from the kind: 2 and 4 are boxes, 5 a cylinder
    // and 6 a sphere. Other kinds keep the shape they have.
    if (d.type == 2 || d.type == 4) SetGeometricType(PHYS_GEOM_BOX);
    if (d.type == 5) SetGeometricType(PHYS_GEOM_CYLINDER);
    if (d.type == 6) SetGeometricType(PHYS_GEOM_SPHERE);
    return 1;
}

// Builds the record in memory first, so a failure there writes nothing to the file. The single
// item passed to fwrite makes the result 1 only when the whole record was written, else 0.
int cPhysicsObject::Save(FILE* f)
{
    cByteStream s(8192, 0);
    if (!f || !Save(&s)) return 0;
    return static_cast<int>(std::fwrite(s.GetBuf(), s.GetSize(), 1, f));
}

int cPhysicsObject::Load(FILE* f)
{
    // Exactly one record is taken, which leaves the file just behind it, ready for the next.
    uint8_t bytes[kRecordSize];
    if (!f || std::fread(bytes, sizeof(bytes), 1, f) != 1)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_LOADSAVE, "[PHYS] ERROR reading object: the file ends early\n");
        return 0;
    }
    cByteStream s;
    // The stream is declared after the array and destroyed before it, so the bytes outlive their
    // reader. The checks are those of the stream form of Load.
    s.SetBuf(bytes, kRecordSize, kRecordSize);
    return Load(&s);
}
