// Fuzzes the shader token decoder and the GLSL translator: the first byte picks the stage and
// a few key bits, the rest is read as tokens from an exact copy. Every accepted stream must
// translate to a program the GL compiler takes (when a context can be made); declarations are
// decoded from the same tokens.
#include "d3d8/shader_translator.h"
#include "d3d8/gl_context.h"
#include "d3d8/shader_program.h"
#include "d3d8/vertex_declaration.h"
#include "d3dx8/d3dx8.h"

#include "support/fuzz_seeds.h"

#include <SDL.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace platform;

// The selector byte, then the assembled tokens.
std::string Seed(uint8_t selector, const char* text)
{
    ID3DXBuffer* tokens = nullptr;
    // A seed text that does not assemble stops the target at startup instead of quietly thinning
    // the corpus.
    if (D3DXAssembleShader(text, UINT(std::strlen(text)), 0, nullptr, &tokens, nullptr) != D3D_OK)
        __builtin_trap();
    // The same layout as a fuzz input: selector first, tokens straight after it, unaligned.
    std::string seed(1, char(selector));
    seed.append(static_cast<const char*>(tokens->GetBufferPointer()), tokens->GetBufferSize());
    tokens->Release();
    return seed;
}

// Made once at startup and used for every input; while it is null, translated text is still
// checked but not compiled.
std::shared_ptr<platform::d3d8::cContext> s_context;

// A hidden window's context to compile in; none (compiling skipped) without a window system.
void MakeContext()
{
    // The last argument 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    // SDL applies GL attributes when it creates a window, so they have to be set before that.
    platform::d3d8::SetContextAttributes();
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window) s_context = platform::d3d8::cContext::Create(window);
    if (!s_context) std::fprintf(stderr, "no GL context: generated programs are not compiled\n");
}

// Needs a current GL context. It compiles the one stage without linking, and deletes the shader
// each time so that a long run does not pile up GL objects.
bool Compiles(GLenum stage, const std::string& text)
{
    const GLuint shader = glCreateShader(stage);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    // Starting at 0 makes a status query that writes nothing count as a failed compile.
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    glDeleteShader(shader);
    return compiled != 0;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Even selectors go with vertex shaders and odd ones with pixel shaders, since bit 0 picks the
    // stage. Selectors 2 and 3 also turn on flat shading; fog and textures are left for the fuzzer
    // to reach.
    test::WriteFuzzSeeds({
        Seed(0, "vs.1.1\nm4x4 oPos, v0, c0\nmov a0.x, v1.x\nmad oT0, v2, c[a0.x + 4], -r0.w\n"
                "rcp r1.w, r0.w\nmov oFog.x, r1.w\nmov oD0, c5.zyxw\n"),
        Seed(2,
             "vs.1.0\ndp3 r0.x, v1, v1\nrsq r0.x, r0.x\nmul r1, v1, r0.x\nslt r2, r1, c1\n"
             "sge r3, r1, c1\nmin r4, r2, r3\nmax oD1, r4, c2\nlit r5, r1\nexpp r6.xy, r1.x\nmov oPos, v0\n"),
        Seed(1, "ps.1.1\ntex t0\ntexm3x2pad t1, t0_bx2\ntexm3x2tex t2, t0_bx2\nmul r0.rgb, t2, c0\n"
                "+mad_sat r0.a, v0, 1-c0, c0\n"),
        Seed(3, "ps.1.0\ndef c7, 0.5, 1, -1, 0\ntex t0\ntexcoord t1\ntexreg2ar t2, t0\nlrp_x2 r1, c7, t1, "
                "-t2_bias\n"
                "cnd r0, r0.a, r1, v1.a\n"),
    });
    MakeContext();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace platform::d3d8;
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    // The division drops up to three trailing bytes: a size of 10 gives 9 / 4 = 2 tokens. The
    // vector holds exactly those tokens, so a sanitizer can see a read past the last one, and
    // memcpy copes with the odd source address.
    std::vector<DWORD> tokens((size - 1) / sizeof(DWORD));
    if (!tokens.empty()) std::memcpy(tokens.data(), data + 1, tokens.size() * sizeof(DWORD));

    tVertexDeclaration declaration;
    std::string error;
    // A refused declaration does not end the run, because the same tokens are tried as a shader
    // next; an accepted one must fit the vertex inputs.
    if (DecodeDeclaration(tokens.data(), tokens.size(), declaration, error) &&
        declaration.inputs.size() > kVertexInputs)
        __builtin_trap();

    const tShaderStage stage = selector & 1 ? kPixelStage : kVertexStage;
    tShaderProgram program;
    if (!DecodeShader(tokens.data(), tokens.size(), stage, program, error)) return 0;
    tProgramKey key;
    key.flatShading = (selector >> 1) & 1;
    key.fog = (selector >> 2) & 1 ? kFogLinear : kFogNone;
    // Bit 3 is shared by all stages, and bit 4 + s gives stage s a texture. Selector 0x2D, for
    // example, means pixel stage, linear fog, transform flags on and a texture on stage 1, whose
    // coordinate index is 3 and flags 0x101. Bits past the seventh read as 0.
    for (DWORD s = 0; s < kPixelTextures; ++s)
    {
        key.stages[s].texture = (selector >> (4 + s)) & 1 ? kTexture2D : kNoTexture;
        key.stages[s].texCoordIndex = s * 3;
        key.stages[s].transformFlags = (selector >> 3) & 1 ? 0x100 | s : 0;
    }
    const std::string text =
        stage == kPixelStage ? TranslatePixelShader(program, key) : TranslateVertexShader(program, key);
    // The search comes first so that back() is not called on an empty string.
    if (text.find("void main()") == std::string::npos || text.back() != '\n') __builtin_trap();
    if (s_context && !Compiles(stage == kPixelStage ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER, text))
        __builtin_trap();
    return 0;
}
