// The sample's car: a vehicle body of the object physics driven on the level's terrain.
#include "sample_vehicle.h"

#include "quorblet/bsp_ray_hit.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/console.h"
#include "quorblet/input.h"
#include "quorblet/physics_object_box.h"
#include "quorblet/physics_object_vehicle.h"
#include "quorblet/physics_object_world.h"
#include "quorblet/render.h"
#include "quorblet/terrain.h"

#include <cmath>
#include <memory>

namespace
{
constexpr float kFixedStep = 0.01f;
constexpr float kMass = 40.0f;
constexpr float kRideHeight = 0.9f;
// Scripted drive: full throttle along the terrain's flat west edge, then the brakes.
constexpr float kThrottleSeconds = 6.0f;
constexpr float kBrakeSeconds = 4.0f;
constexpr float kClimbSeconds = 4.0f;
constexpr int kMinGear = 2;
constexpr float kMinSpeed = 6.0f, kMaxSpeed = 12.0f;
constexpr float kStoppedSpeed = 0.3f;
constexpr float kMinClearance = 0.5f;
constexpr float kMinClimb = 0.5f;
const tVect3 kFlatStart{83.0f, 0.0f, 2.0f};
const tVect3 kHillStart{82.0f, 0.0f, 20.0f};
// Rows lateral, up, forward: facing +x, up the hill.
constexpr m3x3 kFacingHill{0, 0, -1, 0, 1, 0, 1, 0, 0};

// Keys while driving: W throttle, S brake, A and D steer.
constexpr int kKeyW = 17, kKeyA = 30, kKeyS = 31, kKeyD = 32;
// The chase camera: behind the car and above it.
constexpr float kSteerDegrees = 25.0f;
constexpr float kChaseBack = 7.0f, kChaseUp = 2.5f;
// The car drawn as the outline of its body.
constexpr float kHalfWidth = 1.0f, kHalfHeight = 0.5f, kHalfLength = 2.0f;
constexpr unsigned kCarColour = 0xFFE04020u;
// Where the driver gets out: beside the car on its left, eyes a little above its centre.
constexpr float kExitSide = 2.0f, kExitUp = 1.0f;
// Scripted key drive of the check.
constexpr float kKeyDriveSeconds = 3.0f;
constexpr float kMinKeyDriveSpeed = 2.0f;
constexpr float kMaxChaseDistance = 8.0f;
constexpr float kMinTurn = 0.1f;

struct tDriveKeys
{
    bool throttle = false, brake = false, left = false, right = false;
};

struct tSampleCar
{
    cPhysManager manager{4, 0};
    std::unique_ptr<cPhysVehicle> car;
    bool driven = false;
};

std::unique_ptr<tSampleCar> g_car;

float Ground(float x, float z)
{
    float h = 0.0f;
    cTerrain* terrain = g_bsp ? g_bsp->GetTerrain() : nullptr;
    if (terrain) terrain->GetHeight(x, z, h);
    return h;
}

// A 2 x 1 x 4 car: wheels of radius 0.5 at the corners, rear drive, automatic gearbox.
std::unique_ptr<cPhysVehicle> BuildCar(const tVect3& at, const m3x3& facing)
{
    auto car = std::make_unique<cPhysVehicle>();
    car->SetDimensions(2.0f, 1.0f, 4.0f);
    static_cast<cPhysObjBox*>(car->GetPhysData())->SetDimensions(2.0f, 1.0f, 4.0f);
    car->SetMass(kMass);
    car->SetGearboxType(GEARBOX_AUTOMATIC);
    car->SetNumWheels(4);
    car->Create();
    for (unsigned i = 0; i < 4; ++i)
    {
        const tVect3 corner(i % 2 == 0 ? -0.9f : 0.9f, 0.0f, i < 2 ? 1.3f : -1.3f);
        car->SetPosSpring(i, corner);
        car->SetPosTire(i, corner - tVect3(0.0f, 0.5f, 0.0f));
    }
    const float heights[2] = {0.5f, 0.5f};
    car->SetBascHeight(heights);
    car->SetSuspInitLength(0.5f, 0.1f, 0.6f);
    car->SetSuspConst(800.0f, 3000.0f);
    _tBox hull;
    MakeBox(1.0f, 0.3f, 2.0f, hull);
    hull.center = tVect3(0.0f, 0.2f, 0.0f);
    TransformBox(hull);
    car->AddCollBox(hull);
    car->SetOrientation(facing);
    car->SetPosition(tVect3(at.x, Ground(at.x, at.z) + kRideHeight, at.z));
    return car;
}

void Place(const tVect3& at, const m3x3& facing)
{
    if (g_car->car) g_car->manager.RemoveObject(g_car->car.get(), 0, 1);
    g_car->car = BuildCar(at, facing);
    g_car->manager.AddObject(g_car->car.get(), 1);
    g_car->car->TestAllColisions();
}

// Steps for the time and answers the lowest clearance of the body over the ground.
float Drive(float seconds)
{
    float lowest = 1e9f;
    for (int i = 0; i < int(seconds / kFixedStep + 0.5f); ++i)
    {
        g_car->manager.Update(kFixedStep);
        const tVect3& p = g_car->car->GetPhysData()->position;
        lowest = std::fmin(lowest, p.y - Ground(p.x, p.z));
    }
    return lowest;
}

float Speed()
{
    return VectLen(g_car->car->GetPhysData()->linVel);
}

tDriveKeys HeldKeys()
{
    tDriveKeys keys;
    if (!input || (console && console->Opened())) return keys;
    const auto held = [](int key) { return input->m_keyValues[key] != 0; };
    keys.throttle = held(kKeyW);
    keys.brake = held(kKeyS);
    keys.left = held(kKeyA);
    keys.right = held(kKeyD);
    return keys;
}

// The held keys become the car's commands; with neither pedal the throttle is let go.
void Command(cPhysVehicle& car, const tDriveKeys& keys)
{
    if (keys.brake)
        car.PressBrake(1.0f);
    else if (keys.throttle)
        car.PressAcceleration(1.0f);
    else
        car.PressAcceleration(0.0f);
    if (keys.left != keys.right)
        car.SetSteerAngle(keys.left ? -kSteerDegrees : kSteerDegrees);
    else
        car.NullSteer();
}

int Expect(bool ok, const char* what)
{
    if (!ok) console->Print("vehicle: %s", what);
    return ok ? 0 : 1;
}

tVect3 ChaseEye(const cPhysVehicle& car)
{
    const tVect3 forward = car.GetPhysData()->refOrientation.Row(2);
    const tVect3 flat = Unit(tVect3(forward.x, 0.0f, forward.z));
    return car.GetPhysData()->position - flat * kChaseBack + tVect3(0.0f, kChaseUp, 0.0f);
}

void Leave()
{
    if (!g_car || !g_car->driven) return;
    tDriveKeys brake;
    brake.brake = true;
    Command(*g_car->car, brake);
    g_car->driven = false;
    console->Print("out of the car");
}

// The key drive on the flat: W held, then W with A, fed as keys through the driver's commands;
// the car, set down facing +z, ends up turned to its left (-x).
int DriveByKeys()
{
    Place(kFlatStart, i3x3);
    g_car->driven = true;
    const tVect3 start = g_car->car->GetPhysData()->position;
    for (int i = 0; i < int(kKeyDriveSeconds / kFixedStep + 0.5f); ++i)
    {
        tDriveKeys keys;
        keys.throttle = true;
        keys.left = i * kFixedStep > kKeyDriveSeconds * 0.5f;
        Command(*g_car->car, keys);
        g_car->manager.Update(kFixedStep);
    }
    const cPhysVehicle& car = *g_car->car;
    const float moved = VectLen(car.GetPhysData()->position - start);
    const float chase = VectLen(ChaseEye(car) - car.GetPhysData()->position);
    const float heading = car.GetPhysData()->refOrientation.Row(2).x;
    console->Print("vehicle by keys: %.2f m/s, moved %.2f, heading x %.2f, camera %.2f from the car", Speed(),
                   moved, heading, chase);
    int failures = Expect(Speed() >= kMinKeyDriveSpeed, "the throttle key did not drive it");
    failures += Expect(heading < -kMinTurn, "the A key did not turn it left");
    failures += Expect(chase <= kMaxChaseDistance, "the camera does not follow the car");
    Leave();
    return failures;
}

void DriveVehicle()
{
    if (!g_bsp || !g_bsp->GetTerrain()) return;
    PhysWorldInit(0);
    g_car = std::make_unique<tSampleCar>();
    int failures = 0;

    Place(kFlatStart, i3x3);
    g_car->car->PressAcceleration(1.0f);
    float lowest = Drive(kThrottleSeconds);
    const cPhysVehicle& car = *g_car->car;
    console->Print("vehicle after %.0f s of throttle: gear %d, %.0f rpm, %.2f m/s", kThrottleSeconds,
                   car.GetCurGear(), car.GetRPM(), Speed());
    failures += Expect(car.GetCurGear() >= kMinGear, "the gearbox did not shift up");
    failures += Expect(Speed() >= kMinSpeed && Speed() <= kMaxSpeed, "speed out of range");
    g_car->car->PressBrake(1.0f);
    lowest = std::fmin(lowest, Drive(kBrakeSeconds));
    console->Print("vehicle after %.0f s of braking: %.2f m/s", kBrakeSeconds, Speed());
    failures += Expect(Speed() < kStoppedSpeed, "the brakes did not stop it");

    Place(kHillStart, kFacingHill);
    const float startHeight = g_car->car->GetPhysData()->position.y;
    g_car->car->LockDifferential(0, 1);
    g_car->car->PressAcceleration(1.0f);
    lowest = std::fmin(lowest, Drive(kClimbSeconds));
    const float climbed = g_car->car->GetPhysData()->position.y - startHeight;
    console->Print("vehicle climbed %.2f up the hill, lowest clearance %.2f", climbed, lowest);
    failures += Expect(climbed >= kMinClimb, "it did not climb the hill");
    failures += Expect(lowest >= kMinClearance, "it sank into the terrain");
    failures += DriveByKeys();
    if (failures)
        console->Print("vehicle check FAILED (%d)", failures);
    else
        console->Print("vehicle check passed");
}

bool Park()
{
    if (!g_bsp || !g_bsp->GetTerrain()) return false;
    if (!g_car)
    {
        PhysWorldInit(0);
        g_car = std::make_unique<tSampleCar>();
        Place(kFlatStart, i3x3);
    }
    return true;
}

void Enter()
{
    if (!Park()) return;
    // A car that has come to rest sleeps until woken.
    g_car->car->ForceActivate();
    g_car->driven = true;
    console->Print("in the car: W throttle, S brake, A and D steer");
}
} // namespace

