// 500 unit boxes resting in 100 piles of 5 on a floor, 1,000 fixed steps of 0.01 s: the engine's
// manager with its collision step on a builder room, against Bullet 3's discrete dynamics world
// with the same boxes, masses, friction and step on a plane. Reports the
// steps per second of both and how far the resting boxes drift per second; the piles must stand
// on both sides.
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_world.h"

#include "objphys_bench_level.h"
#include "objphys_bullet_level.h"
#include "ratio_reporter.h"
#include "timed_scene_steps.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr int kPiles = 100;
constexpr int kPileHeight = 5;
constexpr int kBoxes = kPiles * kPileHeight;
constexpr int kSteps = 1000;
constexpr float kStep = 0.01f;
constexpr float kMass = 1.0f;
constexpr float kFriction = 0.7f;
constexpr float kSeconds = kSteps * kStep;

tVect3 StartOf(int box)
{
    const int pile = box / kPileHeight, level = box % kPileHeight;
    return {2.0f * float(pile % 10), 0.5f + float(level), 2.0f * float(pile / 10)};
}

// Largest distance a box moved from where it started, per second, on each side.
float g_engineDrift = -1.0f;
float g_bulletDrift = -1.0f;
float g_bulletQuickDrift = -1.0f;

float Drift(const std::vector<tVect3>& ends)
{
    float largest = 0.0f;
    for (int i = 0; i < kBoxes; ++i)
        largest = std::fmax(largest, VectLen(ends[i] - StartOf(i)));
    return largest / kSeconds;
}

// A room around the piles, its floor at y = 0.
constexpr char kRoom[] = "open -2 0 -2 21 8 21\n";

struct tEngineScene
{
    cPhysManager manager{kBoxes, 0};
    std::vector<std::unique_ptr<cPhysicsObject>> boxes;

    tEngineScene()
    {
        for (int i = 0; i < kBoxes; ++i)
        {
            auto box = std::make_unique<cPhysicsObject>(kMass, 0.5f, 0.5f, 0.5f, 0);
            manager.AddObject(box.get(), 1);
            box->TestAllColisions();
            box->SetPosition(StartOf(i));
            box->SetFrictionCoef(kFriction);
            boxes.push_back(std::move(box));
        }
    }

    std::vector<tVect3> Ends() const
    {
        std::vector<tVect3> ends;
        for (const auto& box : boxes)
            ends.push_back(box->GetPhysData()->position);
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
    btStaticPlaneShape floorShape{btVector3(0, 1, 0), 0};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    btDefaultMotionState floorMotion;
    std::unique_ptr<btRigidBody> floor;
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    tBulletScene()
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        btRigidBody::btRigidBodyConstructionInfo floorInfo(0, &floorMotion, &floorShape);
        floorInfo.m_friction = kFriction;
        floor = std::make_unique<btRigidBody>(floorInfo);
        world.addRigidBody(floor.get());
        btVector3 inertia;
        boxShape.calculateLocalInertia(kMass, inertia);
        for (int i = 0; i < kBoxes; ++i)
        {
            const tVect3 p = StartOf(i);
            btTransform start;
            start.setIdentity();
            start.setOrigin(btVector3(p.x, p.y, p.z));
            motions.push_back(std::make_unique<btDefaultMotionState>(start));
            btRigidBody::btRigidBodyConstructionInfo info(kMass, motions.back().get(), &boxShape, inertia);
            info.m_friction = kFriction;
            info.m_restitution = 0;
            bodies.push_back(std::make_unique<btRigidBody>(info));
            world.addRigidBody(bodies.back().get());
        }
    }

    ~tBulletScene()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
        world.removeRigidBody(floor.get());
    }

    std::vector<tVect3> Ends() const { return bench::BulletCentres(bodies); }
};

void PilesEngine(benchmark::State& state)
{
    PhysWorldInit(0);
    static bench::cBenchLevel room(kRoom);
    bench::TimeSceneSteps<tEngineScene>(
        state, kSteps, [](tEngineScene& scene) { scene.manager.Update(kStep); },
        [](const tEngineScene& scene) { g_engineDrift = Drift(scene.Ends()); });
}

void PilesBullet(benchmark::State& state)
{
    bench::TimeSceneSteps<tBulletScene>(
        state, kSteps, [](tBulletScene& scene) { scene.world.stepSimulation(kStep, 0, kStep); },
        [](const tBulletScene& scene) { g_bulletDrift = Drift(scene.Ends()); });
}

// The engine's boxes sleep as soon as they are slow and supported; Bullet's by default only after
// 2 s at rest. Here Bullet's sleep after one step at rest too.
void PilesBulletQuickSleep(benchmark::State& state)
{
    const btScalar before = gDeactivationTime;
    gDeactivationTime = kStep;
    bench::TimeSceneSteps<tBulletScene>(
        state, kSteps, [](tBulletScene& scene) { scene.world.stepSimulation(kStep, 0, kStep); },
        [](const tBulletScene& scene) { g_bulletQuickDrift = Drift(scene.Ends()); });
    gDeactivationTime = before;
}

BENCHMARK(PilesEngine)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
BENCHMARK(PilesBullet)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
BENCHMARK(PilesBulletQuickSleep)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
} // namespace

// Fails when a side's piles did not stay standing (a box moved more than 5 cm).
int main(int argc, char** argv)
{
    bench::RunWithRatios(
        argc, argv,
        {{"PilesEngine", "PilesBullet", "500 resting boxes x 1,000 steps, engine over Bullet"},
         {"PilesEngine", "PilesBulletQuickSleep",
          "the same, Bullet's boxes sleeping after one step at rest"}});
    if (g_engineDrift < 0.0f || g_bulletDrift < 0.0f || g_bulletQuickDrift < 0.0f) return 0; // filtered out
    std::printf("largest drift per second: engine %g, Bullet %g, Bullet sleeping sooner %g\n", g_engineDrift,
                g_bulletDrift, g_bulletQuickDrift);
    const float limit = 0.05f / kSeconds;
    return g_engineDrift <= limit && g_bulletDrift <= limit && g_bulletQuickDrift <= limit ? 0 : 1;
}
