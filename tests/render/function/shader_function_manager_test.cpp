// The shader function manager: names, sharing and release counts, refusals, the per-frame
// evaluation and teardown.
#include "quorblet/shader_function_complex.h"
#include "quorblet/shader_function_kinds.h"
#include "quorblet/shader_function_manager.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Checks how cShaderFunctionManager creates, shares, counts and destroys shader functions.
// Creating one either returns an equal function with one more reference or adds a new one with a
// count of 1, and DeleteFunction gives one reference back. A complex function takes over one
// reference to each parameter, so the tests call AddRef before they pass on a function they still
// need. The last two tests use local managers and compare the pool sizes before and after.
class ShaderFunctionManager : public ::testing::Test
{
protected:
    // A count of -1 stands for the number of values; another count is passed on unchanged, so a
    // test can hand over a wrong one. The array lives only for the call, yet the functions are
    // evaluated later.
    cShaderFunction* Make(const char* name, std::vector<float> values, int count = -1)
    {
        return manager.CreateFunction(name, values.data(),
                                      count < 0 ? static_cast<int>(values.size()) : count);
    }

    // Each test gets a new fixture and so an empty manager; the expected totals rely on it.
    cShaderFunctionManager manager;
};

TEST_F(ShaderFunctionManager, NamesAreFoundWithoutRegardToCase)
{
    // The name comes back in the table's upper-case spelling, not as it was passed. An unknown
    // name gives null here, while GetFunctionType gives the unknown type and logs a message.
    EXPECT_STREQ(cShaderFunctionManager::GetFunctionName("sinParam"), "SINPARAM");
    EXPECT_EQ(cShaderFunctionManager::GetFunctionName("sine"), nullptr);
    EXPECT_EQ(cShaderFunctionManager::GetFunctionType("matrixcascade"), SHADER_FUNCTION_MATRIXCASCADE);
    EXPECT_EQ(cShaderFunctionManager::GetFunctionInfo(SHADER_FUNCTION_DIST).params, 7);
    test::LogCapture log;
    EXPECT_EQ(cShaderFunctionManager::GetFunctionType("sine"), SHADER_FUNCTION_UNKNOWN);
    EXPECT_NE(log.Text().find("Unknown shader function: 'sine'"), std::string::npos);
}

TEST_F(ShaderFunctionManager, EqualFunctionsAreShared)
{
    cShaderFunction* a = Make("sin", {0, 1, 2, 0});
    cShaderFunction* b = Make("SIN", {0, 1, 2, 0});
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetRef(), 2);
    EXPECT_EQ(manager.GetNumFunctions(), 1);
    // Had the 0 been used, the function would have no parameters and could not equal the first
    // one.
    cShaderFunction* four = Make("SIN", {0, 1, 2, 0}, 0); // the kind's count wins
    EXPECT_EQ(four, a);
    EXPECT_EQ(four->GetNumParams(), 4);
    EXPECT_EQ(manager.CreateConstantFunction(2.5f)->GetValue(), 2.5f);
}

// Sharing goes through a hash of the kind and parameters; it must still share exactly what
// Compare calls equal, over many functions and across releases.
TEST_F(ShaderFunctionManager, SharingMatchesCompareAcrossManyFunctions)
{
    // The two zeros compare equal but differ in their bits, so a hash over the raw bits would keep
    // them apart.
    EXPECT_EQ(manager.CreateConstantFunction(-0.0f), manager.CreateConstantFunction(0.0f));
    const float nan = std::nanf("");
    // The opposite case: the bits are equal, but NaN does not equal itself, so two functions are
    // made.
    EXPECT_NE(manager.CreateConstantFunction(nan), manager.CreateConstantFunction(nan));
    EXPECT_NE(Make("SIN", {0, 1, 2, 0}), Make("TRIANGLE", {0, 1, 2, 0}));
    EXPECT_NE(Make("SIN", {0, 1, 2, 0}), Make("SIN", {0, 1, 2, 1}));

    std::vector<cShaderFunction*> made;
    // Two neighbours have the same parameters and differ in kind: 0 is PARAM {0, 0.5}, 1 is TIME
    // {0, 0.5}. That makes 3000 distinct functions on top of the 6 made above.
    for (int i = 0; i < 3000; ++i)
        made.push_back(Make(i % 2 ? "TIME" : "PARAM", {static_cast<float>(i / 2), 0.5f}));
    const int held = manager.GetNumFunctions();
    // The second pass has to find each function again; it adds references but no entries.
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(Make(i % 2 ? "TIME" : "PARAM", {static_cast<float>(i / 2), 0.5f}), made[i]) << i;
    EXPECT_EQ(manager.GetNumFunctions(), held);

    // The three are TIME functions that the list above still refers to. Both creations consume one
    // reference per axis, so one is added before each; the second call shares the matrix and gives
    // its three back.
    cShaderFunction* axes[3] = {made[1], made[3], made[5]};
    for (cShaderFunction* axis : axes)
        axis->AddRef();
    cShaderFunction* matrix = manager.CreateFunctionComplex("MATRIXSCALE", axes, 3);
    for (cShaderFunction* axis : axes)
        axis->AddRef();
    EXPECT_EQ(manager.CreateFunctionComplex("MATRIXSCALE", axes, 3), matrix);

    // A released function is forgotten: the same parameters make a new one.
    cShaderFunction* lone = Make("SQUARE", {1, 2, 3, 4});
    // The count was 1, so this destroys the function, and its entry in the hash has to go with it.
    manager.DeleteFunction(lone);
    cShaderFunction* again = Make("SQUARE", {1, 2, 3, 4});
    // The count is tested, not the address, because the new function may get the memory of the old
    // one.
    EXPECT_EQ(again->GetRef(), 1);
    EXPECT_EQ(manager.GetNumFunctions(), held + 2); // the matrix and the new function
}

