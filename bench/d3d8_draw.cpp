// Dynamic vertex buffers drawn through the Direct3D 8 stand-in against the same work issued
// directly in OpenGL on the same context: per frame, a few thousand small quads, each written
// into a buffer locked with discard, unlocked and drawn. Processor time of the drawing thread
// per frame; each frame ends with glFinish so no work is left queued between frames.
#include "d3d8_bench.h"

namespace
{
using namespace bench::d3d8;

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
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    for (auto _ : state)
    {
        device->BeginScene();
        device->SetVertexShader(kFvf);
        for (int i = 0; i < kDrawsPerFrame; ++i)
        {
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
    device->SetStreamSource(0, nullptr, 0);
    buffer->Release();
}

const char* const kFragmentShader = R"(#version 450 core
in vec4 vDiffuse;
in vec4 vTexCoord;
layout(location = 0) out vec4 outColour;
void main()
{
    outColour = vDiffuse;
}
)";

// The same frame in plain OpenGL: orphan the buffer, upload the quad, draw.
void DirectOpenGL(benchmark::State& state)
{
    if (!Device().device)
    {
        state.SkipWithError("no device");
        return;
    }
    cDirectQuadPipeline pipeline(kFragmentShader);
    Device().device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    Device().device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    for (auto _ : state)
    {
        for (int i = 0; i < kDrawsPerFrame; ++i)
            pipeline.DrawQuad(i);
        glFinish();
    }
}

BENCHMARK(StandIn)->Unit(benchmark::kMillisecond)->Apply(ManyRepetitions);
BENCHMARK(DirectOpenGL)->Unit(benchmark::kMillisecond)->Apply(ManyRepetitions);
} // namespace

int main(int argc, char** argv)
{
    return RunInterleaved(argc, argv,
                          "Dynamic-buffer draws, direct OpenGL time / stand-in time "
                          "(goal >= 0.87: at most 1.15x the time)");
}
