// One frame of eight-layer terrain batches through the blended-terrain pipeline (lock, write,
// unlock, DrawBlendTerrainDX, as the terrain's flush does) against the same passes drawn directly
// in OpenGL on the same context: per batch the positions and indices streamed, then three passes
// of layer pairs times the colour map, the first opaque, the others added. Processor time of the
// drawing thread per frame; each frame ends with glFinish so no work is left queued between frames.
#include "d3d8/stream_ring.h"
#include "dx_bench_device.h"
#include "gl_program.h"
#include "pipelines_frames.h"
#include "quorblet/file_manager.h"
#include "quorblet/render_camera.h"
#include "quorblet/render_pipeline_manager.h"
#include "quorblet/rsd_manager.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture_manager.h"
#include "ratio_reporter.h"
#include "render/dx/pipelines/blend_ter_pipe_dx.h"
#include "render/dx/pipelines/terrain_buffers_dx.h"
#include "support/test_support.h"
#include "support/tga_bytes.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kTargetSize = 128;
constexpr int kBatches = 8;
constexpr int kGrid = 32; // vertices along a side of a batch
constexpr int kLayers = 8;
constexpr int kColourMap = 2 * kLayers;
constexpr int kTextureSize = 32;
constexpr int kTextureLevels = 6; // 32 down to 1
constexpr float kDepth = 0.5f;
constexpr float kTileWidth = 0.5f, kTileHeight = 1.0f;

struct tTerrainBatchData
{
    std::vector<float> positions; // x, y, z
    std::vector<uint16_t> indices;
    float origin[3];
};

// Batch b: a grid over one of eight tiles of the target (four across, two down).
tTerrainBatchData Batch(int b)
{
    tTerrainBatchData batch;
    const float x0 = -1.0f + kTileWidth * float(b % 4), y0 = 1.0f - kTileHeight * float(b / 4);
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i)
            batch.positions.insert(batch.positions.end(),
                                   {x0 + kTileWidth * float(i) / float(kGrid - 1),
                                    y0 - kTileHeight * float(j) / float(kGrid - 1), kDepth});
    for (int j = 0; j + 1 < kGrid; ++j)
        for (int i = 0; i + 1 < kGrid; ++i)
        {
            const auto at = [](int x, int y) { return static_cast<uint16_t>(y * kGrid + x); };
            batch.indices.insert(batch.indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j),
                                                       at(i + 1, j + 1), at(i, j + 1)});
        }
    batch.origin[0] = x0;
    batch.origin[1] = 0.0f;
    batch.origin[2] = kDepth;
    return batch;
}

// Texture t of the block: masks (even) fade across, layers (odd) and the colour map are noise.
std::vector<unsigned> Texels(int t)
{
    std::vector<unsigned> pixels;
    for (int y = 0; y < kTextureSize; ++y)
        for (int x = 0; x < kTextureSize; ++x)
        {
            const unsigned noise = unsigned(x * 73 + y * 151 + t * 37) * 2654435761u >> 8;
            pixels.push_back(t % 2 == 0 && t < kColourMap
                                 ? unsigned(x * 255 / (kTextureSize - 1) / kLayers) << 24
                                 : 0xFF000000u | (noise & 0x7F7F7F));
        }
    return pixels;
}

std::string TextureName(int t)
{
    return "terrain" + std::to_string(t) + ".tga";
}

// The device with the render globals, the terrain shader and the batches, for the whole program.
struct tEngine
{
    tEngine()
    {
        if (!dx.Ready()) return;
        std::string stages;
        for (int t = 0; t <= kColourMap; ++t)
        {
            test::WriteWholeFile(dir.File(TextureName(t)),
                                 test::EncodeTga(Texels(t), kTextureSize, kTextureSize, {2, 32, 0x28}));
            stages += "BeginStage(); Texture('" + TextureName(t) + "'); EndStage(); ";
        }
        dx.CreateManagers(dir.Path().c_str());
        std::string values;
        for (int j = 0; j < kLayers; ++j)
            values += "SetParam(" + std::to_string(2 * j) + ", 'CONSTANT', " + std::to_string(j + 2) + "); ";
        shaderManager->ExecuteBuffer(("function Terrain() BeginShader(); BeginPipeline('BlendTerPipe'); " +
                                      stages + values + "EndPipeline(); EndShader(); end")
                                         .c_str());
        shader = shaderManager->LoadShader("Terrain");
        for (int b = 0; b < kBatches; ++b)
            batches.push_back(Batch(b));
        // Looking along z at the target, which spans -1 ... 1 across and up.
        camera.SetParallel(2.0f, 2.0f);
        camera.SetZ(0.25f, 1.0f, 0.0f, 0.0f);
        camera.SetViewMatrix(i4x4);
    }
    ~tEngine() { Release(); }
    tEngine(const tEngine&) = delete;
    tEngine& operator=(const tEngine&) = delete;

    bool Ready() const { return dx.Ready() && shader >= 0; }

    void Release()
    {
        if (!dx.Ready()) return;
        render->ChangePipeline(nullptr);
        if (shader >= 0) shaderManager->DeleteShader(shader);
        dx.Close();
    }

