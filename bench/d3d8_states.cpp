// A stream of state changes and draws through the Direct3D 8 stand-in against the same work
// issued directly in OpenGL on the same context: per frame, a few thousand small textured
// quads, each with its own texture factor, one of two textures and blending on or off, written
// into a buffer locked with discard. Processor time of the drawing thread per frame; each
// frame ends with glFinish so no work is left queued between frames.
#include "d3d8/d3d8.h"
#include "ratio_reporter.h"
#include "window/window.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <vector>

namespace
{
using namespace platform;

constexpr UINT kTargetSize = 256;
constexpr int kDrawsPerFrame = 3000;
constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct tVertex
{
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};

// The four corners of draw i's 4 x 4 pixel quad, the same for both runs.
void WriteQuad(tVertex* vertices, int i)
{
    const float left = float((i * 7) % 252), top = float((i * 13) % 252);
    const D3DCOLOR colour = 0xFF000000 | D3DCOLOR(i * 2654435761u >> 8);
    vertices[0] = {left, top, 0.5f, 1, colour, 0, 0};
    vertices[1] = {left + 4, top, 0.5f, 1, colour, 1, 0};
    vertices[2] = {left, top + 4, 0.5f, 1, colour, 0, 1};
    vertices[3] = {left + 4, top + 4, 0.5f, 1, colour, 1, 1};
}

D3DCOLOR Factor(int i)
{
    return 0x80000000 | D3DCOLOR(i * 40503u);
}

// One device on a hidden window for the whole program.
struct tDevice
{
    tDevice()
    {
        const tWindowClass windowClass{0,       DefWindowProcedure, nullptr,
                                       nullptr, tCursor::Arrow,     "D3D8StateBench"};
        RegisterWindowClass(windowClass);
        window = CreateWindow("D3D8StateBench", "bench", WS_POPUP, 0, 0, kTargetSize, kTargetSize, nullptr,
                              nullptr);
        d3d = window ? Direct3DCreate8(D3D_SDK_VERSION) : nullptr;
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferWidth = parameters.BackBufferHeight = kTargetSize;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.hDeviceWindow = window;
        parameters.Windowed = 1;
        if (d3d)
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                              &device);
    }

    tWindowHandle window = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
};

tDevice& Device()
{
    static tDevice device;
    return device;
}

void StandIn(benchmark::State& state)
{
    IDirect3DDevice8* device = Device().device;
    if (!device)
    {
        state.SkipWithError("no device");
        return;
    }
    IDirect3DVertexBuffer8* buffer = nullptr;
    device->CreateVertexBuffer(4 * sizeof(tVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kFvf,
                               D3DPOOL_DEFAULT, &buffer);
    IDirect3DTexture8* textures[2] = {};
    for (IDirect3DTexture8*& texture : textures)
        device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    for (auto _ : state)
    {
        device->BeginScene();
        device->SetVertexShader(kFvf);
        for (int i = 0; i < kDrawsPerFrame; ++i)
        {
            device->SetRenderState(D3DRS_TEXTUREFACTOR, Factor(i));
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, i & 1);
            device->SetTexture(0, textures[(i >> 1) & 1]);
            BYTE* data = nullptr;
            buffer->Lock(0, 0, &data, D3DLOCK_DISCARD);
            WriteQuad(reinterpret_cast<tVertex*>(data), i);
            buffer->Unlock();
            device->SetStreamSource(0, buffer, sizeof(tVertex));
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        }
        device->EndScene();
        glFinish();
    }
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    buffer->Release();
    for (IDirect3DTexture8* texture : textures)
        texture->Release();
}

const char* const kVertexShader = R"(#version 450 core
layout(location = 0) in vec4 inPosition;
layout(location = 5) in vec4 inDiffuse;
layout(location = 7) in vec4 inTexCoord;
uniform vec4 uScale;
uniform vec4 uOffset;
out vec4 vDiffuse;
out vec4 vTexCoord;
void main()
{
    float w = 1.0 / inPosition.w;
    gl_Position = vec4((inPosition.xyz * uScale.xyz + uOffset.xyz) * w, w);
    vDiffuse = inDiffuse;
    vTexCoord = inTexCoord;
}
)";

const char* const kFragmentShader = R"(#version 450 core
in vec4 vDiffuse;
in vec4 vTexCoord;
layout(binding = 0) uniform sampler2D uTexture;
uniform vec4 uFactor;
layout(location = 0) out vec4 outColour;
void main()
{
    vec4 texel = texture(uTexture, vTexCoord.xy);
    outColour = vec4(texel.rgb * uFactor.rgb, texel.a);
}
)";

