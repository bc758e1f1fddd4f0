// 300 mixed bodies (boxes, cylinders, spheres) dropped into a builder level with brush walls and
// pillars, a flat terrain on half of its floor and a pool, 1,000 fixed steps of 0.01 s: the
// engine's manager with its collision step against Bullet 3 with the level's surfaces as a static
// triangle mesh, the terrain as a static box and the same bodies. Reports steps per second of
// both and the contacts per step each side found; every body must end inside the level.
#include "quorblet/bsp_tree.h"
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_world.h"

#include "objphys_bench_level.h"
#include "objphys_bullet_level.h"
#include "ratio_reporter.h"

#include <btBulletDynamicsCommon.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kBodies = 300;
constexpr int kSteps = 1000;
constexpr float kStep = 0.01f;
constexpr float kMass = 1.0f;
constexpr float kFriction = 0.7f;
constexpr float kHalf = 0.3f;
constexpr float kTerrainTop = 1.0f;
// A sleep time that keeps Bullet's bodies awake for good.
constexpr float kNeverSleep = -1.0f;
// Let go falling: still round bodies would otherwise rest where they start.
const tVect3 kStartSpeed{0.0f, -1.0f, 0.0f};

// A 40 x 10 x 40 hall with four pillars, a pool in one corner and a terrain 1 high over the
// quarter x, z < 20.
const char* kHall =
    "open 0 0 0 40 10 40\n"
    "solid 12 0 28 14 10 30\nsolid 34 0 12 36 10 14\nsolid 26 0 26 27 10 27\nsolid 32 0 24 33 10 25\n"
    "water 34 0 34 40 2 40\n"
    "terrain 0 0 0 1 1 4 1.25 0.001 flat\n";

tVect3 StartOf(int i)
{
    const int column = i % 15, row = (i / 15) % 10, layer = i / 150;
    return {1.5f + 2.0f * float(column), 2.5f + 2.0f * float(layer) + 0.3f * float(column % 3),
            1.5f + 2.0f * float(row) + (column % 2 ? 8.0f : 0.0f)};
}

int ShapeOf(int i)
{
    return i % 3;
}

bench::cBenchLevel& Level()
{
    static bench::cBenchLevel level(kHall);
    return level;
}

double g_engineContacts = 0, g_bulletContacts = 0;
int g_engineOutside = -1, g_bulletOutside = -1;

bool Inside(const tVect3& p)
{
    return p.x > 0 && p.x < 40 && p.z > 0 && p.z < 40 && p.y > -0.05f && p.y < 10;
}

class cCountingManager : public cPhysManager
{
public:
    using cPhysManager::cPhysManager;
    void SolveColisions() override
    {
        contacts += numColisionRecords;
        cPhysManager::SolveColisions();
    }
    double contacts = 0;
};

struct tEngineScene
{
    cCountingManager manager{kBodies, 0};
    std::vector<std::unique_ptr<cPhysicsObject>> bodies;

    tEngineScene()
    {
        for (int i = 0; i < kBodies; ++i)
        {
            std::unique_ptr<cPhysicsObject> body;
            if (ShapeOf(i) == 0)
                body = std::make_unique<cPhysicsObject>(kMass, kHalf, kHalf, kHalf, 0);
            else if (ShapeOf(i) == 1)
                body = std::make_unique<cPhysicsObject>(kMass, kHalf, kHalf, 0);
            else
                body = std::make_unique<cPhysicsObject>(kMass, kHalf, 0);
            manager.AddObject(body.get(), 1);
            body->TestAllColisions();
            body->SetFrictionCoef(kFriction);
            body->GetPhysData()->flags |= PHYS_STATE_CAN_SWIM;
            body->SetPosition(StartOf(i));
            body->SetLinearSpeed(kStartSpeed);
            bodies.push_back(std::move(body));
        }
    }