bool SampleVehiclePark()
{
    return Park();
}

float SampleVehicleDistance(const tVect3& point)
{
    return g_car && g_car->car ? VectLen(g_car->car->GetPhysData()->position - point) : 1e9f;
}

namespace
{
// Whether no wall of the level stands between the eye and the point.
bool InSight(const tVect3& eye, const tVect3& point)
{
    const tVect3 to = point - eye;
    const float length = VectLen(to);
    if (length < 1e-3f || !g_bsp) return true;
    tRayHitInfo hit;
    return g_bsp->RayHit(eye, to * (1.0f / length), length, hit, RAY_BRUSHES) != 1;
}
} // namespace

void SampleVehicleDraw(const tVect3& eye)
{
    if (!g_car || !g_car->car || !render) return;
    const cPhysVehicle& car = *g_car->car;
    _tBox body;
    MakeBox(kHalfWidth, kHalfHeight, kHalfLength, body);
    body.center = car.GetPhysData()->position;
    TransformBoxAbs(body, car.GetPhysData()->refOrientation);
    // The outline is a debug shape, drawn over everything: only a car in sight is drawn, so that the
    // walls between it and the rooms hide it.
    bool seen = InSight(eye, body.center);
    for (const tVect3& corner : body.corner)
        seen = seen || InSight(eye, corner);
    if (seen) render->DrawBox(body, kCarColour);
}

