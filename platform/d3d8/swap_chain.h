// An additional swap chain: a back buffer of its own presented to another SDL window with the
// device's context. Its back buffer surface shares the swap chain's reference count.
#pragma once

#include "d3d8/surface.h"

#include <memory>

struct SDL_Window;

namespace platform::d3d8
{
class cSwapChain final : public tRefCounted<IDirect3DSwapChain8>
{
public:
    cSwapChain(const std::shared_ptr<cContext>& context, const tFormatInfo& format, UINT width, UINT height,
               SDL_Window* window);

    HRESULT Present(const tRect* source, const tRect* destination, tWindowHandle overrideWindow,
                    const void* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override;

private:
    std::shared_ptr<cContext> m_context;
    SDL_Window* m_window;
    std::unique_ptr<cSurface> m_backBuffer;
};
} // namespace platform::d3d8
