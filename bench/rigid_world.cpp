// Step time of the rigid-body world against ODE's iterative stepper on the same scenes: 50 unit
// boxes in ten stacks of five resting on the ground through contact joints, and 20 chains of 10
// bodies swinging down on ball joints. Both step 0.03 s with 10 iterations (the world's 10
// sub-steps, ODE's 10 quick-step iterations) and the same solver parameters; the stacks find their
// contacts with the same test (the corners of each box below the ground or below the top face of
// the box under it). Scenes are rebuilt every 30 steps; at the end of each, the state it reached is
// classed (the stacks standing or fallen, the chains hanging or torn), and the program fails
// unless both solvers always reach the same class.
#include "ode_reference.h"
#include "ratio_reporter.h"
#include "rigid/rigid_scenes.h"

#include "quorblet/phys_world.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace PHYSICS;

constexpr float kStep = 0.03f;
constexpr int kIterations = 10;
constexpr int kStackBoxes = 50;
constexpr int kStackHeight = 5;
constexpr int kStepsPerScene = 30;
constexpr int kChains = 20;
constexpr int kLinks = 10;
constexpr float kLinkSpacing = 0.3f;

using tPositions = std::vector<std::array<double, 3>>;

// --- state classes ---

// Every box within a quarter of its size sideways, and a tenth up or down, of where it was built
// (both solvers let a stack creep a few centimetres over a scene).
const char* StackClass(const tPositions& boxes)
{
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        const double x = 2.0 * double(i / kStackHeight), y = 0.5 + double(i % kStackHeight);
        const auto& p = boxes[i];
        if (!(std::hypot(p[0] - x, p[2]) < 0.25 && std::fabs(p[1] - y) < 0.1)) return "fallen";
    }
    return "standing";
}

// Every link no farther from its chain's fixed point than half as far again as the chain is long
// (both solvers let a swinging chain stretch by 10 to 20 %), and the chains swung down.
const char* ChainsClass(const tPositions& links)
{
    const double reach = 1.5 * kLinks * kLinkSpacing;
    double lowest = 0.0;
    for (const auto& p : links)
    {
        const double chain = 2.0 * std::round(p[2] / 2.0);
        const double d[3] = {p[0] - 0.5 * kLinkSpacing, p[1], p[2] - chain};
        if (!(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) <= reach)) return "torn";
        lowest = std::fmin(lowest, p[1]);
    }
    return lowest < -0.5 ? "hanging" : "not swinging";
}

// The class each benchmark's finished scenes reached ("mixed" when they differed).
std::map<std::string, std::string> g_classes;

void RecordClass(const char* benchmark, const char* reached)
{
    auto [entry, added] = g_classes.try_emplace(benchmark, reached);
    if (!added && entry->second != reached) entry->second = "mixed";
}

// --- ODE side ---

class cOdeWorld
{
public:
    cOdeWorld()
    {
        m_world = bench::CreateOdeWorld(kIterations);
        m_contacts = dJointGroupCreate(0);
    }
    ~cOdeWorld()
    {
        dJointGroupDestroy(m_contacts);
        dWorldDestroy(m_world);
    }

    dBodyID Body(float x, float y, float z, float side, float mass)
    {
        dBodyID body = dBodyCreate(m_world);
        dMass m;
        dMassSetBox(&m, 1.0, side, side, side);
        dMassAdjust(&m, mass);
        dBodySetMass(body, &m);
        dBodySetPosition(body, x, y, z);
        return body;
    }

    void BuildStack()
    {
        for (int i = 0; i < kStackBoxes; ++i)
            m_boxes.push_back(
                Body(2.0f * float(i / kStackHeight), 0.5f + float(i % kStackHeight), 0, 1.0f, 1.0f));
    }

