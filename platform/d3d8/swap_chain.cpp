// Additional swap chains on other windows.
#include "d3d8/swap_chain.h"

#include "d3d8/present.h"
#include "window/window.h"

#include <SDL.h>

namespace platform::d3d8
{
cSwapChain::cSwapChain(const std::shared_ptr<cContext>& context, const tFormatInfo& format, UINT width,
                       UINT height, SDL_Window* window)
    : m_context(context), m_window(window)
{
    const tGlImage image{CreateGlTexture(GL_TEXTURE_2D, format, 1, width, height)};
    const tSurfaceDesc desc{format.format, width, height, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT};
    // With this as container, AddRef and Release on the back buffer count for the swap chain,
    // while the unique_ptr alone deletes the surface.
    m_backBuffer = std::make_unique<cSurface>(context, format, desc, image, true, false, this);
}

// The rectangles and the dirty region are ignored: the whole back buffer is presented.
HRESULT cSwapChain::Present(const tRect*, const tRect*, tWindowHandle overrideWindow, const void*)
{
    SDL_Window* window = overrideWindow ? GetSdlWindow(overrideWindow) : m_window;
    if (!window || !m_context->MakeCurrent(window)) return D3DERR_INVALIDCALL;
    const tSurfaceDesc& desc = m_backBuffer->Desc();
    BlitToWindow(m_context->Framebuffer(m_backBuffer->Image(), {}), desc.width, desc.height, window);
    // The context is shared with the device, so it goes back to its own window once the blit is
    // done.
    m_context->MakeCurrent(m_context->Window());
    return D3D_OK;
}

HRESULT cSwapChain::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface8** surface)
{
    if (index != 0 || !surface) return D3DERR_INVALIDCALL;
    // The reference lands on the swap chain, so a caller holding the surface keeps the whole chain
    // alive until it releases it.
    m_backBuffer->AddRef();
    *surface = m_backBuffer.get();
    return D3D_OK;
}
} // namespace platform::d3d8