    int Outside() const
    {
        int outside = 0;
        for (const auto& body : bodies)
            outside += !Inside(body->GetPhysData()->position);
        return outside;
    }
};

struct tBulletScene
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btTriangleMesh mesh;
    std::unique_ptr<btBvhTriangleMeshShape> levelShape;
    btBoxShape terrainShape{btVector3(10.0f, kTerrainTop * 0.5f, 10.0f)};
    btBoxShape boxShape{btVector3(kHalf, kHalf, kHalf)};
    btCylinderShape cylinderShape{btVector3(kHalf, kHalf, kHalf)};
    btSphereShape sphereShape{kHalf};
    std::vector<std::unique_ptr<btDefaultMotionState>> motions;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    void AddStatic(btCollisionShape* shape, const btVector3& at)
    {
        btTransform place;
        place.setIdentity();
        place.setOrigin(at);
        motions.push_back(std::make_unique<btDefaultMotionState>(place));
        btRigidBody::btRigidBodyConstructionInfo info(0, motions.back().get(), shape);
        info.m_friction = kFriction;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
    }

    // sleepAfter: seconds at rest before a body sleeps (Bullet's own default is 2).
    explicit tBulletScene(float sleepAfter)
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        bench::AddLevelTriangles(Level().tree, mesh);
        levelShape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
        AddStatic(levelShape.get(), btVector3(0, 0, 0));
        AddStatic(&terrainShape, btVector3(10.0f, kTerrainTop * 0.5f, 10.0f));
        for (int i = 0; i < kBodies; ++i)
        {
            btCollisionShape* shape = ShapeOf(i) == 0   ? static_cast<btCollisionShape*>(&boxShape)
                                      : ShapeOf(i) == 1 ? static_cast<btCollisionShape*>(&cylinderShape)
                                                        : static_cast<btCollisionShape*>(&sphereShape);
            btVector3 inertia;
            shape->calculateLocalInertia(kMass, inertia);
            const tVect3 p = StartOf(i);
            btTransform start;
            start.setIdentity();
            start.setOrigin(btVector3(p.x, p.y, p.z));
            motions.push_back(std::make_unique<btDefaultMotionState>(start));
            btRigidBody::btRigidBodyConstructionInfo info(kMass, motions.back().get(), shape, inertia);
            info.m_friction = kFriction;
            bodies.push_back(std::make_unique<btRigidBody>(info));
            bodies.back()->setLinearVelocity(btVector3(kStartSpeed.x, kStartSpeed.y, kStartSpeed.z));
            bodies.back()->setDeactivationTime(sleepAfter);
            if (sleepAfter == kNeverSleep) bodies.back()->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(bodies.back().get());
        }
    }

    ~tBulletScene()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
    }

    // Contact points of the manifolds with an awake body: what the step worked on.
    double Contacts()
    {
        double contacts = 0;
        for (int m = 0; m < dispatcher.getNumManifolds(); ++m)
        {
            const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
            if (manifold->getBody0()->isActive() || manifold->getBody1()->isActive())
                contacts += manifold->getNumContacts();
        }
        return contacts;
    }

    int Outside() const
    {
        int outside = 0;
        for (size_t i = 2; i < bodies.size(); ++i)
        {
            const btVector3& p = bodies[i]->getCenterOfMassPosition();
            outside += !Inside({p.x(), p.y(), p.z()});
        }
        return outside;
    }
};

// keepAwake: every body is woken before each step, as a host keeping them all in play would.
void RunEngine(benchmark::State& state, bool keepAwake, double& contactsPerStep, int& outside)
{
    PhysWorldInit(0);
    Level();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto scene = std::make_unique<tEngineScene>();
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
        {
            if (keepAwake)
                for (const auto& body : scene->bodies)
                    body->ForceActivate();
            scene->manager.Update(kStep);
        }
        state.PauseTiming();
        contactsPerStep = scene->manager.contacts / kSteps;
        outside = scene->Outside();
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["contacts_per_step"] = contactsPerStep;
}

