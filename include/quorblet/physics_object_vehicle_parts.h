// The parts a vehicle body owns: its wheels and their suspensions, the differentials, the engine
// with its gearbox, and the ring of recent valid states it is put back on after a crash.
#pragma once

#include "quorblet/bsp_ray_hit.h"
#include "quorblet/collision_shapes.h"
#include "quorblet/physics_object.h"

#include <cstdint>

class cPhysVehicle;

// Wheel bits (`cPhysWheel::flags`).
constexpr uint32_t PHYS_WHEEL_DRIVEN = 0x1;
constexpr uint32_t PHYS_WHEEL_LIMITED = 0x2; // locked when braking, spinning when driving
constexpr uint32_t PHYS_WHEEL_SLIDING = 0x4;
constexpr uint32_t PHYS_WHEEL_GROUND = 0x8;
constexpr uint32_t PHYS_WHEEL_PRESENT = 0x10;
constexpr uint32_t PHYS_WHEEL_STEERED = 0x20;
constexpr uint32_t PHYS_WHEEL_ABS_RELEASE = 0x40;
constexpr uint32_t PHYS_WHEEL_ON_TERRAIN = 0x80;

// A wheel: its body's position is the wheel centre, its orientation the accumulated roll, its
// refOrientation the whole wheel turn of the last step and its angular speed the wheel spin.
// Wheels belong to their vehicle and are never added to a manager.
class cPhysWheel : public cPhysicsObject
{
public:
    cPhysWheel() = default;
    // Its centre sits on the ground hit, a radius (less the tyre's give) above it.
    virtual void PlaceOnContact();
    virtual void SetRadius(float r) { radius = r; }
    virtual float GetRadius() const { return radius; }
    int Present() const { return (flags & PHYS_WHEEL_PRESENT) != 0; }
    int OnGround() const { return (flags & PHYS_WHEEL_GROUND) != 0; }

    float radius = 0.5f;
    float gripFactor = 3.0f;
    float sideForceCoef = -1.0f; // negative: the side force opposes the sideways motion
    tVect3 contactPoint = nullVect;
    tVect3 contactNormal = nullVect;
    int32_t terrainMaterial = -1;
    float tireQuality = 0.5f;
    uint32_t flags = PHYS_WHEEL_PRESENT;
    cPhysVehicle* vehicle = nullptr;
    int32_t absCounter = 0;
    tRayHitInfo hitInfo;
};

class cPhysSuspension
{
public:
    cPhysSuspension() = default;
    virtual ~cPhysSuspension() = default;
    cPhysSuspension(const cPhysSuspension&) = delete;
    cPhysSuspension& operator=(const cPhysSuspension&) = delete;

    // The spring's force from its length; a bump-stop contact when shorter than minLength.
    virtual void ComputeForce();
    // Casts the ground ray of the wheel from the spring top: 1 when the wheel found ground.
    virtual int CastRay();
    virtual void SetConst(float k, float c)
    {
        springConst = k;
        damping = c;
    }
    virtual float GetSpringConst() const { return springConst; }
    virtual float GetDamping() const { return damping; }
    virtual void GetConst(float& k, float& c) const
    {
        k = springConst;
        c = damping;
    }

    float springConst = 0.0f;
    float damping = 0.0f;
    tVect3 force = nullVect;
    tVect3 tirePoint = nullVect;
    tVect3 prevTop = nullVect;
    tVect3 top = nullVect;
    float restLength = 0.0f;
    tVect3 springVector = nullVect; // top minus wheel centre, along the body's up axis
    tVect3 spare = nullVect;
    tVect3 topVelocity = nullVect;
    float maxLength = 0.0f;
    float minLength = 0.0f;
    cPhysWheel* wheel = nullptr;
    cPhysVehicle* vehicle = nullptr;
    _tColision contact{};
    int32_t hasContact = 0;
    float length = 0.0f;
};

// Shares its input torque between two outputs: halves when locked, else each side gets the share
// of the other.
class cPhysDifferential
{
public:
    void Split();

