// Device creation, presentation, targets, viewports and transforms.
#include "d3d8/device.h"

#include "d3d8/adapter.h"
#include "d3d8/format_support.h"
#include "d3d8/swap_chain.h"
#include "d3d8/uniform_block.h"
#include "window/window.h"

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace platform::d3d8
{
namespace
{
// Kept small: the software rasteriser copies a bound buffer's store on every draw, so a big ring
// costs more per draw than the occasional fresh store.
constexpr UINT kRingBytes = 256u << 10;
// Used twice in the constructor, for the vertex value ring and the vertex constant ring, so a
// device holds two stores of 262144 bytes each besides the buffer ring.
constexpr UINT kUniformRingBytes = 256u << 10;

// Needs a current GL context, since the driver is asked. Create makes the context before it
// constructs the device, whose initialisers call this.
UINT UniformOffsetAlignment()
{
    // Starting at zero keeps the result defined if the query writes nothing; the floor below then
    // gives 4.
    GLint alignment = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    return UINT(std::max(alignment, 4));
}

// Set by the cDevice constructor and cleared by its destructor, so Create can refuse a second
// device while one exists.
bool g_deviceAlive = false;

// Starting value of every transform slot, so a transform the caller never sets leaves positions
// unchanged.
const D3DMATRIX kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Fills what Direct3D takes from the window or the desktop when left zero.
bool CompleteParameters(D3DPRESENT_PARAMETERS& parameters, SDL_Window* window)
{
    // Works in place on the caller's record: Create passes a copy, while CreateAdditionalSwapChain
    // passes its own argument, so there the caller sees the filled-in sizes and format.
    const D3DDISPLAYMODE desktop = DesktopMode();
    if (parameters.Windowed)
    {
        int width = 0, height = 0;
        SDL_GetWindowSize(window, &width, &height);
        // A zero size takes the window's, at least 1, so that no surface is made with an empty
        // side. Width 0 with a 640-wide window gives 640; a width the caller gave stays.
        if (!parameters.BackBufferWidth) parameters.BackBufferWidth = UINT(std::max(width, 1));
        if (!parameters.BackBufferHeight) parameters.BackBufferHeight = UINT(std::max(height, 1));
        if (parameters.BackBufferFormat == D3DFMT_UNKNOWN) parameters.BackBufferFormat = desktop.Format;
        // A refresh rate belongs to full screen only, so a windowed request that names one is
        // refused.
        return parameters.FullScreen_RefreshRateInHz == 0;
    }
    // Full screen takes nothing from the window: both sizes must be given, and FindFullScreenMode
    // then looks for a mode of exactly that size.
    return parameters.BackBufferWidth && parameters.BackBufferHeight;
}

// The display mode a full-screen device asks for; false when the adapter has none such.
bool FindFullScreenMode(const D3DPRESENT_PARAMETERS& parameters, D3DDISPLAYMODE& found)
{
    // The first match in list order wins. A refresh rate of 0 accepts any rate, so with 60 and 75
    // Hz modes of the right size the one listed first is taken, while asking for 75 passes over
    // the 60 Hz one.
    for (const D3DDISPLAYMODE& mode : DisplayModes())
        if (mode.Width == parameters.BackBufferWidth && mode.Height == parameters.BackBufferHeight &&
            IsBackBufferFormat(mode.Format, parameters.BackBufferFormat) &&
            (parameters.FullScreen_RefreshRateInHz == 0 ||
             parameters.FullScreen_RefreshRateInHz == mode.RefreshRate))
        {
            found = mode;
            return true;
        }
    return false;
}

// Runs after CompleteParameters, so the format and sizes are already filled in. CreateSurfaces
// relies on these checks: it dereferences the results of FindFormat without testing them.
bool ValidParameters(const D3DPRESENT_PARAMETERS& parameters)
{
    if (parameters.MultiSampleType != D3DMULTISAMPLE_NONE || parameters.BackBufferCount > 3) return false;
    if (!FindFormat(parameters.BackBufferFormat)) return false;
    // Full-screen back buffers are checked against their display mode instead.
    if (parameters.Windowed && !IsBackBufferFormat(DesktopMode().Format, parameters.BackBufferFormat))
        return false;
    if (!parameters.EnableAutoDepthStencil) return true;
    // The format must be known and be a depth format; a colour format here fails the whole
    // request.
    const tFormatInfo* depth = FindFormat(parameters.AutoDepthStencilFormat);
    return depth && depth->depth;
}

// Common ending of the surface getters. A null from Share is left in *out and reported as
// D3DERR_NOTFOUND, which is how a caller learns that, for instance, no depth surface is set.
HRESULT Share(const cRef<cSurface>& surface, IDirect3DSurface8** out)
{
    if (!out) return D3DERR_INVALIDCALL;
    *out = surface.Share();
    return *out ? D3D_OK : D3DERR_NOTFOUND;
}

// Unpacks a colour with alpha in the top byte into r, g, b, a order, each from 0 to 1. 0x80FF0000
// gives 1, 0, 0 and 128 / 255, about 0.502.
void ColourToFloats(D3DCOLOR colour, float* rgba)
{
    rgba[0] = float((colour >> 16) & 0xFF) / 255.0f;
    rgba[1] = float((colour >> 8) & 0xFF) / 255.0f;
    rgba[2] = float(colour & 0xFF) / 255.0f;
    rgba[3] = float(colour >> 24) / 255.0f;
}

// With row vectors, a x b applies a first and then b. The product must not be the same object as a
// or b, because its elements are written while both inputs are still being read.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX& product)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            product.m[row][column] = a.m[row][0] * b.m[0][column] + a.m[row][1] * b.m[1][column] +
                                     a.m[row][2] * b.m[2][column] + a.m[row][3] * b.m[3][column];
}

// Clears the buffers of mask in the parts of the rectangles inside the viewport, scissored.
void ClearRects(const D3DRECT* rects, DWORD count, const D3DRECT& viewport, GLbitfield mask)
{
    // glClear ignores the GL viewport but obeys the scissor box, so the box is what confines the
    // clear.
    glEnable(GL_SCISSOR_TEST);
    for (DWORD i = 0; i < count; ++i)
    {
        // A rectangle from x 0 to 100 in a viewport from 20 to 60 clears 20 to 60. Rows are not
        // flipped for GL, because targets are drawn with row 0 at GL's y = 0.
        const int32_t left = std::max(rects[i].x1, viewport.x1), top = std::max(rects[i].y1, viewport.y1);
        const int32_t right = std::min(rects[i].x2, viewport.x2), bottom = std::min(rects[i].y2, viewport.y2);
        // Rectangles wholly outside the viewport, empty or reversed are skipped; glScissor rejects
        // negative sizes and would leave the previous box in force for the clear.
        if (right <= left || bottom <= top) continue;
        glScissor(left, top, right - left, bottom - top);
        glClear(mask);
    }
    // Left off again, as the unscissored whole-target clear in Clear depends on it.
    glDisable(GL_SCISSOR_TEST);
}
} // namespace