void LevelEngine(benchmark::State& state)
{
    RunEngine(state, false, g_engineContacts, g_engineOutside);
}

double g_engineAwakeContacts = 0, g_bulletAwakeContacts = 0;
int g_engineAwakeOutside = -1, g_bulletAwakeOutside = -1;

// Both sides keep every body awake for the whole run: the same work, contacts per step side by side.
void LevelEngineAwake(benchmark::State& state)
{
    RunEngine(state, true, g_engineAwakeContacts, g_engineAwakeOutside);
}

double g_bulletQuickContacts = 0;
int g_bulletQuickOutside = -1;

void RunBullet(benchmark::State& state, float sleepAfter, double& contactsPerStep, int& outside)
{
    Level();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto scene = std::make_unique<tBulletScene>(sleepAfter);
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            scene->world.stepSimulation(kStep, 0, kStep);
        state.PauseTiming();
        outside = scene->Outside();
        scene.reset();
        state.ResumeTiming();
    }
    // The contacts in a run of its own, outside the timing.
    tBulletScene counted(sleepAfter);
    double contacts = 0;
    for (int step = 0; step < kSteps; ++step)
    {
        counted.world.stepSimulation(kStep, 0, kStep);
        contacts += counted.Contacts();
    }
    contactsPerStep = contacts / kSteps;
    state.counters["contacts_per_step"] = contactsPerStep;
}

// Bullet's default: bodies sleep after 2 s at rest.
void LevelBullet(benchmark::State& state)
{
    RunBullet(state, 2.0f, g_bulletContacts, g_bulletOutside);
}

void LevelBulletAwake(benchmark::State& state)
{
    RunBullet(state, kNeverSleep, g_bulletAwakeContacts, g_bulletAwakeOutside);
}

// Bodies sleep after 0.1 s at rest, about when the engine's resting bodies do.
void LevelBulletQuickSleep(benchmark::State& state)
{
    RunBullet(state, 0.1f, g_bulletQuickContacts, g_bulletQuickOutside);
}

BENCHMARK(LevelEngine)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
BENCHMARK(LevelBullet)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
BENCHMARK(LevelBulletQuickSleep)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
BENCHMARK(LevelEngineAwake)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
BENCHMARK(LevelBulletAwake)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
} // namespace

// Fails when a body of either side ended outside the level.
int main(int argc, char** argv)
{
    bench::RunWithRatios(
        argc, argv,
        {{"LevelEngine", "LevelBullet", "300 bodies in a level x 1,000 steps, engine over Bullet"},
         {"LevelEngine", "LevelBulletQuickSleep", "the same, Bullet's bodies sleeping after 0.1 s at rest"},
         {"LevelEngineAwake", "LevelBulletAwake", "the same work: every body kept awake on both sides"}});
    if (g_engineAwakeOutside >= 0 && g_bulletAwakeOutside >= 0)
        std::printf("contacts per step, all kept awake: engine %.1f, Bullet %.1f; bodies outside: engine %d, "
                    "Bullet %d\n",
                    g_engineAwakeContacts, g_bulletAwakeContacts, g_engineAwakeOutside, g_bulletAwakeOutside);
    if (g_engineOutside < 0 || g_bulletOutside < 0 || g_bulletQuickOutside < 0) return 0; // filtered out
    std::printf("contacts per step (awake bodies): engine %.1f, Bullet %.1f, Bullet sleeping sooner %.1f; "
                "bodies outside: engine %d, Bullet %d, %d\n",
                g_engineContacts, g_bulletContacts, g_bulletQuickContacts, g_engineOutside, g_bulletOutside,
                g_bulletQuickOutside);
    return g_engineOutside == 0 && g_bulletOutside == 0 && g_bulletQuickOutside == 0 &&
                   g_engineAwakeOutside <= 0 && g_bulletAwakeOutside <= 0
               ? 0
               : 1;
}
