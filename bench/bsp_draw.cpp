// The level's frame draw on the Direct3D device (llvmpipe) against two direct OpenGL peers on the
// same context: the floor, which draws only the surfaces the camera can see (those of the leaves
// in its visibility row and view) from one static vertex buffer per shader, and the unculled
// draw, which draws every surface of the level from one static buffer. The level is a 6 x 6 grid
// of rooms with pillars (about 5,500 brushes); the camera stands in a middle room looking along a
// row of doors, so visibility hides most of the level. Processor time of the drawing thread per
// frame; each frame ends with glFinish.
#include "bsp_grid_level.h"
#include "dx_bench_device.h"
#include "gl_camera.h"
#include "gl_program.h"
#include "pipelines_frames.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/render_camera.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture.h"
#include "ratio_reporter.h"
#include "support/test_support.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <vector>

namespace
{
constexpr int kTargetSize = 640;
constexpr int kGridSide = 6;

struct tEngine
{
    tEngine()
    {
        if (!dx.Ready()) return;
        const unsigned white = 0xFFFFFFFFu;
        cTexture::SaveTga(dir.File("white.tga").c_str(), 1, 1, &white);
        dx.CreateManagers(dir.Path().c_str());
        shaderManager->ExecuteBuffer(
            "function BenchWall() BeginShader(); BufferType(SHADER_BSP); Cull(SHADER_NONE); "
            "FogDisable(); BeginStage(); Texture('white.tga'); EndStage(); EndShader(); end");
        mapbuilder::tDescription description;
        std::string error;
        mapbuilder::Parse(bench::GridOfRooms(kGridSide) +
                              "shader -1000 -1000 -1000 1000 1000 1000 BenchWall\n",
                          description, error);
        const std::string map = dir.File("grid.bsp");
        if (!mapbuilder::WriteLevel(description, map.c_str(), true)) return;
        if (!tree.Load(map.c_str(), LOAD_RENDER | LOAD_VIS | LOAD_GEOMETRY | LOAD_MODELS)) return;
        camera.SetProjection(75.0f, 1.0f, 1.0f, 0.05f, 500.0f);
        camera.SetPosRot({24.5f, 1.7f, 4.5f}, {60.0f, 1.7f, 4.5f}, 0.0f);
        render->SetCamera(camera);
        loaded = true;
    }
    ~tEngine() { Release(); }
    tEngine(const tEngine&) = delete;
    tEngine& operator=(const tEngine&) = delete;

    bool Ready() const { return dx.Ready() && loaded; }
    void Release()
    {
        if (!dx.Ready()) return;
        tree.Free();
        render->ChangePipeline(nullptr);
        dx.Close();
    }

    test::TempDir dir;
    bench::cBenchDeviceDX dx{"BspDrawBench", kTargetSize};
    cBspTree tree;
    cRenderCamera camera;
    bool loaded = false;
};

tEngine& TheEngine()
{
    static tEngine engine;
    return engine;
}

void Frame(tEngine& engine)
{
    render->BeginFrame(0xFF000000u);
    render->SetCamera(engine.camera);
    engine.tree.Draw();
    render->Flush();
    render->EndFrame(0);
}

void Engine(benchmark::State& state)
{
    tEngine& engine = TheEngine();
    bench::MeasureEngineFrames(state, engine.Ready(), kTargetSize, [&engine] { Frame(engine); });
    if (!engine.Ready()) return;
    state.counters["leaves"] = engine.tree.GetNumVisLeafs();
    state.counters["triangles"] = bench::OnePassFrameTriangles([&engine] { Frame(engine); });
}

const char* const kVertexShader = R"(#version 450 core
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inUv;
uniform mat4 uViewProj;
out vec2 vUv;
void main()
{
    gl_Position = uViewProj * vec4(inPosition, 1.0);
    vUv = inUv;
}
)";
const char* const kFragmentShader = R"(#version 450 core
in vec2 vUv;
uniform sampler2D uTexture;
layout(location = 0) out vec4 outColour;
void main()
{
    outColour = texture(uTexture, vUv);
}
)";