// Checks everything it can before touching the window, then switches the display mode, makes the
// context, the device and its surfaces. *device is null on each failure after the first check.
HRESULT cDevice::Create(tWindowHandle focusWindow, const D3DPRESENT_PARAMETERS& requested,
                        IDirect3DDevice8** device)
{
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (g_deviceAlive) return D3DERR_NOTAVAILABLE;
    // Completed as a copy, so the caller's record stays as it was.
    D3DPRESENT_PARAMETERS parameters = requested;
    if (!parameters.hDeviceWindow) parameters.hDeviceWindow = focusWindow;
    SDL_Window* window = GetSdlWindow(parameters.hDeviceWindow);
    // The order matters: completion needs the window, and validation needs the completed format.
    if (!window || !CompleteParameters(parameters, window) || !ValidParameters(parameters))
        return D3DERR_INVALIDCALL;
    D3DDISPLAYMODE mode{};
    if (!parameters.Windowed)
    {
        if (!FindFullScreenMode(parameters, mode)) return D3DERR_INVALIDCALL;
        const SDL_DisplayMode sdlMode{0, int(mode.Width), int(mode.Height), int(mode.RefreshRate), nullptr};
        // The mode is set before going full screen, since SDL uses the window's stored mode when
        // it makes the switch.
        SDL_SetWindowDisplayMode(window, &sdlMode);
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN);
    }
    std::shared_ptr<cContext> context = cContext::Create(window);
    if (!context) return D3DERR_NOTAVAILABLE;
    auto* created = new cDevice(std::move(context), parameters);
    // Kept for GetDisplayMode, which reports it in full screen; it stays zeroed for a windowed
    // device, where the desktop mode is reported instead.
    created->m_fullScreenMode = mode;
    if (!created->CreateSurfaces())
    {
        // The device is reference counted, so it is given up through Release rather than deleted
        // directly.
        created->Release();
        return D3DERR_INVALIDCALL;
    }
    *device = created;
    return D3D_OK;
}

