// One frame through cRenderDX against the same triangles drawn directly in OpenGL on the same
// context: a few thousand sprites of the dynamic batch (flushed whenever the batch fills) and a
// few hundred immediate meshes, each with its own world matrix. Processor time of the drawing
// thread per frame; each frame ends with glFinish so no work is left queued between frames.
#include "d3d8/stream_ring.h"
#include "dx_bench_device.h"
#include "gl_program.h"
#include "pipelines_frames.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture_manager.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace
{
using namespace platform;

constexpr int kTargetSize = 256;
constexpr int kSprites = 3000;
constexpr int kMeshes = 400;
// The engine's batch flushes when its vertex bytes would overflow: the reference draws its
// sprites in chunks of the same size.
constexpr int kSpritesPerChunk = cRender::BATCH_VERTEX_BYTES / int(sizeof(tVXColor)) / 4;

const char* const kShaders =
    "function SpriteColour() BeginShader(); ZFunc(SHADER_ALWAYS); BufferType(SHADER_MESH); BeginStage(); "
    "ColorGen(SHADER_VERTEX_COLOR); EndStage(); EndShader(); end\n"
    "function MeshColour() BeginShader(); ZFunc(SHADER_ALWAYS); BufferType(SHADER_MESH); Cull(SHADER_NONE); "
    "BeginStage(); MaterialDiffuse(1, 0.5, 0.25, 1); ColorGen(SHADER_CUSTOM); EndStage(); EndShader(); end\n";

// Sprite i: a 6 x 6 pixel square somewhere on the target, its own colour.
tRenderRect<float> SpriteRect(int i)
{
    const float left = float((i * 7) % (kTargetSize - 6)), top = float((i * 13) % (kTargetSize - 6));
    return {left, top, left + 6, top + 6};
}

unsigned SpriteColour(int i)
{
    return 0xFF000000u | (unsigned(i) * 2654435761u >> 8);
}

// A unit cube with a normal per face: 24 vertices, 36 indices.
struct tCube
{
    tCube()
    {
        const float s[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int face = 0; face < 6; ++face)
        {
            const int axis = face / 2;
            const float side = face % 2 ? 1.0f : -1.0f;
            for (int corner = 0; corner < 4; ++corner)
            {
                float p[3];
                p[axis] = side;
                p[(axis + 1) % 3] = s[corner][0];
                p[(axis + 2) % 3] = s[corner][1];
                tVXMesh& v = vertices[face * 4 + corner];
                v.pos = {p[0], p[1], p[2]};
                v.nor = {axis == 0 ? side : 0.0f, axis == 1 ? side : 0.0f, axis == 2 ? side : 0.0f};
                v.u = s[corner][0];
                v.v = s[corner][1];
            }
            const unsigned short base = static_cast<unsigned short>(face * 4);
            const unsigned short quad[6] = {0, 1, 2, 0, 2, 3};
            for (int k = 0; k < 6; ++k)
                indices[face * 6 + k] = static_cast<unsigned short>(base + quad[k]);
        }
    }
    tVXMesh vertices[24];
    unsigned short indices[36];
};

// Mesh j's world matrix: a cube of half-size 0.2 in front of the default camera.
m4x4 MeshWorld(int j)
{
    m4x4 world = i4x4;
    world.m[0][0] = world.m[1][1] = world.m[2][2] = 0.2f;
    world.m[3][0] = float(j % 20) * 0.4f - 4.0f;
    world.m[3][1] = float(j / 20 % 20) * 0.4f - 4.0f;
    world.m[3][2] = 10.0f + float(j % 7);
    return world;
}

// The device, its shader manager and the two shaders, on a hidden window, for the whole program.
struct tEngine
{
    tEngine()
    {
        if (!dx.Ready()) return;
        textureManager = new cTextureManager;
        shaderManager = new cShaderManager;
        shaderManager->ExecuteBuffer(kShaders);
        spriteShader = shaderManager->LoadShader("SpriteColour");
        meshShader = shaderManager->LoadShader("MeshColour");
    }
    ~tEngine() { Release(); }
    tEngine(const tEngine&) = delete;
    tEngine& operator=(const tEngine&) = delete;

    void Release()
    {
        if (!dx.Ready()) return;
        shaderManager->DeleteShader(spriteShader);
        shaderManager->DeleteShader(meshShader);
        delete shaderManager;
        shaderManager = nullptr;
        delete textureManager;
        textureManager = nullptr;
        dx.Close();
    }

    bench::cBenchDeviceDX dx{"RenderDXBench", kTargetSize};
    int spriteShader = -1;
    int meshShader = -1;
};

tEngine& TheEngine()
{
    static tEngine engine;
    return engine;
}

void EngineFrame(tEngine& engine, const tCube& cube)
{
    const tRenderRect<float> uv{0, 0, 1, 1};
    cRenderDX& dx = engine.dx.Device();
    dx.BeginFrame(0xFF000000u);
    for (int i = 0; i < kSprites; ++i)
        dx.DrawSprite(SpriteRect(i), uv, engine.spriteShader, SpriteColour(i));
    for (int j = 0; j < kMeshes; ++j)
        dx.DrawMesh(const_cast<tVXMesh*>(cube.vertices), 24, const_cast<unsigned short*>(cube.indices), 36,
                    MeshWorld(j), engine.meshShader, RENDER_VERTEX_MESH);
    dx.EndFrame();
}

void Engine(benchmark::State& state)
{
    tEngine& engine = TheEngine();
    const tCube cube;
    const bool ready = engine.dx.Ready() && engine.spriteShader >= 0 && engine.meshShader >= 0;
    bench::MeasureEngineFrames(state, ready, kTargetSize, [&engine, &cube] { EngineFrame(engine, cube); });
}

const char* const kSpriteVertexShader = R"(#version 450 core
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inColour;
uniform vec2 uScale;
out vec4 vColour;
void main()
{
    gl_Position = vec4(inPosition.xy * uScale + vec2(-1.0, 1.0), 0.5, 1.0);
    vColour = inColour;
}
)";

