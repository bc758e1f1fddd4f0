// Pipeline interfaces: the built-in tables, look-ups by name, default states, functions and
// parameter blocks, the script parameters' lists, Toon's static table and the sky projection.
#include "quorblet/render_pipeline_interfaces.h"
#include "quorblet/render_pipeline_param.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/shader.h"
#include "quorblet/shader_function_complex.h"
#include "quorblet/shader_function_manager.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace
{
// A shader function manager published the way the shader manager publishes its own.
class PipelineScriptParam : public ::testing::Test
{
protected:
    // Publishing happens here and not in a constructor, so the script member is already created by
    // the time the pointer is set. The tests below create their functions after this point.
    void SetUp() override { cShader::m_pFunctionManager = &functions; }
    void TearDown() override
    {
        // The script goes first, while the manager its functions came from is still published. The
        // manager is a member, so it outlives TearDown and can still take the released functions
        // back.
        cRenderPipelineScriptParam::Destroy(script);
        cShader::m_pFunctionManager = nullptr;
    }

    cShaderFunctionManager functions;
    cRenderPipelineScriptParam* script = cRenderPipelineScriptParam::Create();
};

TEST(PipelineInterfaceRegistry, BuiltInClassesInLoadOrder)
{
    // A row's position is the index its record must have, so reordering registration breaks the
    // test even when the set of classes stays the same. Row 0 has no name at all.
    const struct
    {
        const char* name;
        const char* rigid;
        const char* skinned;
        int minTextures, maxTextures, paramSize, states, params;
    } expected[] = {
        {nullptr, nullptr, nullptr, 0, 0, 0, 0, 0},
        {"Line", nullptr, nullptr, 0, 0, 0, 8, 0},
        {"Prelit", "RSDRigidPrelit", "RSDBlendedPrelit", 1, 1, 0, 11, 2},
        {"Lit", "RSDRigidLit", "RSDBlendedLit", 1, 1, 0, 9, 2},
        {"Spec", "RSDRigidSpec", nullptr, 2, 2, 0, 1, 2},
        {"PrelitDP", "RSDRigidPrelit", "RSDBlendedPrelit", 2, 2, 0, 11, 4},
        {"LitDP", "RSDRigidLit", "RSDBlendedLit", 2, 2, 0, 11, 3},
        {"PertRR", "RSDPertRR", nullptr, 2, 3, 64, 11, 30},
        {"TempSky", nullptr, nullptr, 2, 2, 0, 1, 4},
        {"Shadowed", nullptr, nullptr, 2, 2, 68, 0, 0},
        {"ParticleTank", nullptr, nullptr, 1, 1, 0, 6, 0},
        {"Decal", nullptr, nullptr, 1, 1, 0, 4, 0},
        {"Bloom", nullptr, nullptr, 0, 0, 0, 0, 0},
        {"Warp", "RSDWarp", nullptr, 0, 1, 0, 6, 3},
        {"ASky", "RSDASky", nullptr, 16, 16, 8, 1, 18},
        {"Toon", "RSDToonRigid", "RSDToonBlended", 2, 2, 0, 4, 2},
    };
    // An assertion, because the loop below would otherwise walk a registry of another length. The
    // extra records of the death test further down never count here, as they are added in a child
    // process.
    ASSERT_EQ(cRenderPipelineInterface::GetNumPipelineInterfaces(), 16);
    for (int i = 0; i < 16; ++i)
    {
        const auto& e = expected[i];
        tPipelineInterfaceRepl* record = cRenderPipelineInterface::GetPipelineInterfaceRepl(i);
        ASSERT_NE(record, nullptr) << i;
        // Equal pointers cover the case where both names are null. strcmp runs only when neither
        // is null, and one null against a real name counts as different.
        const auto same = [](const char* a, const char* b)
        { return a == b || (a && b && !std::strcmp(a, b)); };
        EXPECT_TRUE(same(record->name, e.name)) << i;
        EXPECT_TRUE(same(record->rigidRSD, e.rigid)) << i;
        EXPECT_TRUE(same(record->skinnedRSD, e.skinned)) << i;
        // create() hands over a new object, which unique_ptr deletes at the end of the pass. That
        // also ends PertRR's instance before the test that expects none to exist.
        std::unique_ptr<cRenderPipelineInterface> object(record->create());
        EXPECT_EQ(object->GetReplicator(), record) << i;
        EXPECT_EQ(object->GetNumMinScriptTextures(), e.minTextures) << i;
        EXPECT_EQ(object->GetNumMaxScriptTextures(), e.maxTextures) << i;
        EXPECT_EQ(object->GetParamSize(), e.paramSize) << i;
        EXPECT_EQ(object->GetNumScriptStates(), e.states) << i;
        EXPECT_EQ(object->GetNumScriptParams(), e.params) << i;
        // With no argument to judge by, the mask has all 32 bits set, for each of the sixteen
        // classes.
        EXPECT_EQ(object->GetTexturesLoadMask(nullptr), 0xFFFFFFFFu);
    }
    EXPECT_EQ(cPipelineInterfaceToon::m_nIdentifier, 15);
    EXPECT_EQ(cPipelineInterfacePrelit::m_nIdentifier, 2);
    // The last valid index is 15, so 16 is the first one past the end and gives null.
    EXPECT_EQ(cRenderPipelineInterface::GetPipelineInterfaceRepl(16), nullptr);
}

TEST(PipelineInterfaceRegistry, FoundByExactName)
{
    tPipelineInterfaceRepl* pertRR = cRenderPipelineInterface::FindPipelineInterfaceRepl("PertRR");
    ASSERT_NE(pertRR, nullptr);
    EXPECT_STREQ(pertRR->rigidRSD, "RSDPertRR");
    EXPECT_EQ(pertRR->skinnedRSD, nullptr);
    // The look-up is case-sensitive, and a null name finds nothing even though record 0 has a null
    // name itself.
    EXPECT_EQ(cRenderPipelineInterface::FindPipelineInterfaceRepl("pertrr"), nullptr);
    EXPECT_EQ(cRenderPipelineInterface::FindPipelineInterfaceRepl(nullptr), nullptr);
}

TEST(PipelineInterfaceRegistryDeathTest, AThirtyThirdRecordIsNotStored)
{
    // The statement runs in a child process, so the filler records don't reach the other tests.
    // With 16 records built in, the first 16 fillers bring the count to 32. The 17th gets -1 and
    // leaves the count alone, which the exit code reports as 0.
    EXPECT_EXIT(
        {
            static tPipelineInterfaceRepl extra[17] = {};
            int last = 0;
            for (tPipelineInterfaceRepl& record : extra)
                last = cRenderPipelineInterface::RegisterPipelineInterface(&record);
            std::exit(last == -1 && cRenderPipelineInterface::GetNumPipelineInterfaces() == 32 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PipelineInterface, StatesAndParametersByName)
{
    cPipelineInterfacePrelit prelit;
    cPipelineInterfaceLit lit;
    cPipelineInterfaceSpec spec;
    // Prelit and Lit agree on the index of this state, while Spec, with its single state, answers
    // -1.
    EXPECT_EQ(prelit.GetScriptStateIndex("cull"), 7);
    EXPECT_EQ(lit.GetScriptStateIndex("cull"), 7);
    EXPECT_EQ(spec.GetScriptStateIndex("cull"), -1);
    EXPECT_EQ(lit.GetScriptStateIndex("force_noblend"), -1); // past Lit's nine states
    EXPECT_EQ(prelit.GetScriptStateIndex("Cull"), -1);
    EXPECT_EQ(spec.GetScriptParamIndex("color"), 1);
    // Prelit has 11 states, so 10 is the last name and 11 gives null. A negative index is refused
    // in the same way below.
    EXPECT_STREQ(prelit.GetScriptStateName(10), "mapping_src");
    EXPECT_EQ(prelit.GetScriptStateName(11), nullptr);
    EXPECT_STREQ(spec.GetScriptParamName(0), "shiniess");
    EXPECT_EQ(spec.GetScriptParamName(-1), nullptr);
}

TEST_F(PipelineScriptParam, DefaultStatesAndFunctions)
{
    cPipelineInterfaceWarp warp;
    // Room for the six states has to exist before the defaults are written, because a position
    // outside the allocated range is refused.
    script->AllocStates(warp.GetNumScriptStates());
    warp.SetDefaultScriptStates(script);
    EXPECT_EQ(script->GetState(0), 1u); // use_dsdt
    EXPECT_EQ(script->GetState(2), 5u); // dst_blend
    EXPECT_EQ(script->GetState(5), 2u); // cull
    script->AllocFunctions(warp.GetNumScriptParams());
    warp.SetDefaultScriptFunctions(script);
    // The cast is unchecked but keeps a null pointer null, so the assertion still works. The type
    // test after it is what shows that reading a matrix from the function makes sense.
    auto* dsdt = static_cast<cShaderFunctionComplex*>(script->GetFunction(1));
    ASSERT_NE(dsdt, nullptr);
    EXPECT_EQ(dsdt->GetType(), SHADER_FUNCTION_MATRIXSCALE);
    // The diagonal 0.1, 0, 1 tells a scale per axis from a uniform one.
    const m4x4 m = dsdt->GetMat4x4();
    EXPECT_EQ(m[0][0], 0.1f);
    EXPECT_EQ(m[1][1], 0.0f);
    EXPECT_EQ(m[2][2], 1.0f);
    EXPECT_EQ(script->GetFunction(2), dsdt); // equal defaults share one function
    // One reference for slot 1 and one for slot 2, as both hold the same function.
    EXPECT_EQ(dsdt->GetRef(), 2);
    EXPECT_EQ(script->GetFunction(0)->GetType(), SHADER_FUNCTION_VECTOR);

    cPipelineInterfacePertRR pertRR;
    cRenderPipelineScriptParam* other = cRenderPipelineScriptParam::Create();
    other->AllocFunctions(pertRR.GetNumScriptParams());
    pertRR.SetDefaultScriptFunctions(other);
    EXPECT_EQ(other->GetFunction(11)->GetValue(), 0.2f); // p0_bump11
    EXPECT_EQ(other->GetFunction(22)->GetValue(), 0.02f);
    EXPECT_EQ(other->GetFunction(23)->GetValue(), -0.33f);
    // Destroy takes the pointer by reference and clears it, which the next line checks.
    cRenderPipelineScriptParam::Destroy(other);
    EXPECT_EQ(other, nullptr);
}

TEST_F(PipelineScriptParam, ScriptParametersListTheParameterDrivenFunctions)
{
    script->AllocFunctions(8);
    const float values[4] = {0, 1, 2, 0};
    cShaderFunction* param = functions.CreateFunction("PARAM", values, 2);
    cShaderFunction* sin2 = functions.CreateFunction("SINPARAM2", values, 4);
    script->SetFunction(3, param);
    script->SetFunction(5, sin2);
    EXPECT_EQ(script->GetNumParam1Functions(), 1);
    // The lists are counted from 0 on their own, apart from the slots: the function in slot 3 is
    // entry 0 of the first list, and the one in slot 5 is entry 0 of the second.
    EXPECT_EQ(script->GetParam1Function(0), param);
    EXPECT_EQ(script->GetNumParam2Functions(), 1);
    EXPECT_EQ(script->GetParam2Function(0), sin2);
    EXPECT_EQ(script->GetParam2Function(1), nullptr);
    // Replacing slot 3 must also take the old function off the list. The count goes from 2 to 3
    // when the constant is created and back to 2 when PARAM loses its last holder.
    script->SetFunction(3, functions.CreateConstantFunction(4.0f));
    EXPECT_EQ(script->GetNumParam1Functions(), 0);
    EXPECT_EQ(functions.GetNumFunctions(), 2); // the replaced PARAM was released
    script->DeleteAllFunctions();
    EXPECT_EQ(functions.GetNumFunctions(), 0);
}

TEST_F(PipelineScriptParam, ScriptParameterPositionsAreChecked)
{
    script->AllocStates(2);
    script->AllocFunctions(1);
    test::LogCapture log;
    // Two states give positions 0 and 1, so 2 and -1 miss on either side. Reading position 2
    // afterwards gives 0, not the 9 that was refused.
    script->SetState(2, 9);
    script->SetState(-1, 9);
    EXPECT_EQ(script->GetState(2), 0u);
    script->SetFunction(1, functions.CreateConstantFunction(1.0f)); // refused and released
    EXPECT_EQ(functions.GetNumFunctions(), 0);
    script->SetTexture(0, nullptr);
    EXPECT_EQ(script->GetTexture(0), nullptr);
    EXPECT_NE(log.Text().find("Pipeline script state 2 outside the 2 given"), std::string::npos);
    // A request above the limit is cut down to the limit, not refused.
    script->AllocFunctions(300);
    EXPECT_EQ(script->GetNumFunctions(), cRenderPipelineScriptParam::MAX_FUNCTIONS);
}

TEST(PipelineInterface, DefaultParameterBlocks)
{
    const auto block = [](cRenderPipelineInterface& object)
    {
        cRenderPipelineParam* param = cRenderPipelineParam::Create();
        param->Init(object.GetParamSize());
        // The filler makes a field that the defaults skip show up: four such bytes read as
        // 2139062143 or as about 3.4e38, never as 0 or 1. The caller owns the returned block and
        // must destroy it.
        std::memset(param->GetMemZone(0), 0x7F, object.GetParamSize());
        object.SetDefaultPipelineParam(param);
        return param;
    };
    cPipelineInterfacePertRR pertRR;
    cRenderPipelineParam* p = block(pertRR);
    const m4x4 m = p->GetValueM4x4(0);
    EXPECT_EQ(m[0][0], 0.5f);
    EXPECT_EQ(m[0][1], 0.0f);
    EXPECT_EQ(m[3][0], 0.5f);
    EXPECT_EQ(m[3][3], 1.0f);
    cRenderPipelineParam::Destroy(p);
    cPipelineInterfaceShadowed shadowed;
    p = block(shadowed);
    EXPECT_EQ(p->GetValueM4x4(0)[2][2], 1.0f);
    // The matrix takes bytes 0 to 63, so the float sits at 64 and completes the 68 bytes of the
    // block.
    EXPECT_EQ(p->GetValueFloat(64), 1.0f);
    cRenderPipelineParam::Destroy(p);
    cPipelineInterfaceASky sky;
    p = block(sky);
    // The OR is 0 only when both integers are 0.
    EXPECT_EQ(p->GetValueInt(0) | p->GetValueInt(4), 0);
    cRenderPipelineParam::Destroy(p);
}

TEST(PipelineInterface, PertRRInstanceFollowsTheObject)
{
    // Holds only while no other PertRR object is alive. The inner braces end the object's life so
    // that the last check sees the pointer cleared.
    EXPECT_EQ(cPipelineInterfacePertRR::GetInstance(), nullptr);
    {
        cPipelineInterfacePertRR pertRR;
        EXPECT_EQ(cPipelineInterfacePertRR::GetInstance(), &pertRR);
        EXPECT_STREQ(pertRR.GetDefaultRSD("anything"), "RSDPertRR");
        EXPECT_EQ(pertRR.SetRenderTarget(), 0);
    }
    EXPECT_EQ(cPipelineInterfacePertRR::GetInstance(), nullptr);
}

TEST(PipelineInterface, ToonDefaultsByParameterAndIndex)
{
    EXPECT_EQ(cPipelineInterfaceToon::GetStaticParamSize(), 2.0f);
    EXPECT_EQ(cPipelineInterfaceToon::GetParam(1, 3), 1.0f);
    EXPECT_EQ(cPipelineInterfaceToon::GetParam(0, 0), 0.01f);
    EXPECT_EQ(cPipelineInterfaceToon::GetParam(0, 1), 0.0f);
    // Two parameters exist, 0 and 1, so 2 and -1 lie just outside on either side and read as 0.
    EXPECT_EQ(cPipelineInterfaceToon::GetParam(2, 0), 0.0f);
    EXPECT_EQ(cPipelineInterfaceToon::GetParam(-1, 0), 0.0f);
}

TEST(PipelineInterface, SkyProjectionSeenFromBelow)
{
    // Each row is a position, two coordinates to be written (9) and two floats to be kept (7). The
    // rows point straight up, along the horizon and nowhere.
    float vertices[3][7] = {{0, 1, 0, 9, 9, 7, 7}, {1, 0, 0, 9, 9, 7, 7}, {0, 0, 0, 9, 9, 7, 7}};
    tRSDASkySource source{&vertices[0][0], 3, nullptr, 0};
    cPipelineInterfaceASky::CreateMAP(&source);
    EXPECT_EQ(vertices[0][3], 0.0f);
    EXPECT_EQ(vertices[0][4], 0.0f);
    // On the horizon both coordinates come to 0.8 / sqrt(2) = 0.5657, while straight up gives 0.
    EXPECT_NEAR(vertices[1][3], 0.5657f, 1e-4f);
    EXPECT_NEAR(vertices[1][4], 0.5657f, 1e-4f);
    EXPECT_EQ(vertices[1][5], 7.0f); // the last two floats are left alone
    // A zero-length position has no direction. A NaN from dividing by its length would fail this
    // check.
    EXPECT_NEAR(vertices[2][3], 0.0f, 1e-6f);
}
} // namespace