    test::TempDir dir;
    bench::cBenchDeviceDX dx{"TerrainBench", kTargetSize};
    int shader = -1;
    std::vector<tTerrainBatchData> batches;
    cRenderCamera camera;
};

tEngine& TheEngine()
{
    static tEngine engine;
    return engine;
}

// One frame of every batch through the pipeline; the passes drawn.
int EngineFrame(tEngine& engine)
{
    cRenderDX& dx = engine.dx.Device();
    cShader& shader = *shaderManager->GetShader(engine.shader);
    auto& pipeline = static_cast<cBlendTerPipeDX&>(*shader.GetRenderPipeline());
    const float units[3] = {1, 1, 1};
    dx.BeginFrame(0xFF000000u);
    dx.SetCamera(engine.camera);
    int passes = 0;
    for (const tTerrainBatchData& batch : engine.batches)
    {
        float* positions = LockTerrainVertexBuffer();
        uint16_t* indices = LockTerrainIndexBuffer();
        if (!positions || !indices) break;
        std::memcpy(positions, batch.positions.data(), batch.positions.size() * sizeof(float));
        std::memcpy(indices, batch.indices.data(), batch.indices.size() * sizeof(uint16_t));
        UnlockTerrainVertexBuffer();
        UnlockTerrainIndexBuffer();
        passes += pipeline.DrawBlendTerrainDX(0, 0, 0, 0.0f, 0, 0.0f, batch.origin, units, kTileWidth, 8, 0,
                                              0xFF, -1, kColourMap, -1, 0, int(batch.positions.size() / 3),
                                              int(batch.indices.size()), &i4x4,
                                              shader.GetRenderPipelineScriptParam());
    }
    dx.EndFrame();
    return passes;
}

void Engine(benchmark::State& state)
{
    tEngine& engine = TheEngine();
    if (!engine.Ready())
    {
        state.SkipWithError("no device");
        return;
    }
    if (EngineFrame(engine) != 3 * kBatches)
    {
        state.SkipWithError("the pipeline did not draw three passes a batch");
        return;
    }
    for (auto _ : state)
    {
        EngineFrame(engine);
        glFinish();
    }
}

const char* const kVertexShader = R"(#version 450 core
layout(location = 0) in vec3 inPosition;
uniform vec4 uMapping[14]; // u and v rows of each stage over (x, y, z, 1)
out vec2 vUv[7];
void main()
{
    vec4 p = vec4(inPosition, 1.0);
    gl_Position = vec4(p.x, -p.y, p.z, 1.0);
    for (int i = 0; i < 7; ++i)
        vUv[i] = vec2(dot(uMapping[2 * i], p), dot(uMapping[2 * i + 1], p));
}
)";

const char* const kFragmentShader = R"(#version 450 core
in vec2 vUv[7];
uniform int uPairs;
uniform sampler2D uStage[7];
layout(location = 0) out vec4 outColour;
void main()
{
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 3; ++i)
        if (i < uPairs)
            sum += texture(uStage[2 * i], vUv[2 * i]).a * texture(uStage[2 * i + 1], vUv[2 * i + 1]).rgb;
    outColour = vec4(clamp(2.0 * clamp(sum, 0.0, 1.0) * texture(uStage[6], vUv[6]).rgb, 0.0, 1.0), 1.0);
}
)";

constexpr GLuint kRingBytes = 1u << 20;

// The reference's program, textures and streamed batches; the program and vertex array it found
// are restored when it goes.
class cDirectFrame
{
public:
    cDirectFrame()
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &m_previousProgram);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &m_previousVertexArray);
        m_program = bench::LinkProgram(kVertexShader, kFragmentShader);
        for (int unit = 0; unit < 7; ++unit)
            glProgramUniform1i(
                m_program, glGetUniformLocation(m_program, ("uStage[" + std::to_string(unit) + "]").c_str()),
                unit);
        m_mapping = glGetUniformLocation(m_program, "uMapping");
        m_pairs = glGetUniformLocation(m_program, "uPairs");
        for (int t = 0; t <= kColourMap; ++t)
            m_textures.push_back(MakeTexture(t));
        glCreateVertexArrays(1, &m_array);
        glEnableVertexArrayAttrib(m_array, 0);
        glVertexArrayAttribBinding(m_array, 0, 0);
        glVertexArrayAttribFormat(m_array, 0, 3, GL_FLOAT, GL_FALSE, 0);
    }
    ~cDirectFrame()
    {
        glUseProgram(GLuint(m_previousProgram));
        glBindVertexArray(GLuint(m_previousVertexArray));
        glDeleteVertexArrays(1, &m_array);
        glDeleteTextures(GLsizei(m_textures.size()), m_textures.data());
        glDeleteProgram(m_program);
    }
    cDirectFrame(const cDirectFrame&) = delete;
    cDirectFrame& operator=(const cDirectFrame&) = delete;

    void Draw(const std::vector<tTerrainBatchData>& batches)
    {
        glDepthMask(GL_TRUE); // before the clear: the engine's last pass leaves depth writes off
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_CULL_FACE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        glUseProgram(m_program);
        glBindVertexArray(m_array);
        for (const tTerrainBatchData& batch : batches)
            DrawBatch(batch);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }

