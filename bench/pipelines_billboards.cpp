// One frame of billboard batches through the billboard pipeline (lock, write, unlock, Process, as
// the level's flush does) against the same quads, texture, alpha test and fog drawn directly in
// OpenGL on the same context. Processor time of the drawing thread per frame; each frame ends
// with glFinish so no work is left queued between frames.
#include "dx_bench_device.h"
#include "gl_program.h"
#include "pipelines_frames.h"
#include "quorblet/file_manager.h"
#include "quorblet/render_pipeline_manager.h"
#include "quorblet/rsd_manager.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture_manager.h"
#include "ratio_reporter.h"
#include "render/dx/pipelines/billboard_pipe_dx.h"
#include "render/dx/pipelines/billboard_rsd_dx.h"
#include "support/test_support.h"
#include "support/tga_bytes.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
using namespace platform;

constexpr int kTargetSize = 256;
constexpr int kBatches = 8;
// A quad takes four vertices, so each batch is as full as the pipeline's buffer permits.
constexpr int kQuads = cBillboardRSDDX::MAX_VERTICES / 4;
constexpr float kFogStart = 0.0f, kFogEnd = 1.0f;

// Copied byte for byte into the locked batch and into the reference's buffer, so the order and
// size of the fields are part of the contract with both. A vertex is 32 bytes: 12 of position, 4
// of colour and 16 of two texture coordinate pairs. The reference reads only the first pair.
struct tBillboardVertex
{
    float x, y, z;
    uint32_t colour;
    float u0, v0, u1, v1;
};

// The quads of batch b: small squares spread over the target, each with its own colour.
std::vector<tBillboardVertex> Batch(int b)
{
    std::vector<tBillboardVertex> vertices;
    for (int q = 0; q < kQuads; ++q)
    {
        const int i = b * kQuads + q;
        // 37 and 53 share no factor with 200, so 200 quads in a row get 200 different x and y
        // values between -1 and 0.995. Quad 1 lands at x = 0.37 - 1 = -0.63 and y = 0.53 - 1 =
        // -0.47.
        const float x = float((i * 37) % 200) / 100.0f - 1.0f, y = float((i * 53) % 200) / 100.0f - 1.0f;
        // Depth runs through eleven values from 0.25 to 0.75, so overlapping quads give the depth
        // test work to do.
        const float z = 0.25f + 0.5f * float(i % 11) / 10.0f, s = 0.05f;
        // The product wraps at 32 bits and its upper 24 bits become red, green and blue: quad 1
        // gives 0xFF9E3779. Alpha stays 255, which leaves the alpha test to the image alone.
        const uint32_t colour = 0xFF000000u | (uint32_t(i) * 2654435761u >> 8);
        // Corners go round the square from the one at x, y; MakeQuadIndices counts on this order.
        vertices.push_back({x, y, z, colour, 0, 0, 0, 0});
        vertices.push_back({x + s, y, z, colour, 1, 0, 1, 0});
        vertices.push_back({x + s, y - s, z, colour, 1, 1, 1, 1});
        vertices.push_back({x, y - s, z, colour, 0, 1, 0, 1});
    }
    return vertices;
}

// A 4 x 4 image: the left half opaque, the right half alpha 64 (tested away).
std::vector<unsigned> Image()
{
    // Each pixel is a word with alpha in its top byte, then red, green and blue.
    std::vector<unsigned> pixels;
    for (int y = 0; y < 4; ++y)
        for (unsigned colour : {0xFFFF8040u, 0xFFFF8040u, 0x4040FF80u, 0x4040FF80u})
            pixels.push_back(colour);
    return pixels;
}