// Expects a current context, because it issues GL calls at once. Surfaces are left to
// CreateSurfaces, which can report failure where a constructor returns nothing.
cDevice::cDevice(std::shared_ptr<cContext> context, const D3DPRESENT_PARAMETERS& parameters)
    : m_context(std::move(context)), m_parameters(parameters), m_ring(kRingBytes, 4),
      m_vertexValueRing(kUniformRingBytes, UniformOffsetAlignment()),
      m_vertexConstantRing(kUniformRingBytes, UniformOffsetAlignment())
{
    g_deviceAlive = true;
    std::fill(std::begin(m_transforms), std::end(m_transforms), kIdentity);
    // Direct3D clip space has z from 0 to w, where GL's default is -w to w. Without this, depth
    // values would land in the wrong half of the range.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION); // flat shading takes the first vertex's colours
    // One sampler object per stage stays bound to the texture unit of the same number. A bound
    // sampler overrides the texture's own filter and address settings, so sampling state belongs
    // to the stage, as in Direct3D.
    glCreateSamplers(GLsizei(D3D_MAX_TEXTURE_STAGES), m_samplers);
    for (GLuint stage = 0; stage < D3D_MAX_TEXTURE_STAGES; ++stage)
        glBindSampler(stage, m_samplers[stage]);
    // Only the immediate interval turns off waiting for the display; every other value asks for
    // one refresh per swap.
    const bool immediate = parameters.FullScreen_PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE;
    SDL_GL_SetSwapInterval(immediate ? 0 : 1);
}

// The GL and SDL calls here still need m_context, which is a member and so outlives this body.
cDevice::~cDevice()
{
    glDeleteSamplers(GLsizei(D3D_MAX_TEXTURE_STAGES), m_samplers);
    if (!m_parameters.Windowed) SDL_SetWindowFullscreen(m_context->Window(), 0);
    g_deviceAlive = false;
}

// Called once by Create, after the constructor. False means the targets could not be set, and
// Create then drops the device.
bool cDevice::CreateSurfaces()
{
    const tFormatInfo* colour = FindFormat(m_parameters.BackBufferFormat);
    const UINT width = m_parameters.BackBufferWidth, height = m_parameters.BackBufferHeight;
    // Both images have the same format and size, which lets Present copy one to the other texel by
    // texel.
    m_backBuffer = cRef<cSurface>::Adopt(cSurface::CreateColour(m_context, *colour, width, height));
    m_frontBuffer = cRef<cSurface>::Adopt(cSurface::CreateColour(m_context, *colour, width, height));
    if (m_parameters.EnableAutoDepthStencil)
    {
        const tFormatInfo* depth = FindFormat(m_parameters.AutoDepthStencilFormat);
        m_autoDepth = cRef<cSurface>::Adopt(cSurface::CreateDepth(m_context, *depth, width, height));
    }
    // Bound through the public call, so the automatic depth surface passes the usual usage and
    // size checks and the viewport is set to the whole back buffer.
    if (Failed(SetRenderTarget(m_backBuffer.Get(), m_autoDepth.Get()))) return false;
    SetDefaultStates();
    return true;
}

