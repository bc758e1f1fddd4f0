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
#include "render/dx/pipelines/dof_slices.h"
#include "render/dx/pipelines/pipeline_device.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using namespace platform;

constexpr int kTargetSize = 256;
constexpr float kNear = 1, kFar = 1000, kFocus = 10, kRange = 5;
constexpr int kDivisor = 25;
constexpr float kThreshold = 0.5f, kBloomColour = 0.8f;
constexpr int kLevelsApart = 2;
constexpr float kNinthTap = 16.0f / 255; // the weight of the bloom's ninth tap, as the engine packs it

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
    dx.SetPipelineValue(cRenderDOFDX::DIVISOR_OFFSET, kDivisor);
    dx.SetPipelineValue(cRenderDOFDX::MULTI_TAP_OFFSET, 1);
    engine.dof->Process(nullptr, nullptr, nullptr, nullptr);
    for (int channel = 0; channel < 4; ++channel)
    {
        dx.SetPipelineValue(cBloomDX::THRESHOLD_OFFSET + 4 * channel, kThreshold);
        dx.SetPipelineValue(cBloomDX::COLOUR_OFFSET + 4 * channel, kBloomColour);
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

// The reference, as an OpenGL programmer would write the same passes at the same sizes: one small
// program per kind of pass (flat colour at a depth, a textured copy tinted by a colour, the bright
// pass, eight blur taps unrolled), all sharing one vertex shader that places a quad by its pixel
// rectangle. Pixel rectangles and texture coordinates count rows from the top, as the engine's do;
// the programs turn them into OpenGL's rows from the bottom. The device's context clips depth to
// 0 ... 1 (glClipControl), so the depth goes out as it is.
const char* const kQuadVertexShader = R"(#version 450 core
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

const char* const kFlatShader = R"(#version 450 core
uniform vec4 uColour;
layout(location = 0) out vec4 outColour;
void main() { outColour = uColour; }
)";

// What the programs that read a texture share; Texel takes coordinates with rows from the top.
const std::string kTextureHeader = R"(#version 450 core
in vec2 vUv;
uniform sampler2D uImage;
layout(location = 0) out vec4 outColour;
vec4 Texel(vec2 uv) { return texture(uImage, vec2(uv.x, 1.0 - uv.y)); }
)";

const std::string kTexturedShader = kTextureHeader + R"(uniform vec4 uColour;
void main() { outColour = Texel(vUv) * uColour; }
)";

const std::string kBrightShader = kTextureHeader + R"(uniform vec4 uThreshold;
void main() { outColour = vec4(clamp(4.0 * max(Texel(vUv).rgb - uThreshold.rgb, 0.0), 0.0, 1.0), 1.0); }
)";

// Taps 0 ... 7 of the nine (offsets 0, -1, 1, ... -4 target pixels) with the engine's weights,
// which halve in steps of 128/255; the ninth is added by a second pass, as a device of eight
// stages draws it.
const std::string kBlurShader = kTextureHeader + R"(uniform vec2 uStep;
vec3 Tap(float offset) { return Texel(vUv + offset * uStep).rgb; }
void main()
{
    const float h = 128.0 / 255.0;
    vec3 sum = Tap(0.0);
    sum += h * (Tap(-1.0) + Tap(1.0));
    sum += h * h * (Tap(-2.0) + Tap(2.0));
    sum += h * h * h * (Tap(-3.0) + Tap(3.0));
    sum += h * h * h * h * Tap(-4.0);
    outColour = vec4(clamp(sum, 0.0, 1.0), 1.0);
}
)";

// One linked program with the locations of the uniforms a pass may set (-1 when it has none).
struct tPass
{
    GLuint program = 0;
    GLint rect = -1, target = -1, uv = -1, depth = -1, colour = -1, threshold = -1, step = -1;

