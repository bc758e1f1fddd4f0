// Shader function kinds evaluated at known inputs: waveforms, key frames and tables with their
// interval boundaries and wrap-around, per-vertex kinds, vectors and matrices, comparison and
// dependence lists.
#include "quorblet/shader_function_complex.h"
#include "quorblet/shader_function_kinds.h"
#include "quorblet/shader_function_manager.h"
#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Evaluates shader functions at chosen inputs and compares the results with values worked out by
// hand. Evaluate computes and stores a value that GetValue reads. Per-vertex kinds take the time
// or parameter first and then a position or texture coordinate, while vectors, colours and
// matrices read their parameters' current values when asked. The fixture's manager owns the
// functions, so many tests leave the release to its teardown.
class ShaderFunction : public ::testing::Test
{
protected:
    cShaderFunction* Make(const char* name, std::vector<float> values)
    {
        return manager.CreateFunction(name, values.data(), static_cast<int>(values.size()));
    }
    // The parameters' references pass to the new function. A fresh Constant call in the list
    // supplies exactly one, so nothing is left to release.
    cShaderFunction* Complex(const char* name, std::vector<cShaderFunction*> parameters)
    {
        return manager.CreateFunctionComplex(name, parameters.data(), static_cast<int>(parameters.size()));
    }
    cShaderFunction* Constant(float value) { return manager.CreateConstantFunction(value); }
    // The function keeps its state between calls, so for key frames and tables the order of the
    // inputs is part of the test.
    static float At(cShaderFunction* f, float input)
    {
        f->Evaluate(input);
        return f->GetValue();
    }

    cShaderFunctionManager manager;
};

TEST_F(ShaderFunction, WaveformsAtKnownTimes)
{
    // The parameters read as base, amplitude, period and phase, the phase counted in cycles. SIN
    // {0.5, 0.5, 2, 0} at 0.5 is a quarter cycle in: 0.5 + 0.5 * 1 = 1. TRIANGLE with phase -3 at
    // 1 has the remainder -2, and the rising line -1 + x carries on down to -3. DOUBLESIN
    // multiplies two sines, here at a quarter of 4 and an eighth of 8.
    const struct
    {
        const char* name;
        std::vector<float> params;
        float input, value;
    } cases[] = {
        {"TIME", {2, 1}, 3.0f, 7.0f},
        {"PARAM", {2, 1}, 3.0f, 7.0f},
        {"SIN", {0.5f, 0.5f, 2, 0}, 0.5f, 1.0f},
        {"SIN", {0.5f, 0.5f, 2, 0}, 0.0f, 0.5f},
        {"SIN", {0, 1, 4, 0.25f}, 0.0f, 1.0f}, // a quarter-cycle phase
        {"SINPARAM2", {0.5f, 0.5f, 2, 0}, 0.5f, 1.0f},
        {"TRIANGLE", {0, 1, 4, 0}, 0.0f, -1.0f},
        {"TRIANGLE", {0, 1, 4, 0}, 1.0f, 0.0f},
        {"TRIANGLE", {0, 1, 4, 0}, 2.0f, 1.0f}, // x = P2 / 2 takes the falling branch
        {"TRIANGLE", {0, 1, 4, 0}, 3.0f, 0.0f},
        {"TRIANGLE", {0, 1, 4, 0}, 5.0f, 0.0f},   // wraps
        {"TRIANGLE", {0, 1, 4, -3}, 1.0f, -3.0f}, // the remainder keeps the sign of t + P3
        {"SQUARE", {0, 1, 2, 0}, 0.5f, 1.0f},
        {"SQUARE", {0, 1, 2, 0}, 1.0f, -1.0f},
        {"SQUAREPARAM", {3, 2, 2, 0}, 2.5f, 5.0f},
        {"SAWTOOTH", {0, 1, 2, 0}, 1.5f, 0.75f},
        {"INVSAWTOOTH", {0, 1, 2, 0}, 1.5f, 0.75f},
        {"INVSAWTOOTHPARAM", {0, 1, 2, 0}, 3.5f, 0.75f},
        {"DOUBLESIN", {1, 2, 4, 8, 0, 0}, 1.0f, 1.0f + 2.0f * std::sqrt(0.5f)},
    };
    for (const auto& c : cases)
    {
        cShaderFunction* f = Make(c.name, c.params);
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_NEAR(At(f, c.input), c.value, 1e-5f) << c.name << " at " << c.input;
        // Releasing within the loop lets the final count of 0 show that none of the kinds left
        // anything behind.
        manager.DeleteFunction(f);
    }
    EXPECT_EQ(manager.GetNumFunctions(), 0);
}

