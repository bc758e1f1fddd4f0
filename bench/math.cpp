// The engine's matrix products, vector transforms and rotation builder against the same
// operations written with GLM, on the same data side by side; prints how many times as fast the
// engine is for each (the target is 1x or better).
//
// The engine's row-major m4x4 with row vectors has the memory of GLM's column-major mat4 with
// column vectors, so both sides read the same bytes: the engine's a * b (a first) is GLM's
// b * a, and the engine's Rz(a) * Rx(b) * Ry(c) is GLM's eulerAngleYXZ(c, b, a).
#define GLM_ENABLE_EXPERIMENTAL
#include "quorblet/math.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/euler_angles.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
// A 4x4 float matrix takes 64 bytes, so a product pass touches 3 * 128 * 64 = 24 KB: two input
// arrays and the output.
constexpr int kCount = 128; // matrices or vectors per iteration: all of it stays in the first-level cache

// Angles in degrees. AnglesToMat4x4 gets them as they are, while GLM's side must pass each through
// glm::radians first.
struct tAngles
{
    float a, b, c;
};

// Scales a draw linearly: 0 gives low, 32767 gives high, and 16384 in RandomIn(-90, 90) lands just
// above 0.
float RandomIn(float low, float high)
{
    return low + (high - low) * static_cast<float>(Rand()) / 32767.0f;
}

// The same random data in both libraries' types.
struct tData
{
    std::vector<tAngles> angles;
    // a and b are inputs and stay fixed after construction; out is scratch that the product and
    // the rotation benchmarks both overwrite.
    std::vector<m4x4> a, b, out;
    std::vector<glm::mat4> ga, gb, gout;
    std::vector<tVect3> points, pointsOut;
    std::vector<glm::vec3> gpoints, gpointsOut;
    m3x3 rotation3;
    glm::mat3 grotation3;

    // Every vector gets its full size here, so the timed loops index into existing storage and do
    // not allocate.
    tData()
        : angles(kCount), a(kCount), b(kCount), out(kCount), ga(kCount), gb(kCount), gout(kCount),
          points(kCount), pointsOut(kCount), gpoints(kCount), gpointsOut(kCount)
    {
        // The fixed seed comes before the first draw, so repeated runs of the program time the
        // same data.
        SetSrand(2024);
        for (int i = 0; i < kCount; ++i)
        {
            // The middle angle needs just -90 to 90: with the other two over a full turn, that
            // already reaches every orientation.
            angles[i] = {RandomIn(-180, 180), RandomIn(-90, 90), RandomIn(-180, 180)};
            a[i] = RandomAffine();
            b[i] = RandomAffine();
            // make_mat4 copies the 16 floats in memory order, so engine row r becomes GLM column
            // r; the translation in m[3][0..2] lands in ga[i][3], where GLM looks for it.
            ga[i] = glm::make_mat4(&a[i].m[0][0]);
            gb[i] = glm::make_mat4(&b[i].m[0][0]);
            points[i] = tVect3(RandomIn(-100, 100), RandomIn(-100, 100), RandomIn(-100, 100));
            gpoints[i] = glm::vec3(points[i].x, points[i].y, points[i].z);
        }
        // Both 3x3 matrices come from the same a[0], through each library's own conversion, so
        // they hold the same rotation without the translation.
        rotation3 = Mat4x4ToMat3x3(a[0]);
        grotation3 = glm::mat3(ga[0]);
    }

    // Rotation plus translation. The translation row is set last, so whatever the angle builder
    // writes there cannot replace it.
    static m4x4 RandomAffine()
    {
        m4x4 m;
        m.AnglesToMat4x4(RandomIn(-180, 180), RandomIn(-90, 90), RandomIn(-180, 180));
        m.SetRow(3, tVect3(RandomIn(-50, 50), RandomIn(-50, 50), RandomIn(-50, 50)));
        return m;
    }
};

// Built on the first call. CheckAgreement makes that call from main, so the setup cost falls
// before any benchmark is timed.
tData& Data()
{
    static tData data;
    return data;
}

// Both sides must compute the same thing, or the comparison means nothing.
void Require(bool same, const char* what)
{
    if (!same)
    {
        std::fprintf(stderr, "engine and GLM disagree on %s\n", what);
        std::exit(1);
    }
}

// Compares element by element with an absolute tolerance, and a difference equal to the tolerance
// still passes. Callers pass the address of the first component, so the matrix's 16 floats or the
// vector's x, y, z must lie next to each other.
bool SameFloats(const float* x, const float* y, int count, float tolerance)
{
    for (int i = 0; i < count; ++i)
        if (std::fabs(x[i] - y[i]) > tolerance) return false;
    return true;
}

