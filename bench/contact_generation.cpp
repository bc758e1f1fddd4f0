// Contact generation plus the fast step, per frame, against ODE on the same scene: 200 boxes
// (0.5 on a side) dropped in layers into a room of five box brushes (a floor and four walls).
// The engine tests every pair with its all-pairs generator and each box against the room through
// the level interface (a hand-built level); ODE finds its pairs with a hash space and dCollide
// and steps with the quick step of 10 iterations. Both use the same solver and contact parameters
// and the same contact room, the engine's pair room, for a pair of boxes and for a box against
// one of the room's brushes (the engine keeps the contacts of the brush face reached least deep).
// Two solvers left to run free pile the boxes differently (ODE's quick step lets them sink deeper
// into each other, so more pairs touch), so both do the same work here: a free fall of the scene
// is recorded once (60 steps, 1.8 s: the layers fall and pile up), and every timed step starts
// from one of its states, set into both worlds outside the timing. The contacts per step are
// reported side by side and the ratio is given per contact too. A second pair times the contact
// generation alone on the recorded pile half a scene in. The boxes that leave the room (through
// the floor or a wall) are counted on both sides after every step; the program fails when any of
// the engine's did.
#include "contacts/level_double.h"
#include "ode_reference.h"
#include "ratio_reporter.h"

#include "quorblet/coll_man.h"
#include "quorblet/phys_world.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr float kStep = 0.03f;
constexpr int kIterations = 10;
constexpr int kBoxes = 200;
constexpr float kSide = 0.5f;
constexpr int kStepsPerScene = 60;
// Contacts one pair test may give: two boxes, a box and a brush of the room.
constexpr int kPairRoom = COLLISION_BRUTE::cCollMan::PAIR_ROOM;

// The room: a floor of 8 x 8 at y = 0 and walls 3 high around it, each a solid box.
struct tBrush
{
    float lo[3], hi[3];
};
constexpr tBrush kRoom[5] = {
    {{-5, -1, -5}, {5, 0, 5}}, {{-5, 0, -5}, {-4, 3, 5}}, {{4, 0, -5}, {5, 3, 5}},
    {{-4, 0, -5}, {4, 3, -4}}, {{-4, 0, 4}, {4, 3, 5}},
};

// Whether a box centre lies outside the room's inside, above the floor and within the walls.
bool Escaped(double x, double y, double z)
{
    return !(y > 0.0 && std::fabs(x) < 4.0 && std::fabs(z) < 4.0);
}

// Boxes found outside the room at the end of a scene, per benchmark.
int g_escapedEngine = 0;
int g_escapedOde = 0;

// Box i of the drop: layers of 7 x 7 (the last one short), each turned a little.
void Drop(int i, float position[3], float& angle)
{
    const int layer = i / 49, cell = i % 49;
    position[0] = -2.4f + 0.8f * float(cell % 7) + 0.1f * float(layer % 2);
    position[1] = 1.0f + 0.75f * float(layer);
    position[2] = -2.4f + 0.8f * float(cell / 7);
    angle = 0.3f * float(i % 5);
}

// A body's state: position, rotation (w, x, y, z), linear and angular velocity.
struct tBodyState
{
    float position[3], rotation[4], linear[3], angular[3];
};
using tSceneState = std::vector<tBodyState>; // the boxes in the order of the drop

// --- engine side ---

