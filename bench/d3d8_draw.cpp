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
    IDirect3DDevice8* device = DeviceOrSkip(state);
    if (!device) return;
    cStandInQuads quads(device);
    for (auto _ : state)
    {
        device->BeginScene();
        device->SetVertexShader(kFvf);
        for (int i = 0; i < kDrawsPerFrame; ++i)
            quads.DrawQuad(i);
        device->EndScene();
        glFinish();
    }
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
    if (!DeviceOrSkip(state)) return;
    cDirectQuadPipeline pipeline(kFragmentShader);
    for (auto _ : state)
    {
        for (int i = 0; i < kDrawsPerFrame; ++i)
            pipeline.DrawQuad(i);
        glFinish();
    }
}

BENCHMARK(StandIn)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
BENCHMARK(DirectOpenGL)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
} // namespace

int main(int argc, char** argv)
{
    return RunInterleaved(argc, argv,
                          "Dynamic-buffer draws, direct OpenGL time / stand-in time "
                          "(goal >= 0.87: at most 1.15x the time)");
}