tVect3 SampleVehiclePosition()
{
    return g_car->car->GetPhysData()->position;
}

float SampleVehicleSpeed()
{
    return Speed();
}

void SampleVehicleEnter()
{
    Enter();
}

void SampleVehicleLeave()
{
    Leave();
}

tVect3 SampleVehicleExit()
{
    const cPhysVehicle& car = *g_car->car;
    const tVect3 side = car.GetPhysData()->refOrientation.Row(0);
    const tVect3 flat = Unit(tVect3(side.x, 0.0f, side.z));
    return car.GetPhysData()->position - flat * kExitSide + tVect3(0.0f, kExitUp, 0.0f);
}

void SampleVehicleStart()
{
    if (!console) return;
    console->AddStaticFunc("vehicle", DriveVehicle);
    console->AddStaticFunc("enter", Enter);
    console->AddStaticFunc("leave", Leave);
}

bool SampleVehicleDriven()
{
    return g_car && g_car->driven;
}

tVect3 SampleVehicleEye()
{
    return ChaseEye(*g_car->car);
}

void SampleVehicleUpdate(float seconds)
{
    if (!g_car || !g_car->car || !g_bsp) return;
    if (g_car->driven) Command(*g_car->car, HeldKeys());
    g_car->manager.Update(seconds);
}

void SampleVehicleStop()
{
    if (console)
        for (const char* command : {"vehicle", "enter", "leave"})
            console->RemoveSlot(command);
    g_car.reset();
}
