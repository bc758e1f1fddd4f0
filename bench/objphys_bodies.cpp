// 10,000 free box bodies integrated for 100 fixed steps of 0.01 s: the engine's bodies (each step
// through cPhysicsObject::Update: force and torque sums over the lists, the semi-implicit Euler
// step with speed quantisation and limits, the turn and the world inertia) against a plain
// structure-of-arrays loop doing the same arithmetic. Both start from the same bodies, and their
// positions are compared after the runs.
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_world.h"

#include "ratio_reporter.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kBodies = 10000;
constexpr int kSteps = 100;
constexpr float kDt = 0.01f;
constexpr float kMass = 2.0f;
constexpr float kEdges[3] = {1.0f, 2.0f, 0.5f};

struct tStart
{
    tVect3 position, linVel, angVel;
};

std::vector<tStart> Starts()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-5.0f, 5.0f);
    std::vector<tStart> starts(kBodies);
    for (tStart& s : starts)
        s = {{spread(random), spread(random) + 50.0f, spread(random)},
             {spread(random), spread(random), spread(random)},
             {0.2f * spread(random), 0.2f * spread(random), 0.2f * spread(random)}};
    return starts;
}

// The reference: every field an array of its own.
struct tSoABodies
{
    std::vector<float> px, py, pz, vx, vy, vz, wx, wy, wz, invMass, gy;
    std::vector<m3x3> orientation, invInertia;
    float inertiaInv[3];

    explicit tSoABodies(const std::vector<tStart>& starts)
    {
        for (const tStart& s : starts)
        {
            px.push_back(s.position.x);
            py.push_back(s.position.y);
            pz.push_back(s.position.z);
            vx.push_back(s.linVel.x);
            vy.push_back(s.linVel.y);
            vz.push_back(s.linVel.z);
            wx.push_back(s.angVel.x);
            wy.push_back(s.angVel.y);
            wz.push_back(s.angVel.z);
            invMass.push_back(1.0f / kMass);
            gy.push_back(kMass * world.gravity);
            orientation.push_back(i3x3);
            invInertia.push_back({});
        }
        const float e2[3] = {kEdges[0] * kEdges[0], kEdges[1] * kEdges[1], kEdges[2] * kEdges[2]};
        inertiaInv[0] = 1.0f / (kMass / 12.0f * (e2[1] + e2[2]));
        inertiaInv[1] = 1.0f / (kMass / 12.0f * (e2[0] + e2[2]));
        inertiaInv[2] = 1.0f / (kMass / 12.0f * (e2[0] + e2[1]));
    }

    static float Quantise(float x) { return std::trunc(x * 100000.0f) * 0.00001f; }

    static void Limit(float& x, float& y, float& z, float limit)
    {
        const float length = std::sqrt(x * x + y * y + z * z);
        if (length <= limit) return;
        const float s = limit / length;
        x *= s;
        y *= s;
        z *= s;
    }

    void Step(int i)
    {
        // Gravity is the only force: no torque.
        vy[i] += invMass[i] * gy[i] * kDt;
        vx[i] = Quantise(vx[i]);
        vy[i] = Quantise(vy[i]);
        vz[i] = Quantise(vz[i]);
        wx[i] = Quantise(wx[i]);
        wy[i] = Quantise(wy[i]);
        wz[i] = Quantise(wz[i]);
        Limit(vx[i], vy[i], vz[i], 24.0f);
        Limit(wx[i], wy[i], wz[i], 8.0f);
        px[i] += kDt * vx[i];
        py[i] += kDt * vy[i];
        pz[i] += kDt * vz[i];
        Turn(i);
    }

    // Orientation times the turn of dt w (Rodrigues), orthonormalised, then the world inertia.
    void Turn(int i)
    {
        const float rx = kDt * wx[i], ry = kDt * wy[i], rz = kDt * wz[i];
        const float angle = std::sqrt(rx * rx + ry * ry + rz * rz);
        if (angle > 0.0f)
        {
            const float ux = rx / angle, uy = ry / angle, uz = rz / angle;
            const float s = std::sin(angle), c = std::cos(angle), t = 1.0f - c;
            m3x3 turn{c + ux * ux * t,      ux * uy * t + uz * s, ux * uz * t - uy * s,
                      uy * ux * t - uz * s, c + uy * uy * t,      uy * uz * t + ux * s,
                      uz * ux * t + uy * s, uz * uy * t - ux * s, c + uz * uz * t};
            Orthonormalize(turn);
            orientation[i] = orientation[i] * turn;
        }
        const m3x3& r = orientation[i];
        m3x3& out = invInertia[i];
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                out[a][b] = r[0][a] * inertiaInv[0] * r[0][b] + r[1][a] * inertiaInv[1] * r[1][b] +
                            r[2][a] * inertiaInv[2] * r[2][b];
    }
};

std::vector<std::unique_ptr<cPhysicsObject>> EngineBodies(const std::vector<tStart>& starts)
{
    std::vector<std::unique_ptr<cPhysicsObject>> bodies;
    for (const tStart& s : starts)
    {
        auto body = std::make_unique<cPhysicsObject>(kMass, kEdges[0], kEdges[1], kEdges[2], 0);
        cPhysObj& data = *body->GetPhysData();
        data.position = s.position;
        data.linVel = s.linVel;
        data.angVel = s.angVel;
        bodies.push_back(std::move(body));
    }
    return bodies;
}

// Largest distance between the two sides' positions after the same number of steps.
float g_largestGap = -1.0f;

void RecordGap(const std::vector<std::unique_ptr<cPhysicsObject>>& engine, const tSoABodies& reference)
{
    float gap = 0.0f;
    for (int i = 0; i < kBodies; ++i)
    {
        const tVect3 p = engine[i]->GetPhysData()->position;
        gap = std::fmax(gap, VectLen(p - tVect3(reference.px[i], reference.py[i], reference.pz[i])));
    }
    g_largestGap = gap;
}

void BodiesEngine(benchmark::State& state)
{
    PhysWorldInit(0);
    auto bodies = EngineBodies(Starts());
    for (auto _ : state)
        for (int step = 0; step < kSteps; ++step)
            for (const auto& body : bodies)
                body->Update(kDt);
    state.counters["body_steps"] = double(kBodies) * kSteps;
    // The same work once more from the start on both sides, for the comparison.
    auto check = EngineBodies(Starts());
    tSoABodies reference(Starts());
    for (int step = 0; step < kSteps; ++step)
        for (int i = 0; i < kBodies; ++i)
        {
            check[i]->Update(kDt);
            reference.Step(i);
        }
    RecordGap(check, reference);
}

void BodiesSoA(benchmark::State& state)
{
    PhysWorldInit(0);
    tSoABodies bodies(Starts());
    for (auto _ : state)
        for (int step = 0; step < kSteps; ++step)
            for (int i = 0; i < kBodies; ++i)
                bodies.Step(i);
    benchmark::DoNotOptimize(bodies.py.data());
    state.counters["body_steps"] = double(kBodies) * kSteps;
}

BENCHMARK(BodiesEngine)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
BENCHMARK(BodiesSoA)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
} // namespace

// Fails when the two sides' bodies ended more than a millimetre apart.
int main(int argc, char** argv)
{
    bench::RunWithRatios(
        argc, argv,
        {{"BodiesEngine", "BodiesSoA", "10,000 free bodies x 100 steps, engine over plain SoA loop"}});
    if (g_largestGap < 0.0f) return 0; // filtered out
    std::printf("largest position gap after %d steps: %g\n", kSteps, g_largestGap);
    return g_largestGap <= 0.001f ? 0 : 1;
}