// The surfaces of one static buffer, drawn with a textured program; the program and vertex array
// it found are restored when it goes.
class cDirectFrame
{
public:
    explicit cDirectFrame(const std::vector<int>& surfaces)
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &m_previousProgram);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &m_previousVertexArray);
        const tBspLevel& level = TheEngine().tree.Level();
        std::vector<float> vertices;
        for (int s : surfaces)
        {
            const tVXBsp* v = level.surfVerts.data() + level.surfVertStarts[size_t(s)];
            const uint16_t* idx = level.surfIndices.data() + level.surfIndexStarts[size_t(s)];
            for (int i = 0; i < level.surfs[size_t(s)].numIndices; ++i)
            {
                const tVXBsp& p = v[idx[i]];
                vertices.insert(vertices.end(), {p.pos.x, p.pos.y, p.pos.z, p.u, p.v});
            }
        }
        m_count = GLsizei(vertices.size() / 5);
        m_program = bench::LinkProgram(kVertexShader, kFragmentShader);
        m_viewProj = glGetUniformLocation(m_program, "uViewProj");
        glCreateBuffers(1, &m_buffer);
        glNamedBufferStorage(m_buffer, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), 0);
        glCreateVertexArrays(1, &m_array);
        for (GLuint a : {0u, 1u})
        {
            glEnableVertexArrayAttrib(m_array, a);
            glVertexArrayAttribBinding(m_array, a, 0);
        }
        glVertexArrayAttribFormat(m_array, 0, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribFormat(m_array, 1, 2, GL_FLOAT, GL_FALSE, 3 * sizeof(float));
        glVertexArrayVertexBuffer(m_array, 0, m_buffer, 0, 5 * sizeof(float));
        const uint32_t white = 0xFFFFFFFFu;
        glCreateTextures(GL_TEXTURE_2D, 1, &m_texture);
        glTextureStorage2D(m_texture, 1, GL_RGBA8, 1, 1);
        glTextureSubImage2D(m_texture, 0, 0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    }
    ~cDirectFrame()
    {
        glUseProgram(GLuint(m_previousProgram));
        glBindVertexArray(GLuint(m_previousVertexArray));
        glDeleteTextures(1, &m_texture);
        glDeleteVertexArrays(1, &m_array);
        glDeleteBuffers(1, &m_buffer);
        glDeleteProgram(m_program);
    }
    cDirectFrame(const cDirectFrame&) = delete;
    cDirectFrame& operator=(const cDirectFrame&) = delete;
    cDirectFrame(cDirectFrame&& other) = delete;

    GLsizei Triangles() const { return m_count / 3; }

    void Draw(const cRenderCamera& camera)
    {
        bench::BeginDirectFrame();
        glUseProgram(m_program);
        float viewProj[4][4];
        bench::ViewProjection(camera, viewProj);
        glProgramUniformMatrix4fv(m_program, m_viewProj, 1, GL_FALSE, &viewProj[0][0]);
        // The device keeps the texture it bound on unit 0 in its state cache: give it back.
        GLint previousTexture = 0;
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
        glBindTextureUnit(0, m_texture);
        glBindVertexArray(m_array);
        glDrawArrays(GL_TRIANGLES, 0, m_count);
        glBindTextureUnit(0, GLuint(previousTexture));
        glBindVertexArray(GLuint(m_previousVertexArray));
    }

private:
    GLint m_previousProgram = 0;
    GLint m_previousVertexArray = 0;
    GLuint m_program = 0;
    GLint m_viewProj = -1;
    GLuint m_buffer = 0;
    GLuint m_array = 0;
    GLuint m_texture = 0;
    GLsizei m_count = 0;
};

// The surfaces the camera sees: those of the leaves the engine's last pass marked, which are the
// leaves in the camera leaf's row whose bound lies in view.
std::vector<int> VisibleSurfaces(tEngine& engine)
{
    Frame(engine);
    std::vector<int> surfaces;
    const tBspLevel& level = engine.tree.Level();
    for (size_t s = 0; s < level.surfs.size(); ++s)
        if (level.surfs[s].drawFrame == engine.tree.GetDrawFrame()) surfaces.push_back(int(s));
    return surfaces;
}

std::vector<int> AllSurfaces(tEngine& engine)
{
    std::vector<int> surfaces(engine.tree.Level().surfs.size());
    for (size_t s = 0; s < surfaces.size(); ++s)
        surfaces[s] = int(s);
    return surfaces;
}

template <class tSurfaces> void Direct(benchmark::State& state, tSurfaces surfacesOf)
{
    tEngine& engine = TheEngine();
    if (!engine.Ready())
    {
        state.SkipWithError("no device");
        return;
    }
    cDirectFrame frame(surfacesOf(engine));
    for (auto _ : state)
    {
        frame.Draw(engine.camera);
        glFinish();
    }
    state.counters["triangles"] = double(frame.Triangles());
}

void DirectVisible(benchmark::State& state)
{
    Direct(state, VisibleSurfaces);
}

void DirectUnculled(benchmark::State& state)
{
    Direct(state, AllSurfaces);
}

BENCHMARK(Engine)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
BENCHMARK(DirectVisible)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
BENCHMARK(DirectUnculled)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
} // namespace

int main(int argc, char** argv)
{
    const int result = bench::RunWithRatios(
        argc, argv,
        {{"Engine", "DirectVisible",
          "Level draw: visible triangles in one static buffer / the level's Draw (goal >= 0.77: at most "
          "1.3x the floor)"},
         {"Engine", "DirectUnculled",
          "Level draw: the whole level unculled / the level's Draw (goal >= 3: three times as fast)"}});
    TheEngine().Release();
    return result;
}