    void BuildChains()
    {
        for (int c = 0; c < kChains; ++c)
        {
            dBodyID previous = nullptr;
            for (int l = 0; l < kLinks; ++l)
            {
                dBodyID body = Body((l + 1) * kLinkSpacing, 0, 2.0f * c, 0.2f, 1.0f);
                m_links.push_back(body);
                dJointID joint = dJointCreateBall(m_world, nullptr);
                dJointAttach(joint, body, previous);
                dJointSetBallAnchor(joint, (l + 0.5f) * kLinkSpacing, 0, 2.0f * c);
                previous = body;
            }
        }
    }

    void Step()
    {
        dJointGroupEmpty(m_contacts);
        FindStackContacts();
        dWorldQuickStep(m_world, kStep);
    }

    tPositions Positions() const
    {
        tPositions positions;
        for (const std::vector<dBodyID>* list : {&m_boxes, &m_links})
            for (dBodyID body : *list)
            {
                const dReal* p = dBodyGetPosition(body);
                positions.push_back({p[0], p[1], p[2]});
            }
        return positions;
    }

private:
    void Contact(const dReal* point, const dReal* normal, dReal depth, dBodyID first, dBodyID second)
    {
        dContact contact{};
        contact.surface.mode = dContactSoftERP | dContactSoftCFM;
        contact.surface.mu = dInfinity;
        contact.surface.soft_erp = 0.4;
        contact.surface.soft_cfm = 0.003;
        for (int q = 0; q < 3; ++q)
        {
            contact.geom.pos[q] = point[q];
            contact.geom.normal[q] = normal[q];
        }
        contact.geom.depth = depth;
        dJointID joint = dJointCreateContact(m_world, m_contacts, &contact);
        dJointAttach(joint, first, second);
    }

    // The same contacts as the engine's stack tester finds.
    void FindStackContacts()
    {
        const dReal half = 0.5, edge = 1.05 * half, up[3] = {0, 1, 0};
        for (size_t i = 0; i < m_boxes.size(); ++i)
        {
            const dReal* p = dBodyGetPosition(m_boxes[i]);
            const dReal* R = dBodyGetRotation(m_boxes[i]);
            dReal corners[8][3];
            for (int k = 0; k < 8; ++k)
            {
                const dReal local[3] = {k & 1 ? half : -half, k & 2 ? half : -half, k & 4 ? half : -half};
                for (int q = 0; q < 3; ++q)
                    corners[k][q] =
                        p[q] + R[4 * q] * local[0] + R[4 * q + 1] * local[1] + R[4 * q + 2] * local[2];
            }
            for (const dReal* corner : corners)
                if (corner[1] < 0) Contact(corner, up, -corner[1], m_boxes[i], nullptr);
            if (i % kStackHeight == 0) continue;
            const dReal* pb = dBodyGetPosition(m_boxes[i - 1]);
            const dReal* Rb = dBodyGetRotation(m_boxes[i - 1]);
            const dReal normal[3] = {Rb[1], Rb[5], Rb[9]};
            for (const dReal* corner : corners)
            {
                const dReal d[3] = {corner[0] - pb[0], corner[1] - pb[1], corner[2] - pb[2]};
                dReal local[3];
                for (int q = 0; q < 3; ++q)
                    local[q] = Rb[q] * d[0] + Rb[4 + q] * d[1] + Rb[8 + q] * d[2];
                const dReal depth = half - local[1];
                if (depth > 0 && depth < half && std::fabs(local[0]) <= edge && std::fabs(local[2]) <= edge)
                    Contact(corner, normal, depth, m_boxes[i], m_boxes[i - 1]);
            }
        }
    }

    dWorldID m_world;
    dJointGroupID m_contacts;
    std::vector<dBodyID> m_boxes;
    std::vector<dBodyID> m_links;
};

// --- engine side ---

// A world that deletes its content with itself.
struct tOwnedWorld final : cPhysWorld
{
    ~tOwnedWorld() { Clear(); }
};