    explicit tPass(const std::string& fragmentShader)
        : program(bench::LinkProgram(kQuadVertexShader, fragmentShader.c_str()))
    {
        rect = glGetUniformLocation(program, "uRect");
        target = glGetUniformLocation(program, "uTarget");
        uv = glGetUniformLocation(program, "uUv");
        depth = glGetUniformLocation(program, "uDepth");
        colour = glGetUniformLocation(program, "uColour");
        threshold = glGetUniformLocation(program, "uThreshold");
        step = glGetUniformLocation(program, "uStep");
        glProgramUniform1i(program, glGetUniformLocation(program, "uImage"), 0);
    }
};

struct tTarget
{
    GLuint texture = 0, framebuffer = 0, depth = 0;
    int width = 0, height = 0;
};

// The reference's programs and targets; the program, framebuffers and vertex array it found are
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
        glCreateVertexArrays(1, &m_array);
        // The frame: colour and depth, as the engine's back buffer and depth surface.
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
        for (const tPass* pass : {&m_flat, &m_textured, &m_bright, &m_blurTaps})
            glDeleteProgram(pass->program);
    }
    cDirectFrame(const cDirectFrame&) = delete;
    cDirectFrame& operator=(const cDirectFrame&) = delete;

    void Draw()
    {
        BindTarget(m_frame);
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
        glBindVertexArray(m_array);
        DepthOfField();
        Bloom();
    }

    // The frame's pixels as A8R8G8B8, rows top first.
    std::vector<uint32_t> Pixels() const
    {
        std::vector<uint32_t> rows(size_t(kTargetSize) * kTargetSize);
        glGetTextureImage(m_frame.texture, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, GLsizei(rows.size() * 4),
                          rows.data());
        std::vector<uint32_t> pixels(rows.size());
        for (int y = 0; y < kTargetSize; ++y)
            std::copy_n(&rows[size_t(kTargetSize - 1 - y) * kTargetSize], kTargetSize,
                        &pixels[size_t(y) * kTargetSize]);
        return pixels;
    }