UINT cDevice::GetAvailableTextureMem()
{
    return kAvailableTextureMemory;
}

HRESULT cDevice::GetDeviceCaps(D3DCAPS8* caps)
{
    if (!caps) return D3DERR_INVALIDCALL;
    FillDeviceCaps(*caps);
    return D3D_OK;
}

HRESULT cDevice::GetDisplayMode(D3DDISPLAYMODE* mode)
{
    if (!mode) return D3DERR_INVALIDCALL;
    *mode = m_parameters.Windowed ? DesktopMode() : m_fullScreenMode;
    return D3D_OK;
}

// Needs both the device and the new chain to be windowed. The chain shares the device's GL context
// and gets its own window.
HRESULT cDevice::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters, IDirect3DSwapChain8** swapChain)
{
    if (!parameters || !swapChain || !m_parameters.Windowed || !parameters->Windowed)
        return D3DERR_INVALIDCALL;
    SDL_Window* window = GetSdlWindow(parameters->hDeviceWindow);
    // ValidParameters is not used here, so the format, depth and multisample checks follow on
    // their own.
    if (!window || !CompleteParameters(*parameters, window)) return D3DERR_INVALIDCALL;
    const tFormatInfo* format = FindFormat(parameters->BackBufferFormat);
    if (!format || format->depth || parameters->MultiSampleType != D3DMULTISAMPLE_NONE)
        return D3DERR_INVALIDCALL;
    *swapChain =
        new cSwapChain(m_context, *format, parameters->BackBufferWidth, parameters->BackBufferHeight, window);
    return D3D_OK;
}

// The source and destination rectangles and the dirty region are ignored: the whole back buffer is
// shown each time. The back buffer's contents survive, as it is copied and not exchanged.
HRESULT cDevice::Present(const tRect*, const tRect*, tWindowHandle overrideWindow, const void*)
{
    SDL_Window* window = overrideWindow ? GetSdlWindow(overrideWindow) : m_context->Window();
    if (!window) return D3DERR_INVALIDCALL;
    const tSurfaceDesc& desc = m_backBuffer->Desc();
    const GLuint backBuffer = m_backBuffer->Image().texture;
    // Keeps a copy of the presented image for GetFrontBuffer, as the back buffer may be drawn over
    // before that is called.
    glCopyImageSubData(backBuffer, GL_TEXTURE_2D, 0, 0, 0, 0, m_frontBuffer->Image().texture, GL_TEXTURE_2D,
                       0, 0, 0, 0, GLsizei(desc.width), GLsizei(desc.height), 1);
    // Swapping to another window needs the context current on it; the device's own window is
    // current already.
    if (window != m_context->Window() && !m_context->MakeCurrent(window)) return D3DERR_INVALIDCALL;
    // The gamma ramp shows in full screen only, as on the platform.
    if (!m_parameters.Windowed && !m_gamma.Identity())
    {
        m_gamma.Draw(backBuffer, window);
        // Drawing the ramp is a GL draw of its own, so the device's state is put back before the
        // next scene relies on it.
        RestoreGlState();
    }
    else
    {
        BlitToWindow(m_context->Framebuffer(m_backBuffer->Image(), {}), desc.width, desc.height, window);
    }
    // Goes back to the device's own window, which the test at the top of the next present assumes
    // to be current.
    if (window != m_context->Window()) m_context->MakeCurrent(m_context->Window());
    return D3D_OK;
}

// One surface stands for all back buffers: with a count of 2, indices 0 and 1 give the same one
// and 2 fails. A count of 0 is treated as 1.
HRESULT cDevice::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface8** surface)
{
    if (index >= std::max(m_parameters.BackBufferCount, 1u)) return D3DERR_INVALIDCALL;
    return Share(m_backBuffer, surface);
}

void cDevice::SetGammaRamp(DWORD, const D3DGAMMARAMP* ramp)
{
    if (ramp) m_gamma.SetRamp(*ramp);
}

void cDevice::GetGammaRamp(D3DGAMMARAMP* ramp)
{
    if (ramp) *ramp = m_gamma.Ramp();
}

