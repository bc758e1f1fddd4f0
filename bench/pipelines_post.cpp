// One frame's bloom and depth of field through the post-processing pipelines (pipeline values set,
// Process, as the game does after its scene) against the same copies, quads, targets, textures and
// blends drawn directly in OpenGL on the same context. Processor time of the drawing thread per
// frame; each frame ends with glFinish so no work is left queued between frames.
#include "dx_bench_device.h"
#include "gl_program.h"
#include "pipelines_frames.h"
#include "quorblet/render_camera.h"
#include "quorblet/render_interface.h"
#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_manager.h"
#include "quorblet/texture_manager.h"
#include "ratio_reporter.h"
#include "render/dx/pipelines/bloom_dx.h"
#include "render/dx/pipelines/dof_dx.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <array>

namespace
{
using namespace platform;

constexpr int kTargetSize = 256;
constexpr float kNear = 1, kFar = 1000, kFocus = 10, kRange = 5;

// The scene both sides start from: rectangles of colour and depth (view distances 3 to 30).
struct tSceneRect
{
    int left, top, right, bottom;
    uint32_t colour;
    float depth;
};
constexpr std::array<tSceneRect, 6> kScene = {{{16, 16, 80, 80, 0xFFFFFFFFu, 0.67f},
                                               {96, 24, 160, 120, 0xFFF0C040u, 0.9f},
                                               {40, 140, 200, 180, 0xFF60F0E0u, 0.93f},
                                               {180, 60, 240, 240, 0xFF8040C0u, 0.95f},
                                               {8, 200, 120, 250, 0xFFE0E0E0u, 0.97f},
                                               {130, 200, 170, 230, 0xFFFFFF00u, 0.5f}}};

// The device with the post-processing texture and both pipelines, for the whole program.
struct tEngine
{
    tEngine()
    {
        if (!dx.Ready()) return;
        textureManager = new cTextureManager;
        renderPipelineManager = new cRenderPipelineManager;
        post = textureManager->LoadTexture(TEXTURE_SOURCE_EMPTY, TEXTURE_ALPHA | TEXTURE_TARGET,
                                           cRenderInterface::GetPostProcessingTextureName(), nullptr,
                                           kTargetSize, kTargetSize, 0);
        bloom = renderPipelineManager->InstancePipeline("Bloom");
        dof = renderPipelineManager->InstancePipeline("RenderDOF");
        cRenderCamera camera = dx.Device().GetCamera();
        camera.SetZNear(kNear);
        camera.SetZFar(kFar);
        dx.Device().SetCamera(camera);
    }
    ~tEngine() { Release(); }
    tEngine(const tEngine&) = delete;
    tEngine& operator=(const tEngine&) = delete;

    bool Ready() const
    {
        return dx.Ready() && bloom && dof && static_cast<cBloomDX*>(bloom)->Ready() &&
               static_cast<cRenderDOFDX*>(dof)->Ready();
    }

    void Release()
    {
        if (!dx.Ready()) return;
        if (bloom) renderPipelineManager->DeletePipeline(bloom);
        if (dof) renderPipelineManager->DeletePipeline(dof);
        if (post >= 0) textureManager->DeleteTexture(post);
        delete renderPipelineManager;
        renderPipelineManager = nullptr;
        delete textureManager;
        textureManager = nullptr;
        dx.Close();
    }

    bench::cBenchDeviceDX dx{"PostPipelinesBench", kTargetSize};
    int post = -1;
    cRenderPipeline* bloom = nullptr;
    cRenderPipeline* dof = nullptr;
};

tEngine& TheEngine()
{
    static tEngine engine;
    return engine;
}

void EngineFrame(tEngine& engine)
{
    cRenderDX& dx = engine.dx.Device();
    dx.BeginFrame(0xFF101820u);
    for (const tSceneRect& r : kScene)
    {
        const D3DRECT rect{r.left, r.top, r.right, r.bottom};
        cRenderDX::m_d3dd->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, r.colour, r.depth, 0);
    }
    dx.SetPipelineValue(cRenderDOFDX::FOCUS_OFFSET, kFocus);
    dx.SetPipelineValue(cRenderDOFDX::RANGE_OFFSET, kRange);
    dx.SetPipelineValue(cRenderDOFDX::DIVISOR_OFFSET, 25);
    dx.SetPipelineValue(cRenderDOFDX::MULTI_TAP_OFFSET, 1);
    engine.dof->Process(nullptr, nullptr, nullptr, nullptr);
    for (int channel = 0; channel < 4; ++channel)
    {
        dx.SetPipelineValue(cBloomDX::THRESHOLD_OFFSET + 4 * channel, 0.5f);
        dx.SetPipelineValue(cBloomDX::COLOUR_OFFSET + 4 * channel, 0.8f);
    }
    dx.SetPipelineValue(cBloomDX::TAPS_OFFSET, 4);
    engine.bloom->Process(nullptr, nullptr, nullptr, nullptr);
    dx.EndFrame();
}

