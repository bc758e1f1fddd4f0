// OpenGL context on an SDL window, and the framebuffer cache.
#include "d3d8/gl_context.h"

#include "quorblet/debug_system.h"

#include <SDL.h>

#include <algorithm>

namespace platform::d3d8
{
namespace
{
// Makes and owns an OpenGL context, switches to it when another is current, and caches framebuffer
// objects by the pair of images they join. Create hands out the context; cContextScope calls Enter
// and Leave around GL work that may run while another context is current. Framebuffer searches the
// cache before building, and DeleteTexture clears the matching entries before the texture goes.
constexpr int kLogChannel = LOG_CHANNEL_GENERAL;

void AttachImage(GLuint framebuffer, GLenum attachment, const tGlImage& image)
{
    if (image.cube)
        glNamedFramebufferTextureLayer(framebuffer, attachment, image.texture, image.level, image.face);
    else
        glNamedFramebufferTexture(framebuffer, attachment, image.texture, image.level);
}

// Asks the texture itself for its stencil size, because a combined depth and stencil image must be
// attached to both points for stencil tests to work.
GLenum DepthAttachment(const tGlImage& depth)
{
    GLint stencilBits = 0;
    glGetTextureLevelParameteriv(depth.texture, depth.level, GL_TEXTURE_STENCIL_SIZE, &stencilBits);
    return stencilBits ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}
} // namespace

void SetContextAttributes()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

std::shared_ptr<cContext> cContext::Create(SDL_Window* window)
{
    SetContextAttributes();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
    {
        cDebugSystem::SendToLog(kLogChannel, "OpenGL 4.5 context failed: %s\n", SDL_GetError());
        return nullptr;
    }
    // SDL leaves the new context current, which the version query needs. The version is ten times
    // the major number plus the minor, so 45 means 4.5.
    if (epoxy_gl_version() < 45)
    {
        cDebugSystem::SendToLog(kLogChannel, "OpenGL 4.5 needed, the driver gives %d.%d\n",
                                epoxy_gl_version() / 10, epoxy_gl_version() % 10);
        SDL_GL_DeleteContext(context);
        return nullptr;
    }
    // Locked Direct3D rows are tightly packed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<cContext>(new cContext(window, context));
}

cContext::cContext(SDL_Window* window, void* context) : m_window(window), m_context(context) {}

cContext::~cContext()
{
    // The scope outlives the delete below, so a context that was current before comes back only
    // after this one is gone.
    cContextScope scope(*this);
    for (const tFramebuffer& framebuffer : m_framebuffers)
        glDeleteFramebuffers(1, &framebuffer.name);
    SDL_GL_DeleteContext(m_context);
}

bool cContext::MakeCurrent(SDL_Window* window)
{
    return SDL_GL_MakeCurrent(window, m_context) == 0;
}

bool cContext::Enter()
{
    // A nested Enter returns false here and leaves the saved window and context alone, so only the
    // outermost scope restores them.
    if (SDL_GL_GetCurrentContext() == m_context) return false;
    m_previousWindow = SDL_GL_GetCurrentWindow();
    m_previousContext = SDL_GL_GetCurrentContext();
    SDL_GL_MakeCurrent(m_window, m_context);
    return true;
}

void cContext::Leave()
{
    SDL_GL_MakeCurrent(m_previousWindow, m_previousContext);
}

GLuint cContext::Framebuffer(const tGlImage& colour, const tGlImage& depth)
{
    for (const tFramebuffer& framebuffer : m_framebuffers)
        if (framebuffer.colour == colour && framebuffer.depth == depth) return framebuffer.name;
    GLuint name = 0;
    glCreateFramebuffers(1, &name);
    // With no colour image the draw buffer is turned off, as the framebuffer has nothing to
    // receive colour.
    if (colour.texture)
        AttachImage(name, GL_COLOR_ATTACHMENT0, colour);
    else
        glNamedFramebufferDrawBuffer(name, GL_NONE);
    if (depth.texture) AttachImage(name, DepthAttachment(depth), depth);
    m_framebuffers.push_back({colour, depth, name});
    return name;
}

void cContext::ForgetTexture(GLuint texture)
{
    auto uses = [texture](const tFramebuffer& framebuffer)
    { return framebuffer.colour.texture == texture || framebuffer.depth.texture == texture; };
    // GL can reuse a deleted texture name, so a stale entry could match a new texture. Names are
    // deleted first, while the entries still hold them.
    for (const tFramebuffer& framebuffer : m_framebuffers)
        if (uses(framebuffer)) glDeleteFramebuffers(1, &framebuffer.name);
    std::erase_if(m_framebuffers, uses);
}

void cContext::DeleteTexture(GLuint texture)
{
    cContextScope scope(*this);
    ForgetTexture(texture);
    glDeleteTextures(1, &texture);
}
} // namespace platform::d3d8
