// A stream of state changes and draws through the Direct3D 8 stand-in against the same work
// issued directly in OpenGL on the same context: per frame, a few thousand small textured
// quads, each with its own texture factor, one of two textures and blending on or off, written
// into a buffer locked with discard. Processor time of the drawing thread per frame; each
// frame ends with glFinish so no work is left queued between frames.
#include "d3d8_bench.h"

namespace
{
using namespace bench::d3d8;

D3DCOLOR Factor(int i)
{
    return 0x80000000 | D3DCOLOR(i * 40503u);
}

void StandIn(benchmark::State& state)
{
    IDirect3DDevice8* device = DeviceOrSkip(state);
    if (!device) return;
    cStandInQuads quads(device);
    IDirect3DTexture8* textures[2] = {};
    for (IDirect3DTexture8*& texture : textures)
        device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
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
            quads.DrawQuad(i);
        }
        device->EndScene();
        glFinish();
    }
    device->SetTexture(0, nullptr);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    for (IDirect3DTexture8* texture : textures)
        texture->Release();
}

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

// The same frame in plain OpenGL: the factor uniform, blending, the texture, then orphan the
// buffer, upload the quad and draw.
void DirectOpenGL(benchmark::State& state)
{
    if (!DeviceOrSkip(state)) return;
    cDirectQuadPipeline pipeline(kFragmentShader);
    const GLint factor = glGetUniformLocation(pipeline.program, "uFactor");
    GLuint textures[2] = {};
    glCreateTextures(GL_TEXTURE_2D, 2, textures);
    for (GLuint texture : textures)
        glTextureStorage2D(texture, 1, GL_RGBA8, 4, 4);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (auto _ : state)
    {
        for (int i = 0; i < kDrawsPerFrame; ++i)
        {
            const D3DCOLOR colour = Factor(i);
            glProgramUniform4f(pipeline.program, factor, float((colour >> 16) & 0xFF) / 255.0f,
                               float((colour >> 8) & 0xFF) / 255.0f, float(colour & 0xFF) / 255.0f,
                               float(colour >> 24) / 255.0f);
            i & 1 ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
            glBindTextureUnit(0, textures[(i >> 1) & 1]);
            pipeline.DrawQuad(i);
        }
        glFinish();
    }
    glDisable(GL_BLEND);
    glBindTextureUnit(0, 0);
    glDeleteTextures(2, textures);
}

BENCHMARK(StandIn)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
BENCHMARK(DirectOpenGL)->Unit(benchmark::kMillisecond)->Apply(bench::ManyRepetitions);
} // namespace

int main(int argc, char** argv)
{
    return RunInterleaved(argc, argv,
                          "State changes and draws, direct OpenGL time / stand-in time "
                          "(goal >= 0.87: at most 1.15x the time)");
}