TEST_F(ShaderFunctionManager, ManyParametersLiveOnTheHeap)
{
    std::vector<float> keys;
    // The keys are pairs of i and i squared, 40 values. Input 18.5 lies halfway between 324 and
    // 361, so the result is 342.5.
    for (int i = 0; i < 20; ++i)
        keys.insert(keys.end(), {static_cast<float>(i), static_cast<float>(i * i)});
    cShaderFunction* f = Make("KEYFRAME", keys);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetNumParams(), 40);
    f->Evaluate(18.5f);
    EXPECT_FLOAT_EQ(f->GetValue(), (324.0f + 361.0f) / 2.0f);
    EXPECT_EQ(Make("KEYFRAME", keys), f);
}

TEST_F(ShaderFunctionManager, EachFamilyRefusesTheOther)
{
    cShaderFunction* constant = manager.CreateConstantFunction(1.0f);
    cShaderFunction* params[9] = {constant, constant, constant, constant};
    EXPECT_EQ(Make("VECTOR", {1, 2}), nullptr);
    EXPECT_EQ(Make("COMPLEX", {1}), nullptr);
    EXPECT_EQ(manager.CreateFunctionComplex("SIN", params, 4), nullptr);
    EXPECT_EQ(manager.CreateFunctionComplex("COMPLEX", params, 4), nullptr);
    EXPECT_EQ(manager.CreateFunctionComplex("nothing", params, 4), nullptr);
    EXPECT_EQ(Make("nothing", {1}), nullptr);
    // A refusal because of the name leaves the parameters' references alone: three failed calls
    // and the count is still 1. This differs from a refusal because of the parameters, which gives
    // them back.
    EXPECT_EQ(constant->GetRef(), 1);
    EXPECT_EQ(manager.GetNumFunctions(), 1);
}

TEST_F(ShaderFunctionManager, SecondParameterFormsKeepTheirClassAndNumber)
{
    cShaderFunction* f = Make("PARAM2", {2, 1});
    ASSERT_NE(f, nullptr);
    // PARAM2 has no class of its own; the type number tells it from PARAM, and the dependence
    // follows that number.
    EXPECT_NE(dynamic_cast<cShaderFunctionParam*>(f), nullptr);
    EXPECT_EQ(f->GetType(), SHADER_FUNCTION_PARAM2);
    EXPECT_EQ(f->GetDependence(), SHADER_DEPENDS_PARAM2);
    EXPECT_EQ(Make("DISTUVPARAM2", {1, 0, 0, 1, 1})->GetDependence(),
              SHADER_DEPENDS_PARAM2 | SHADER_DEPENDS_UV);
    EXPECT_EQ(Make("WAVEPARAM2", {1, 1, 0, 0, 0, 0})->GetDependence(),
              SHADER_DEPENDS_PARAM2 | SHADER_DEPENDS_POSITION);
}

TEST_F(ShaderFunctionManager, SharedComplexReleasesTheSecondCallsParameters)
{
    cShaderFunction* c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = manager.CreateConstantFunction(static_cast<float>(i));
    // Takes over the one reference that each constant has. The loop below finds the same constants
    // again and raises them to 2, which pays for the second call.
    cShaderFunction* first = manager.CreateFunctionComplex("COLOR", c, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(manager.CreateConstantFunction(static_cast<float>(i)), c[i]);
    cShaderFunction* second = manager.CreateFunctionComplex("color", c, 4);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->GetRef(), 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c[i]->GetRef(), 1) << i;
    EXPECT_EQ(manager.GetNumFunctions(), 5);
    // Two creations need two releases; the first lowers the count to 1, the second destroys the
    // colour and its four constants.
    manager.DeleteFunction(first);
    manager.DeleteFunction(first);
    EXPECT_EQ(manager.GetNumFunctions(), 0); // the last release takes the constants with it
}