// The device with the render globals, the billboard shader and its batch, for the whole program.
struct tEngine
{
    tEngine()
    {
        // Leaves the shader at -1 and the batch null, so Ready answers false and nothing later
        // touches the managers.
        if (!dx.Ready()) return;
        // The image has to be in the directory before the shader script below names it.
        test::WriteWholeFile(dir.File("billboards.tga"), test::EncodeTga(Image(), 4, 4, {2, 32, 0x28}));
        dx.CreateManagers(dir.Path().c_str());
        shaderManager->ExecuteBuffer("function Billboards() BeginShader(); BeginPipeline('BillboardPipe'); "
                                     "BeginStage(); Texture('billboards.tga'); EndStage(); EndPipeline(); "
                                     "EndShader(); end");
        shader = shaderManager->LoadShader("Billboards");
        // The cast is unchecked, so the name asked for must be that of the class.
        batch = static_cast<cBillboardRSDDX*>(rsdManager->InstanceStreamData("BillboardRSDDX"));
        for (int b = 0; b < kBatches; ++b)
            batches.push_back(Batch(b));
    }
    ~tEngine() { Release(); }
    tEngine(const tEngine&) = delete;
    tEngine& operator=(const tEngine&) = delete;

    bool Ready() const { return dx.Ready() && shader >= 0 && batch; }

    void Release()
    {
        if (!dx.Ready()) return;
        // The pipeline is deselected before the batch and shader it may be using are deleted, and
        // the device is closed last.
        render->ChangePipeline(nullptr);
        if (batch) rsdManager->DeleteStreamData(batch);
        if (shader >= 0) shaderManager->DeleteShader(shader);
        dx.Close();
    }

    // Declared before the device so that the directory is destroyed after it.
    test::TempDir dir;
    bench::cBenchDeviceDX dx{"PipelinesBench", kTargetSize};
    int shader = -1;
    cBillboardRSDDX* batch = nullptr;
    std::vector<std::vector<tBillboardVertex>> batches;
};

tEngine& TheEngine()
{
    // One device, shader and set of batches for the whole program, built on the first call. Both
    // benchmarks thus draw the same quads on the same context.
    static tEngine engine;
    return engine;
}

// One frame of every batch through the pipeline.
void EngineFrame(tEngine& engine)
{
    cRenderDX& dx = engine.dx.Device();
    cShader& shader = *shaderManager->GetShader(engine.shader);
    dx.BeginFrame(0xFF000000u);
    // The reference sets the same colour and range in its uniforms; change them together or the
    // two sides stop drawing the same picture.
    dx.EnableFog(0xFF204060u, kFogStart, kFogEnd);
    for (const std::vector<tBillboardVertex>& quads : engine.batches)
    {
        void* memory = nullptr;
        // If a lock fails, the remaining batches are skipped, but the frame is still ended below.
        if (!engine.batch->Lock(&memory)) break;
        std::memcpy(memory, quads.data(), quads.size() * sizeof(tBillboardVertex));
        // Takes the number of vertices written, not of quads or bytes, and comes before Process
        // draws them.
        engine.batch->Unlock(int(quads.size()));
        shader.GetRenderPipeline()->Process(engine.batch, &shader.GetState(),
                                            shader.GetRenderPipelineScriptParam(),
                                            shader.GetRenderPipelineParam());
    }
    dx.EndFrame();
}

void Engine(benchmark::State& state)
{
    tEngine& engine = TheEngine();
    bench::MeasureEngineFrames(state, engine.Ready(), kTargetSize, [&engine] { EngineFrame(engine); });
}

// The fog factor is 1 at the start and 0 at the end, measured on the clip-space w: with the range
// 0 to 1, a w of 0.25 leaves three quarters of the image's colour.
const char* const kVertexShader = R"(#version 450 core
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inColour;
layout(location = 2) in vec2 inUv;
uniform vec2 uFog; // start, end
uniform mat4 uViewProj; // the device's view x projection, rows as columns
out vec4 vColour;
out vec2 vUv;
out float vFog;
void main()
{
    vec4 p = uViewProj * vec4(inPosition, 1.0);
    gl_Position = vec4(p.x, -p.y, p.z, p.w);
    vColour = inColour;
    vUv = inUv;
    vFog = clamp((uFog.y - p.w) / (uFog.y - uFog.x), 0.0, 1.0);
}
)";

