// 50 four-wheeled cars of mass 40 driving at full throttle on a flat 513 x 513 terrain, 1,000 fixed
// steps of 0.01 s: the engine's vehicles in its manager on a builder terrain, against Bullet 3's
// raycast vehicles with the same wheel count, mass, wheel radius, suspension travel and step on a
// heightfield of the same size. Reports the steps per second of both; on both sides every car must
// have driven forward and stayed above the ground.
#include "quorblet/physics_object_vehicle.h"
#include "quorblet/physics_object_world.h"

#include "objphys/vehicle_car.h"
#include "objphys_bench_level.h"
#include "objphys_bullet_level.h"
#include "ratio_reporter.h"
#include "timed_scene_steps.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr int kCars = 50;
constexpr int kSteps = 1000;
constexpr float kStep = 0.01f;
constexpr float kMass = test::kCarMass;
constexpr float kGround = 1.0f;
constexpr int kSamples = 513;
// The test car's wheel radius and spring rest length.
constexpr float kWheelRadius = 0.5f;
constexpr float kRestLength = 0.5f;
// Bullet's engine force per driven wheel: its cars cover about the engine's distance.
constexpr float kBulletEngineForce = 20.0f;

tVect3 StartOf(int car)
{
    return {40.0f + 40.0f * float(car % 10), kGround + 0.9f, 20.0f + 40.0f * float(car / 10)};
}

// Shortest forward run and lowest body height over the ground among the cars, on each side.
struct tOutcome
{
    float shortestRun = -1.0f;
    float lowest = 1e9f;
};
tOutcome g_engine, g_bullet;

tOutcome Outcome(const std::vector<tVect3>& ends)
{
    tOutcome out;
    out.shortestRun = 1e9f;
    for (int i = 0; i < kCars; ++i)
    {
        out.shortestRun = std::fmin(out.shortestRun, ends[i].z - StartOf(i).z);
        out.lowest = std::fmin(out.lowest, ends[i].y - kGround);
    }
    return out;
}

// A flat terrain of 32 x 32 blocks of 16 cells of 1 (513 samples a side), 1 high, in a room.
constexpr char kLevel[] = "open 0 0 0 513 30 513\nterrain 0 0 0 32 32 4 1 0.001 flat\n";

struct tEngineScene
{
    cPhysManager manager{kCars, 0};
    std::vector<std::unique_ptr<cPhysVehicle>> cars;

    tEngineScene()
    {
        for (int i = 0; i < kCars; ++i)
        {
            auto car = test::MakeCar(GEARBOX_AUTOMATIC);
            car->SetPosition(StartOf(i));
            manager.AddObject(car.get(), 1);
            car->TestAllColisions();
            car->PressAcceleration(1.0f);
            cars.push_back(std::move(car));
        }
    }

    std::vector<tVect3> Ends() const
    {
        std::vector<tVect3> ends;
        for (const auto& car : cars)
            ends.push_back(car->GetPhysData()->position);
        return ends;
    }
};

