// The sky tests' shader, dome and frame.
#include "pipeline_sky_fixture.h"

#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_interfaces.h"
#include "quorblet/render_pipeline_script_param.h"
#include "quorblet/rsd_geometry.h"
#include "quorblet/shader.h"
#include "quorblet/shader_function_manager.h"
#include "quorblet/shader_manager.h"
#include "support/test_support.h"
#include "support/tga_bytes.h"

#include <string>

namespace test
{
// Builds a sixteen-stage sky shader from generated one-row textures, draws a flat dome with it and
// hands back the pixels. LoadSky has to run first, because the parameter setters and Frame look
// the shader up through m_shader. Between loading and drawing, a test may replace script
// parameters with constant functions. The detail cap is a static of the sky interface that Frame
// overwrites, so it is saved here and put back in TearDown.
void SkyPipelineTest::SetUp()
{
    PipelineTest::SetUp();
    m_previousCap = cPipelineInterfaceASky::m_skymode;
}

// The shader is released before the base class tears down, and skipped when none was loaded.
void SkyPipelineTest::TearDown()
{
    if (m_shader >= 0) ReleaseShader(m_shader);
    cPipelineInterfaceASky::m_skymode = m_previousCap;
    PipelineTest::TearDown();
}

// Each texture becomes an image as wide as its vector is long and one texel high, used by the
// stage of the same index. The assertions leave only this function, so a caller goes on after a
// failed load.
void SkyPipelineTest::LoadSky(const std::array<std::vector<unsigned>, 16>& textures)
{
    std::string stages;
    for (size_t i = 0; i < textures.size(); ++i)
    {
        const std::string name = "sky" + std::to_string(i) + ".tga";
        WriteWholeFile(dir.File(name), EncodeTga(textures[i], int(textures[i].size()), 1, {2, 32, 0x28}));
        stages += "BeginStage(); Texture('" + name + "'); EndStage(); ";
    }
    Mount(dir.Path());
    m_shader = LoadShader("Sky", "BeginPipeline('ASky'); " + stages + "EndPipeline();");
    ASSERT_GE(m_shader, 0);
    // Confirms that the script name 'ASky' was resolved to the Direct3D pipeline.
    ASSERT_STREQ(shaderManager->GetShader(m_shader)->GetRenderPipeline()->GetName(), "ASkyDX");
}

// The quad fills the whole target, since Frame sets identity view and projection. Set 0 holds v at
// 0.5 while u runs from 0 to 1, reading a one-row texture from left to right; set 1 spans the unit
// square. With across true these coordinates reach CreateRSD as written; otherwise CreateMAP
// processes the source first. The result is null when there is no sky interface.
cRSDGeometry* SkyPipelineTest::MakeDome(bool across)
{
    // x, y, z, then set 0 (u, v) and set 1 (u, v).
    float vertices[4][7] = {{-1, 1, 0.5f, 0, 0.5f, 0, 0},
                            {1, 1, 0.5f, 1, 0.5f, 1, 0},
                            {1, -1, 0.5f, 1, 0.5f, 1, 1},
                            {-1, -1, 0.5f, 0, 0.5f, 0, 1}};
    unsigned short indices[] = {0, 1, 2, 0, 2, 3};
    // Points into the local arrays, so it is valid only during this call.
    tRSDASkySource source{&vertices[0][0], 4, indices, 6};
    if (!across) cPipelineInterfaceASky::CreateMAP(&source);
    cPipelineInterfaceASky* sky = cPipelineInterfaceASky::GetInstance();
    return sky ? sky->CreateRSD(&source) : nullptr;
}

void SkyPipelineTest::SetVector(int parameter, const tColor& colour)
{
    cShaderFunctionManager* functions = cShader::m_pFunctionManager;
    cShaderFunction* parts[4] = {
        functions->CreateConstantFunction(colour.r), functions->CreateConstantFunction(colour.g),
        functions->CreateConstantFunction(colour.b), functions->CreateConstantFunction(colour.a)};
    cShaderFunction* vector = functions->CreateFunctionComplex("VECTOR", parts, 4);
    // All four parts are constants, so evaluating once at time 0 gives the value for every later
    // frame.
    vector->Evaluate(0.0f);
    shaderManager->GetShader(m_shader)->GetRenderPipelineScriptParam()->SetFunction(parameter, vector);
}

// Builds a translation matrix function with z fixed at 0, evaluated once like the vector above.
void SkyPipelineTest::SetTranslation(int parameter, float x, float y)
{
    cShaderFunctionManager* functions = cShader::m_pFunctionManager;
    cShaderFunction* parts[3] = {functions->CreateConstantFunction(x), functions->CreateConstantFunction(y),
                                 functions->CreateConstantFunction(0.0f)};
    cShaderFunction* matrix = functions->CreateFunctionComplex("MATRIXTRANSLATE", parts, 3);
    matrix->Evaluate(0.0f);
    shaderManager->GetShader(m_shader)->GetRenderPipelineScriptParam()->SetFunction(parameter, matrix);
}

void SkyPipelineTest::SetConstant(int parameter, float value)
{
    shaderManager->GetShader(m_shader)->GetRenderPipelineScriptParam()->SetFunction(
        parameter, cShader::m_pFunctionManager->CreateFunction("CONSTANT", &value, 1));
}

// A null dome draws nothing, leaving the opaque black clear colour and a pass count of 0.
std::vector<uint32_t> SkyPipelineTest::Frame(cRSDGeometry* dome, int detailCap, float haze, float stormPhase,
                                             int* passes)
{
    cPipelineInterfaceASky::m_skymode = detailCap;
    cShader* shader = shaderManager->GetShader(m_shader);
    shader->SetRenderPipelineValue(0, haze);
    shader->SetRenderPipelineValue(4, stormPhase);
    EXPECT_EQ(Render()->BeginFrame(0xFF000000u), 1);
    Render()->SetView(i4x4);
    Render()->SetProj(i4x4);
    // The triangle counter keeps running, so its value before the draw is subtracted afterwards.
    // The dome has two triangles: a rise of 6 means 3 passes.
    const int triangles = cRender::GetTnlTriangleCount();
    if (dome) dome->Draw(m_shader, nullptr, nullptr, nullptr);
    if (passes) *passes = (cRender::GetTnlTriangleCount() - triangles) / 2;
    Render()->EndFrame();
    return m_device.ReadBackBuffer();
}
} // namespace test
