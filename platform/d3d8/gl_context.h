// The OpenGL context a device draws with, made on the device's SDL window and shared by every
// resource of the device: resources keep it alive, so GL objects are deleted in the context
// that made them even when the device is released first. Also caches the framebuffer objects
// that bind colour and depth surfaces together.
#pragma once

#include "d3d8/d3d8_constants.h"

#include <epoxy/gl.h>

#include <memory>
#include <vector>

struct SDL_Window;

namespace platform::d3d8
{
// One level (and cube face) of a GL texture; texture 0 means none.
struct tGlImage
{
    GLuint texture = 0;
    GLint level = 0;
    GLint face = 0; // cube face, or 0
    bool cube = false;
    bool operator==(const tGlImage&) const = default;
};

// Sets the SDL attributes of the contexts the stand-in makes (OpenGL 4.5 compatibility).
void SetContextAttributes();

class cContext
{
public:
    // Null, after a log line, when the window cannot take a 4.5 context.
    static std::shared_ptr<cContext> Create(SDL_Window* window);
    ~cContext();
    cContext(const cContext&) = delete;
    cContext& operator=(const cContext&) = delete;

    SDL_Window* Window() const { return m_window; }
    // Makes the context current on another window of the same device (swap chains), or back.
    bool MakeCurrent(SDL_Window* window);
    // Makes the context current on the device window when another context is (a resource
    // released after its device, when another device exists); returns whether it switched.
    bool Enter();
    void Leave();

    // A complete framebuffer drawing into colour (optional) with depth (optional), cached.
    GLuint Framebuffer(const tGlImage& colour, const tGlImage& depth);
    // Forgets the framebuffers that use a texture about to be deleted.
    void ForgetTexture(GLuint texture);
    // Deletes a texture in this context (and the framebuffers that use it).
    void DeleteTexture(GLuint texture);

private:
    struct tFramebuffer
    {
        tGlImage colour;
        tGlImage depth;
        GLuint name;
    };

    cContext(SDL_Window* window, void* context);

    SDL_Window* m_window;
    void* m_context;
    SDL_Window* m_previousWindow = nullptr;
    void* m_previousContext = nullptr;
    std::vector<tFramebuffer> m_framebuffers;
};

// Calls GL in a context for the length of a scope, switching to it only when needed.
class cContextScope
{
public:
    explicit cContextScope(cContext& context) : m_context(context), m_switched(context.Enter()) {}
    ~cContextScope()
    {
        if (m_switched) m_context.Leave();
    }
    cContextScope(const cContextScope&) = delete;
    cContextScope& operator=(const cContextScope&) = delete;

private:
    cContext& m_context;
    bool m_switched;
};
} // namespace platform::d3d8