// Scenes come and go outside the timed part; each lives for kStepsPerScene steps, and its state
// is classed when it goes.
template <class tMake, class tStep, class tClassify>
void StepScenes(benchmark::State& state, const char* name, tMake make, tStep step, tClassify classify)
{
    auto scene = make();
    int steps = 0;
    for (auto _ : state)
    {
        if (steps == kStepsPerScene)
        {
            state.PauseTiming();
            RecordClass(name, classify(*scene));
            scene.reset();
            scene = make();
            steps = 0;
            state.ResumeTiming();
        }
        step(*scene);
        ++steps;
    }
}

void StepEngine(cPhysWorld& world)
{
    world.Update(kStep);
}

// The positions of the world's bodies, oldest first (the order they were built in).
tPositions EnginePositions(const cPhysWorld& world)
{
    tPositions positions;
    for (const cPhysObject* body = world.GetFirstBody(); body; body = body->GetNext())
        positions.insert(positions.begin(), {body->m_vPos[0], body->m_vPos[1], body->m_vPos[2]});
    return positions;
}

void StepOde(cOdeWorld& world)
{
    world.Step();
}

void StackEngine(benchmark::State& state)
{
    StepScenes(
        state, "StackEngine",
        []
        {
            auto world = std::make_unique<tOwnedWorld>();
            rigid_test::tBoxStack::Build(*world, kStackBoxes, 1.0f, 0.0f, kStackHeight);
            return world;
        },
        StepEngine, [](const cPhysWorld& world) { return StackClass(EnginePositions(world)); });
}

void StackOde(benchmark::State& state)
{
    StepScenes(
        state, "StackOde",
        []
        {
            auto world = std::make_unique<cOdeWorld>();
            world->BuildStack();
            return world;
        },
        StepOde, [](const cOdeWorld& world) { return StackClass(world.Positions()); });
}

void ChainsEngine(benchmark::State& state)
{
    StepScenes(
        state, "ChainsEngine",
        []
        {
            auto world = std::make_unique<tOwnedWorld>();
            rigid_test::BuildChains(*world, kChains, kLinks, kLinkSpacing);
            return world;
        },
        StepEngine, [](const cPhysWorld& world) { return ChainsClass(EnginePositions(world)); });
}

void ChainsOde(benchmark::State& state)
{
    StepScenes(
        state, "ChainsOde",
        []
        {
            auto world = std::make_unique<cOdeWorld>();
            world->BuildChains();
            return world;
        },
        StepOde, [](const cOdeWorld& world) { return ChainsClass(world.Positions()); });
}

BENCHMARK(StackEngine)->Apply(bench::Repeated);
BENCHMARK(StackOde)->Apply(bench::Repeated);
BENCHMARK(ChainsEngine)->Apply(bench::Repeated);
BENCHMARK(ChainsOde)->Apply(bench::Repeated);
} // namespace

// Both solvers' scenes ended in the same class; prints the classes.
bool SameClasses(const char* engine, const char* ode)
{
    const auto e = g_classes.find(engine), o = g_classes.find(ode);
    if (e == g_classes.end() || o == g_classes.end()) return true; // filtered out
    std::printf("%s: %s, %s: %s\n", engine, e->second.c_str(), ode, o->second.c_str());
    return e->second == o->second && e->second != "mixed";
}

// At the end, the world's steps per second over ODE's for each scene; fails when the solvers'
// scenes ended in different classes.
int main(int argc, char** argv)
{
    bench::PrintOdeBuild();
    bench::RunWithRatios(argc, argv,
                         {{"StackEngine", "StackOde", "10 stacks of 5 boxes, engine over ODE"},
                          {"ChainsEngine", "ChainsOde", "20 chains of 10, engine over ODE"}});
    // Both scenes are compared, so each one that differs is reported.
    const bool stacksSame = SameClasses("StackEngine", "StackOde");
    const bool chainsSame = SameClasses("ChainsEngine", "ChainsOde");
    const bool same = stacksSame && chainsSame;
    if (!same) std::printf("The solvers' scenes ended in different state classes\n");
    return same ? 0 : 1;
}