    int32_t locked = 0;
    float inputTorque = 0.0f;
    float output0 = 0.0f;
    float output1 = 0.0f;
    float share0 = 0.0f;
    float share1 = 0.0f;
};

// The engine and a manual gearbox. Gears: 0 neutral, 1..forwardGears, -1..-reverseGears; the
// ratio table holds the reverse ratios first, then the forward ones.
class cPhysGearbox
{
public:
    static constexpr int kMaxGears = 16;
    static constexpr int kTorqueCoeffs = 6;

    cPhysGearbox() = default;
    virtual ~cPhysGearbox() = default;
    cPhysGearbox(const cPhysGearbox&) = delete;
    cPhysGearbox& operator=(const cPhysGearbox&) = delete;

    // Gear counts beyond the table are cut to it.
    virtual void SetForwardGears(int n);
    virtual void SetReverseGears(int n);
    virtual void SetNeutral() { gear = 0; }
    virtual void SetGear(int g);
    virtual uint8_t GetForwardGears() const { return forwardGears; }
    virtual uint8_t GetReverseGears() const { return reverseGears; }
    virtual void Nitro();
    virtual void GearUp();
    virtual void GearDown();
    // One step of throttle, clutch and engine speed.
    virtual void Update();
    virtual void Accelerate(float a);
    virtual void Release();
    virtual void Start();
    virtual void Stop();
    virtual void InitTables();

    // The ratio of gear g (0 for neutral or a gear the box lacks).
    float GearRatio(int g) const;
    float Ratio() const { return GearRatio(gear); }
    // The torque curve at engine speed r.
    float Torque(float r) const;
    // Logs and clamps a scale above the allowed one.
    void SetTorqueScale(float s);

    int32_t started = 0;
    int32_t throttleOn = 0;
    int32_t curveUnlimited = 1;
    int32_t nitro = 0;
    int8_t gear = 0;
    uint8_t forwardGears = 0;
    uint8_t reverseGears = 0;
    float rpm = -1.0f;
    float redLine = 5000.0f;
    float maxRpm = 7000.0f;
    float minRpm = 1000.0f;
    float wheelRpm = 0.0f;
    float torqueScale = 1.0f;
    float maxTorque = 1.0f;
    float curveTorque = 1.0f;
    float outputTorque = 1.0f;
    float maxTorqueScale = 1.233f;
    float throttle = 0.0f;
    float throttleTarget = 0.0f;
    float clutch = 0.0f;
    float throttleRate = 0.0075f;
    float ratios[kMaxGears] = {};
    float torqueCoeffs[kTorqueCoeffs] = {};
    cPhysVehicle* vehicle = nullptr;

protected:
    // Engine speed held within minRpm..maxRpm.
    void ClampRpm();
};

// Shifts by itself: up above the red line, down below 1750 rpm, each time once the clutch allows.
class cPhysAutoGearbox : public cPhysGearbox
{
public:
    void Update() override;
};

// One saved state of a vehicle body's data.
struct tPhysVehicleState
{
    tVect3 position;
    tVect3 linVel;
    tVect3 angVel;
    m3x3 orientation;
    m3x3 refOrientation;
    int32_t supportLevel;
    m3x3 bodyInertia;
    m3x3 invInertia;
};

// The last ten valid states; a push past ten overwrites the oldest, and popping stops when the ten
// held are gone.
class cPhysStateStack
{
public:
    static constexpr int kCapacity = 10;

    virtual ~cPhysStateStack() = default;
    virtual void Push(const tPhysVehicleState& s);
    // 0 when empty (out unchanged), else 1 with the newest state moved out.
    virtual int Pop(tPhysVehicleState& out);
    // 0 when empty (out unchanged), else 1 with the newest state copied out.
    virtual int Peek(tPhysVehicleState& out) const;
    virtual int IsEmpty() const { return count == 0; }
    int Count() const { return count; }

private:
    tPhysVehicleState records[kCapacity]{};
    int newest = -1;
    int count = 0;
};
