// A terrain frame on the Direct3D device (llvmpipe, 640 x 640): the 1025 x 1025 hills drawn by
// the engine's colour-map kind at the default detail setting (block selection, node cache and the
// mesh batches), against a direct OpenGL draw of the same view at full resolution: every cell of
// every block in the view, two triangles a cell, from one static vertex buffer. Both frames are
// checked to cover the screen's ground with the same silhouette; processor time of the drawing thread, each
// frame ending with glFinish. Goal: the detail setting at least 4x faster.
#include "dx_bench_device.h"
#include "gl_camera.h"
#include "gl_program.h"
#include "pipelines_frames.h"
#include "ratio_reporter.h"
#include "support/test_support.h"
#include "terrain_bench_desc.h"

#include "quorblet/render_camera.h"
#include "quorblet/terrain.h"
#include "quorblet/texture.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
constexpr int kTargetSize = 640;
// The drawn share of the screen below which a frame counts as not drawn (the sky half is empty).
constexpr int kMinDrawnPixels = kTargetSize * kTargetSize / 4;
// The share of pixels where both frames agree on ground or sky: the detail setting's screen error
// moves the horizon by a pixel or two.
constexpr double kMinAgreement = 0.98;

struct tScene
{
    tScene()
    {
        if (!dx.Ready()) return;
        const unsigned groundColour = 0xFF4A7A30u;
        cTexture::SaveTga(dir.File("ground.tga").c_str(), 1, 1, &groundColour);
        dx.CreateManagers(dir.Path().c_str());
        // The builder's block shader "textures/terrain" is no script name: blocks fall back on this.
        shaderManager->ExecuteBuffer(
            "function DefaultTerrainShader() BeginShader(); BufferType(SHADER_MESH); Cull(SHADER_NONE); "
            "FogDisable(); BeginStage(); Texture('ground.tga'); EndStage(); EndShader(); end");
        terrain = mapbuilder::BuildTerrain(bench::HillsTerrain());
        if (!terrain) return;
        terrain->AfterLoad(1);
        cTerrain::SetDetail(2);
        const tVect3 eye{700.0f, 0.0f, 600.0f};
        float ground = 0.0f;
        terrain->GetHeight(eye.x, eye.z, ground);
        camera.SetProjection(75.0f, 1.0f, 1.0f, 0.5f, 1500.0f);
        camera.SetPlaneFar(1500.0f); // the terrain refines out to the far plane
        camera.SetPosRot({eye.x, ground + 25.0f, eye.z}, {eye.x + 600.0f, ground - 40.0f, eye.z + 450.0f},
                         0.0f);
        render->SetCamera(camera);
    }
    ~tScene() { Release(); }
    tScene(const tScene&) = delete;
    tScene& operator=(const tScene&) = delete;

    bool Ready() const { return dx.Ready() && terrain; }
    void Release()
    {
        if (!dx.Ready()) return;
        terrain.reset();
        dx.Close();
    }

    test::TempDir dir;
    bench::cBenchDeviceDX dx{"TerrainFrameBench", kTargetSize};
    std::unique_ptr<cTerrain> terrain;
    cRenderCamera camera;
};

tScene& TheScene()
{
    static tScene scene;
    return scene;
}

void EngineFrame(tScene& scene)
{
    render->BeginFrame(0xFF000000u);
    render->SetCamera(scene.camera);
    scene.terrain->Mark(scene.camera.GetPosition());
    scene.terrain->Flush();
    render->Flush();
    render->EndFrame(0);
}

void DetailSetting(benchmark::State& state)
{
    tScene& scene = TheScene();
    if (!scene.Ready())
    {
        state.SkipWithError("no device or terrain");
        return;
    }
    EngineFrame(scene);
    if (bench::DrawnPixels(kTargetSize) < kMinDrawnPixels)
    {
        state.SkipWithError("the terrain did not cover the ground");
        return;
    }
    for (auto _ : state)
    {
        EngineFrame(scene);
        glFinish();
    }
    state.counters["triangles"] = bench::OnePassFrameTriangles([&scene] { EngineFrame(scene); });
    state.counters["lod error"] = cTerrain::GetLodError();
}

const char* const kVertexShader = R"(#version 450 core
layout(location = 0) in vec3 inPosition;
uniform mat4 uViewProj;
void main()
{
    gl_Position = uViewProj * vec4(inPosition, 1.0);
}
)";
const char* const kFragmentShader = R"(#version 450 core
layout(location = 0) out vec4 outColour;
void main()
{
    outColour = vec4(0.29, 0.48, 0.19, 1.0);
}
)";