private:
    // Positions and indices streamed once, then passes of three, three and two layers.
    void DrawBatch(const tTerrainBatchData& batch)
    {
        const GLuint vertexBytes = GLuint(batch.positions.size() * sizeof(float));
        const GLuint indexBytes = GLuint(batch.indices.size() * sizeof(uint16_t));
        m_ring.Reserve(vertexBytes + indexBytes + 8);
        const GLintptr vertices = m_ring.Push(batch.positions.data(), vertexBytes);
        const GLintptr indices = m_ring.Push(batch.indices.data(), indexBytes);
        // The ring may have moved to a new store: bind the current one for both.
        glVertexArrayVertexBuffer(m_array, 0, m_ring.Buffer(), vertices, 3 * sizeof(float));
        glVertexArrayElementBuffer(m_array, m_ring.Buffer());
        int layer = 0;
        for (int pass = 0; layer < kLayers; ++pass)
        {
            const int pairs = std::min(3, kLayers - layer);
            SetPassStates(pass);
            float mapping[14][4] = {};
            for (int p = 0; p < pairs; ++p, ++layer)
            {
                BlockRows(mapping[4 * p], batch.origin);
                // Tiled layer texture: tiling j + 2 across the block.
                const float s = float(layer + 2) / kTileWidth;
                mapping[4 * p + 2][0] = s;
                mapping[4 * p + 2][3] = -s * batch.origin[0];
                mapping[4 * p + 3][2] = s;
                mapping[4 * p + 3][3] = -s * batch.origin[2];
                glBindTextureUnit(GLuint(2 * p), m_textures[size_t(2 * layer)]);
                glBindTextureUnit(GLuint(2 * p + 1), m_textures[size_t(2 * layer + 1)]);
            }
            BlockRows(mapping[12], batch.origin);
            glBindTextureUnit(6, m_textures[kColourMap]);
            glProgramUniform4fv(m_program, m_mapping, 14, &mapping[0][0]);
            glProgramUniform1i(m_program, m_pairs, pairs);
            glDrawElements(GL_TRIANGLES, GLsizei(batch.indices.size()), GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(indices));
        }
    }

    // The first pass is opaque and writes depth; the others are added where the terrain lies.
    static void SetPassStates(int pass)
    {
        glDepthMask(pass == 0 ? GL_TRUE : GL_FALSE);
        if (pass == 0)
            glDisable(GL_BLEND);
        else
        {
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
        }
    }

    // The block onto the texel centres of a texture (u from x, v from z).
    static void BlockRows(float* rows, const float* origin)
    {
        const float w = float(kTextureSize), s = (w - 1.0f) / w / kTileWidth, d = 0.5f / w;
        rows[0] = s;
        rows[3] = -s * origin[0] + d;
        rows[4 + 2] = s;
        rows[4 + 3] = -s * origin[2] + d;
    }

    static GLuint MakeTexture(int t)
    {
        const std::vector<unsigned> pixels = Texels(t);
        const bool mask = t % 2 == 0 && t < kColourMap;
        GLuint texture = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        // A full chain of levels sampled at the nearest level, as the engine's textures are.
        glTextureStorage2D(texture, kTextureLevels, GL_RGBA8, kTextureSize, kTextureSize);
        glTextureSubImage2D(texture, 0, 0, 0, kTextureSize, kTextureSize, GL_BGRA, GL_UNSIGNED_BYTE,
                            pixels.data());
        glGenerateTextureMipmap(texture);
        glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        const GLint wrap = mask || t == kColourMap ? GL_CLAMP_TO_EDGE : GL_REPEAT;
        glTextureParameteri(texture, GL_TEXTURE_WRAP_S, wrap);
        glTextureParameteri(texture, GL_TEXTURE_WRAP_T, wrap);
        return texture;
    }

    GLint m_previousProgram = 0;
    GLint m_previousVertexArray = 0;
    GLuint m_program = 0;
    GLint m_mapping = -1;
    GLint m_pairs = -1;
    std::vector<GLuint> m_textures;
    GLuint m_array = 0;
    // The streaming a careful GL program does: one ring mapped for good, never orphaned per draw.
    platform::d3d8::cStreamRing m_ring{kRingBytes, 4};
};

void DirectOpenGL(benchmark::State& state)
{
    tEngine& engine = TheEngine();
    bench::MeasureDirectFrames(
        state, engine.Ready(), [] { return cDirectFrame(); },
        [&engine](cDirectFrame& frame) { frame.Draw(engine.batches); });
}

BENCHMARK(Engine)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
BENCHMARK(DirectOpenGL)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunEngineAgainstDirect(argc, argv,
                                         "Eight-layer terrain batches, direct OpenGL time / blended-terrain "
                                         "pipeline time (goal >= 0.77: at most 1.3x the time)",
                                         TheEngine());
}
