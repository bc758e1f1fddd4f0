// Shaders drawn through render pipelines: the pipeline a script names, with its states, parameter
// functions and stage textures; the built-in shaders on the stand-in pipelines; and fixed-function
// descriptions converted to built-in pipelines when pipelines are forced.
#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_interfaces.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/shader.h"
#include "quorblet/shader_function_complex.h"
#include "quorblet/shader_texture.h"

#include "render/shader/shader_manager_fixture.h"

#include <gtest/gtest.h>

namespace
{
// Device pipelines of the recording device ("REC"): one with a parameter block, one without an
// interface.
class cBlockPipeline : public cRenderPipeline
{
public:
    // The factory returns a new object on each call and keeps no pointer to it, so ownership
    // passes to the caller. The result is void* because that is the signature the replicators
    // below are given.
    static void* Instance() { return new cBlockPipeline; }
    // Attaching an interface here gives shaders on this pipeline a parameter block with defaults.
    // cBarePipeline leaves this call out, and that is its only functional difference.
    cBlockPipeline() { SetPipelineInterface(cPipelineInterfaceShadowed::CreateObject()); }
    const char* GetName() override { return "BlockPipeREC"; }
};
class cBarePipeline : public cRenderPipeline
{
public:
    static void* Instance() { return new cBarePipeline; }
    const char* GetName() override { return "BarePipeREC"; }
};
// These objects are built during static initialisation, before any test runs, so the names are
// known by the time a script asks for them. A script writes 'BlockPipe' and gets the pipeline
// named "BlockPipeREC", with the device's suffix added to the name it gave.
cRenderPipelineReplicator g_blockPipeline("BlockPipeREC", &cBlockPipeline::Instance, nullptr);
cRenderPipelineReplicator g_barePipeline("BarePipeREC", &cBarePipeline::Instance, nullptr);

// Adds short accessors by shader index to the manager fixture. Shader and State expect the index
// of a loaded shader, while PipelineName also takes the -1 of a failed load.
class ShaderPipeline : public test::ShaderManagerTest
{
protected:
    // The flag is static and would outlive the test that sets it, turning fixed-function shaders
    // of later tests into pipeline shaders. GoogleTest calls TearDown after a failed ASSERT too,
    // so the reset does not depend on the test reaching its end.
    void TearDown() override
    {
        cShader::m_bForcePipelines = 0;
        ShaderManagerTest::TearDown();
    }