TEST_F(ShaderFunctionManager, IncompleteComplexFunctionsAreRefused)
{
    cShaderFunction* sin = Make("SIN", {0, 1, 2, 0});
    cShaderFunction* translate = nullptr;
    {
        cShaderFunction* axes[3] = {manager.CreateConstantFunction(1), manager.CreateConstantFunction(2),
                                    manager.CreateConstantFunction(3)};
        translate = manager.CreateFunctionComplex("MATRIXTRANSLATE", axes, 3);
    }
    test::LogCapture log;
    sin->AddRef(); // the references handed over are given back on refusal
    translate->AddRef();
    // A cascade takes matrices as its parameters, so the SIN function makes it fail.
    cShaderFunction* notMatrices[2] = {translate, sin};
    EXPECT_EQ(manager.CreateFunctionComplex("MATRIXCASCADE", notMatrices, 2), nullptr);
    // The constant 1 is shared with the first axis of translate. The refused call gives that
    // reference back, so the total stays at 5: SIN, three constants and the translation.
    cShaderFunction* missing[3] = {manager.CreateConstantFunction(1), nullptr, nullptr};
    EXPECT_EQ(manager.CreateFunctionComplex("MATRIXSCALE", missing, 3), nullptr);
    EXPECT_NE(log.Text().find("lacks a parameter function"), std::string::npos);
    EXPECT_EQ(sin->GetRef(), 1);
    EXPECT_EQ(translate->GetRef(), 1);
    EXPECT_EQ(manager.GetNumFunctions(), 5);
    manager.DeleteFunction(sin);
    manager.DeleteFunction(translate);
    EXPECT_EQ(manager.GetNumFunctions(), 0);
}

TEST_F(ShaderFunctionManager, ReleaseCountsAndTheLastEntryMovingIn)
{
    cShaderFunction* a = Make("TIME", {1, 0});
    Make("TIME", {1, 0});
    cShaderFunction* b = Make("TIME", {2, 0});
    cShaderFunction* c = Make("TIME", {3, 0});
    manager.DeleteFunction(a);
    EXPECT_EQ(a->GetRef(), 1);
    EXPECT_EQ(manager.GetFunction(0), a);
    manager.DeleteFunction(a);
    EXPECT_EQ(manager.GetNumFunctions(), 2);
    // The last entry fills the gap, so c moves from index 2 to 0 while b stays at 1. An index is
    // therefore not valid across a release, and a loop that deletes while counting up would skip
    // an entry.
    EXPECT_EQ(manager.GetFunction(0), c);
    EXPECT_EQ(manager.GetFunction(1), b);
    cShaderFunctionManager other;
    other.DeleteFunction(b); // not held there: ignored
    EXPECT_EQ(b->GetRef(), 1);
}

TEST_F(ShaderFunctionManager, TimeEvaluationSkipsParameterFunctions)
{
    cShaderFunction* time = Make("TIME", {2, 1});
    cShaderFunction* param = Make("PARAM", {2, 1});
    EXPECT_EQ(time->GetValue(), 0.0f); // not evaluated at creation
    // TIME {2, 1} gives 2 * 3 + 1 = 7. PARAM has the same numbers but waits for an input of its
    // own, so it keeps its initial 0.
    manager.EvaluateTimeFunction(3.0f);
    EXPECT_EQ(time->GetValue(), 7.0f);
    EXPECT_EQ(param->GetValue(), 0.0f);
    EXPECT_EQ(manager.GetTime(), 3.0f);
}

TEST(ShaderFunctionManagerTeardown, RemainingFunctionsAreDestroyedOnce)
{
    // The pools are static and shared by the whole program, so the sizes are compared with those
    // at the start, not with zero.
    const unsigned complexUsed = cShaderFunctionMatrix::m_allocator.GetUsedSize();
    const unsigned constantsUsed = cShaderFunctionConstant::m_allocator.GetUsedSize();
    {
        cShaderFunctionManager manager;
        cShaderFunction* p[9];
        // i % 3 yields three distinct constants with three references each; with the matrix that
        // makes 4 functions. On teardown the constants are both in the manager's list and
        // parameters of the matrix, and must still be destroyed a single time.
        for (int i = 0; i < 9; ++i)
            p[i] = manager.CreateConstantFunction(static_cast<float>(i % 3));
        cShaderFunction* m = manager.CreateFunctionComplex("MATRIX", p, 9);
        m->AddRef(); // still referenced when the manager goes
        EXPECT_EQ(manager.GetNumFunctions(), 4);
    }
    EXPECT_EQ(cShaderFunctionMatrix::m_allocator.GetUsedSize(), complexUsed);
    EXPECT_EQ(cShaderFunctionConstant::m_allocator.GetUsedSize(), constantsUsed);
}

TEST(ShaderFunctionPools, EveryKindComesFromItsOwnPool)
{
    cShaderFunctionManager manager;
    const float values[7] = {1, 1, 1, 1, 1, 1, 1};
    const unsigned used = cShaderFunctionDoubleSinParam::m_allocator.GetUsedSize();
    // Made under its second-parameter name, yet the memory comes from the pool of the class that
    // serves both forms. The release has to bring the pool back to its former size.
    cShaderFunction* f = manager.CreateFunction("DOUBLESINPARAM2", values, 6);
    EXPECT_GT(cShaderFunctionDoubleSinParam::m_allocator.GetUsedSize(), used);
    EXPECT_STREQ(cShaderFunctionDoubleSinParam::m_allocator.GetHeapName(), "cShaderFunctionDoubleSinParam");
    manager.DeleteFunction(f);
    EXPECT_EQ(cShaderFunctionDoubleSinParam::m_allocator.GetUsedSize(), used);
}
} // namespace
