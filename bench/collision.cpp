// Box-box, cylinder-box and sphere-box contact tests per second, the engine's against ODE's
// dCollide on the same shapes (one contact asked for), over the same random configurations of
// which about half overlap. The boxes' corners are current, as ODE's geoms are, so the engine's
// tests run without their update flag.
#include "quorblet/collision.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
// A single scene of 1024 random pairs is built on first use, each shape stored as an engine record
// and copied into an ODE geom, so both libraries test the same geometry. RunEngine walks the
// records with a test passed in as a lambda, while RunOde walks two parallel geom lists by index.
// Both count hits and report the share beside the speed, so a disagreement between the libraries
// shows up in the results. ODE is started before the first geom is made and closed after the last
// is destroyed, both by the scene itself.
constexpr int kConfigurations = 1024;
// Each coordinate of a centre lies between -1.5 and 1.5, so this sets how often shapes overlap: a
// larger value spreads them out and lowers the hit share.
constexpr float kExtent = 1.5f;

// One random pair of shapes, kept both as engine records and as ODE geoms.
struct tPair
{
    _tBox box;
    _tBox other;
    _tSphere sphere;
    _tCylinder cylinder;
};

class cScene
{
public:
    cScene()
    {
        dInitODE2(0);
        // The fixed seed makes every run of the program test the same configurations.
        std::mt19937 engine(7);
        auto uniform = [&engine](float low, float high)
        { return std::uniform_real_distribution<float>(low, high)(engine); };
        auto point = [&] {
            return tVect3(uniform(-kExtent, kExtent), uniform(-kExtent, kExtent), uniform(-kExtent, kExtent));
        };
        auto box = [&]
        {
            _tBox b;
            MakeBox(uniform(0.2f, 1.5f), uniform(0.2f, 1.5f), uniform(0.2f, 1.5f), b);
            m3x3 turn;
            turn.AnglesToMat3x3(uniform(-180, 180), uniform(-90, 90), uniform(-180, 180));
            // The centre is set before the turn, which is the last step to touch the box; the
            // tests do not refresh the corners, so they must be right from here on.
            b.center = point();
            TransformBoxAbs(b, turn);
            return b;
        };
        for (int i = 0; i < kConfigurations; ++i)
        {
            tPair pair;
            pair.box = box();
            pair.other = box();
            pair.sphere = {point(), uniform(0.2f, 1.5f)};
            MakeCylinder(uniform(0.2f, 1.5f), uniform(0.2f, 1.5f), pair.cylinder);
            pair.cylinder.center = point();
            // All five lists grow together, so index i means the same configuration in each;
            // RunOde depends on this when it pairs first[i] with second[i].
            m_pairs.push_back(pair);
            m_odeBox.push_back(OdeBox(pair.box));
            m_odeOther.push_back(OdeBox(pair.other));
            m_odeSphere.push_back(OdeSphere(pair.sphere));
            m_odeCylinder.push_back(OdeCylinder(pair.cylinder));
        }
    }

    ~cScene()
    {
        // The geoms were created without a space, so no space frees them and each has to be
        // destroyed here, before ODE is closed.
        for (auto* list : {&m_odeBox, &m_odeOther, &m_odeSphere, &m_odeCylinder})
            for (dGeomID geom : *list)
                dGeomDestroy(geom);
        dCloseODE();
    }

    std::vector<tPair> m_pairs;
    std::vector<dGeomID> m_odeBox;
    std::vector<dGeomID> m_odeOther;
    std::vector<dGeomID> m_odeSphere;
    std::vector<dGeomID> m_odeCylinder;

private:
    static dGeomID OdeBox(const _tBox& box)
    {
        // ODE takes full side lengths where the engine's record holds half sizes, hence the
        // doubling.
        dGeomID geom = dCreateBox(nullptr, 2 * box.halfSize[0], 2 * box.halfSize[1], 2 * box.halfSize[2]);
        dGeomSetPosition(geom, box.center.x, box.center.y, box.center.z);
        // ODE's rotation has the body axes as its columns.
        dMatrix3 rotation = {};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                rotation[row * 4 + column] = box.axis[column][row];
        dGeomSetRotation(geom, rotation);
        return geom;
    }

    static dGeomID OdeSphere(const _tSphere& sphere)
    {
        dGeomID geom = dCreateSphere(nullptr, sphere.radius);
        dGeomSetPosition(geom, sphere.centre.x, sphere.centre.y, sphere.centre.z);
        return geom;
    }