// Row-vector matrices as the engine stores them: read as GLSL columns they are transposed, so
// the product runs right to left.
const char* const kMeshVertexShader = R"(#version 450 core
layout(location = 0) in vec3 inPosition;
uniform mat4 uWorld;
uniform mat4 uViewProj;
out vec4 vColour;
void main()
{
    gl_Position = uViewProj * (uWorld * vec4(inPosition, 1.0));
    vColour = vec4(1.0, 0.5, 0.25, 1.0);
}
)";

const char* const kFragmentShader = R"(#version 450 core
in vec4 vColour;
layout(location = 0) out vec4 outColour;
void main()
{
    outColour = vColour;
}
)";

constexpr UINT kRingBytes = 256u << 10;

// The reference's programs, streamed buffers and vertex arrays, bound while it draws; the
// program and vertex array it found are restored when it goes.
class cDirectFrame
{
public:
    cDirectFrame()
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &m_previousProgram);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &m_previousVertexArray);
        m_spriteProgram = bench::LinkProgram(kSpriteVertexShader, kFragmentShader);
        glProgramUniform2f(m_spriteProgram, glGetUniformLocation(m_spriteProgram, "uScale"),
                           2.0f / kTargetSize, -2.0f / kTargetSize);
        m_meshProgram = bench::LinkProgram(kMeshVertexShader, kFragmentShader);
        m_worldLocation = glGetUniformLocation(m_meshProgram, "uWorld");
        glProgramUniformMatrix4fv(m_meshProgram, glGetUniformLocation(m_meshProgram, "uViewProj"), 1,
                                  GL_FALSE, &TheEngine().dx.Device().GetViewProjMatrix().m[0][0]);
        glCreateVertexArrays(2, m_arrays);
        Layout(m_arrays[0]);
        glEnableVertexArrayAttrib(m_arrays[0], 1);
        glVertexArrayAttribBinding(m_arrays[0], 1, 0);
        glVertexArrayAttribFormat(m_arrays[0], 1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE,
                                  offsetof(tVXColor, color));
        Layout(m_arrays[1]);
        m_sprites.resize(size_t(kSpritesPerChunk) * 4);
        m_spriteIndices.resize(size_t(kSpritesPerChunk) * 6);
    }
    ~cDirectFrame()
    {
        glUseProgram(GLuint(m_previousProgram));
        glBindVertexArray(GLuint(m_previousVertexArray));
        glDeleteVertexArrays(2, m_arrays);
        glDeleteProgram(m_spriteProgram);
        glDeleteProgram(m_meshProgram);
    }
    cDirectFrame(const cDirectFrame&) = delete;
    cDirectFrame& operator=(const cDirectFrame&) = delete;

    void Draw(const tCube& cube)
    {
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glUseProgram(m_spriteProgram);
        glBindVertexArray(m_arrays[0]);
        for (int first = 0; first < kSprites; first += kSpritesPerChunk)
            DrawSprites(first, std::min(kSpritesPerChunk, kSprites - first));
        glUseProgram(m_meshProgram);
        glBindVertexArray(m_arrays[1]);
        for (int j = 0; j < kMeshes; ++j)
        {
            const m4x4 world = MeshWorld(j);
            glProgramUniformMatrix4fv(m_meshProgram, m_worldLocation, 1, GL_FALSE, &world.m[0][0]);
            DrawStreamed(m_arrays[1], sizeof(tVXMesh), cube.vertices, sizeof cube.vertices, cube.indices, 36);
        }
    }

