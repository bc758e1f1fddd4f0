// What the Direct3D 8 stand-in benchmarks share: one device on a hidden window, the quad both
// runs draw, the direct-OpenGL program and buffers of the reference run, and a main that
// interleaves the repetitions of the two runs and prints their ratio.
#pragma once

#include "d3d8/d3d8.h"
#include "gl_program.h"
#include "ratio_reporter.h"
#include "window/window.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <string>
#include <vector>

namespace bench::d3d8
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
inline void WriteQuad(tVertex* vertices, int i)
{
    const float left = float((i * 7) % 252), top = float((i * 13) % 252);
    const D3DCOLOR colour = 0xFF000000 | D3DCOLOR(i * 2654435761u >> 8);
    vertices[0] = {left, top, 0.5f, 1, colour, 0, 0};
    vertices[1] = {left + 4, top, 0.5f, 1, colour, 1, 0};
    vertices[2] = {left, top + 4, 0.5f, 1, colour, 0, 1};
    vertices[3] = {left + 4, top + 4, 0.5f, 1, colour, 1, 1};
}

// One device on a hidden window for the whole program; released by RunInterleaved.
struct tDevice
{
    tDevice()
    {
        const tWindowClass windowClass{0, DefWindowProcedure, nullptr, nullptr, tCursor::Arrow, "D3D8Bench"};
        RegisterWindowClass(windowClass);
        window =
            CreateWindow("D3D8Bench", "bench", WS_POPUP, 0, 0, kTargetSize, kTargetSize, nullptr, nullptr);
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

inline tDevice& Device()
{
    static tDevice device;
    return device;
}

// The device, or null after marking the run skipped when none could be made.
inline IDirect3DDevice8* DeviceOrSkip(benchmark::State& state)
{
    if (!Device().device) state.SkipWithError("no device");
    return Device().device;
}

// The stand-in run's side: a dynamic buffer that each draw's quad is written into through a
// discarding lock, with depth test and culling off.
class cStandInQuads
{
public:
    explicit cStandInQuads(IDirect3DDevice8* device) : m_device(device)
    {
        m_device->CreateVertexBuffer(4 * sizeof(tVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kFvf,
                                     D3DPOOL_DEFAULT, &m_buffer);
        m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
    ~cStandInQuads()
    {
        m_device->SetStreamSource(0, nullptr, 0);
        m_buffer->Release();
    }
    cStandInQuads(const cStandInQuads&) = delete;
    cStandInQuads& operator=(const cStandInQuads&) = delete;

    void DrawQuad(int i)
    {
        BYTE* data = nullptr;
        m_buffer->Lock(0, 0, &data, D3DLOCK_DISCARD);
        WriteQuad(reinterpret_cast<tVertex*>(data), i);
        m_buffer->Unlock();
        m_device->SetStreamSource(0, m_buffer, sizeof(tVertex));
        m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    }

private:
    IDirect3DDevice8* m_device;
    IDirect3DVertexBuffer8* m_buffer = nullptr;
};

// Pre-transformed positions to clip space as the stand-in maps them, diffuse and texture
// coordinates at the stand-in's attribute locations.
inline const char* const kQuadVertexShader = R"(#version 450 core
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

// The reference run's program, quad buffer and vertex array, bound for its lifetime on the
// stand-in's context, with depth test and culling off through the device as in the stand-in
// run; the bindings it found are restored when it goes.
class cDirectQuadPipeline
{
public:
    explicit cDirectQuadPipeline(const char* fragmentShader)
    {
        Device().device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        Device().device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        glGetIntegerv(GL_CURRENT_PROGRAM, &m_previousProgram);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &m_previousVertexArray);
        program = LinkProgram(kQuadVertexShader, fragmentShader);
        const float scale = 2.0f / kTargetSize, offset = 0.5f * scale - 1.0f;
        glProgramUniform4f(program, glGetUniformLocation(program, "uScale"), scale, scale, 1, 0);
        glProgramUniform4f(program, glGetUniformLocation(program, "uOffset"), offset, offset, 0, 0);
        glCreateBuffers(1, &m_buffer);
        glNamedBufferData(m_buffer, 4 * sizeof(tVertex), nullptr, GL_STREAM_DRAW);
        glCreateVertexArrays(1, &m_vertexArray);
        for (GLuint attribute : {0u, 5u, 7u})
        {
            glEnableVertexArrayAttrib(m_vertexArray, attribute);
            glVertexArrayAttribBinding(m_vertexArray, attribute, 0);
        }
        glVertexArrayAttribFormat(m_vertexArray, 0, 4, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribFormat(m_vertexArray, 5, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 16);
        glVertexArrayAttribFormat(m_vertexArray, 7, 2, GL_FLOAT, GL_FALSE, 20);
        glVertexArrayVertexBuffer(m_vertexArray, 0, m_buffer, 0, sizeof(tVertex));
        glUseProgram(program);
        glBindVertexArray(m_vertexArray);
    }
    ~cDirectQuadPipeline()
    {
        glUseProgram(GLuint(m_previousProgram));
        glBindVertexArray(GLuint(m_previousVertexArray));
        glDeleteVertexArrays(1, &m_vertexArray);
        glDeleteBuffers(1, &m_buffer);
        glDeleteProgram(program);
    }
    cDirectQuadPipeline(const cDirectQuadPipeline&) = delete;
    cDirectQuadPipeline& operator=(const cDirectQuadPipeline&) = delete;

    // Draw i's quad: orphan the buffer, upload, draw.
    void DrawQuad(int i)
    {
        tVertex quad[4];
        WriteQuad(quad, i);
        glNamedBufferData(m_buffer, sizeof quad, nullptr, GL_STREAM_DRAW);
        glNamedBufferSubData(m_buffer, 0, sizeof quad, quad);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    GLuint program = 0;

private:
    GLint m_previousProgram = 0;
    GLint m_previousVertexArray = 0;
    GLuint m_buffer = 0;
    GLuint m_vertexArray = 0;
};

// Runs "StandIn" against "DirectOpenGL" with their repetitions alternating, so load on the
// machine falls on both alike, prints the ratio and releases the device.
inline int RunInterleaved(int argc, char** argv, const std::string& label)
{
    const int result = RunWithRatios(argc, argv, {{"StandIn", "DirectOpenGL", label}});
    if (Device().device) Device().device->Release();
    if (Device().d3d) Device().d3d->Release();
    if (Device().window) DestroyWindow(Device().window);
    return result;
}
} // namespace bench::d3d8