class cEngineScene
{
public:
    cEngineScene()
    {
        for (const tBrush& brush : kRoom)
            m_level.AddBoxBrush({brush.lo[0], brush.lo[1], brush.lo[2]},
                                {brush.hi[0], brush.hi[1], brush.hi[2]});
        m_man.SetLevel(&m_level);
        g_pPhysCollMan = &m_man;
        m_world.SetCollisionTester(COLLISION_BRUTE::cCollMan::Test);
        m_world.SetContactCacheSize(2048);
        m_world.InitContactList();
        for (int i = 0; i < kBoxes; ++i)
        {
            float p[3], angle;
            Drop(i, p, angle);
            PHYSICS::cPhysObject* body = m_world.CreatePhysBody(PHYSICS::PHYS_BODY_RIGID, 1);
            PHYSICS::cPhysMass mass;
            mass.SetBox(1.0f, kSide, kSide, kSide);
            body->SetMass(mass);
            body->SetPosition({p[0], p[1], p[2]});
            const float q[4] = {std::cos(0.5f * angle), 0.0f, std::sin(0.5f * angle), 0.0f};
            body->SetRotation(q);
            m_bodies.push_back(body);
            COLLISION_BRUTE::cCollBox* box = m_man.CreateCollBox();
            box->SetDims({kSide, kSide, kSide});
            box->AttachBody(body);
            box->SetCollCategory(2);
            box->SetCollWith(1 | 2);
        }
    }
    ~cEngineScene()
    {
        g_pPhysCollMan = nullptr;
        m_man.Clean();
        m_world.Clear();
    }
    int Step()
    {
        m_world.Update(kStep);
        return m_world.GetNumColls();
    }
    // The contact generation of one step alone.
    int Collide()
    {
        m_world.TestCollisions();
        return m_world.GetNumColls();
    }
    int Escaped() const
    {
        int count = 0;
        for (const PHYSICS::cPhysObject* body : m_bodies)
            count += ::Escaped(body->m_vPos[0], body->m_vPos[1], body->m_vPos[2]);
        return count;
    }
    tSceneState State() const
    {
        tSceneState state;
        for (const PHYSICS::cPhysObject* body : m_bodies)
        {
            tBodyState& s = state.emplace_back();
            std::copy_n(body->m_vPos, 3, s.position);
            std::copy_n(body->GetRotation(), 4, s.rotation);
            std::copy_n(body->m_vLinVel, 3, s.linear);
            std::copy_n(body->m_vAngVel, 3, s.angular);
        }
        return state;
    }
    void Load(const tSceneState& state)
    {
        for (size_t i = 0; i < m_bodies.size(); ++i)
        {
            const tBodyState& s = state[i];
            m_bodies[i]->SetPosition({s.position[0], s.position[1], s.position[2]});
            m_bodies[i]->SetRotation(s.rotation);
            m_bodies[i]->SetLinearSpeed({s.linear[0], s.linear[1], s.linear[2]});
            m_bodies[i]->SetAngularSpeed({s.angular[0], s.angular[1], s.angular[2]});
        }
    }
    static inline int* escaped = &g_escapedEngine;

private:
    contact_test::cHandLevel m_level;
    COLLISION_BRUTE::cCollMan m_man;
    PHYSICS::cPhysWorld m_world;
    std::vector<PHYSICS::cPhysObject*> m_bodies;
};

// --- ODE side ---

class cOdeScene
{
public:
    cOdeScene()
    {
        m_world = bench::CreateOdeWorld(kIterations);
        m_space = dHashSpaceCreate(nullptr);
        m_contacts = dJointGroupCreate(0);
        for (const tBrush& brush : kRoom)
        {
            dGeomID wall = dCreateBox(m_space, brush.hi[0] - brush.lo[0], brush.hi[1] - brush.lo[1],
                                      brush.hi[2] - brush.lo[2]);
            dGeomSetPosition(wall, 0.5 * (brush.lo[0] + brush.hi[0]), 0.5 * (brush.lo[1] + brush.hi[1]),
                             0.5 * (brush.lo[2] + brush.hi[2]));
        }
        for (int i = 0; i < kBoxes; ++i)
        {
            float p[3], angle;
            Drop(i, p, angle);
            dBodyID body = dBodyCreate(m_world);
            dMass m;
            dMassSetBox(&m, 1.0, kSide, kSide, kSide);
            dBodySetMass(body, &m);
            dBodySetPosition(body, p[0], p[1], p[2]);
            const dQuaternion q = {std::cos(0.5 * angle), 0.0, std::sin(0.5 * angle), 0.0};
            dBodySetQuaternion(body, q);
            dGeomID geom = dCreateBox(m_space, kSide, kSide, kSide);
            dGeomSetBody(geom, body);
            m_bodies.push_back(body);
        }
    }
    ~cOdeScene()
    {
        dJointGroupDestroy(m_contacts);
        dSpaceDestroy(m_space);
        dWorldDestroy(m_world);
    }
    int Step()
    {
        Collide();
        dWorldQuickStep(m_world, kStep);
        return m_count;
    }
    int Collide()
    {
        dJointGroupEmpty(m_contacts);
        m_count = 0;
        dSpaceCollide(m_space, this, Near);
        return m_count;
    }
    int Escaped() const
    {
        int count = 0;
        for (dBodyID body : m_bodies)
        {
            const dReal* p = dBodyGetPosition(body);
            count += ::Escaped(p[0], p[1], p[2]);
        }
        return count;
    }
    void Load(const tSceneState& state)
    {
        for (size_t i = 0; i < m_bodies.size(); ++i)
        {
            const tBodyState& s = state[i];
            const dQuaternion q = {s.rotation[0], s.rotation[1], s.rotation[2], s.rotation[3]};
            dBodySetPosition(m_bodies[i], s.position[0], s.position[1], s.position[2]);
            dBodySetQuaternion(m_bodies[i], q);
            dBodySetLinearVel(m_bodies[i], s.linear[0], s.linear[1], s.linear[2]);
            dBodySetAngularVel(m_bodies[i], s.angular[0], s.angular[1], s.angular[2]);
        }
    }
    static inline int* escaped = &g_escapedOde;

private:
    static void Near(void* data, dGeomID a, dGeomID b)
    {
        auto* scene = static_cast<cOdeScene*>(data);
        dBodyID first = dGeomGetBody(a), second = dGeomGetBody(b);
        if (!first && !second) return;
        dContactGeom found[kPairRoom];
        const int n = dCollide(a, b, kPairRoom, found, sizeof(dContactGeom));
        for (int i = 0; i < n; ++i)
        {
            dContact contact{};
            contact.surface.mode = dContactSoftERP | dContactSoftCFM;
            contact.surface.mu = dInfinity;
            contact.surface.soft_erp = 0.4;
            contact.surface.soft_cfm = 0.003;
            contact.geom = found[i];
            dJointAttach(dJointCreateContact(scene->m_world, scene->m_contacts, &contact), first, second);
        }
        scene->m_count += n;
    }

