// cPhysVehicle: the physics body of a wheeled vehicle (PhysObjType 10). Around its rigid body it
// owns the wheels and suspensions, three differentials (0 centre, 1 front, 2 rear), the engine and
// gearbox, a winch, its collision boxes and a ring of recent valid states. The body frame is the
// data's refOrientation: row 0 lateral, row 1 up, row 2 forward. Wheels 0 and 1 are the front
// axle, the others the rear; even wheels sit on the -lateral side, odd ones on the +lateral side.
// Angles given to the steering and the axles are in degrees; forces in user units.
#pragma once

#include "quorblet/box.h"
#include "quorblet/physics_object_vehicle_body.h"
#include "quorblet/physics_object_vehicle_parts.h"
#include "quorblet/physics_object_winch.h"

#include <cstdint>
#include <memory>
#include <vector>

class cByteStream;

// Vehicle bits (`cPhysVehicle::flags`).
constexpr uint32_t PHYS_VEHICLE_HAND_BRAKE = 0x1;
constexpr uint32_t PHYS_VEHICLE_WINCH_HOOKED = 0x2;
constexpr uint32_t PHYS_VEHICLE_AABB_VALID = 0x4;
constexpr uint32_t PHYS_VEHICLE_AUTO_GEARBOX = 0x8;
constexpr uint32_t PHYS_VEHICLE_BRAKING = 0x10;
constexpr uint32_t PHYS_VEHICLE_ACCELERATING = 0x20;
constexpr uint32_t PHYS_VEHICLE_FRONT_RIGID = 0x40;
constexpr uint32_t PHYS_VEHICLE_REAR_RIGID = 0x80;
constexpr uint32_t PHYS_VEHICLE_ABS = 0x100;
constexpr uint32_t PHYS_VEHICLE_ABS_ACTING = 0x200;
constexpr uint32_t PHYS_VEHICLE_HDC = 0x400;
constexpr uint32_t PHYS_VEHICLE_HDC_ACTING = 0x800;
constexpr uint32_t PHYS_VEHICLE_ETC = 0x1000;
constexpr uint32_t PHYS_VEHICLE_ETC_ACTING = 0x2000;

// Traction types: the driven wheels, the differential ratio and the mechanical drag.
constexpr uint32_t PHYS_TRACTION_FRONT = 17;
constexpr uint32_t PHYS_TRACTION_REAR = 18;
constexpr uint32_t PHYS_TRACTION_ALL = 36;
constexpr uint32_t PHYS_TRACTION_ALL_LOW = 40;

// Wheel counts a vehicle accepts: the drivetrain needs the two axles of wheels 0 to 3.
constexpr unsigned PHYS_VEHICLE_MIN_WHEELS = 4;
constexpr unsigned PHYS_VEHICLE_MAX_WHEELS = 8;
// Collision boxes a vehicle (and its record) may carry.
constexpr int PHYS_VEHICLE_MAX_BOXES = 32;

enum eGearboxType : int32_t
{
    GEARBOX_AUTOMATIC = 0,
    GEARBOX_MANUAL = 1,
};

class cPhysVehicle : public cPhysicsObject
{
public:
    cPhysVehicle();
    ~cPhysVehicle() override;

    // --- set-up, in this order: SetNumWheels, Create, the geometry with the body at the origin,
    // then SetPosition ---
    // Fewer than 4 or more than 8 wheels are refused with a log line (0).
    virtual int SetNumWheels(unsigned n);
    // Builds wheels, suspensions, winch, gearbox and differentials; 0 with a log line when the
    // wheel count was not accepted or the parts exist already.
    virtual int Create();
    void SetPosTire(unsigned i, const tVect3& offset);
    void SetPosSpring(unsigned i, const tVect3& offset);
    void SetSuspInitLength(float rest, float min, float max);
    void SetSuspConst(float k, float c);
    void SetBascLen(const float* v);
    void SetBascHeight(const float* v);
    void SetAxleState(int front, int rear);
    void SetAxleParams(int axle, float scale, float offset);
    // Replaces the boxes; their offsets are taken from the body position. More than the bound are
    // refused with a log line.
    int SetCollBoxes(const _tBox* boxes, int count);
    int AddCollBox(const _tBox& box);
    // The types 17, 18, 36 and 40; any other is refused with a log line (0).
    int SetTractionType(unsigned t);
    void SetGearboxType(eGearboxType t);
    virtual void SetEngineTorqueCoeffs(int unlimited, const float* c);
    void SetTireQuality(int i, float q);
    void SetTireQuality(float q);
    void BreakWheel(int i);
    void SetMaxSteerAngle(float a) { maxSteerAngle = a; }
    void SetSteeringSpeed(float s) { steeringSpeed = s; }
    void SetRollingFactor(float f) { rollingFactor = f; }
    void SetEnginePower(float p) { enginePower = p; }
    void SetDiffRatio(const float* r);
    void SetABS(int on);
    void SetHDC(int on);
    void SetETC(int on);
    void LockDifferential(int i);
    void LockDifferential(int i, int v);