private:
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

    void BindTarget(const tTarget& target)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glViewport(0, 0, target.width, target.height);
        m_targetWidth = float(target.width);
        m_targetHeight = float(target.height);
    }

    void Use(const tPass& pass)
    {
        glUseProgram(pass.program);
        glProgramUniform2f(pass.program, pass.target, m_targetWidth, m_targetHeight);
    }

    static void Quad(const tPass& pass, float width, float height, const std::array<float, 4>& uv,
                     float x = 0, float y = 0)
    {
        glProgramUniform4f(pass.program, pass.rect, x, y, x + width, y + height);
        glProgramUniform4f(pass.program, pass.uv, uv[0], uv[1], uv[2], uv[3]);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }

    static void Tint(const tPass& pass, float r, float g, float b, float a)
    {
        glProgramUniform4f(pass.program, pass.colour, r, g, b, a);
    }

    void CopyFrameTo(const tTarget& target)
    {
        glCopyTextureSubImage2D(target.texture, 0, 0, 0, 0, 0, kTargetSize, kTargetSize);
    }

    // As the engine does for a back buffer without alpha: the frame copy drawn into a target with
    // alpha and the frame's depth, the blur amount of each depth band written into its alpha by
    // the same ten depth-tested quads, the blur reduced with four more taps, the composite.
    void DepthOfField()
    {
        CopyFrameTo(m_post);
        BindTarget(m_alpha);
        glBindTextureUnit(0, m_post.texture);
        glDisable(GL_BLEND);
        Use(m_textured);
        Tint(m_textured, 1, 1, 1, 1);
        Quad(m_textured, kTargetSize, kTargetSize, {0, 0, 1, 1});

        const tFocusSlices slices = ComputeFocusSlices(kFocus, kRange, kNear, kFar);
        Use(m_flat);
        glEnable(GL_DEPTH_TEST);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
        auto band = [&](float depth, float blur)
        {
            glProgramUniform1f(m_flat.program, m_flat.depth, depth);
            Tint(m_flat, 0, 0, 0, float(ColourByte(blur)) / 255);
            Quad(m_flat, kTargetSize, kTargetSize, {0, 0, 1, 1});
        };
        glDepthFunc(GL_LEQUAL);
        for (int i = 4; i < tFocusSlices::COUNT; ++i)
            band(DepthFromDistance(slices.distance[i], kNear, kFar),
                 slices.blur[i < slices.focus ? i + 1 : i]);
        band(1, 0);
        glDepthFunc(GL_GREATER);
        for (int i = 4; i >= 0; --i)
            band(DepthFromDistance(slices.distance[i], kNear, kFar),
                 slices.blur[i > slices.focus ? i - 1 : i]);
        glDisable(GL_DEPTH_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

        BindTarget(m_blur);
        glBindTextureUnit(0, m_alpha.texture);
        Use(m_textured);
        Quad(m_textured, cRenderDOFDX::BLUR_SIZE, cRenderDOFDX::BLUR_SIZE, {0, 0, 1, 1});
        glEnable(GL_BLEND);
        glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        const float spread = 0.707f * 50.0f / kDivisor * float(cRenderDOFDX::BLUR_SIZE) / kTargetSize;
        const float moves[4][2] = {{-1, -1}, {2, 0}, {0, 2}, {-2, 0}};
        float x = 0, y = 0;
        for (int i = 1; i <= 4; ++i)
        {
            x += moves[i - 1][0] * spread;
            y += moves[i - 1][1] * spread;
            glBlendColor(1, 1, 1, float(255 - 255 * i / (i + 1)) / 255);
            Quad(m_textured, cRenderDOFDX::BLUR_SIZE, cRenderDOFDX::BLUR_SIZE, {0, 0, 1, 1}, x, y);
        }
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

        BindTarget(m_frame);
        Use(m_textured);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindTextureUnit(0, m_blur.texture);
        Quad(m_textured, kTargetSize, kTargetSize, {0, 0, 1, 1});
        glDisable(GL_BLEND);
    }

    // The frame copy, the bright pass at half size, the nine taps down and then across (eight in
    // one pass, the ninth added by a second, as eight stages take them), the quarter added over
    // the frame, tinted. Each pass reads its source through the engine's coordinates.
    void Bloom()
    {
        constexpr float half = kTargetSize / 2, quarter = kTargetSize / 4;
        CopyFrameTo(m_post);
        BindTarget(m_bloomA);
        glBindTextureUnit(0, m_post.texture);
        Use(m_bright);
        const float threshold = float(ColourByte(kThreshold)) / 255;
        glProgramUniform4f(m_bright.program, m_bright.threshold, threshold, threshold, threshold, 1);
        Quad(m_bright, half, half,
             InnerTexels(half, half, kTargetSize, kTargetSize, kTargetSize, kTargetSize));
        BlurPasses(m_bloomA, m_bloomB, half, quarter, InnerTexels(half, quarter, half, half, half, half), 0,
                   1);
        BlurPasses(m_bloomB, m_bloomA, quarter, quarter,
                   InnerTexels(quarter, quarter, half, quarter, half, quarter), 1, 0);
        BindTarget(m_frame);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glBindTextureUnit(0, m_bloomA.texture);
        Use(m_textured);
        Tint(m_textured, kBloomColour, kBloomColour, kBloomColour, kBloomColour);
        Quad(m_textured, kTargetSize, kTargetSize,
             AtPixelCentres({0, 0, 0.5f, 0.5f}, kTargetSize, kTargetSize));
        Tint(m_textured, 1, 1, 1, 1);
        glDisable(GL_BLEND);
    }

    // Coordinates given for pixel centres at whole positions (the engine's), moved for OpenGL's
    // pixel centres half a pixel in, over a quad of width x height pixels.
    static std::array<float, 4> AtPixelCentres(const std::array<float, 4>& uv, float width, float height)
    {
        const float du = 0.5f * (uv[2] - uv[0]) / width, dv = 0.5f * (uv[3] - uv[1]) / height;
        return {uv[0] - du, uv[1] - dv, uv[2] - du, uv[3] - dv};
    }

    // The bloom's mapping of a used source area (s1 x s2 of an s3 x s4 texture) onto a w x h quad,
    // between two texels at every pixel.
    static std::array<float, 4> InnerTexels(float w, float h, float s1, float s2, float s3, float s4)
    {
        return AtPixelCentres(
            {1 / s3, 1 / s4, (1 + w * (s1 - 2) / (w - 1)) / s3, (1 + h * (s2 - 2) / (h - 1)) / s4}, w, h);
    }

    void BlurPasses(const tTarget& source, const tTarget& target, float width, float height,
                    const std::array<float, 4>& uv, int dx, int dy)
    {
        BindTarget(target);
        glBindTextureUnit(0, source.texture);
        const float stepU = float(dx) / width, stepV = float(dy) / height;
        Use(m_blurTaps);
        glProgramUniform2f(m_blurTaps.program, m_blurTaps.step, stepU, stepV);
        Quad(m_blurTaps, width, height, uv);
        Use(m_textured);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        Tint(m_textured, kNinthTap, kNinthTap, kNinthTap, 1);
        Quad(m_textured, width, height,
             {uv[0] + 4 * stepU, uv[1] + 4 * stepV, uv[2] + 4 * stepU, uv[3] + 4 * stepV});
        Tint(m_textured, 1, 1, 1, 1);
        glDisable(GL_BLEND);
    }

    GLint m_previousProgram = 0;
    GLint m_previousFramebuffer = 0;
    GLint m_previousReadFramebuffer = 0;
    GLint m_previousVertexArray = 0;
    tPass m_flat{kFlatShader}, m_textured{kTexturedShader}, m_bright{kBrightShader}, m_blurTaps{kBlurShader};
    GLuint m_array = 0;
    float m_targetWidth = 0, m_targetHeight = 0;
    tTarget m_frame, m_post, m_alpha, m_bloomA, m_bloomB, m_blur;
};