// Alpha is rounded to a whole number out of 255 before the test, so 96 is dropped and 97 kept: the
// image's 64 goes and its 255 stays. Fog blends only the colour and leaves alpha as it was.
const char* const kFragmentShader = R"(#version 450 core
in vec4 vColour;
in vec2 vUv;
in float vFog;
uniform sampler2D uImage;
uniform vec4 uFogColour;
layout(location = 0) out vec4 outColour;
void main()
{
    vec4 colour = texture(uImage, vUv) * vColour;
    if (floor(colour.a * 255.0 + 0.5) <= 96.0) discard;
    outColour = vec4(mix(uFogColour.rgb, colour.rgb, vFog), colour.a);
}
)";

constexpr GLsizeiptr kBatchBytes = cBillboardRSDDX::MAX_VERTICES * sizeof(tBillboardVertex);

// The reference's program, texture, quad index buffer and batch buffer, bound while it draws;
// the program, vertex array and texture it found are restored when it goes.
class cDirectFrame
{
public:
    explicit cDirectFrame(const m4x4& viewProj)
    {
        // What is bound now is noted before anything else, for the destructor to put back.
        glGetIntegerv(GL_CURRENT_PROGRAM, &m_previousProgram);
        glGetIntegerv(GL_SAMPLER_BINDING, &m_previousSampler);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &m_previousVertexArray);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &m_previousTexture);
        m_program = bench::LinkProgram(kVertexShader, kFragmentShader);
        // These calls name the program directly, so the uniforms are set without making it
        // current.
        glProgramUniform2f(m_program, glGetUniformLocation(m_program, "uFog"), kFogStart, kFogEnd);
        glProgramUniform4f(m_program, glGetUniformLocation(m_program, "uFogColour"), 0x20 / 255.0f,
                           0x40 / 255.0f, 0x60 / 255.0f, 1.0f);
        glProgramUniform1i(m_program, glGetUniformLocation(m_program, "uImage"), 0);
        // The matrix is passed untransposed: its rows in memory become OpenGL's columns, so the
        // shader's matrix times vector equals the engine's row vector times matrix.
        glProgramUniformMatrix4fv(m_program, glGetUniformLocation(m_program, "uViewProj"), 1, GL_FALSE,
                                  &viewProj.m[0][0]);
        MakeTexture();
        MakeQuadIndices();
        glCreateVertexArrays(1, &m_array);
        Attribute(0, 3, GL_FLOAT, GL_FALSE, offsetof(tBillboardVertex, x));
        // GL_BGRA in place of a component count swaps red and blue on reading, so a colour word
        // with alpha on top arrives as red, green, blue, alpha. OpenGL accepts it only with
        // normalised values.
        Attribute(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(tBillboardVertex, colour));
        Attribute(2, 2, GL_FLOAT, GL_FALSE, offsetof(tBillboardVertex, u0));
        glVertexArrayElementBuffer(m_array, m_indices);
        glCreateBuffers(1, &m_vertices);
        // Mutable storage on purpose: Draw allocates it again for each batch, which an immutable
        // buffer would refuse.
        glNamedBufferData(m_vertices, kBatchBytes, nullptr, GL_STREAM_DRAW);
        glVertexArrayVertexBuffer(m_array, 0, m_vertices, 0, sizeof(tBillboardVertex));
    }
    ~cDirectFrame()
    {
        // The old bindings return before the deletes, so none of the objects being deleted is
        // still bound in the context.
        glUseProgram(GLuint(m_previousProgram));
        glBindVertexArray(GLuint(m_previousVertexArray));
        glBindTexture(GL_TEXTURE_2D, GLuint(m_previousTexture));
        glBindSampler(0, GLuint(m_previousSampler));
        glDeleteVertexArrays(1, &m_array);
        glDeleteBuffers(1, &m_vertices);
        glDeleteBuffers(1, &m_indices);
        glDeleteTextures(1, &m_texture);
        glDeleteProgram(m_program);
    }
    // The object owns its OpenGL names, and a copy would delete them a second time.
    cDirectFrame(const cDirectFrame&) = delete;
    cDirectFrame& operator=(const cDirectFrame&) = delete;

    void Draw(const std::vector<std::vector<tBillboardVertex>>& batches)
    {
        glDepthMask(GL_TRUE); // before the clear: the engine may have left depth writes off
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        // The clear belongs to the measured frame, as the engine's BeginFrame does on its side.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        // With culling off the winding of the quads does not matter, and with blending off the
        // depth test alone decides which quad shows.
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glUseProgram(m_program);
        glBindVertexArray(m_array);
        glBindTextureUnit(0, m_texture);
        glBindSampler(0, 0); // the texture's own filtering and addressing, not the device's sampler
        for (const std::vector<tBillboardVertex>& quads : batches)
        {
            const GLsizeiptr bytes = GLsizeiptr(quads.size() * sizeof(tBillboardVertex));
            // The batch buffer's strategy: its store orphaned, then the batch written into the new one.
            glNamedBufferData(m_vertices, kBatchBytes, nullptr, GL_STREAM_DRAW);
            glNamedBufferSubData(m_vertices, 0, bytes, quads.data());
            // Four vertices make six indices, so 400 vertices would draw 600. The null pointer is
            // an offset of zero into the index buffer attached to the vertex array.
            glDrawElements(GL_TRIANGLES, GLsizei(quads.size() / 4 * 6), GL_UNSIGNED_SHORT, nullptr);
        }
    }