    cShader* Shader(int index) { return manager->GetShader(index); }
    // Gives "none" both for a negative index and for a shader without a pipeline, so the tables
    // below can compare strings without a null case. The const_cast is needed because GetName is
    // not a const method.
    const char* PipelineName(int index)
    {
        const cRenderPipeline* pipeline = index >= 0 ? Shader(index)->GetRenderPipeline() : nullptr;
        return pipeline ? const_cast<cRenderPipeline*>(pipeline)->GetName() : "none";
    }
    // Reads through the script parameters without a null check. They are null when the pipeline
    // could not be built, so a test should establish that the pipeline exists before asking for a
    // state.
    unsigned State(int index, int state)
    {
        return Shader(index)->GetRenderPipelineScriptParam()->GetState(state);
    }
};

TEST_F(ShaderPipeline, BuiltInPipelineShadersUseTheStandInsAndDraw)
{
    // These are the first three shaders loaded, which is why the script shader further down is
    // expected at index 3.
    const int prelit = manager->LoadShader("DefaultRSDShaderPrelit");
    const int lit = manager->LoadShader("DefaultRSDShaderLit");
    const int spec = manager->LoadShader("DefaultRSDSpec");
    EXPECT_EQ(log.Text().find("could not be instanced"), std::string::npos) << log.Text();
    EXPECT_STREQ(PipelineName(prelit), "Prelit");
    EXPECT_STREQ(PipelineName(lit), "Lit");
    EXPECT_STREQ(PipelineName(spec), "Spec");

    cRenderPipelineScriptParam* param = Shader(prelit)->GetRenderPipelineScriptParam();
    // Fatal on purpose: the next line dereferences texture 0, which must exist.
    ASSERT_EQ(param->GetNumTextures(), 1);
    EXPECT_GE(param->GetTexture(0)->GetTexture(0), 0);
    EXPECT_EQ(param->GetNumStates(), 11);
    // State 7 is the culling mode. The script does not set it here, so this is the default, and
    // later tests change it with DrawingState(7, ...) and Cull().
    EXPECT_EQ(param->GetState(7), unsigned{SHADER_CCW});
    EXPECT_EQ(param->GetNumFunctions(), 2);
    EXPECT_EQ(Shader(spec)->GetRenderPipelineScriptParam()->GetNumTextures(), 2);

    // A second shader of the same pipeline shares its instance.
    EXPECT_EQ(manager->LoadShader("DefaultRSDShaderPrelit"), prelit);
    // Index 3 also shows that loading "DefaultRSDShaderPrelit" a second time added no entry.
    ASSERT_EQ(Load("OtherPrelit", "BeginPipeline('Prelit'); BeginStage(); "
                                  "Texture('textures/Other.tga'); EndStage(); EndPipeline();"),
              3);
    EXPECT_EQ(Shader(3)->GetRenderPipeline(), Shader(prelit)->GetRenderPipeline());
    // One reference for each shader using the pipeline: prelit and OtherPrelit make 2. The
    // repeated LoadShader above returned the existing shader and took no further reference.
    EXPECT_EQ(Shader(prelit)->GetRenderPipeline()->GetRef(), 2);

    // Drawing hands the geometry to the pipeline, which becomes the device's pipeline.
    cRenderPipeline* pipeline = Shader(lit)->GetRenderPipeline();
    pipeline->Process(nullptr, &Shader(lit)->GetState(), Shader(lit)->GetRenderPipelineScriptParam(),
                      Shader(lit)->GetRenderPipelineParam());
    EXPECT_EQ(device.GetPipeline(), pipeline);
    EXPECT_NE(pipeline->GetPipelineInterface(), nullptr);
    // Detaches the pipeline while it still exists. Otherwise the device would go on naming it as
    // current while the fixture takes down the shaders that hold it.
    device.ChangePipeline(nullptr);
}

TEST_F(ShaderPipeline, ScriptStatesParametersAndTexturesReachThePipeline)
{
    // 4294967295 is 0xFFFFFFFF, the word that stands for "not set", so state 9 is named in the
    // script and still keeps its default. Three stages are given to a pipeline that takes two, to
    // show that the surplus is dropped without failing the load.
    const int index =
        Load("Chosen", "BeginPipeline('LitDP'); DrawingState(7, SHADER_NONE); "
                       "DrawingState(9, 4294967295); SetParam(0, 'PARAM', 2, 1); "
                       "BeginStage(); Texture('textures/Light.tga'); EndStage(); "
                       "BeginStage(); Texture('textures/Other.tga'); EndStage(); "
                       "BeginStage(); Texture('textures/Other.tga'); EndStage(); EndPipeline();");
    ASSERT_GE(index, 0);
    EXPECT_STREQ(PipelineName(index), "LitDP");
    EXPECT_EQ(State(index, 7), unsigned{SHADER_NONE});
    EXPECT_EQ(State(index, 9), unsigned{SHADER_ADD}); // the default word keeps the default
    // The script does not mention state 0, so setting states 7 and 9 must leave its default alone.
    EXPECT_EQ(State(index, 0), 1u);
    cRenderPipelineScriptParam* param = Shader(index)->GetRenderPipelineScriptParam();
    EXPECT_EQ(param->GetNumTextures(), 2); // at most the interface's maximum
    ASSERT_EQ(Shader(index)->GetNumParamFunctions(), 1);
    // Both lists must hold the same object, not equal copies: a parameter applied through the
    // shader's list then shows up in the function the pipeline reads.
    EXPECT_EQ(Shader(index)->GetParamFunction(0), param->GetFunction(0));
    EXPECT_EQ(param->GetFunction(0)->GetType(), SHADER_FUNCTION_PARAM);
}

TEST_F(ShaderPipeline, PipelineValuesLiveInTheShadersBlock)
{
    const std::string stages = "BeginStage(); Texture('textures/Light.tga'); EndStage(); "
                               "BeginStage(); Texture('textures/Other.tga'); EndStage(); ";
    // The script uses the name without the device suffix, and the next line expects the full name.
    const int index = Load("Block", "BeginPipeline('BlockPipe'); " + stages + "EndPipeline();");
    ASSERT_STREQ(PipelineName(index), "BlockPipeREC");
    cShader& shader = *Shader(index);
    ASSERT_NE(shader.GetRenderPipelineParam(), nullptr);
    EXPECT_EQ(shader.GetRenderPipelineValueFloat(64), 1.0f); // the interface's default
    m4x4 matrix = i4x4;
    matrix[3][2] = 7.0f;
    // Offsets count bytes. A 4x4 matrix of four-byte floats at 0 covers bytes 0 to 63, so the
    // value at 64 is its direct neighbour and neither write may disturb the other.
    shader.SetRenderPipelineValue(0, matrix);
    shader.SetRenderPipelineValue(64, 3);
    EXPECT_EQ(shader.GetRenderPipelineValueM4x4(0)[3][2], 7.0f);
    EXPECT_EQ(shader.GetRenderPipelineValueInt(64), 3);
    shader.SetRenderPipelineValue(66, 1.0f); // does not fit: ignored
    // A four-byte write at 66 would cover bytes 66 to 69 and so change the upper half of the value
    // at 64. Reading 3 again shows that nothing was written, not even the part that overlaps.
    EXPECT_EQ(shader.GetRenderPipelineValueInt(64), 3);
    // An offset beyond the block gives null instead of a pointer past its end, so callers have to
    // check the result.
    EXPECT_EQ(shader.GetRenderPipelineMemZone(100), nullptr);

    log.Clear();
    // The same stages as before, so the missing interface alone accounts for the empty script
    // parameters and the zero read below.
    const int bare = Load("Bare", "BeginPipeline('BarePipe'); " + stages + "EndPipeline();");
    EXPECT_NE(log.Text().find("WARNING:Pipeline BarePipeREC does not have an interface class"),
              std::string::npos);
    EXPECT_STREQ(PipelineName(bare), "BarePipeREC"); // kept, with empty script parameters
    EXPECT_EQ(Shader(bare)->GetRenderPipelineScriptParam()->GetNumTextures(), 0);
    EXPECT_EQ(Shader(bare)->GetRenderPipelineValueFloat(0), 0.0f); // no block: reads zero
}

TEST_F(ShaderPipeline, PipelinesThatCannotBeBuiltAreReported)
{
    struct tCase
    {
        const char* body;
        const char* message;
    };
    // Three ways to fail: a name no pipeline is registered under, an empty name, and a known
    // pipeline given one stage where it needs two.
    const tCase cases[] = {
        {"BeginPipeline('Nowhere'); EndPipeline();", "Pipeline 'Nowhere' could not be instanced"},
        {"BeginPipeline(''); EndPipeline();", "Shader 'Failing' names no pipeline"},
        {"BeginPipeline('Spec'); BeginStage(); Texture('textures/Light.tga'); EndStage(); EndPipeline();",
         "Shader 'Failing': pipeline 'Spec' need 2 stages"},
    };
    for (const tCase& c : cases)
    {
        log.Clear();
        const int index = Load("Failing", c.body);
        // The shader itself still loads and gets an index; only its pipeline and script parameters
        // are missing. Compare the nil case at the end, where the script stops with an error and
        // the load returns -1.
        ASSERT_GE(index, 0) << c.body;
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
        EXPECT_EQ(Shader(index)->GetRenderPipeline(), nullptr) << c.body;
        EXPECT_EQ(Shader(index)->GetRenderPipelineScriptParam(), nullptr) << c.body;
        // Frees the name. A name that is already loaded returns the existing shader, so without
        // this the next body would not be run.
        manager->DeleteShader(index);
    }
    // 'Spec' is a pipeline that exists, so its case is the one that could leave an instance behind
    // when the stage count is refused.
    EXPECT_EQ(pipelines.GetNumInstances(), 0);
    log.Clear();
    EXPECT_EQ(Load("NoName", "BeginPipeline(nil);"), -1); // a script error: the shader does not load
    EXPECT_NE(log.Text().find("Couldn't load shader 'NoName'"), std::string::npos) << log.Text();
}

TEST_F(ShaderPipeline, ForcedPipelinesConvertFixedFunctionShaders)
{
    // Has to be set before Load, because the conversion takes place while the shader is being
    // loaded.
    cShader::m_bForcePipelines = 1;
    // The stage is left open so that each case can append its own calls before closing it with
    // EndStage().
    const char* stage = "BeginStage(); Texture('textures/Light.tga'); ";
    // A later stage that replaces would make validation drop the stages before it.
    const std::string next = std::string(stage) + "StageOp(SHADER_MODULATE); ";
    struct tCase
    {
        std::string body;
        const char* pipeline;
    };
    // One plain stage becomes Prelit, vertex light makes it Lit, and a specular material on top
    // makes it Spec. A second, modulated stage selects the DP variants, and an environment-mapped
    // one is accepted only together with vertex light. Three stages, or an FX buffer with two,
    // have no match and give "none".
    const tCase cases[] = {
        {std::string("BufferType(SHADER_FX); ") + stage + "EndStage();", "ParticleTank"},
        {std::string("BufferType(SHADER_FX); ") + stage + "EndStage(); " + next + "EndStage();", "none"},
        {std::string(stage) + "EndStage();", "Prelit"},
        {std::string(stage) + "ColorGen(SHADER_VERTEX_LIGHT); EndStage();", "Lit"},
        {std::string(stage) + "ColorGen(SHADER_VERTEX_LIGHT); MaterialSpecular(0.5, 0.5, 0.5); EndStage();",
         "Spec"},
        {std::string(stage) + "EndStage(); " + next + "EndStage();", "PrelitDP"},
        {std::string(stage) + "ColorGen(SHADER_VERTEX_LIGHT); EndStage(); " + next +
             "MappingSource(SHADER_ENV); EndStage();",
         "LitDP"},
        {std::string(stage) + "EndStage(); " + next + "MappingSource(SHADER_ENV); EndStage();", "none"},
        {std::string(stage) + "EndStage(); " + next + "EndStage(); " + next + "EndStage();", "none"},
    };
    for (const tCase& c : cases)
    {
        const int index = Load("Converted", c.body);
        ASSERT_GE(index, 0) << c.body;
        EXPECT_STREQ(PipelineName(index), c.pipeline) << c.body;
        EXPECT_EQ(Shader(index)->GetNumPasses(1), 0) << c.body; // never fixed passes as well
        // Lets the next case reuse the name "Converted" and drops the reference to the pipeline,
        // which the instance count after the loop depends on.
        manager->DeleteShader(index);
    }
    // The log is not cleared inside the loop, so the message from the unlit environment case can
    // still be found here.
    EXPECT_NE(log.Text().find("Env texture is only supported by the lit pipeline!"), std::string::npos);
    EXPECT_EQ(pipelines.GetNumInstances(), 0);
}

TEST_F(ShaderPipeline, ConversionCarriesBlendDepthColourAndMatrix)
{
    cShader::m_bForcePipelines = 1;
    // Each call leaves a mark in the states or functions checked below. The states start from the
    // opposite values where they can: depth writing is on and culling is CCW by default.
    const int index =
        Load("Blended", "ZWriteDisable(); Cull(SHADER_NONE); BeginStage(); "
                        "Texture('textures/Light.tga'); Translate(0.25, 0.5); "
                        "ColorGen(SHADER_VERTEX_COLOR); MaterialDiffuse(0.5, 0.25, 1, 1); EndStage(); "
                        "BeginBlend(SHADER_BLEND + SHADER_ALPHATEST); SrcBlend(SHADER_SRCALPHA); "
                        "DestBlend(SHADER_INVSRCALPHA); AlphaCompare(100); EndBlend();");
    ASSERT_GE(index, 0);
    ASSERT_STREQ(PipelineName(index), "Prelit");
    // In order of state number: ZWriteDisable gives 0, blending on gives 1, then the two blend
    // factors, alpha test on gives 1, its comparison, the reference 100 from AlphaCompare, and the
    // culling mode. The last entry is state 8, which the script leaves at 0.
    const unsigned expected[] = {
        0, 1, SHADER_SRCALPHA, SHADER_INVSRCALPHA, 1, SHADER_GREATEREQUAL, 100, SHADER_NONE, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(State(index, i), expected[i]) << "state " << i;
    EXPECT_TRUE(Shader(index)->GetBlend() & SHADER_BLENDS_FRAME);
    cRenderPipelineScriptParam* param = Shader(index)->GetRenderPipelineScriptParam();
    // The type is asserted before the static_cast below, which checks nothing itself and would be
    // undefined behaviour on another kind of function.
    ASSERT_EQ(param->GetFunction(0)->GetType(), SHADER_FUNCTION_VECTOR);
    const tColor colour = static_cast<cShaderFunctionComplex*>(param->GetFunction(0))->GetColor();
    EXPECT_FLOAT_EQ(colour.r, 0.25f); // red, green, blue, alpha from alpha, red, green, blue
    EXPECT_FLOAT_EQ(colour.a, 0.5f);
    ASSERT_EQ(param->GetFunction(1)->GetType(), SHADER_FUNCTION_MATRIXTRANSLATE);
    const m4x4 matrix = static_cast<cShaderFunctionComplex*>(param->GetFunction(1))->GetMat4x4();
    // The translation sits in the fourth row, so Translate(0.25, 0.5) lands in [3][0] and [3][1].
    EXPECT_FLOAT_EQ(matrix[3][0], 0.25f);
    EXPECT_FLOAT_EQ(matrix[3][1], 0.5f);
}
} // namespace