// A null colour target keeps the current one, while a null depth surface removes depth. All checks
// come before the first assignment, so a refused call leaves the old pair and viewport in force.
HRESULT cDevice::SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil)
{
    cSurface* colour = renderTarget ? Implementation(renderTarget) : m_renderTarget.Get();
    cSurface* depth = depthStencil ? Implementation(depthStencil) : nullptr;
    if (!(colour->Desc().usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
    // Depth may be larger than the colour target but not smaller in either direction: 1024x768
    // depth serves an 800x600 target, not the reverse.
    if (depth && (!(depth->Desc().usage & D3DUSAGE_DEPTHSTENCIL) ||
                  depth->Desc().width < colour->Desc().width || depth->Desc().height < colour->Desc().height))
        return D3DERR_INVALIDCALL;
    m_renderTarget = cRef<cSurface>(colour);
    m_depthStencil = cRef<cSurface>(depth);
    BindTargets();
    // A new target always resets the viewport to its full size and depth 0 to 1, so callers must
    // set their own viewport afterwards.
    m_viewport = {0, 0, colour->Desc().width, colour->Desc().height, 0.0f, 1.0f};
    ApplyViewport();
    return D3D_OK;
}

void cDevice::BindTargets()
{
    // An empty image stands for having no depth attachment.
    const tGlImage depth = m_depthStencil ? m_depthStencil->Image() : tGlImage{};
    glBindFramebuffer(GL_FRAMEBUFFER, m_context->Framebuffer(m_renderTarget->Image(), depth));
}

HRESULT cDevice::GetRenderTarget(IDirect3DSurface8** renderTarget)
{
    return Share(m_renderTarget, renderTarget);
}

HRESULT cDevice::GetDepthStencilSurface(IDirect3DSurface8** depthStencil)
{
    return Share(m_depthStencil, depthStencil);
}

// The presented image. A destination the size of the desktop gets it where the window lies on
// it (the platform's front buffer covers the whole screen), and what the window does not cover
// stays as it was; a smaller one gets the window's image alone, from its corner, since nothing
// else on the desktop can be read here.
HRESULT cDevice::GetFrontBuffer(IDirect3DSurface8* destination)
{
    if (!destination) return D3DERR_INVALIDCALL;
    cSurface* target = Implementation(destination);
    if (target->Desc().format != D3DFMT_A8R8G8B8 || target->Locked()) return D3DERR_INVALIDCALL;
    const D3DDISPLAYMODE desktop = DesktopMode();
    const bool wholeDesktop =
        target->Desc().width >= desktop.Width && target->Desc().height >= desktop.Height;
    int x = 0, y = 0;
    // x and y stay 0 for a full-screen device or a smaller destination, which puts the image at
    // the destination's corner.
    if (m_parameters.Windowed && wholeDesktop) SDL_GetWindowPosition(m_context->Window(), &x, &y);
    const tSurfaceDesc& front = m_frontBuffer->Desc();
    // Clips the window to the destination. A 640x480 window at (-50, 20) on a 1024x768 desktop
    // gives left 0, top 20, right 590, bottom 500; the read below then starts at (50, 0) in the
    // front buffer and takes 590x480.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + int(front.width), int(target->Desc().width));
    const int bottom = std::min(y + int(front.height), int(target->Desc().height));
    // A window wholly off the destination is a success that writes nothing.
    if (right <= left || bottom <= top) return D3D_OK;
    const UINT width = UINT(right - left), height = UINT(bottom - top);
    std::vector<BYTE> pixels(size_t(width) * height * 4);
    // This format and type pair delivers each pixel as one 32-bit A8R8G8B8 value, the only format
    // accepted above, so rows can be written without conversion.
    glGetTextureSubImage(m_frontBuffer->Image().texture, 0, left - x, top - y, 0, GLsizei(width),
                         GLsizei(height), 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, GLsizei(pixels.size()),
                         pixels.data());
    target->Write({UINT(left), UINT(top), width, height}, pixels.data(), width * 4);
    return D3D_OK;
}

// Only keeps the pairing: a second begin without an end fails, as does an end without a begin.
HRESULT cDevice::BeginScene()
{
    if (m_inScene) return D3DERR_INVALIDCALL;
    m_inScene = true;
    return D3D_OK;
}

HRESULT cDevice::EndScene()
{
    if (!m_inScene) return D3DERR_INVALIDCALL;
    m_inScene = false;
    return D3D_OK;
}

// Clears the viewport, or the parts of the rectangles inside it; writes ignore the masks.
HRESULT cDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    const bool depthAsked = flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
    // Refused as a whole before anything is cleared, even if the colour target was asked for too.
    if (depthAsked && !m_depthStencil) return D3DERR_INVALIDCALL;
    if (flags & D3DCLEAR_STENCIL && !m_depthStencil->Format().stencil) return D3DERR_INVALIDCALL;
    const D3DRECT viewport{int32_t(m_viewport.X), int32_t(m_viewport.Y),
                           int32_t(m_viewport.X + m_viewport.Width),
                           int32_t(m_viewport.Y + m_viewport.Height)};
    // A null list makes count meaningless. A count of 0 with a list also means the whole viewport.
    const DWORD rectCount = rects ? count : 0;
    // glClear obeys the write masks but Direct3D's clear does not, so all are opened here and put
    // back from the render states at the end.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    // One glClear for all the buffers asked: Mesa clears a scissored part with a drawn quad, so
    // buffer by buffer would draw one quad per buffer.
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET)
    {
        float colour[4];
        ColourToFloats(color, colour);
        glClearColor(colour[0], colour[1], colour[2], colour[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER)
    {
        glClearDepthf(z);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL)
    {
        glClearStencil(GLint(stencil & 0xFF));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // The whole target needs no scissor: toggling it would make the next draw validate anew.
    const tSurfaceDesc& target = m_renderTarget->Desc();
    // Any viewport smaller than the target takes the scissored path, with the viewport itself as
    // the one rectangle if none were given.
    if (!rectCount && viewport.x1 == 0 && viewport.y1 == 0 && UINT(viewport.x2) == target.width &&
        UINT(viewport.y2) == target.height)
        glClear(mask);
    else
        ClearRects(rectCount ? rects : &viewport, std::max<DWORD>(rectCount, 1), viewport, mask);
    // The stored states never changed, so applying them again restores the masks that were opened
    // above.
    ApplyRenderState(D3DRS_ZWRITEENABLE, m_renderStates[D3DRS_ZWRITEENABLE]);
    ApplyRenderState(D3DRS_STENCILWRITEMASK, m_renderStates[D3DRS_STENCILWRITEMASK]);
    ApplyRenderState(D3DRS_COLORWRITEENABLE, m_renderStates[D3DRS_COLORWRITEENABLE]);
    return D3D_OK;
}

HRESULT cDevice::SetViewport(const D3DVIEWPORT8* viewport)
{
    if (!viewport) return D3DERR_INVALIDCALL;
    // On a 640-wide target, width 200 allows X up to 440; X 500 is refused. Width is tested
    // against the target first, so the subtraction cannot go below zero.
    const tSurfaceDesc& target = m_renderTarget->Desc();
    // Compared without adding, so that a huge size cannot wrap past the corner.
    if (viewport->Width == 0 || viewport->Height == 0 || viewport->Width > target.width ||
        viewport->Height > target.height || viewport->X > target.width - viewport->Width ||
        viewport->Y > target.height - viewport->Height)
        return D3DERR_INVALIDCALL;
    m_viewport = *viewport;
    ApplyViewport();
    return D3D_OK;
}

void cDevice::ApplyViewport()
{
    glViewport(GLint(m_viewport.X), GLint(m_viewport.Y), GLsizei(m_viewport.Width),
               GLsizei(m_viewport.Height));
    glDepthRangef(m_viewport.MinZ, m_viewport.MaxZ);
    // The vertex block holds scales derived from the viewport, so it must be rebuilt before it is
    // used again.
    m_vertexValuesDirty = true;
}

HRESULT cDevice::GetViewport(D3DVIEWPORT8* viewport)
{
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = m_viewport;
    return D3D_OK;
}

// Maps the sparse Direct3D state numbers to places in m_transforms; D3DTS_TEXTURE3 gives
// kTextureSlot + 3. -1 marks a state without a slot, which both callers reject before indexing.
int cDevice::TransformSlot(D3DTRANSFORMSTATETYPE state)
{
    if (state == D3DTS_VIEW) return kViewSlot;
    if (state == D3DTS_PROJECTION) return kProjectionSlot;
    if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        return int(kTextureSlot) + int(state - D3DTS_TEXTURE0);
    if (state >= D3DTS_WORLD && state <= D3DTS_WORLD3) return int(kWorldSlot) + int(state - D3DTS_WORLD);
    return -1;
}

HRESULT cDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    const int slot = TransformSlot(state);
    if (slot < 0 || !matrix) return D3DERR_INVALIDCALL;
    // Setting the same matrix again costs no upload. The comparison is by bytes, so 0.0 and -0.0
    // count as different, which costs only a needless rebuild.
    if (std::memcmp(&m_transforms[slot], matrix, sizeof *matrix) == 0) return D3D_OK;
    m_transforms[slot] = *matrix;
    m_vertexValuesDirty = true;
    return D3D_OK;
}

HRESULT cDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    const int slot = TransformSlot(state);
    if (slot < 0 || !matrix) return D3DERR_INVALIDCALL;
    *matrix = m_transforms[slot];
    return D3D_OK;
}

// Gathers the pixel block from the render and stage states. Raising the version is what makes
// GivePixelValues send it to each program on that program's next use, so this has to run first.
void cDevice::FillPixelValues()
{
    m_pixelValuesDirty = false;
    ++m_pixelValuesVersion;
    tPixelUniforms& block = m_pixelValues;
    ColourToFloats(m_renderStates[D3DRS_TEXTUREFACTOR], block.textureFactor);
    ColourToFloats(m_renderStates[D3DRS_FOGCOLOR], block.fogColour);
    // Kept on the 0 to 255 scale, unlike the colours above, which are divided by 255.
    block.alphaReference[0] = float(m_renderStates[D3DRS_ALPHAREF] & 0xFF);
    for (UINT stage = 0; stage < D3D_MAX_TEXTURE_STAGES; ++stage)
    {
        // Direct3D passes float states as their bits in a DWORD, so they are reinterpreted and not
        // converted: 0x3F800000 is 1.0.
        const DWORD* states = m_stageStates[stage];
        const float bump[4] = {std::bit_cast<float>(states[D3DTSS_BUMPENVMAT00]),
                               std::bit_cast<float>(states[D3DTSS_BUMPENVMAT01]),
                               std::bit_cast<float>(states[D3DTSS_BUMPENVMAT10]),
                               std::bit_cast<float>(states[D3DTSS_BUMPENVMAT11])};
        std::memcpy(block.bumpMatrix[stage], bump, sizeof bump);
        block.bumpLuminance[stage][0] = std::bit_cast<float>(states[D3DTSS_BUMPENVLSCALE]);
        block.bumpLuminance[stage][1] = std::bit_cast<float>(states[D3DTSS_BUMPENVLOFFSET]);
    }
}

// Programs keep their uniforms, so a program sees new values only when the values changed
// since it last drew.
void cDevice::GivePixelValues()
{
    // Needs a current program. Values and constants carry separate versions, so a change to one
    // does not resend the other.
    tProgram& program = *m_program;
    if (program.pixelValuesVersion != m_pixelValuesVersion)
    {
        UploadPixelValues(program.name, program.pixel, m_pixelValues);
        program.pixelValuesVersion = m_pixelValuesVersion;
    }
    if (program.pixelConstantsVersion != m_pixelConstantsVersion)
    {
        UploadPixelConstants(program.name, program.pixel, m_constants.pixel, kPixelConstants);
        program.pixelConstantsVersion = m_pixelConstantsVersion;
    }
}

// Rebuilds the vertex block and sends it to a new place in its ring, so draws still reading
// the old values never make this wait.
bool cDevice::UploadVertexValues()
{
    tVertexUniforms& block = m_vertexValues;
    const float width = float(m_viewport.Width), height = float(m_viewport.Height);
    // Screen position p lands on GL window position p + 0.5 (Direct3D pixel centres).
    const float depth = m_viewport.MaxZ - m_viewport.MinZ;
    // A viewport with equal depths would divide by zero; a scale of 0 sends every screen depth to
    // 0, which the depth range maps back to MinZ.
    const float depthScale = depth != 0.0f ? 1.0f / depth : 0.0f;
    // Turns screen positions into clip positions, undoing glViewport and glDepthRangef. With X 100
    // and Width 200, x = 100 gives 1 - 1.995 = -0.995, which GL puts at 100.5. With depths 0.25 to
    // 0.75 the scale is 2 and the offset -0.5, so z 0.5 stays 0.5.
    const float screenScale[4] = {2.0f / width, 2.0f / height, depthScale, 0.0f};
    const float screenOffset[4] = {(0.5f - float(m_viewport.X)) * 2.0f / width - 1.0f,
                                   (0.5f - float(m_viewport.Y)) * 2.0f / height - 1.0f,
                                   -m_viewport.MinZ * depthScale, 0.0f};
    std::memcpy(block.screenScale, screenScale, sizeof screenScale);
    std::memcpy(block.screenOffset, screenOffset, sizeof screenOffset);
    // Transformed positions: flipped to downward rows and moved by the same half pixel.
    const float clipAdjust[4] = {1.0f, -1.0f, 1.0f / width, 1.0f / height};
    // One pixel is 2 / width in clip units, so 1 / width is the half pixel.
    std::memcpy(block.clipAdjust, clipAdjust, sizeof clipAdjust);
    const float fogStart = std::bit_cast<float>(m_renderStates[D3DRS_FOGSTART]);
    const float fogEnd = std::bit_cast<float>(m_renderStates[D3DRS_FOGEND]);
    // The third value saves a division later: start 10 and end 50 give 1 / 40 = 0.025. Equal ends
    // give 0 instead of dividing by zero.
    const float fogRange[4] = {fogStart, fogEnd, fogEnd != fogStart ? 1.0f / (fogEnd - fogStart) : 0.0f,
                               std::bit_cast<float>(m_renderStates[D3DRS_FOGDENSITY])};
    std::memcpy(block.fogRange, fogRange, sizeof fogRange);
    D3DMATRIX worldView, worldViewProjection;
    // World comes first and projection last, as row vectors need. The view-space product is kept
    // apart because lighting and the block use it without projection.
    Multiply(m_transforms[kWorldSlot], m_transforms[kViewSlot], worldView);
    Multiply(worldView, m_transforms[kProjectionSlot], worldViewProjection);
    std::memcpy(block.worldView, &worldView, sizeof worldView);
    std::memcpy(block.worldViewProjection, &worldViewProjection, sizeof worldViewProjection);
    D3DMATRIX worldView1;
    // The second world matrix gets its own view product, which is passed to the lighting together
    // with the first.
    Multiply(m_transforms[kWorldSlot + 1], m_transforms[kViewSlot], worldView1);
    std::memcpy(block.worldView1, &worldView1, sizeof worldView1);
    FillLighting(block, worldView, worldView1);
    std::memcpy(block.projection, &m_transforms[kProjectionSlot], sizeof(D3DMATRIX));
    for (UINT stage = 0; stage < D3D_MAX_TEXTURE_STAGES; ++stage)
        std::memcpy(block.textureMatrix[stage], &m_transforms[kTextureSlot + stage], sizeof(D3DMATRIX));
    // If the push fails the block stays marked dirty, so a later call builds and sends it again;
    // the caller gets false.
    m_vertexValuesDirty = !PushUniforms(m_vertexValueRing, kVertexUniformBinding, &block, sizeof block);
    return !m_vertexValuesDirty;
}
} // namespace platform::d3d8
