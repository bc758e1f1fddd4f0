// 100 walkers each walking two laps of a 2 m square of points in a builder hall, 1,000 fixed
// steps of 0.01 s at 3 m/s: the engine's player walkers following point lists against Bullet 3's
// kinematic character controllers (capsules of the same size over the level's surfaces as a static
// triangle mesh) steered to the same points the same way. Reports steps per second of both; every
// walker of either side must end at its last point.
#include "quorblet/bsp_tree.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_world.h"

#include "objphys_bench_level.h"
#include "objphys_bullet_level.h"
#include "ratio_reporter.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr int kWalkers = 100;
// At 3 m/s these steps give a walker 10 s, or 30 m of travel. The path has eight sides of 2 m, 16
// m in all, so a walker that keeps moving has plenty of time to finish.
constexpr int kSteps = 1000;
constexpr float kStep = 0.01f;
constexpr float kSpeed = 3.0f;
constexpr float kHalfWidth = 0.3f;
constexpr float kHalfHeight = 0.9f;
constexpr float kUserMass = 800.0f;
constexpr float kReached2 = 0.09f; // the engine's reach: 0.3 across y
// A little wider than the 0.3 reach: a walker may stop just inside the reach, and 0.05 is left
// over for settling.
constexpr float kEndTolerance = 0.35f;
constexpr int kPoints = 8;

const char* kHall = "open 0 0 0 40 10 40\n";

using tPath = std::array<tVect3, kPoints>;

// Two laps of a 2 m square from the walker's start on a 10 x 10 grid.
tPath PathOf(int i)
{
    // Starts are 3.5 m apart and the squares 2 m wide, so neighbouring paths keep 1.5 m between
    // them, or 0.9 m between bodies of half width 0.3. Walker 37 gets x = 2.5 + 3.5 * 7 = 27 and z
    // = 2.5 + 3.5 * 3 = 13.
    const float x = 2.5f + 3.5f * float(i % 10), z = 2.5f + 3.5f * float(i / 10);
    // The start is the last corner of the lap, so points 3 and 7 are both where the walker began.
    // StartOf relies on this when it takes element 3.
    const tVect3 corners[4] = {{x + 2, 0, z}, {x + 2, 0, z + 2}, {x, 0, z + 2}, {x, 0, z}};
    tPath path;
    for (int k = 0; k < kPoints; ++k)
        path[size_t(k)] = corners[k % 4];
    return path;
}

tVect3 StartOf(int i)
{
    // Path points lie on the floor at y = 0, while the position is the body's centre, half a
    // height above it.
    return PathOf(i)[3] + tVect3(0, kHalfHeight, 0);
}

bench::cBenchLevel& Level()
{
    // Built on the first call and kept until the program exits, so both benchmarks and every
    // Bullet scene share one level.
    static bench::cBenchLevel level(kHall);
    return level;
}

// Walkers that failed in the latest finished iteration. A real count is never negative, so -1
// tells main that the benchmark did not run.
int g_engineAway = -1, g_bulletAway = -1;

bool AtEnd(int i, float x, float z)
{
    const tVect3 end = PathOf(i)[kPoints - 1];
    // Compares squared distances in x and z only, as the end point is on the floor and the given
    // position is a body centre.
    return (x - end.x) * (x - end.x) + (z - end.z) * (z - end.z) < kEndTolerance * kEndTolerance;
}

struct tEngineScene
{
    // Declared before the walkers it is given as raw pointers: members are destroyed in reverse,
    // so the walkers go first and the manager last.
    cPhysManager manager{kWalkers, 0};
    std::vector<std::unique_ptr<cPhysicsObject>> walkers;

    tEngineScene()
    {
        for (int i = 0; i < kWalkers; ++i)
        {
            auto walker = std::make_unique<cPhysicsObject>(PHYS_OBJ_WALKER, 0);
            walker->SetDimensions(kHalfWidth, kHalfHeight, kHalfWidth);
            manager.AddObject(walker.get(), 1);
            walker->TestAllColisions();
            walker->MakePlayer(1);
            walker->SetMass(kUserMass);
            walker->SetPosition(StartOf(i));
            const tPath path = PathOf(i);
            walker->WalkForward2(path.data(), kPoints);
            walkers.push_back(std::move(walker));
        }
    }

    int Away() const
    {
        int away = 0;
        for (int i = 0; i < kWalkers; ++i)
        {
            const tVect3& p = walkers[size_t(i)]->GetPhysData()->position;
            // Position alone proves nothing here, because the last point is also the start: a
            // walker that never moved would pass AtEnd. It must also report that it reached its
            // destination.
            away += !AtEnd(i, p.x, p.z) || !walkers[size_t(i)]->ReachedDestination();
        }
        return away;
    }
};