// Every cell of the blocks whose bound lies in the camera's view, two triangles each, at the
// terrain's own heights.
std::vector<float> FullResolutionView(const tScene& scene)
{
    const cTerrain& terrain = *scene.terrain;
    const tVect3 unit = terrain.GetUnitSizes(), origin = terrain.GetPos();
    const int cells = 1 << bench::kTerrainLevels;
    std::vector<float> out;
    const auto at = [&](int gx, int gz)
    {
        const float x = origin.x + float(gx) * unit.x, z = origin.z + float(gz) * unit.z;
        float y = 0.0f;
        terrain.GetHeight(x, z, y);
        out.insert(out.end(), {x, y, z});
    };
    for (int bz = 0; bz < bench::kTerrainBlocks; ++bz)
        for (int bx = 0; bx < bench::kTerrainBlocks; ++bx)
        {
            const int gx0 = bx * cells, gz0 = bz * cells;
            const tAABB bound{
                {origin.x + float(gx0) * unit.x, terrain.GetBound().min.y, origin.z + float(gz0) * unit.z},
                {origin.x + float(gx0 + cells) * unit.x, terrain.GetBound().max.y,
                 origin.z + float(gz0 + cells) * unit.z}};
            if (!scene.camera.BoxInView(bound, 0x3F)) continue;
            for (int z = gz0; z < gz0 + cells; ++z)
                for (int x = gx0; x < gx0 + cells; ++x)
                {
                    for (auto [dx, dz] : {std::pair{0, 0}, {1, 0}, {1, 1}})
                        at(x + dx, z + dz);
                    for (auto [dx, dz] : {std::pair{0, 0}, {1, 1}, {0, 1}})
                        at(x + dx, z + dz);
                }
        }
    return out;
}

// The full-resolution view in one static buffer with a flat-coloured program; the program and
// vertex array it found are restored when it goes.
class cFullResolution
{
public:
    explicit cFullResolution(const std::vector<float>& vertices) : m_count(GLsizei(vertices.size() / 3))
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &m_previousProgram);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &m_previousVertexArray);
        m_program = bench::LinkProgram(kVertexShader, kFragmentShader);
        m_viewProj = glGetUniformLocation(m_program, "uViewProj");
        glCreateBuffers(1, &m_buffer);
        glNamedBufferStorage(m_buffer, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), 0);
        glCreateVertexArrays(1, &m_array);
        glEnableVertexArrayAttrib(m_array, 0);
        glVertexArrayAttribBinding(m_array, 0, 0);
        glVertexArrayAttribFormat(m_array, 0, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayVertexBuffer(m_array, 0, m_buffer, 0, 3 * sizeof(float));
    }
    ~cFullResolution()
    {
        glUseProgram(GLuint(m_previousProgram));
        glBindVertexArray(GLuint(m_previousVertexArray));
        glDeleteVertexArrays(1, &m_array);
        glDeleteBuffers(1, &m_buffer);
        glDeleteProgram(m_program);
    }
    cFullResolution(const cFullResolution&) = delete;
    cFullResolution& operator=(const cFullResolution&) = delete;

    GLsizei Triangles() const { return m_count / 3; }

    void Draw(const cRenderCamera& camera)
    {
        bench::BeginDirectFrame();
        glUseProgram(m_program);
        float viewProj[4][4];
        bench::ViewProjection(camera, viewProj);
        glProgramUniformMatrix4fv(m_program, m_viewProj, 1, GL_FALSE, &viewProj[0][0]);
        glBindVertexArray(m_array);
        glDrawArrays(GL_TRIANGLES, 0, m_count);
        glBindVertexArray(GLuint(m_previousVertexArray));
    }

private:
    GLsizei m_count = 0;
    GLint m_previousProgram = 0;
    GLint m_previousVertexArray = 0;
    GLuint m_program = 0;
    GLint m_viewProj = -1;
    GLuint m_buffer = 0;
    GLuint m_array = 0;
};

void FullResolution(benchmark::State& state)
{
    tScene& scene = TheScene();
    if (!scene.Ready())
    {
        state.SkipWithError("no device or terrain");
        return;
    }
    EngineFrame(scene);
    const std::vector<bool> detail = bench::DrawnMask(kTargetSize);
    cFullResolution frame(FullResolutionView(scene));
    frame.Draw(scene.camera);
    glFinish();
    const std::vector<bool> full = bench::DrawnMask(kTargetSize);
    // The device presents its frame upside down to GL: the direct draw's rows read bottom up.
    size_t same = 0;
    for (size_t y = 0; y < size_t(kTargetSize); ++y)
        for (size_t x = 0; x < size_t(kTargetSize); ++x)
            same += full[(kTargetSize - 1 - y) * kTargetSize + x] == detail[y * kTargetSize + x];
    const double agreement = double(same) / double(full.size());
    state.counters["silhouette agreement"] = agreement;
    if (std::count(full.begin(), full.end(), true) < kMinDrawnPixels || agreement < kMinAgreement)
    {
        state.SkipWithError("the full-resolution view and the detail setting's differ");
        return;
    }
    for (auto _ : state)
    {
        frame.Draw(scene.camera);
        glFinish();
    }
    state.counters["triangles"] = double(frame.Triangles());
}

BENCHMARK(DetailSetting)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
BENCHMARK(FullResolution)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
} // namespace

int main(int argc, char** argv)
{
    const int result = bench::RunWithRatios(
        argc, argv,
        {{"DetailSetting", "FullResolution",
          "Terrain frame: full resolution / the detail setting (goal >= 4: four times as fast)"}});
    TheScene().Release();
    return result;
}