void Engine(benchmark::State& state)
{
    tEngine& engine = TheEngine();
    bench::MeasureEngineFrames(state, engine.Ready(), kTargetSize, [&engine] { EngineFrame(engine); });
}

// Quads from a pixel rectangle of the bound target and a coordinate rectangle; the fragment
// program sums up to nine taps around the coordinates, applies the bright pass when asked, and
// tints; without a texture it gives the colour alone. The device's context clips depth to 0 ... 1
// (glClipControl), so the depth goes out as it is.
const char* const kVertexShader = R"(#version 450 core
uniform vec4 uRect;   // left, top, right, bottom in pixels
uniform vec2 uTarget; // target size in pixels
uniform vec4 uUv;     // left, top, right, bottom
uniform float uDepth;
out vec2 vUv;
void main()
{
    const vec2 corners[4] = vec2[](vec2(0, 0), vec2(0, 1), vec2(1, 1), vec2(1, 0));
    vec2 c = corners[gl_VertexID];
    vec2 p = mix(uRect.xy, uRect.zw, c) / uTarget * 2.0 - 1.0;
    gl_Position = vec4(p.x, -p.y, uDepth, 1.0);
    vUv = mix(uUv.xy, uUv.zw, c);
}
)";

const char* const kFragmentShader = R"(#version 450 core
in vec2 vUv;
uniform sampler2D uImage;
uniform int uTaps;          // 0: the colour alone
uniform vec2 uStep;
uniform float uWeights[9];
uniform float uOffsets[9];
uniform vec4 uThreshold;    // bright pass when alpha > 0
uniform vec4 uColour;
layout(location = 0) out vec4 outColour;
void main()
{
    if (uTaps == 0)
    {
        outColour = uColour;
        return;
    }
    vec4 sum = vec4(0.0);
    for (int i = 0; i < uTaps; ++i)
        sum.rgb += texture(uImage, vUv + uStep * uOffsets[i]).rgb * uWeights[i];
    sum.a = texture(uImage, vUv).a;
    if (uThreshold.a > 0.0) sum.rgb = 4.0 * max(sum.rgb - uThreshold.rgb, 0.0);
    outColour = clamp(sum, 0.0, 1.0) * uColour;
}
)";

struct tTarget
{
    GLuint texture = 0, framebuffer = 0, depth = 0;
    int width = 0, height = 0;
};

// The reference's program and targets; the program, framebuffer and texture it found are
// restored when it goes.
class cDirectFrame
{
public:
    cDirectFrame()
    {
        glGetIntegerv(GL_CURRENT_PROGRAM, &m_previousProgram);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_previousFramebuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &m_previousReadFramebuffer);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &m_previousVertexArray);
        m_program = bench::LinkProgram(kVertexShader, kFragmentShader);
        for (const char* name : {"uRect", "uTarget", "uUv", "uTaps", "uStep", "uWeights", "uOffsets",
                                 "uThreshold", "uColour", "uDepth", "uImage"})
            m_uniforms.push_back(glGetUniformLocation(m_program, name));
        glCreateVertexArrays(1, &m_array);
        // The frame: colour with alpha and depth, as the engine's back buffer and depth surface.
        m_frame = MakeTarget(kTargetSize, kTargetSize, true);
        glCreateRenderbuffers(1, &m_frame.depth);
        glNamedRenderbufferStorage(m_frame.depth, GL_DEPTH24_STENCIL8, kTargetSize, kTargetSize);
        glNamedFramebufferRenderbuffer(m_frame.framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                       m_frame.depth);
        m_post = MakeTarget(kTargetSize, kTargetSize, false);
        m_alpha = MakeTarget(kTargetSize, kTargetSize, true);
        glNamedFramebufferRenderbuffer(m_alpha.framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                       m_frame.depth);
        m_bloomA = MakeTarget(kTargetSize / 2, kTargetSize / 2, true);
        m_bloomB = MakeTarget(kTargetSize / 2, kTargetSize / 4, true);
        m_blur = MakeTarget(cRenderDOFDX::BLUR_SIZE, cRenderDOFDX::BLUR_SIZE, true);
    }
    ~cDirectFrame()
    {
        glUseProgram(GLuint(m_previousProgram));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(m_previousFramebuffer));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(m_previousReadFramebuffer));
        glBindVertexArray(GLuint(m_previousVertexArray));
        glDeleteRenderbuffers(1, &m_frame.depth);
        for (tTarget* target : {&m_frame, &m_post, &m_alpha, &m_bloomA, &m_bloomB, &m_blur})
        {
            glDeleteFramebuffers(1, &target->framebuffer);
            glDeleteTextures(1, &target->texture);
        }
        glDeleteVertexArrays(1, &m_array);
        glDeleteProgram(m_program);
    }
    cDirectFrame(const cDirectFrame&) = delete;
    cDirectFrame& operator=(const cDirectFrame&) = delete;

    void Draw()
    {
        BindTarget(nullptr);
        // Depth and stencil are cleared together: a depth-only clear of the packed buffer sends
        // Mesa's later depth tests down a slow path.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        glClearColor(0x10 / 255.0f, 0x18 / 255.0f, 0x20 / 255.0f, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        for (const tSceneRect& r : kScene)
        {
            glScissor(r.left, kTargetSize - r.bottom, r.right - r.left, r.bottom - r.top);
            glClearColor(float(r.colour >> 16 & 0xFF) / 255, float(r.colour >> 8 & 0xFF) / 255,
                         float(r.colour & 0xFF) / 255, 1);
            glClearDepth(r.depth);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        }
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_FALSE);
        glDisable(GL_CULL_FACE);
        glUseProgram(m_program);
        glBindVertexArray(m_array);
        glProgramUniform1i(m_program, m_uniforms[10], 0);
        DepthOfField();
        Bloom();
    }