private:
    void Attribute(GLuint index, GLint size, GLenum type, GLboolean normalised, size_t offset)
    {
        glEnableVertexArrayAttrib(m_array, index);
        // All attributes read from binding 0, where the constructor attaches the one interleaved
        // buffer with the vertex size as its stride; the offset picks the field.
        glVertexArrayAttribBinding(m_array, index, 0);
        glVertexArrayAttribFormat(m_array, index, size, type, normalised, GLuint(offset));
    }

    void MakeTexture()
    {
        const std::vector<unsigned> pixels = Image();
        glCreateTextures(GL_TEXTURE_2D, 1, &m_texture);
        glTextureStorage2D(m_texture, 1, GL_RGBA8, 4, 4);
        // On a little-endian machine the pixel words lie in memory as blue, green, red, alpha,
        // which is the order named here.
        glTextureSubImage2D(m_texture, 0, 0, 0, 4, 4, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        glTextureParameteri(m_texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTextureParameteri(m_texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTextureParameteri(m_texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTextureParameteri(m_texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    void MakeQuadIndices()
    {
        std::vector<unsigned short> indices;
        // Two triangles share the diagonal from corner 0 to corner 2: quad 2 gives 8, 9, 10 and 8,
        // 10, 11. The indices are 16 bits wide, so a batch can hold at most 65,536 vertices.
        for (int q = 0; q < kQuads; ++q)
            for (int corner : {0, 1, 2, 0, 2, 3})
                indices.push_back(static_cast<unsigned short>(4 * q + corner));
        glCreateBuffers(1, &m_indices);
        glNamedBufferStorage(m_indices, GLsizeiptr(indices.size() * sizeof(unsigned short)), indices.data(),
                             0);
    }

    GLint m_previousProgram = 0;
    GLint m_previousVertexArray = 0;
    GLint m_previousTexture = 0;
    GLint m_previousSampler = 0;
    GLuint m_program = 0;
    GLuint m_texture = 0;
    GLuint m_indices = 0;
    GLuint m_array = 0;
    GLuint m_vertices = 0;
};

void DirectOpenGL(benchmark::State& state)
{
    tEngine& engine = TheEngine();
    // The frame can be returned although it cannot be copied, because the object is constructed
    // directly in the caller's place. The matrix is read from the device when this function runs.
    bench::MeasureDirectFrames(
        state, engine.Ready(), [&engine] { return cDirectFrame(engine.dx.Device().GetViewProjMatrix()); },
        [&engine](cDirectFrame& frame) { frame.Draw(engine.batches); });
}

BENCHMARK(Engine)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
BENCHMARK(DirectOpenGL)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
} // namespace

int main(int argc, char** argv)
{
    // The ratio is direct time over pipeline time, so a higher figure favours the pipeline, and 1
    // / 1.3 gives the 0.77. Passing TheEngine() here also builds the engine before any benchmark
    // starts.
    return bench::RunEngineAgainstDirect(argc, argv,
                                         "Billboard batches, direct OpenGL time / billboard pipeline time "
                                         "(goal >= 0.77: at most 1.3x the time)",
                                         TheEngine());
}