private:
    // Position at attribute 0 from stream 0; the buffers are bound per draw.
    void Layout(GLuint array)
    {
        glEnableVertexArrayAttrib(array, 0);
        glVertexArrayAttribBinding(array, 0, 0);
        glVertexArrayAttribFormat(array, 0, 3, GL_FLOAT, GL_FALSE, 0);
    }

    // Copies a draw's vertices and indices into the persistently mapped ring and draws from there.
    void DrawStreamed(GLuint array, size_t stride, const void* vertices, size_t vertexBytes,
                      const unsigned short* indices, int indexCount)
    {
        const UINT indexBytes = UINT(indexCount * sizeof(unsigned short));
        m_ring.Reserve(UINT(vertexBytes) + indexBytes + 8);
        const GLintptr vertexOffset = m_ring.Push(vertices, UINT(vertexBytes));
        const GLintptr indexOffset = m_ring.Push(indices, indexBytes);
        glVertexArrayVertexBuffer(array, 0, m_ring.Buffer(), vertexOffset, GLsizei(stride));
        GLuint& elements = m_elementBuffers[array == m_arrays[0] ? 0 : 1];
        if (elements != m_ring.Buffer()) glVertexArrayElementBuffer(array, elements = m_ring.Buffer());
        glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT,
                       reinterpret_cast<const void*>(indexOffset));
    }

    void DrawSprites(int first, int count)
    {
        for (int k = 0; k < count; ++k)
        {
            const tRenderRect<float> r = SpriteRect(first + k);
            const unsigned colour = SpriteColour(first + k);
            tVXColor* v = &m_sprites[size_t(k) * 4];
            v[0] = {{r.left, r.top, 0}, colour, 0, 0};
            v[1] = {{r.right, r.top, 0}, colour, 1, 0};
            v[2] = {{r.right, r.bottom, 0}, colour, 1, 1};
            v[3] = {{r.left, r.bottom, 0}, colour, 0, 1};
            const unsigned short base = static_cast<unsigned short>(k * 4);
            unsigned short* i = &m_spriteIndices[size_t(k) * 6];
            i[0] = base;
            i[1] = static_cast<unsigned short>(base + 1);
            i[2] = static_cast<unsigned short>(base + 2);
            i[3] = base;
            i[4] = static_cast<unsigned short>(base + 2);
            i[5] = static_cast<unsigned short>(base + 3);
        }
        DrawStreamed(m_arrays[0], sizeof(tVXColor), m_sprites.data(), size_t(count) * 4 * sizeof(tVXColor),
                     m_spriteIndices.data(), count * 6);
    }

    GLint m_previousProgram = 0;
    GLint m_previousVertexArray = 0;
    GLuint m_spriteProgram = 0;
    GLuint m_meshProgram = 0;
    GLint m_worldLocation = -1;
    // The streaming a careful GL program does: one ring mapped for good, never orphaned per draw.
    platform::d3d8::cStreamRing m_ring{kRingBytes, 4};
    GLuint m_arrays[2] = {};
    GLuint m_elementBuffers[2] = {}; // the ring's buffer each array has as its index buffer
    std::vector<tVXColor> m_sprites;
    std::vector<unsigned short> m_spriteIndices;
};

void DirectOpenGL(benchmark::State& state)
{
    const tCube cube;
    bench::MeasureDirectFrames(
        state, TheEngine().dx.Ready(), [] { return cDirectFrame(); },
        [&cube](cDirectFrame& frame) { frame.Draw(cube); });
}

BENCHMARK(Engine)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
BENCHMARK(DirectOpenGL)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunEngineAgainstDirect(
        argc, argv,
        "Sprites and meshes, direct OpenGL time / cRenderDX time (goal >= 0.77: at most 1.3x the time)",
        TheEngine());
}