// Tests the first element of each data set, which is enough to expose a wrong multiplication
// order, layout or angle convention. The tolerances follow the size of the results: rotation
// entries stay within 1 and get 1e-5, while a transformed point can reach 100 * sqrt(3) + 50,
// about 223, where neighbouring floats are already 1.5e-5 apart, and gets 1e-3.
void CheckAgreement()
{
    tData& d = Data();
    m4x4 product;
    Mul4x4(d.a[0], d.b[0], product);
    const glm::mat4 gproduct = d.gb[0] * d.ga[0];
    Require(SameFloats(&product.m[0][0], &gproduct[0][0], 16, 1e-4f), "the matrix product");

    const tVect3 p = d.points[0] * d.a[0];
    // The w of 1 makes the matrix's translation count; the outer vec3 then drops w again.
    const glm::vec3 gp = glm::vec3(d.ga[0] * glm::vec4(d.gpoints[0], 1.0f));
    Require(SameFloats(&p.x, &gp.x, 3, 1e-3f), "the point transform");

    const tVect3 r = d.points[0] * d.rotation3;
    const glm::vec3 gr = d.grotation3 * d.gpoints[0];
    Require(SameFloats(&r.x, &gr.x, 3, 1e-3f), "the 3x3 transform");

    const tAngles& t = d.angles[0];
    m4x4 built;
    built.AnglesToMat4x4(t.a, t.b, t.c);
    const glm::mat4 gbuilt = glm::eulerAngleYXZ(glm::radians(t.c), glm::radians(t.b), glm::radians(t.a));
    Require(SameFloats(&built.m[0][0], &gbuilt[0][0], 16, 1e-5f), "the rotation from angles");
}

void MatrixProduct_Engine(benchmark::State& state)
{
    tData& d = Data();
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            Mul4x4(d.a[i], d.b[i], d.out[i]);
        // Makes the compiler assume that memory is read here, so it cannot drop the stores into
        // the output array as unused.
        benchmark::ClobberMemory();
    }
    // Counts single products, not passes: 1000 iterations report 128,000 items.
    state.SetItemsProcessed(state.iterations() * kCount);
}

void MatrixProduct_GLM(benchmark::State& state)
{
    tData& d = Data();
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            d.gout[i] = d.gb[i] * d.ga[i];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void PointTransform_Engine(benchmark::State& state)
{
    tData& d = Data();
    // One matrix serves all the points. The GLM side must use the same index, 1, to work on the
    // same numbers.
    const m4x4& m = d.a[1];
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            VectMul4x4(d.points[i], m, d.pointsOut[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void PointTransform_GLM(benchmark::State& state)
{
    tData& d = Data();
    const glm::mat4& m = d.ga[1];
    for (auto _ : state)
    {
        // Widening to vec4 and narrowing back are part of the timed work, since GLM's 4x4 product
        // takes a four-component vector.
        for (int i = 0; i < kCount; ++i)
            d.gpointsOut[i] = glm::vec3(m * glm::vec4(d.gpoints[i], 1.0f));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// Through the exchangeable VectMul3x33 pointer, as every 3x3 transform in the engine goes.
void VectorTimes3x3_Engine(benchmark::State& state)
{
    tData& d = Data();
    const m3x3& m = d.rotation3;
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            d.pointsOut[i] = d.points[i] * m;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void VectorTimes3x3_GLM(benchmark::State& state)
{
    tData& d = Data();
    // Made from the same matrix as rotation3. No w is needed here, as a 3x3 matrix carries no
    // translation.
    const glm::mat3& m = d.grotation3;
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
            d.gpointsOut[i] = m * d.gpoints[i];
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void AnglesToMatrix_Engine(benchmark::State& state)
{
    tData& d = Data();
    for (auto _ : state)
    {
        // Writes into the same out array as the product benchmark, which is harmless because no
        // benchmark reads out as input.
        for (int i = 0; i < kCount; ++i)
            d.out[i].AnglesToMat4x4(d.angles[i].a, d.angles[i].b, d.angles[i].c);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void AnglesToMatrix_GLM(benchmark::State& state)
{
    tData& d = Data();
    for (auto _ : state)
    {
        for (int i = 0; i < kCount; ++i)
        {
            const tAngles& t = d.angles[i];
            // The conversion to radians is timed on purpose of a fair match: the engine's builder
            // also starts from degrees inside its timed call.
            d.gout[i] = glm::eulerAngleYXZ(glm::radians(t.c), glm::radians(t.b), glm::radians(t.a));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// The function names become the benchmark names, and main refers to them as strings; rename one
// and its entry there must follow.
BENCHMARK(MatrixProduct_Engine)->Apply(bench::Repeated);
BENCHMARK(MatrixProduct_GLM)->Apply(bench::Repeated);
BENCHMARK(PointTransform_Engine)->Apply(bench::Repeated);
BENCHMARK(PointTransform_GLM)->Apply(bench::Repeated);
BENCHMARK(VectorTimes3x3_Engine)->Apply(bench::Repeated);
BENCHMARK(VectorTimes3x3_GLM)->Apply(bench::Repeated);
BENCHMARK(AnglesToMatrix_Engine)->Apply(bench::Repeated);
BENCHMARK(AnglesToMatrix_GLM)->Apply(bench::Repeated);
} // namespace

int main(int argc, char** argv)
{
    // Runs before any timing, so a mismatch ends the program with status 1 instead of printing
    // ratios.
    CheckAgreement();
    return bench::RunWithRatios(
        argc, argv,
        {
            {"MatrixProduct_Engine", "MatrixProduct_GLM", "m4x4 * m4x4, engine vs GLM"},
            {"PointTransform_Engine", "PointTransform_GLM", "point * m4x4, engine vs GLM"},
            {"VectorTimes3x3_Engine", "VectorTimes3x3_GLM", "vector * m3x3, engine vs GLM"},
            {"AnglesToMatrix_Engine", "AnglesToMatrix_GLM", "AnglesToMat4x4, engine vs GLM"},
        });
}
