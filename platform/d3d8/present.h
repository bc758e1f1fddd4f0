// Showing a back buffer in a window. Direct3D rows run top first and a window's framebuffer
// rows bottom first, so the copy flips; a back buffer of another size is scaled. With a gamma
// ramp other than identity (full screen only) the copy is a pass through the ramp instead.
#pragma once

#include "d3d8/d3d8_types.h"

#include <epoxy/gl.h>

struct SDL_Window;

namespace platform::d3d8
{
// Copies width x height of the framebuffer's colour into the current window's framebuffer and
// swaps; framebuffer bindings are kept.
void BlitToWindow(GLuint framebuffer, UINT width, UINT height, SDL_Window* window);

// The device's gamma ramp and the pass that applies it.
class cGammaPass
{
public:
    cGammaPass();
    ~cGammaPass();
    cGammaPass(const cGammaPass&) = delete;
    cGammaPass& operator=(const cGammaPass&) = delete;

    void SetRamp(const D3DGAMMARAMP& ramp);
    const D3DGAMMARAMP& Ramp() const { return m_ramp; }
    bool Identity() const { return m_identity; }
    // Draws the colour texture through the ramp into the window and swaps. Leaves the program,
    // vertex array, texture units 0 and 1, viewport and framebuffer bindings changed and the
    // depth, stencil, cull, blend and scissor tests off.
    void Draw(GLuint texture, SDL_Window* window);

private:
    void Build();

    D3DGAMMARAMP m_ramp;
    bool m_identity = true;
    GLuint m_program = 0;
    GLuint m_rampTexture = 0;
    GLuint m_vertexArray = 0;
};
} // namespace platform::d3d8