// The engine's back buffer as A8R8G8B8, rows top first.
std::vector<uint32_t> EnginePixels()
{
    std::vector<uint32_t> pixels(size_t(kTargetSize) * kTargetSize);
    IDirect3DSurface8* backBuffer = nullptr;
    IDirect3DSurface8* copy = nullptr;
    cRenderDX::m_d3dd->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    cRenderDX::m_d3dd->CreateImageSurface(kTargetSize, kTargetSize, D3DFMT_X8R8G8B8, &copy);
    D3DLOCKED_RECT locked{};
    if (backBuffer && copy &&
        Succeeded(cRenderDX::m_d3dd->CopyRects(backBuffer, nullptr, 0, copy, nullptr)) &&
        Succeeded(copy->LockRect(&locked, nullptr, 0)))
    {
        for (int y = 0; y < kTargetSize; ++y)
            std::copy_n(static_cast<const uint32_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch / 4),
                        kTargetSize, &pixels[size_t(y) * kTargetSize]);
        copy->UnlockRect();
    }
    if (copy) copy->Release();
    if (backBuffer) backBuffer->Release();
    return pixels;
}

// Pixels of one engine frame and one reference frame whose colour differs by more than two levels
// in some channel: both sides must draw the same image for their times to compare.
int DifferingPixels()
{
    EngineFrame(TheEngine());
    const std::vector<uint32_t> engine = EnginePixels();
    cDirectFrame frame;
    frame.Draw();
    const std::vector<uint32_t> reference = frame.Pixels();
    int differing = 0;
    for (size_t i = 0; i < engine.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int(engine[i] >> shift & 0xFF) - int(reference[i] >> shift & 0xFF)) > kLevelsApart)
            {
                ++differing;
                break;
            }
    return differing;
}

void DirectOpenGL(benchmark::State& state)
{
    const bool ready = TheEngine().Ready();
    static const int differing = ready ? DifferingPixels() : 0;
    if (differing > 0)
    {
        state.SkipWithError(
            ("the reference's frame differs from the engine's in " + std::to_string(differing) + " pixels")
                .c_str());
        return;
    }
    bench::MeasureDirectFrames(
        state, ready, [] { return cDirectFrame(); }, [](cDirectFrame& frame) { frame.Draw(); });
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