private:
    enum
    {
        RECT,
        TARGET,
        UV,
        TAPS,
        STEP,
        WEIGHTS,
        OFFSETS,
        THRESHOLD,
        COLOUR,
        DEPTH
    };

    static tTarget MakeTarget(int width, int height, bool framebuffer)
    {
        tTarget target{0, 0, 0, width, height};
        glCreateTextures(GL_TEXTURE_2D, 1, &target.texture);
        glTextureStorage2D(target.texture, 1, GL_RGBA8, width, height);
        glTextureParameteri(target.texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTextureParameteri(target.texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTextureParameteri(target.texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTextureParameteri(target.texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (framebuffer)
        {
            glCreateFramebuffers(1, &target.framebuffer);
            glNamedFramebufferTexture(target.framebuffer, GL_COLOR_ATTACHMENT0, target.texture, 0);
        }
        return target;
    }

    // A target, or the frame (null); bound for reading too, since the copies read the frame.
    void BindTarget(const tTarget* target)
    {
        if (!target) target = &m_frame;
        const int width = target->width, height = target->height;
        glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
        glViewport(0, 0, width, height);
        glProgramUniform2f(m_program, m_uniforms[TARGET], float(width), float(height));
    }

    void Quad(float width, float height, const std::array<float, 4>& uv, float x = 0, float y = 0)
    {
        glProgramUniform4f(m_program, m_uniforms[RECT], x, y, x + width, y + height);
        glProgramUniform4f(m_program, m_uniforms[UV], uv[0], uv[1], uv[2], uv[3]);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }

    void Taps(int count, const float* weights, const float* offsets, float stepU, float stepV)
    {
        glProgramUniform1i(m_program, m_uniforms[TAPS], count);
        glProgramUniform1fv(m_program, m_uniforms[WEIGHTS], count, weights);
        glProgramUniform1fv(m_program, m_uniforms[OFFSETS], count, offsets);
        glProgramUniform2f(m_program, m_uniforms[STEP], stepU, stepV);
    }

    void CopyFrameTo(const tTarget& target)
    {
        glCopyTextureSubImage2D(target.texture, 0, 0, 0, 0, 0, kTargetSize, kTargetSize);
    }

    // As the engine does for a back buffer without alpha: the frame copy drawn into a target with
    // alpha and the frame's depth, ten depth-tested quads into its alpha, a blur of five taps, the
    // composite.
    void DepthOfField()
    {
        const float one = 1, zero = 0;
        CopyFrameTo(m_post);
        BindTarget(&m_alpha);
        glBindTextureUnit(0, m_post.texture);
        Taps(1, &one, &zero, 0, 0);
        glProgramUniform4f(m_program, m_uniforms[THRESHOLD], 0, 0, 0, 0);
        glProgramUniform4f(m_program, m_uniforms[COLOUR], 1, 1, 1, 1);
        Quad(kTargetSize, kTargetSize, {0, 0, 1, 1});
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
        glProgramUniform1i(m_program, m_uniforms[TAPS], 0);
        for (int i = 0; i < 10; ++i)
        {
            glDepthFunc(i < 5 ? GL_LEQUAL : GL_GREATER);
            glProgramUniform1f(m_program, m_uniforms[DEPTH], 0.5f + 0.04f * float(i));
            glProgramUniform4f(m_program, m_uniforms[COLOUR], 0, 0, 0, float(i) / 10);
            Quad(kTargetSize, kTargetSize, {0, 0, 1, 1});
        }
        glDisable(GL_DEPTH_TEST);
        glProgramUniform1f(m_program, m_uniforms[DEPTH], 0);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        BindTarget(&m_blur);
        glBindTextureUnit(0, m_alpha.texture);
        Taps(1, &one, &zero, 0, 0);
        glProgramUniform4f(m_program, m_uniforms[COLOUR], 1, 1, 1, 1);
        Quad(cRenderDOFDX::BLUR_SIZE, cRenderDOFDX::BLUR_SIZE, {0, 0, 1, 1});
        glEnable(GL_BLEND);
        glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        const float moves[4][2] = {{-1, -1}, {2, 0}, {0, 2}, {-2, 0}};
        float x = 0, y = 0;
        for (int i = 1; i <= 4; ++i)
        {
            x += moves[i - 1][0] * 5.6f;
            y += moves[i - 1][1] * 5.6f;
            glBlendColor(1, 1, 1, float(255 - 255 * i / (i + 1)) / 255);
            Quad(cRenderDOFDX::BLUR_SIZE, cRenderDOFDX::BLUR_SIZE, {0, 0, 1, 1}, x, y);
        }
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        BindTarget(nullptr);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindTextureUnit(0, m_blur.texture);
        Quad(kTargetSize, kTargetSize, {0, 0, 1, 1});
    }

    // The frame copy, the bright pass at half size, nine taps down and across in two passes each
    // (as eight stages take them), the quarter added over the frame.
    void Bloom()
    {
        static const float weights[9] = {1, 0.5f, 0.5f, 0.25f, 0.25f, 0.125f, 0.125f, 0.0625f, 0.0625f};
        static const float offsets[9] = {0, -1, 1, -2, 2, -3, 3, -4, 4};
        CopyFrameTo(m_post);
        glDisable(GL_BLEND);
        BindTarget(&m_bloomA);
        glBindTextureUnit(0, m_post.texture);
        const float one = 1, zero = 0;
        Taps(1, &one, &zero, 0, 0);
        glProgramUniform4f(m_program, m_uniforms[THRESHOLD], 0.5f, 0.5f, 0.5f, 1);
        Quad(float(m_bloomA.width), float(m_bloomA.height), {0, 0, 1, 1});
        glProgramUniform4f(m_program, m_uniforms[THRESHOLD], 0, 0, 0, 0);
        BlurPasses(m_bloomA, m_bloomB, m_bloomB.width, m_bloomB.height, 0, 1, weights, offsets);
        BlurPasses(m_bloomB, m_bloomA, m_bloomA.width / 2, m_bloomB.height, 1, 0, weights, offsets);
        BindTarget(nullptr);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glBindTextureUnit(0, m_bloomA.texture);
        Taps(1, &one, &zero, 0, 0);
        glProgramUniform4f(m_program, m_uniforms[COLOUR], 0.8f, 0.8f, 0.8f, 0.8f);
        Quad(kTargetSize, kTargetSize, {0, 0, 0.5f, 0.5f});
        glProgramUniform4f(m_program, m_uniforms[COLOUR], 1, 1, 1, 1);
        glDisable(GL_BLEND);
    }

    void BlurPasses(const tTarget& source, const tTarget& target, int width, int height, int dx, int dy,
                    const float* weights, const float* offsets)
    {
        BindTarget(&target);
        glBindTextureUnit(0, source.texture);
        const float stepU = float(dx) / float(width), stepV = float(dy) / float(height);
        Taps(8, weights, offsets, stepU, stepV);
        glDisable(GL_BLEND);
        Quad(float(width), float(height), {0, 0, 1, 1});
        Taps(1, weights + 8, offsets + 8, stepU, stepV);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        Quad(float(width), float(height), {0, 0, 1, 1});
        glDisable(GL_BLEND);
    }

    GLint m_previousProgram = 0;
    GLint m_previousFramebuffer = 0;
    GLint m_previousReadFramebuffer = 0;
    GLint m_previousVertexArray = 0;
    GLuint m_program = 0;
    GLuint m_array = 0;
    std::vector<GLint> m_uniforms;
    tTarget m_frame, m_post, m_alpha, m_bloomA, m_bloomB, m_blur;
};

void DirectOpenGL(benchmark::State& state)
{
    bench::MeasureDirectFrames(
        state, TheEngine().Ready(), [] { return cDirectFrame(); }, [](cDirectFrame& frame) { frame.Draw(); });
}

BENCHMARK(Engine)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
BENCHMARK(DirectOpenGL)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunEngineAgainstDirect(
        argc, argv,
        "Bloom and depth of field, direct OpenGL time / pipeline time (goal >= 0.77: at most 1.3x the time)",
        TheEngine());
}