    // ODE's cylinder runs along its body z; turn that onto world y.
    static dGeomID OdeCylinder(const _tCylinder& cylinder)
    {
        dGeomID geom = dCreateCylinder(nullptr, cylinder.radius, 2 * cylinder.halfHeight);
        dGeomSetPosition(geom, cylinder.center.x, cylinder.center.y, cylinder.center.z);
        // The third column, where body z ends up, reads (0, 1, 0), which is world y. Body y goes
        // to (0, 0, -1), so the matrix stays a proper rotation without mirroring.
        const dMatrix3 upright = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0};
        dGeomSetRotation(geom, upright);
        return geom;
    }
};

// The scene is built on the first call and lives until the program exits. Callers fetch it before
// their timed loop, which keeps its construction out of the measurements.
cScene& Scene()
{
    static cScene scene;
    return scene;
}

// The test is a template parameter, so the compiler can inline the lambda and the loop need not
// pay for an indirect call.
template <typename tTest> void RunEngine(benchmark::State& state, tTest test)
{
    std::vector<tPair>& pairs = Scene().m_pairs;
    _tColision contact;
    int hits = 0;
    for (auto _ : state)
        for (tPair& pair : pairs)
        {
            hits += test(pair, contact);
            benchmark::DoNotOptimize(contact);
        }
    // One iteration is a pass over all the pairs, so the items are single tests and the rate reads
    // as tests per second.
    state.SetItemsProcessed(state.iterations() * kConfigurations);
    // The test results are summed as numbers, so this is a true share only while a test returns 0
    // or 1; 512 hits in each pass of 1024 give 0.5.
    state.counters["hit share"] = static_cast<double>(hits) / (state.iterations() * kConfigurations);
}

void RunOde(benchmark::State& state, const std::vector<dGeomID>& first, const std::vector<dGeomID>& second)
{
    dContactGeom contact;
    int hits = 0;
    for (auto _ : state)
        for (int i = 0; i < kConfigurations; ++i)
        {
            // dCollide returns a number of contacts, and the comparison turns it into 0 or 1 so
            // that the share is counted per pair. The 1 passed in limits it to the single contact
            // there is room for.
            hits += dCollide(first[i], second[i], 1, &contact, sizeof(contact)) > 0;
            benchmark::DoNotOptimize(contact);
        }
    state.SetItemsProcessed(state.iterations() * kConfigurations);
    state.counters["hit share"] = static_cast<double>(hits) / (state.iterations() * kConfigurations);
}

void BoxBoxEngine(benchmark::State& state)
{
    RunEngine(state,
              [](tPair& p, _tColision& c) { return BoxVsBox(p.box, p.other, nullVect, nullVect, c, 0); });
}
void BoxBoxOde(benchmark::State& state)
{
    RunOde(state, Scene().m_odeBox, Scene().m_odeOther);
}
void CylinderBoxEngine(benchmark::State& state)
{
    RunEngine(state, [](tPair& p, _tColision& c) { return CylinderVsBox(p.cylinder, p.box, c, 0); });
}
void CylinderBoxOde(benchmark::State& state)
{
    // The cylinder list comes first to match the argument order of the engine's test.
    RunOde(state, Scene().m_odeCylinder, Scene().m_odeBox);
}
void SphereBoxEngine(benchmark::State& state)
{
    RunEngine(state, [](tPair& p, _tColision& c) { return SphereVsBox(p.sphere, p.box, c, 0); });
}
void SphereBoxOde(benchmark::State& state)
{
    RunOde(state, Scene().m_odeSphere, Scene().m_odeBox);
}

BENCHMARK(BoxBoxEngine)->Apply(bench::Repeated);
BENCHMARK(BoxBoxOde)->Apply(bench::Repeated);
BENCHMARK(CylinderBoxEngine)->Apply(bench::Repeated);
BENCHMARK(CylinderBoxOde)->Apply(bench::Repeated);
BENCHMARK(SphereBoxEngine)->Apply(bench::Repeated);
BENCHMARK(SphereBoxOde)->Apply(bench::Repeated);
} // namespace

// At the end, the engine's tests per second over ODE's for each pair.
int main(int argc, char** argv)
{
    // The first two strings of each entry repeat the names of registered benchmarks, so renaming a
    // function above means changing them here too.
    return bench::RunWithRatios(argc, argv,
                                {{"BoxBoxEngine", "BoxBoxOde", "box-box, engine over ODE"},
                                 {"CylinderBoxEngine", "CylinderBoxOde", "cylinder-box, engine over ODE"},
                                 {"SphereBoxEngine", "SphereBoxOde", "sphere-box, engine over ODE"}});
}
