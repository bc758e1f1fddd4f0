// Presentation to windows, with and without the gamma ramp.
#include "d3d8/present.h"

#include <SDL.h>

#include <algorithm>
#include <iterator>

namespace platform::d3d8
{
namespace
{
// Puts a finished image in a window and swaps, either by a framebuffer blit or by a shader pass
// that looks each colour channel up in a gamma ramp. The ramp is kept in memory from construction,
// while the shader program, ramp texture and vertex array are made on the first Draw. SetRamp may
// come before or after that: Build uploads the stored ramp. Both paths write to framebuffer 0, so
// the target window must be current in the GL context.
const char* const kGammaVertex = R"(#version 450 core
void main()
{
    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1) * 4.0 - 1.0;
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";

// Window rows run bottom first: the top Direct3D row is the window's last.
const char* const kGammaFragment = R"(#version 450 core
layout(binding = 0) uniform sampler2D uSource;
layout(binding = 1) uniform sampler2D uRamp;
uniform vec2 uWindowSize;
layout(location = 0) out vec4 outColour;
void main()
{
    vec2 position = vec2(gl_FragCoord.x, uWindowSize.y - gl_FragCoord.y) / uWindowSize;
    vec3 colour = texture(uSource, position).rgb;
    vec3 index = colour * (255.0 / 256.0) + 0.5 / 256.0;
    outColour = vec4(texture(uRamp, vec2(index.r, 0.5)).r, texture(uRamp, vec2(index.g, 0.5)).g,
                     texture(uRamp, vec2(index.b, 0.5)).b, 1.0);
}
)";

GLuint CompileStage(GLenum stage, const char* source)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// Multiplying by 257 repeats the byte in both halves of the word, so 1 becomes 0x0101 and 255
// becomes 65535, the full range.
D3DGAMMARAMP IdentityRamp()
{
    D3DGAMMARAMP ramp;
    for (UINT i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD(i * 257);
    return ramp;
}
} // namespace

void BlitToWindow(GLuint framebuffer, UINT width, UINT height, SDL_Window* window)
{
    GLint readFramebuffer = 0, drawFramebuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    int windowWidth = 0, windowHeight = 0;
    SDL_GL_GetDrawableSize(window, &windowWidth, &windowHeight);
    // Equal sizes copy pixels exactly with nearest filtering; a 640 x 480 image in an 800 x 600
    // window is smoothed.
    const bool scaled = UINT(windowWidth) != width || UINT(windowHeight) != height;
    // The destination's vertical bounds run from windowHeight to 0, which turns the image over.
    glBlitNamedFramebuffer(framebuffer, 0, 0, 0, GLint(width), GLint(height), 0, windowHeight, windowWidth, 0,
                           GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
    SDL_GL_SwapWindow(window);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
}

cGammaPass::cGammaPass() : m_ramp(IdentityRamp()) {}

cGammaPass::~cGammaPass()
{
    // GL ignores the name 0, so this also works if Draw never ran.
    glDeleteProgram(m_program);
    glDeleteTextures(1, &m_rampTexture);
    glDeleteVertexArrays(1, &m_vertexArray);
}

void cGammaPass::SetRamp(const D3DGAMMARAMP& ramp)
{
    m_ramp = ramp;
    const D3DGAMMARAMP identity = IdentityRamp();
    // One differing entry in any channel makes the ramp count as not identity.
    m_identity = std::equal(std::begin(ramp.red), std::end(ramp.red), identity.red) &&
                 std::equal(std::begin(ramp.green), std::end(ramp.green), identity.green) &&
                 std::equal(std::begin(ramp.blue), std::end(ramp.blue), identity.blue);
    // Before Build there is no texture to fill; m_ramp holds the values until then.
    if (!m_rampTexture) return;
    WORD texels[256 * 3];
    for (UINT i = 0; i < 256; ++i)
    {
        texels[i * 3] = ramp.red[i];
        texels[i * 3 + 1] = ramp.green[i];
        texels[i * 3 + 2] = ramp.blue[i];
    }
    glTextureSubImage2D(m_rampTexture, 0, 0, 0, 256, 1, GL_RGB, GL_UNSIGNED_SHORT, texels);
}

void cGammaPass::Build()
{
    const GLuint vertex = CompileStage(GL_VERTEX_SHADER, kGammaVertex);
    const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, kGammaFragment);
    m_program = glCreateProgram();
    glAttachShader(m_program, vertex);
    glAttachShader(m_program, fragment);
    glLinkProgram(m_program);
    // An attached shader is only marked for deletion, and goes once the program does.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    glCreateTextures(GL_TEXTURE_2D, 1, &m_rampTexture);
    glTextureStorage2D(m_rampTexture, 1, GL_RGB16, 256, 1);
    // Nearest filtering returns exact ramp entries. The shader's index scaling lands on texel
    // centres: 0 maps to 0.5/256 and 1 to 255.5/256.
    glTextureParameteri(m_rampTexture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(m_rampTexture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glCreateVertexArrays(1, &m_vertexArray);
    // Runs last because SetRamp uploads only when m_rampTexture exists.
    SetRamp(m_ramp);
}

void cGammaPass::Draw(GLuint texture, SDL_Window* window)
{
    if (!m_program) Build();
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    // Drawing state left from the scene could hide or blend the copy, so these tests go off.
    for (GLenum test : {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE, GL_BLEND, GL_SCISSOR_TEST})
        glDisable(test);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram(m_program);
    // The shader needs the height in pixels to flip gl_FragCoord, and the size to scale it to
    // 0..1.
    glProgramUniform2f(m_program, glGetUniformLocation(m_program, "uWindowSize"), float(width),
                       float(height));
    glBindTextureUnit(0, texture);
    // A bound sampler object would override the texture's own filtering, which the ramp lookup
    // depends on.
    glBindSampler(0, 0);
    glBindTextureUnit(1, m_rampTexture);
    glBindSampler(1, 0);
    glBindVertexArray(m_vertexArray);
    // No vertex buffer is read: the shader derives the corners (-1,-1), (3,-1) and (-1,3) from the
    // vertex number, and that one triangle covers the window.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    SDL_GL_SwapWindow(window);
}
} // namespace platform::d3d8