    dWorldID m_world;
    dSpaceID m_space;
    dJointGroupID m_contacts;
    std::vector<dBodyID> m_bodies;
    int m_count = 0;
};

// The states of the engine's scene left to run free, one before each of its steps; the run
// itself must keep every box in the room.
const std::vector<tSceneState>& Recording()
{
    static const std::vector<tSceneState> recorded = []
    {
        std::vector<tSceneState> states;
        cEngineScene scene;
        for (int i = 0; i < kStepsPerScene; ++i)
        {
            states.push_back(scene.State());
            scene.Step();
        }
        g_escapedEngine += scene.Escaped();
        return states;
    }();
    return recorded;
}

// Every timed step starts from the next recorded state, set outside the timing; the contacts per
// step go to a counter, and the boxes out of the room after each step are counted.
template <class tScene> void StepScenes(benchmark::State& state)
{
    const std::vector<tSceneState>& recorded = Recording();
    tScene scene; // one scene at a time: the engine's holds the global generator
    size_t next = 0;
    double contacts = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        *tScene::escaped += scene.Escaped();
        scene.Load(recorded[next]);
        next = (next + 1) % recorded.size();
        state.ResumeTiming();
        contacts += scene.Step();
    }
    *tScene::escaped += scene.Escaped();
    state.counters["contacts"] = contacts / double(state.iterations());
}

// The contact generation alone, on the recorded pile half a scene in (the busiest part of the fall).
template <class tScene> void CollideOnly(benchmark::State& state)
{
    const tSceneState& pile = Recording()[kStepsPerScene / 2]; // before the scene: see StepScenes
    tScene scene;
    scene.Load(pile);
    double contacts = 0.0;
    for (auto _ : state)
        contacts += scene.Collide();
    state.counters["contacts"] = contacts / double(state.iterations());
}

void CollideEngine(benchmark::State& state)
{
    CollideOnly<cEngineScene>(state);
}

void CollideOde(benchmark::State& state)
{
    CollideOnly<cOdeScene>(state);
}

void RoomEngine(benchmark::State& state)
{
    StepScenes<cEngineScene>(state);
}

void RoomOde(benchmark::State& state)
{
    StepScenes<cOdeScene>(state);
}

BENCHMARK(RoomEngine)->Apply(bench::Repeated);
BENCHMARK(RoomOde)->Apply(bench::Repeated);
BENCHMARK(CollideEngine)->Apply(bench::Repeated);
BENCHMARK(CollideOde)->Apply(bench::Repeated);
} // namespace

int main(int argc, char** argv)
{
    bench::PrintOdeBuild();
    bench::RunWithRatios(
        argc, argv,
        {{"RoomEngine", "RoomOde", "200 boxes into a room, engine over ODE", "contacts"},
         {"CollideEngine", "CollideOde", "contact generation alone, engine over ODE", "contacts"}});
    std::printf("Boxes out of the room after the timed steps: engine %d, ODE %d\n", g_escapedEngine,
                g_escapedOde);
    return g_escapedEngine == 0 ? 0 : 1;
}