struct tBulletScene
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostPairs;
    btSequentialImpulseConstraintSolver solver;
    // The world keeps pointers to the dispatcher, broadphase, solver and configuration, so it has
    // to be declared after them.
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btTriangleMesh mesh;
    std::unique_ptr<btBvhTriangleMeshShape> levelShape;
    std::unique_ptr<btCollisionObject> levelObject;
    // Bullet's capsule height leaves out the round caps: 2 * (0.9 - 0.3) = 1.2 between the cap
    // centres, plus two radii of 0.3, gives the full 1.8.
    btCapsuleShape capsule{kHalfWidth, 2.0f * (kHalfHeight - kHalfWidth)};
    std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
    std::vector<std::unique_ptr<btKinematicCharacterController>> controllers;
    // Index of the point each walker is heading for; kPoints means its list is finished.
    std::vector<int> current = std::vector<int>(kWalkers, 0);

    tBulletScene()
    {
        // Ghost objects learn what they overlap through this callback. Without it their lists stay
        // empty and the controllers' sweeps would miss the floor. It is set before any ghost is
        // added.
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs);
        world.setGravity(btVector3(0, -9.81f, 0));
        bench::AddLevelTriangles(Level().tree, mesh);
        // The shape builds its tree from the mesh here and goes on referring to it, so the
        // triangles are added first and the mesh member outlives the shape.
        levelShape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        levelObject = std::make_unique<btCollisionObject>();
        levelObject->setCollisionShape(levelShape.get());
        world.addCollisionObject(levelObject.get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        for (int i = 0; i < kWalkers; ++i)
        {
            const tVect3 p = StartOf(i);
            btTransform start;
            start.setIdentity();
            start.setOrigin(btVector3(p.x, p.y, p.z));
            ghosts.push_back(std::make_unique<btPairCachingGhostObject>());
            btPairCachingGhostObject& ghost = *ghosts.back();
            ghost.setWorldTransform(start);
            ghost.setCollisionShape(&capsule);
            ghost.setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
            controllers.push_back(std::make_unique<btKinematicCharacterController>(&ghost, &capsule, 0.35f,
                                                                                   btVector3(0, 1, 0)));
            world.addCollisionObject(&ghost, btBroadphaseProxy::CharacterFilter,
                                     btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter |
                                         btBroadphaseProxy::CharacterFilter);
            // As an action, the controller is moved by the world inside stepSimulation; the walk
            // direction alone would move nothing.
            world.addAction(controllers.back().get());
        }
    }

    ~tBulletScene()
    {
        // The ghosts, controllers and level object are declared after the world and so destroyed
        // before it. They are taken out here while they still exist.
        for (size_t i = 0; i < ghosts.size(); ++i)
        {
            world.removeAction(controllers[i].get());
            world.removeCollisionObject(ghosts[i].get());
        }
        world.removeCollisionObject(levelObject.get());
    }

    // The engine's rule: the next point once within reach across y, walking at the walk speed.
    void Steer()
    {
        for (int i = 0; i < kWalkers; ++i)
        {
            int& point = current[size_t(i)];
            const btVector3 at = ghosts[size_t(i)]->getWorldTransform().getOrigin();
            const tPath path = PathOf(i);
            btVector3 to;
            // A loop rather than a single test, so that a point already within reach is passed in
            // the same step and no step is spent walking to it.
            while (point < kPoints)
            {
                const tVect3& target = path[size_t(point)];
                to = btVector3(target.x - at.x(), 0, target.z - at.z());
                if (to.length2() >= kReached2) break;
                ++point;
            }
            // Bullet takes this vector as the displacement for one step, here 3 * 0.01 = 0.03 m.
            // The loop stopped at a squared length of at least 0.09, so normalising never divides
            // by zero. A finished walker gets a zero vector, since the controller would otherwise
            // keep its last direction.
            const btVector3 walk = point < kPoints ? to.normalized() * (kSpeed * kStep) : btVector3(0, 0, 0);
            controllers[size_t(i)]->setWalkDirection(walk);
        }
    }

    int Away() const
    {
        int away = 0;
        for (int i = 0; i < kWalkers; ++i)
        {
            const btVector3& p = ghosts[size_t(i)]->getWorldTransform().getOrigin();
            away += !AtEnd(i, p.x(), p.z()) || current[size_t(i)] < kPoints;
        }
        return away;
    }
};

void WalkersEngine(benchmark::State& state)
{
    PhysWorldInit(0);
    Level();
    for (auto _ : state)
    {
        // Building, checking and destroying the scene happen with the timer paused, so only the
        // steps are measured.
        state.PauseTiming();
        auto scene = std::make_unique<tEngineScene>();
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            scene->manager.Update(kStep);
        state.PauseTiming();
        g_engineAway = scene->Away();
        scene.reset();
        state.ResumeTiming();
    }
}

void WalkersBullet(benchmark::State& state)
{
    Level();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto scene = std::make_unique<tBulletScene>();
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
        {
            // Steering is timed as well, because the engine's walkers follow their points within
            // Update. It comes before the step, which uses the direction set here.
            scene->Steer();
            // With zero substeps allowed, Bullet advances once by exactly the time passed in,
            // without collecting time or interpolating.
            scene->world.stepSimulation(kStep, 0, kStep);
        }
        state.PauseTiming();
        g_bulletAway = scene->Away();
        scene.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(WalkersEngine)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
BENCHMARK(WalkersBullet)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
} // namespace

// Fails when a walker of either side did not end at its last point.
int main(int argc, char** argv)
{
    bench::RunWithRatios(
        argc, argv,
        {{"WalkersEngine", "WalkersBullet",
          "100 walkers on point lists x 1,000 steps, engine over Bullet's character controller"}});
    if (g_engineAway < 0 || g_bulletAway < 0) return 0; // filtered out
    std::printf("walkers not at their last point: engine %d, Bullet %d\n", g_engineAway, g_bulletAway);
    return g_engineAway == 0 && g_bulletAway == 0 ? 0 : 1;
}