GLuint Stage(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// The same frame in plain OpenGL: the factor uniform, blending, the texture, then orphan the
// buffer, upload the quad and draw.
void DirectOpenGL(benchmark::State& state)
{
    if (!Device().device)
    {
        state.SkipWithError("no device");
        return;
    }
    GLint previousProgram = 0, previousVertexArray = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousVertexArray);
    const GLuint program = glCreateProgram();
    glAttachShader(program, Stage(GL_VERTEX_SHADER, kVertexShader));
    glAttachShader(program, Stage(GL_FRAGMENT_SHADER, kFragmentShader));
    glLinkProgram(program);
    const float scale = 2.0f / kTargetSize, offset = 0.5f * scale - 1.0f;
    glProgramUniform4f(program, glGetUniformLocation(program, "uScale"), scale, scale, 1, 0);
    glProgramUniform4f(program, glGetUniformLocation(program, "uOffset"), offset, offset, 0, 0);
    GLuint buffer = 0, vertexArray = 0;
    glCreateBuffers(1, &buffer);
    glNamedBufferData(buffer, 4 * sizeof(tVertex), nullptr, GL_STREAM_DRAW);
    glCreateVertexArrays(1, &vertexArray);
    const GLuint attributes[3] = {0, 5, 7};
    for (GLuint attribute : attributes)
    {
        glEnableVertexArrayAttrib(vertexArray, attribute);
        glVertexArrayAttribBinding(vertexArray, attribute, 0);
    }
    glVertexArrayAttribFormat(vertexArray, 0, 4, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribFormat(vertexArray, 5, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 16);
    glVertexArrayAttribFormat(vertexArray, 7, 2, GL_FLOAT, GL_FALSE, 20);
    glVertexArrayVertexBuffer(vertexArray, 0, buffer, 0, sizeof(tVertex));
    const GLint factor = glGetUniformLocation(program, "uFactor");
    GLuint textures[2] = {};
    glCreateTextures(GL_TEXTURE_2D, 2, textures);
    for (GLuint texture : textures)
        glTextureStorage2D(texture, 1, GL_RGBA8, 4, 4);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(program);
    glBindVertexArray(vertexArray);
    Device().device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    Device().device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    tVertex quad[4];
    for (auto _ : state)
    {
        for (int i = 0; i < kDrawsPerFrame; ++i)
        {
            const D3DCOLOR colour = Factor(i);
            glProgramUniform4f(program, factor, float((colour >> 16) & 0xFF) / 255.0f,
                               float((colour >> 8) & 0xFF) / 255.0f, float(colour & 0xFF) / 255.0f,
                               float(colour >> 24) / 255.0f);
            i & 1 ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
            glBindTextureUnit(0, textures[(i >> 1) & 1]);
            WriteQuad(quad, i);
            glNamedBufferData(buffer, sizeof quad, nullptr, GL_STREAM_DRAW);
            glNamedBufferSubData(buffer, 0, sizeof quad, quad);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        glFinish();
    }
    glDisable(GL_BLEND);
    glBindTextureUnit(0, 0);
    glDeleteTextures(2, textures);
    glUseProgram(GLuint(previousProgram));
    glBindVertexArray(GLuint(previousVertexArray));
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
}

// Frames are long and the drawing thread shares the machine with the rasteriser's threads:
// more repetitions than usual before taking the fastest.
void ManyRepetitions(benchmark::internal::Benchmark* b)
{
    bench::Repeated(b);
    b->Repetitions(15);
}

BENCHMARK(StandIn)->Unit(benchmark::kMillisecond)->Apply(ManyRepetitions);
BENCHMARK(DirectOpenGL)->Unit(benchmark::kMillisecond)->Apply(ManyRepetitions);
} // namespace

int main(int argc, char** argv)
{
    // Repetitions of the two runs alternate, so load on the machine falls on both alike.
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    int count = int(arguments.size());
    const int result = bench::RunWithRatios(count, arguments.data(),
                                            {{"StandIn", "DirectOpenGL",
                                              "State changes and draws, direct OpenGL time / stand-in time "
                                              "(goal >= 0.87: at most 1.15x the time)"}});
    if (Device().device) Device().device->Release();
    if (Device().d3d) Device().d3d->Release();
    if (Device().window) DestroyWindow(Device().window);
    return result;
}