    // --- driving ---
    void Steer(float d);
    void SetSteerAngle(float a);
    void NullSteer() { steerInput = 0.0f; }
    virtual void PressAcceleration(float a);
    virtual void PressBrake(float b);
    virtual void HandBrake(int on);
    void GearUp();
    void GearDown();
    void Nitro();
    void EngineStart();
    void EngineStop();
    void SetTorqueScale(float s);
    // Ties the winch to p on obj (a world point for null); 0 when obj is refused.
    int WhinchHook(const tVect3& point, cPhysicsObject* obj);
    void WhinchUnhook() { flags &= ~PHYS_VEHICLE_WINCH_HOOKED; }
    void SetWhinchPower(float p);
    float GetWhinchPower() const { return whinch ? whinch->GetPower() : 0.0f; }

    // --- queries (an index at or past the wheel count gives the empty answer) ---
    virtual unsigned GetNumWheels() const { return numWheels; }
    virtual cPhysWheel* GetWheel(int i) const;
    virtual cPhysSuspension* GetSusp(int i) const;
    cPhysDifferential* GetDifferential(int i) const;
    cPhysGearbox* GetGearbox() const { return gearbox.get(); }
    cPhysWhinch* GetWhinch() const { return whinch.get(); }
    m4x4 GetWheelTM(unsigned i) const;
    tVect3 GetTraction(unsigned i) const;
    int GetWheelCollStat(unsigned i) const;
    int32_t GetTerrainMaterial(unsigned i) const;
    float GetTireQuality() const;
    int GetResetStatus() const;
    float GetSteeringAngle() const { return steerAngle; }
    float GetSteerInput() const { return steerInput; }
    float GetRPM() const { return rpm; }
    uint32_t GetFlags() const { return flags; }
    uint32_t GetTractionType() const { return tractionType; }
    int GetCurGear() const { return gearbox ? gearbox->gear : 0; }
    int GetGearboxType() const { return (flags & PHYS_VEHICLE_AUTO_GEARBOX) ? 0 : 1; }
    int IsBraking() const { return (flags & PHYS_VEHICLE_BRAKING) != 0; }
    int GetABSState() const { return (flags & PHYS_VEHICLE_ABS_ACTING) != 0; }
    int GetHDCState() const { return (flags & PHYS_VEHICLE_HDC_ACTING) != 0; }
    int GetETCState() const { return (flags & PHYS_VEHICLE_ETC_ACTING) != 0; }
    // Distance to stop at the present braking, -1 when it cannot be told.
    float GetBrakingSpace() const;
    int GetCollBoxCount() const { return static_cast<int>(collBoxes.size()); }
    const _tBox& GetCollBox(int i) const { return collBoxes[i]; }
    const tAABB& GetAABB();
    // Places the collision boxes where the body stands now (the pair pass meets other bodies with
    // them).
    void UpdateCollBoxes() { UpdateCollModel(); }
    int StateCount() const { return stateStack.Count(); }
    // The final-drive ratio of the traction type.
    float GetDiffRatioForGearbox() const { return diffRatios[DiffRatioIndex()]; }
    // Mean radius of the present driven wheels; 0 when there is none.
    float GetMeanDrivenRadius() const;

