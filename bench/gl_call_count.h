// A count of the OpenGL calls a stretch of drawing makes, of our own making: while a cGLCallCount
// lives, the libepoxy entry points of the calls the device and the direct peers use go through a
// counting step. Draw calls are counted apart as well; with a log, each call's name goes to
// standard error as it is made.
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <cstdio>

namespace bench
{
struct tGLCalls
{
    int64_t calls = 0;
    int64_t draws = 0;
    bool log = false;
};

namespace glcount
{
inline tGLCalls& Counted()
{
    static tGLCalls counted;
    return counted;
}

template <auto* tSlot, bool tDraw> struct tCounted;

// slot is libepoxy's pointer for one entry point. A pointer not looked up yet leads to a stub
// that writes the found function over the slot: it is put back after the call.
template <class tResult, class... tArgs, tResult (**tSlot)(tArgs...), bool tDraw>
struct tCounted<tSlot, tDraw>
{
    using tFunction = tResult (*)(tArgs...);
    static inline tFunction real = nullptr;
    static inline const char* name = "";

    static tResult Call(tArgs... args)
    {
        ++Counted().calls;
        if constexpr (tDraw) ++Counted().draws;
        if (Counted().log) std::fprintf(stderr, "gl call: %s\n", name);
        struct tRestore
        {
            ~tRestore()
            {
                if (*tSlot != &Call)
                {
                    real = *tSlot;
                    *tSlot = &Call;
                }
            }
        } restore;
        return real(args...);
    }
    static void Install(const char* called)
    {
        name = called;
        real = *tSlot;
        *tSlot = &Call;
    }
    static void Remove() { *tSlot = real; }
};

#define BENCH_GL_DRAW_CALLS(X)                                                                               \
    X(glDrawArrays) X(glDrawElements) X(glDrawElementsBaseVertex) X(glClear) X(glBlitNamedFramebuffer)

#define BENCH_GL_OTHER_CALLS(X)                                                                              \
    X(glActiveTexture) X(glBindBufferRange) X(glBindFramebuffer) X(glBindSampler) X(glBindTextureUnit)      \
    X(glBindVertexArray) X(glBlendEquation) X(glBlendFunc) X(glClearColor) X(glClearDepth) X(glClearDepthf) \
    X(glClearStencil) X(glClipControl) X(glColorMask) X(glCopyImageSubData) X(glCullFace)                   \
    X(glDepthFunc) X(glDepthMask) X(glDepthRangef) X(glDisable) X(glEnable) X(glFinish)                     \
    X(glGetFloatv) X(glGetIntegerv) X(glGetNamedBufferSubData) X(glMapNamedBufferRange)                     \
    X(glNamedBufferSubData) X(glPixelStorei) X(glPolygonMode) X(glPolygonOffset)                            \
    X(glProgramUniform2f) X(glProgramUniform4fv) X(glProgramUniformMatrix4fv) X(glProvokingVertex)          \
    X(glSamplerParameterf) X(glSamplerParameterfv) X(glSamplerParameteri) X(glScissor)                      \
    X(glStencilFunc) X(glStencilMask) X(glStencilOp) X(glTextureParameteri) X(glTextureSubImage2D)          \
    X(glTextureSubImage3D) X(glUnmapNamedBuffer) X(glUseProgram) X(glVertexArrayElementBuffer)              \
    X(glVertexArrayVertexBuffer) X(glViewport)
} // namespace glcount

// Counts while it lives; one at a time.
class cGLCallCount
{
public:
    explicit cGLCallCount(bool log)
    {
        glcount::Counted() = {};
        glcount::Counted().log = log;
#define BENCH_GL_INSTALL_DRAW(name) glcount::tCounted<&epoxy_##name, true>::Install(#name);
#define BENCH_GL_INSTALL(name) glcount::tCounted<&epoxy_##name, false>::Install(#name);
        BENCH_GL_DRAW_CALLS(BENCH_GL_INSTALL_DRAW)
        BENCH_GL_OTHER_CALLS(BENCH_GL_INSTALL)
#undef BENCH_GL_INSTALL
#undef BENCH_GL_INSTALL_DRAW
    }
    ~cGLCallCount()
    {
#define BENCH_GL_REMOVE_DRAW(name) glcount::tCounted<&epoxy_##name, true>::Remove();
#define BENCH_GL_REMOVE(name) glcount::tCounted<&epoxy_##name, false>::Remove();
        BENCH_GL_DRAW_CALLS(BENCH_GL_REMOVE_DRAW)
        BENCH_GL_OTHER_CALLS(BENCH_GL_REMOVE)
#undef BENCH_GL_REMOVE
#undef BENCH_GL_REMOVE_DRAW
    }
    cGLCallCount(const cGLCallCount&) = delete;
    cGLCallCount& operator=(const cGLCallCount&) = delete;

    tGLCalls Counted() const { return glcount::Counted(); }
};
} // namespace bench