TEST_F(ShaderFunction, KeyFramesInterpolateAndLoop)
{
    for (const char* name : {"KEYFRAME", "KEYFRAMEPARAM", "KEYFRAMEPARAM2"})
    {
        // Pairs of time and value: 0 at time 0, 10 at 1 and 0 again at 2, so the loop is 2 long.
        cShaderFunction* f = Make(name, {0, 0, 1, 10, 2, 0});
        ASSERT_NE(f, nullptr) << name;
        // The inputs also run backwards, from 1.5 to 0.5, so the search cannot just go on from the
        // last key. 2.5 wraps to 0.5 and -0.5 to 1.5, both halfway up a slope: 5.
        const float sequence[][2] = {{0.5f, 5},  {1.0f, 10}, {1.5f, 5},       {0.5f, 5}, {2.5f, 5},
                                     {-0.5f, 5}, {0.0f, 0},  {1.999f, 0.01f}, {4.0f, 0}};
        for (const auto& step : sequence)
            EXPECT_NEAR(At(f, step[0]), step[1], 1e-3f) << name << " at " << step[0];
        manager.DeleteFunction(f);
    }
    cShaderFunction* shifted = Make("KEYFRAME", {1, 4, 3, 8});
    EXPECT_NEAR(At(shifted, 0.0f), 6.0f, 1e-5f); // period 2 from the first key: 0 is 2 in the loop
    const float nan = std::numeric_limits<float>::quiet_NaN();
    At(shifted, nan); // passes no key; stays within the keys
    // Comparisons with NaN are false, so no interval can be found for it. The cursor must still be
    // usable afterwards, which the ordinary input 2 confirms with 6 again.
    EXPECT_GE(static_cast<cShaderFunctionKeyFrame*>(shifted)->GetKeyCursor(), 2);
    EXPECT_NEAR(At(shifted, 2.0f), 6.0f, 1e-5f);
}

TEST_F(ShaderFunction, TablesStepAndNeverGiveTheLastValue)
{
    // The value 1 holds from 0 up to 1 and 2 from 1 up to 2. The last pair just marks the end of
    // the loop, so its 3 does not appear: 2.5 wraps to 0.5 and gives 1.
    cShaderFunction* f = Make("TABLE", {0, 1, 1, 2, 2, 3});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(At(f, 0.5f), 1.0f);
    EXPECT_EQ(At(f, 1.0f), 2.0f);
    EXPECT_EQ(At(f, 2.5f), 1.0f);
    EXPECT_EQ(At(f, -0.5f), 2.0f);
    // 0.125 is exact in binary, so the steps hit the loop ends 2, 4, 6 and 8 themselves, where the
    // last value would be most likely to slip out.
    for (float t = 0.0f; t < 10.0f; t += 0.125f)
        EXPECT_NE(At(f, t), 3.0f) << t;
    cShaderFunction* late = Make("TABLEPARAM", {0.5f, 7, 1, 8, 2, 9});
    // Unlike key frames, a table does not move an early input by the distance between its first
    // and last pair: 0.2 would become 1.7 and give 8.
    EXPECT_EQ(At(late, 0.2f), 7.0f); // before the first pair: the first value
    EXPECT_EQ(At(late, 1.5f), 8.0f);
    EXPECT_EQ(At(late, std::numeric_limits<float>::quiet_NaN()), 8.0f); // passes no pair: the step stays
}