    // --- step ---
    void SetPosition(const tVect3& p) override;
    using cPhysicsObject::SetPosition;
    void Update(float dt) override;
    void ComputeForcesAndTorques() override;
    void Integrate(float dt) override;
    int TestStop() override;
    tVect3 SolveColisions(cPhysicsObject* other, _tColision& col, const tVect3& surfaceSpeed) override;
    // The level test of one step: the boxes against the level, then the wheel rays.
    virtual void TestCollisions();
    // Puts the vehicle back on a recorded valid state away from where it is: 0 with none.
    virtual int Reset();

    // --- record: the vehicle's part after its body record ---
    // The body record, then the vehicle's own ("PhysMan" streams and single-body saves).
    int Save(cByteStream* s) override;
    int Load(cByteStream* s) override;
    using cPhysicsObject::Load;
    using cPhysicsObject::Save;
    // Writes the vehicle's own record.
    int SaveVehicle(cByteStream& s) const;
    // Reads a record into a vehicle fresh from the default constructor; 0 with a log line, and the
    // vehicle untouched, when the record is short or holds a count or value it cannot take.
    int LoadVehicle(cByteStream& s);

protected:
    virtual void FillAABB(tAABB& b) const;
    virtual void UpdateCollModel();
    virtual int MarkValidPosition();
    virtual void ComputeTraction(unsigned i, float torque, int& limited);

private:
    friend struct tVehicleRecord;

    int Present(unsigned i) const { return wheels[i]->Present(); }
    tVect3 BodyAxis(int row) const { return physData->refOrientation.Row(row); }
    int DiffRatioIndex() const;
    float MechanicalDragCoef() const;
    void SplitTorque(float* wheelTorque);
    void HillDescentControl();
    void AntiLock(cPhysWheel& w, int locked) const;
    void BrakeWheel(unsigned i, const tVect3& axle, const tVect3& n, const tVect3& roll, int rearHand,
                    int& limited);
    void DriveWheel(unsigned i, float torque, const tVect3& axle, const tVect3& n, const tVect3& roll,
                    int& limited);
    void AirWheelSpin(cPhysWheel& w, const tVect3& axle) const;
    void AdjustWheelsSpeed();
    tVect3 ComputeAirDrag(const tVect3& v) const;
    tVect3 ComputeMechanicalDrag(const tVect3& v) const;
    void AddWheelForces(unsigned i);
    void UpdateSteering(float dt);
    bool RigidAxle(unsigned i) const;
    tVect3 SpringTop(unsigned i) const;
    void UpdateAxlePoints();
    void ComputeAxleDirections(tVect3* axles) const;
    void PlaceWheel(unsigned i, const tVect3& axle);
    void SettleAtLowSpeed();
    bool AnyWheelBroken() const;
    void RegisterContact(const _tColision& c, int32_t surfaceFlag);
    void RegisterBoxContact(const _tColision& c);
    void CastWheelRay(unsigned i);
    void TestBoxes();
    tAABB BoxesBound() const;
    tPhysVehicleState CaptureState() const;
    void ApplyState(const tPhysVehicleState& s);

    std::vector<std::unique_ptr<cPhysWheel>> wheels;
    std::vector<std::unique_ptr<cPhysSuspension>> suspensions;
    std::unique_ptr<cPhysWhinch> whinch;
    std::vector<tVect3> tirePositions;
    std::vector<tVect3> springPositions;
    std::vector<tVect3> tractions;
    unsigned numWheels = 0;
    float steerInput = 0.0f;
    float steerAngle = 0.0f;
    float maxSteerAngle = 25.0f;
    float steeringSpeed = 0.01f;
    std::vector<tVect3> axlePoints;
    std::vector<float> bascHeights;
    std::vector<float> bascLens;
    float rpm = 0.0f;
    uint32_t flags = 0;
    float rollingFactor = 0.75f;
    float brakeAmount = 0.0f;
    float enginePower = 0.5f;
    float diffRatios[3] = {2.3f, 2.3f, 2.6f};
    float validTimer = 0.0f;
    std::unique_ptr<cPhysGearbox> gearbox;
    cPhysDifferential differentials[3];
    tAABB aabb{};
    std::vector<_tBox> collBoxes;
    std::vector<tVect3> collBoxOffsets;
    float axleAngleOffset[2] = {0.0f, 0.0f};
    float axleAngleScale[2] = {0.0f, 0.0f};
    cPhysStateStack stateStack;
    uint32_t tractionType = PHYS_TRACTION_REAR;
};
