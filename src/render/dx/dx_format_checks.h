// What one adapter accepts against one display format: the format checks the settings tree and
// the device parameters are built from, all for the hardware device type. Formats are engine
// values (_tRenderPixelFormat); the checker translates them.
#pragma once

#include "d3d8/d3d8.h"
#include "quorblet/render_types.h"

// Candidates in the order they are tried.
inline constexpr _tRenderPixelFormat g_DXDepthCandidates[] = {PF_D24S8, PF_D24X4S4, PF_D32,         PF_D24X8,
                                                              PF_D15S1, PF_D16,     PF_D16_LOCKABLE};
inline constexpr _tRenderPixelFormat g_DXTextureCandidates[] = {PF_A8R8G8B8, PF_X8R8G8B8, PF_R5G6B5,
                                                                PF_A1R5G5B5, PF_A4R4G4B4};

class cDXFormatChecker
{
public:
    cDXFormatChecker(platform::IDirect3D8* d3d, platform::UINT adapter, _tRenderPixelFormat display)
        : m_d3d(d3d), m_adapter(adapter), m_display(display)
    {
    }

    // Usable as a resource of that type and usage with the display format.
    bool Usable(_tRenderPixelFormat format, platform::DWORD usage, platform::D3DRESOURCETYPE type) const;
    bool UsableTexture(_tRenderPixelFormat format) const
    {
        return Usable(format, 0, platform::D3DRTYPE_TEXTURE);
    }
    // Usable as a depth-stencil surface with the display format and matching it used with colour.
    bool UsableDepth(_tRenderPixelFormat depth, _tRenderPixelFormat colour) const;
    // The back buffer the tree offers: A8R8G8B8 when the adapter takes it, else the display format.
    _tRenderPixelFormat BackBuffer(bool windowed) const;
    bool BackBufferAccepted(_tRenderPixelFormat backBuffer, bool windowed) const;
    bool MultiSample(_tRenderPixelFormat format, bool windowed, platform::D3DMULTISAMPLE_TYPE type) const;
    _tRenderPixelFormat Display() const { return m_display; }

private:
    platform::IDirect3D8* m_d3d;
    platform::UINT m_adapter;
    _tRenderPixelFormat m_display;
};