struct tBulletScene
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<float> heights = std::vector<float>(kSamples * kSamples, kGround);
    btHeightfieldTerrainShape groundShape{kSamples,       kSamples, heights.data(), 1.0f, 0.0f,
                                          2.0f * kGround, 1,        PHY_FLOAT,      false};
    btDefaultMotionState groundMotion;
    std::unique_ptr<btRigidBody> ground;
    btBoxShape hullShape{btVector3(1.0f, 0.3f, 2.0f)};
    btCompoundShape chassisShape;
    btDefaultVehicleRaycaster raycaster{&world};
    btRaycastVehicle::btVehicleTuning tuning;
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;

    tBulletScene()
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        // The heightfield is centred on its origin, its height range on the middle of 0..2.
        btTransform at;
        at.setIdentity();
        at.setOrigin(btVector3((kSamples - 1) * 0.5f, kGround, (kSamples - 1) * 0.5f));
        groundMotion.setWorldTransform(at);
        ground = std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(0, &groundMotion, &groundShape));
        world.addRigidBody(ground.get());
        btTransform hullAt;
        hullAt.setIdentity();
        hullAt.setOrigin(btVector3(0, 0.2f, 0));
        chassisShape.addChildShape(hullAt, &hullShape);
        tuning.m_suspensionStiffness = 20.0f;
        tuning.m_suspensionDamping = 2.3f;
        tuning.m_suspensionCompression = 4.4f;
        tuning.m_maxSuspensionTravelCm = 50.0f;
        tuning.m_frictionSlip = 1.5f;
        btVector3 inertia;
        chassisShape.calculateLocalInertia(kMass, inertia);
        for (int i = 0; i < kCars; ++i)
        {
            const tVect3 p = StartOf(i);
            btTransform start;
            start.setIdentity();
            start.setOrigin(btVector3(p.x, p.y, p.z));
            motions.push_back(std::make_unique<btDefaultMotionState>(start));
            btRigidBody::btRigidBodyConstructionInfo info(kMass, motions.back().get(), &chassisShape,
                                                          inertia);
            bodies.push_back(std::make_unique<btRigidBody>(info));
            bodies.back()->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(bodies.back().get());
            vehicles.push_back(std::make_unique<btRaycastVehicle>(tuning, bodies.back().get(), &raycaster));
            btRaycastVehicle& vehicle = *vehicles.back();
            vehicle.setCoordinateSystem(0, 1, 2);
            for (int w = 0; w < 4; ++w)
                vehicle.addWheel(btVector3(w % 2 == 0 ? -0.9f : 0.9f, 0.0f, w < 2 ? 1.3f : -1.3f),
                                 btVector3(0, -1, 0), btVector3(-1, 0, 0), kRestLength, kWheelRadius, tuning,
                                 w < 2);
            world.addVehicle(&vehicle);
            vehicle.applyEngineForce(kBulletEngineForce, 2);
            vehicle.applyEngineForce(kBulletEngineForce, 3);
        }
    }

    ~tBulletScene()
    {
        for (auto& vehicle : vehicles)
            world.removeVehicle(vehicle.get());
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
        world.removeRigidBody(ground.get());
    }

    std::vector<tVect3> Ends() const { return bench::BulletCentres(bodies); }
};

void VehiclesEngine(benchmark::State& state)
{
    PhysWorldInit(0);
    static bench::cBenchLevel level(kLevel);
    bench::TimeSceneSteps<tEngineScene>(
        state, kSteps, [](tEngineScene& scene) { scene.manager.Update(kStep); },
        [](const tEngineScene& scene) { g_engine = Outcome(scene.Ends()); });
}

void VehiclesBullet(benchmark::State& state)
{
    bench::TimeSceneSteps<tBulletScene>(
        state, kSteps, [](tBulletScene& scene) { scene.world.stepSimulation(kStep, 0, kStep); },
        [](const tBulletScene& scene) { g_bullet = Outcome(scene.Ends()); });
}

BENCHMARK(VehiclesEngine)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
BENCHMARK(VehiclesBullet)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
} // namespace

// Fails when a side's cars did not all drive on (10 m at least) above the ground.
int main(int argc, char** argv)
{
    bench::RunWithRatios(
        argc, argv,
        {{"VehiclesEngine", "VehiclesBullet", "50 cars x 1,000 steps on a 513 terrain, engine over Bullet"}});
    if (g_engine.shortestRun < 0.0f || g_bullet.shortestRun < 0.0f) return 0; // filtered out
    std::printf("shortest run: engine %g, Bullet %g; lowest body over the ground: engine %g, Bullet %g\n",
                g_engine.shortestRun, g_bullet.shortestRun, g_engine.lowest, g_bullet.lowest);
    const auto ok = [](const tOutcome& o) { return o.shortestRun >= 10.0f && o.lowest > 0.2f; };
    return ok(g_engine) && ok(g_bullet) ? 0 : 1;
}