TEST_F(ShaderFunction, BrokenKeyDataIsRefused)
{
    // The refused sets have a single pair, no values, an incomplete pair or times that do not
    // increase. With equal times an interval has no length, and interpolation would divide by
    // zero.
    const struct
    {
        const char* name;
        std::vector<float> values;
    } cases[] = {
        {"KEYFRAME", {0, 1}},
        {"KEYFRAME", {0, 1, 1, 2, 2}},
        {"KEYFRAME", {1, 1, 1, 2}},
        {"KEYFRAMEPARAM2", {3, 1, 1, 2}},
        {"TABLE", {0, 1, 0, 2}},
        {"TABLEPARAM", {0, 1}},
        {"TABLE", {}},
        {"TABLEPARAM2", {0, 1, -2, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Make(c.name, c.values), nullptr) << c.name << " of " << c.values.size();
    EXPECT_EQ(manager.GetNumFunctions(), 0);
}

TEST_F(ShaderFunction, PerVertexKinds)
{
    // Seen from the point (1, 2, 3) the differences are 4, 5 and 6, and the last three parameters
    // scale them. The expected 8, 50 and 60 are 4 * 2, 5 * 10 and 6 * 10; the first parameter
    // chooses between them, with 4.9 counting as 4 and 0 choosing nothing.
    const tVect3 p(5, 7, 9);
    const struct
    {
        std::vector<float> params;
        float value;
    } distances[] = {{{3, 1, 2, 3, 2, 10, 10}, 8.0f},
                     {{0, 1, 2, 3, 2, 10, 10}, 0.0f},
                     {{6, 1, 2, 3, 2, 10, 10}, 50.0f},
                     {{4.9f, 1, 2, 3, 2, 10, 10}, 60.0f}};
    for (const auto& d : distances)
    {
        cShaderFunction* f = Make("DIST", d.params);
        f->Evaluate(p);
        EXPECT_EQ(f->GetValue(), d.value) << d.params[0];
    }
    cShaderFunction* wave = Make("WAVE", {2, 4, 1, 0, 0, 0});
    EXPECT_EQ(wave->GetDependence(), SHADER_DEPENDS_TIME | SHADER_DEPENDS_POSITION);
    // The time has to come before the position: this call supplies the 2 from which the next one
    // subtracts the distance along the wave.
    wave->Evaluate(2.0f);
    wave->Evaluate(tVect3(1, 0, 0)); // (2 - 1) / 4 of a cycle
    EXPECT_NEAR(wave->GetValue(), 2.0f, 1e-5f);
    wave->Evaluate(tVect2(0, 0)); // not its input: nothing
    EXPECT_NEAR(wave->GetValue(), 2.0f, 1e-5f);

    cShaderFunction* waveUV = Make("WAVEUVPARAM", {3, 1, 0, 1, 0.25f});
    EXPECT_EQ(waveUV->GetDependence(), SHADER_DEPENDS_PARAM1 | SHADER_DEPENDS_UV);
    waveUV->Evaluate(0.5f);
    // (0.5 - 0.5) / 1 plus the phase 0.25 is a quarter cycle, so the result is the full amplitude
    // 3.
    waveUV->Evaluate(tVect2(0, 0.5f));
    EXPECT_NEAR(waveUV->GetValue(), 3.0f, 1e-5f);
    cShaderFunction* distUV = Make("DISTUV", {2, 0, 0.25f, 0, 4});
    // The first parameter picks the second coordinate: (1 - 0.25) * 4 = 3. The 9 has no effect.
    distUV->Evaluate(tVect2(9, 1));
    EXPECT_EQ(distUV->GetValue(), 3.0f);
}

TEST_F(ShaderFunction, VectorsAndColoursReadTheirParameters)
{
    cShaderFunction* time = Make("TIME", {1, 0});
    auto* colour = static_cast<cShaderFunctionComplex*>(
        Complex("COLOR", {Constant(0.25f), Constant(0.5f), time, Constant(1.0f)}));
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->GetType(), SHADER_FUNCTION_COLOR);
    EXPECT_EQ(colour->GetSize(), 16u);
    // The constants add nothing; the dependence comes from the one TIME parameter.
    EXPECT_EQ(colour->GetDependence(), SHADER_DEPENDS_TIME);
    // Updates the TIME function and not the colour, which picks up 0.75 when GetColor reads its
    // parameters.
    manager.EvaluateTimeFunction(0.75f);
    const tColor c = colour->GetColor();
    EXPECT_EQ(c.r, 0.25f);
    EXPECT_EQ(c.g, 0.5f);
    EXPECT_EQ(c.b, 0.75f);
    EXPECT_EQ(c.a, 1.0f);
    auto* vector = static_cast<cShaderFunctionComplex*>(Complex("VECTOR", {Constant(3), Constant(4)}));
    EXPECT_EQ(vector->GetSize(), 8u);
    EXPECT_EQ(vector->GetVect2(), tVect2(3, 4));
}

TEST_F(ShaderFunction, MatrixBuildsRotationAndScaleOnlyWhileAnimated)
{
    cShaderFunction* time = Make("TIME", {1, 0});
    // The nine parameters are three angles, three scales and three translations. Time drives the x
    // translation alone, so angles and scales stay constant.
    auto* matrix = static_cast<cShaderFunctionComplex*>(
        Complex("MATRIX", {Constant(0), Constant(0), Constant(0), Constant(2), Constant(3), Constant(4), time,
                           Constant(5), Constant(6)}));
    ASSERT_NE(matrix, nullptr);
    m4x4 m = matrix->GetMat4x4();
    EXPECT_EQ(m[0][0], 2.0f);
    EXPECT_EQ(m[1][1], 3.0f);
    EXPECT_EQ(m[2][2], 4.0f);
    EXPECT_EQ(m[3][1], 5.0f);
    // A marker in an element that a rebuilt rotation would set to 0. It survives the evaluation,
    // while the translation in row 3 is refreshed to 9.
    m[0][1] = 42.0f; // not rebuilt: constant angles and scales
    matrix->SetMat4x4(m);
    manager.EvaluateTimeFunction(9.0f);
    m = matrix->GetMat4x4();
    EXPECT_EQ(m[0][1], 42.0f);
    EXPECT_EQ(m[3][0], 9.0f);

    auto* turning = static_cast<cShaderFunctionComplex*>(
        Complex("MATRIX", {Make("TIME", {90, 0}), Constant(0), Constant(0), Constant(1), Constant(1),
                           Constant(1), Constant(0), Constant(0), Constant(0)}));
    // The first angle becomes 90 * 1 + 0 degrees, and because it is animated the rotation is built
    // again.
    manager.EvaluateTimeFunction(1.0f);
    EXPECT_NEAR(turning->GetMat4x4()[0][1], 1.0f, 1e-6f); // Rz(90): x turns to y
}

TEST_F(ShaderFunction, TranslationsWrapAndCascadesApplyInTurn)
{
    auto* translate = static_cast<cShaderFunctionMatrix*>(
        Complex("MATRIXTRANSLATE", {Constant(130), Constant(-1), Constant(0)}));
    // GetMat4x4 returns the 130 reduced to 2 and leaves -1 as it is, whereas Apply below adds the
    // full 130 to the matrix it is given.
    EXPECT_EQ(translate->GetMat4x4()[3][0], 2.0f);
    EXPECT_EQ(translate->GetMat4x4()[3][1], -1.0f);
    m4x4 m = i4x4;
    translate->Apply(m);
    EXPECT_EQ(m[3][0], 130.0f);

    auto* scale = static_cast<cShaderFunctionMatrix*>(
        Complex("MATRIXSCALE", {Constant(0.1f), Constant(0), Constant(1)}));
    const m4x4 s = scale->GetMat4x4();
    EXPECT_EQ(s[0][0], 0.1f);
    EXPECT_EQ(s[1][1], 0.0f);
    EXPECT_EQ(s[2][2], 1.0f);

    cShaderFunction* one = Complex("MATRIXTRANSLATE", {Constant(1), Constant(0), Constant(0)});
    cShaderFunction* twice = Complex("MATRIXSCALE", {Constant(2), Constant(2), Constant(2)});
    // The parameters are applied in list order, translation first. A full matrix product with the
    // scale would double the translation to 2; here it stays 1.
    auto* cascade = static_cast<cShaderFunctionComplex*>(Complex("MATRIXCASCADE", {one, twice}));
    ASSERT_NE(cascade, nullptr);
    const m4x4 c = cascade->GetMat4x4();
    EXPECT_EQ(c[3][0], 1.0f); // the scale multiplies rows 0 to 2 only
    EXPECT_EQ(c[0][0], 2.0f);
    EXPECT_EQ(c[3][3], 1.0f);

    auto* rotate = static_cast<cShaderFunctionComplex*>(
        Complex("MATRIXROTATE", {Constant(90), Constant(0), Constant(0)}));
    EXPECT_NEAR(rotate->GetMat4x4()[0][1], 1.0f, 1e-6f);
}

TEST_F(ShaderFunction, EqualOnlyWithTheSameKindAndParameters)
{
    cShaderFunction* p1 = Make("SINPARAM", {0, 1, 2, 0});
    cShaderFunction* p2 = Make("SINPARAM2", {0, 1, 2, 0});
    EXPECT_NE(p1, p2);
    // The numbers are the same and the class may be too, so the kind itself has to take part in
    // the comparison; 0 means not equal.
    EXPECT_EQ(p1->Compare(p2), 0);
    EXPECT_EQ(p2->GetDependence(), SHADER_DEPENDS_PARAM2);
    cShaderFunction* other = Make("SINPARAM", {0, 1, 2, 0.5f});
    EXPECT_NE(other, p1);
    p1->Evaluate(3.0f); // value and input take no part
    // p1 now holds an evaluated value, and the new request still finds it and adds a reference.
    EXPECT_EQ(Make("SINPARAM", {0, 1, 2, 0}), p1);
    EXPECT_EQ(p1->GetRef(), 2);
}

TEST_F(ShaderFunction, DependingListsHoldParametersBeforeTheirReaders)
{
    cShaderFunction* param = Make("PARAM", {1, 0});
    cShaderFunction* param2 = Make("PARAM2", {1, 0});
    cShaderFunction* vector = Complex("VECTOR", {Constant(1), param, param2});
    cList<cShaderFunction*> list(4, 4);
    // The mask selects param and, through it, the vector; the constant and param2 stay out. With a
    // parameter ahead of its reader, one pass through the list evaluates both in the right order.
    EXPECT_EQ(vector->AddDepending(SHADER_DEPENDS_PARAM1, &list), 2);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], param);
    EXPECT_EQ(list[1], vector);
    // The result is 2 again although the list did not grow, so it must not be taken for the number
    // of new entries.
    EXPECT_EQ(vector->AddDepending(SHADER_DEPENDS_PARAM1, &list), 2); // nothing added twice
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(Constant(2)->AddDepending(SHADER_DEPENDS_PARAM1, &list), 0);
}
} // namespace
