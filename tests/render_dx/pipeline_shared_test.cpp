// The pieces every Direct3D pipeline shares: the test-only capability filter, and script states
// and parameters read with their kinds checked.
#include "d3d8/caps_filter.h"
#include "dx_fixture.h"
#include "render/dx/pipelines/script_inputs.h"
#include "render/dx/render_dx.h"

#include "quorblet/render_pipeline_interfaces.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/shader.h"
#include "quorblet/shader_function_manager.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace
{
using namespace platform;

// Checks that a scoped filter narrows what GetDeviceCaps reports and that cScriptInputs reads
// script states and functions with a default for whatever does not fit. The first fixture needs a
// real device; the second builds only a parameter block filled from a Warp interface's defaults.
// Its tests overwrite a few slots, read them back through Inputs(), and compare both the values
// and the captured log text. The readers of one test share one reports object, so repeated
// complaints can be counted across simulated draws.
class PipelineCapsFilter : public test::DXDeviceTest
{
};

// The device's capability words, opened to the test.
struct cCapabilityReader : cRenderDX
{
    using cRenderDX::GetCapability;
};

// The unfiltered caps are read first, so the last block can compare against them once the filter's
// scope has closed.
TEST_F(PipelineCapsFilter, NarrowsWhatTheDeviceReportsForItsLifetime)
{
    D3DCAPS8 full{};
    ASSERT_EQ(m_device->GetDeviceCaps(&full), D3D_OK);
    {
        // Lives until the closing brace; each caps query inside this block sees the narrowed
        // values.
        d3d8::cCapsFilterScope filter({1, true, true, true, 8.0f});
        D3DCAPS8 caps{};
        ASSERT_EQ(m_device->GetDeviceCaps(&caps), D3D_OK);
        EXPECT_EQ(caps.MaxSimultaneousTextures, 1u);
        EXPECT_EQ(caps.MaxTextureBlendStages, 1u);
        // The high word of a shader version is a type tag, so both sides are masked:
        // D3DVS_VERSION(1, 0) becomes 0x0100, and anything lower means no vertex shaders.
        EXPECT_LT(caps.VertexShaderVersion & 0xFFFF, D3DVS_VERSION(1, 0) & 0xFFFF);
        EXPECT_LT(caps.PixelShaderVersion & 0xFFFF, D3DPS_VERSION(1, 0) & 0xFFFF);
        EXPECT_EQ(caps.MaxPixelShaderValue, 8.0f);

        // The engine's own capability words are filled from the same device, so they have to
        // follow the narrowed caps too.
        tRenderCapability capability{};
        cCapabilityReader::GetCapability(0, m_d3d, m_device, capability);
        EXPECT_EQ(capability.word[RENDER_CAP_MAX_STAGES], 1);
        EXPECT_EQ(capability.word[RENDER_CAP_ENV_BUMP], 0);
        EXPECT_EQ(capability.word[RENDER_CAP_PROJECTIVE_TEXTURES], 0);
        EXPECT_EQ(capability.word[29], 0); // projected bump mapping
    }
    D3DCAPS8 after{};
    ASSERT_EQ(m_device->GetDeviceCaps(&after), D3D_OK);
    EXPECT_EQ(after.MaxSimultaneousTextures, full.MaxSimultaneousTextures);
    EXPECT_EQ(after.TextureOpCaps, full.TextureOpCaps);
    EXPECT_EQ(after.VertexShaderVersion, full.VertexShaderVersion);
}

// A Warp interface's defaults, published the way the shader manager publishes its functions.
class PipelineScriptInputs : public ::testing::Test
{
protected:
    // The function manager is published before the defaults are set, and each Alloc call sizes its
    // table before the matching SetDefault call fills it.
    void SetUp() override
    {
        cShader::m_pFunctionManager = &functions;
        script->AllocStates(warp.GetNumScriptStates());
        warp.SetDefaultScriptStates(script);
        script->AllocFunctions(warp.GetNumScriptParams());
        warp.SetDefaultScriptFunctions(script);
    }
    // The block is destroyed while the function manager is still published; only then is the
    // static pointer cleared.
    void TearDown() override
    {
        cRenderPipelineScriptParam::Destroy(script);
        cShader::m_pFunctionManager = nullptr;
    }
    cScriptInputs Inputs(const cRenderPipelineScriptParam* param)
    {
        return cScriptInputs(param, warp.Defaults(), warp.DefaultCount(), "WarpDX", reports);
    }

    cShaderFunctionManager functions;
    cReadableInterface<cPipelineInterfaceWarp> warp;
    cRenderPipelineScriptParam* script = cRenderPipelineScriptParam::Create();
    cScriptInputReports reports;
    test::LogCapture log;
};

// Slot 0 is replaced by a vector built from four constants, while slot 1 keeps its default matrix.
// Every read finds the kind it asks for, so the log must stay empty.
TEST_F(PipelineScriptInputs, ReadsFunctionsOfTheRightKind)
{
    const float values[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    cShaderFunction* parts[4];
    for (int i = 0; i < 4; ++i)
        parts[i] = functions.CreateFunction("CONSTANT", &values[i], 1);
    script->SetFunction(0, functions.CreateFunctionComplex("VECTOR", parts, 4));

    const cScriptInputs inputs = Inputs(script);
    const tColor color = inputs.Vector(0);
    EXPECT_EQ(color.r, 0.25f);
    EXPECT_EQ(color.a, 1.0f);
    const m4x4 dsdt = inputs.Matrix(1);
    EXPECT_EQ(dsdt[0][0], 0.1f);
    EXPECT_EQ(dsdt[1][1], 0.0f);
    EXPECT_EQ(dsdt[2][2], 1.0f);
    EXPECT_EQ(inputs.State(0, 7), 1u);  // use_dsdt
    // Index 40 has no state, so the second argument, 7, comes back and nothing is logged.
    EXPECT_EQ(inputs.State(40, 7), 7u); // beyond the states
    EXPECT_EQ(log.Text(), "");
}

TEST_F(PipelineScriptInputs, WrongKindsAndStatesFallBackToTheDefaultsWithOneLine)
{
    const float one = 3.0f;
    script->SetFunction(0, functions.CreateFunction("CONSTANT", &one, 1)); // "color" wants a vector
    cShaderFunction* matrix = script->GetFunction(1);
    // The same function ends up in slots 1 and 2, so it takes a second reference before it is
    // stored again.
    matrix->AddRef();
    script->SetFunction(2, matrix); // "dudv_mat" stays a matrix
    // As an index this is far outside the table of 3 used below, so TableState returns its
    // fallback, 2.
    script->SetState(5, 0xFFFFFFFFu);

    // Three rounds stand for three draws with the same faults; each builds a new reader, but the
    // reports object carries over.
    for (int draw = 0; draw < 3; ++draw)
    {
        const cScriptInputs inputs = Inputs(script);
        const tColor color = inputs.Vector(0);
        EXPECT_EQ(color.r, 1.0f);
        EXPECT_EQ(color.a, 1.0f);
        // The scalar in slot 0 is still readable as a scalar; only the vector and matrix reads of
        // it fall back.
        EXPECT_EQ(inputs.Constant(0), 3.0f);
        EXPECT_EQ(inputs.Matrix(0)[0][0], 1.0f);
        EXPECT_EQ(inputs.Matrix(2)[0][0], 0.1f);
        EXPECT_EQ(inputs.Constant(2), 0.1f); // a matrix read as a scalar: the default's first value
        EXPECT_EQ(inputs.TableState(5, 3, 2), 2u);
    }
    const std::string text = log.Text();
    EXPECT_NE(text.find("Pipeline 'WarpDX': script parameter 0 is not a vector"), std::string::npos) << text;
    // The second search starts just past the first hit and must find nothing: one line in all,
    // despite several mismatched slots and three rounds.
    EXPECT_EQ(text.find("Pipeline", text.find("Pipeline") + 1), std::string::npos) << text;

    // A different parameter block gets a line of its own although the reports object is shared.
    // Its state 9 lies outside a table of 2, so the fallback 1 is returned.
    cRenderPipelineScriptParam* other = cRenderPipelineScriptParam::Create();
    other->AllocStates(1);
    other->SetState(0, 9);
    EXPECT_EQ(Inputs(other).TableState(0, 2, 1), 1u);
    EXPECT_NE(log.Text().find("script state 0 lies outside its table"), std::string::npos);
    cRenderPipelineScriptParam::Destroy(other);
}

// A null block is a valid input: parameters come from the interface's defaults, states from the
// caller's fallback, and nothing is logged.
TEST_F(PipelineScriptInputs, NoScriptParametersGiveTheDefaults)
{
    const cScriptInputs inputs = Inputs(nullptr);
    EXPECT_EQ(inputs.Vector(0).g, 1.0f);
    EXPECT_EQ(inputs.Matrix(2)[0][0], 0.1f);
    EXPECT_EQ(inputs.Matrix(7)[3][3], 1.0f); // no such parameter: identity
    EXPECT_EQ(inputs.State(3, 4), 4u);
    EXPECT_EQ(log.Text(), "");
}
} // namespace
