// Format checks of one adapter against one display format.
#include "render/dx/dx_format_checks.h"

#include "render/dx/dx_tables.h"

using namespace platform;

// Both m_display and format index g_DXPixelFormat directly, so they must be values which that
// table covers.
bool cDXFormatChecker::Usable(_tRenderPixelFormat format, DWORD usage, D3DRESOURCETYPE type) const
{
    return Succeeded(m_d3d->CheckDeviceFormat(m_adapter, D3DDEVTYPE_HAL, g_DXPixelFormat[m_display], usage,
                                              type, g_DXPixelFormat[format]));
}

bool cDXFormatChecker::UsableDepth(_tRenderPixelFormat depth, _tRenderPixelFormat colour) const
{
    // A format may exist as a depth surface and still not pair with a given colour format, so both
    // questions are put; the second is skipped when the first fails.
    return Usable(depth, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE) &&
           Succeeded(m_d3d->CheckDepthStencilMatch(m_adapter, D3DDEVTYPE_HAL, g_DXPixelFormat[m_display],
                                                   g_DXPixelFormat[colour], g_DXPixelFormat[depth]));
}

bool cDXFormatChecker::BackBufferAccepted(_tRenderPixelFormat backBuffer, bool windowed) const
{
    return Succeeded(m_d3d->CheckDeviceType(m_adapter, D3DDEVTYPE_HAL, g_DXPixelFormat[m_display],
                                            g_DXPixelFormat[backBuffer], windowed));
}

_tRenderPixelFormat cDXFormatChecker::BackBuffer(bool windowed) const
{
    // The fallback is returned without a check of its own; BackBufferAccepted can be asked about
    // it.
    return BackBufferAccepted(PF_A8R8G8B8, windowed) ? PF_A8R8G8B8 : m_display;
}

bool cDXFormatChecker::MultiSample(_tRenderPixelFormat format, bool windowed, D3DMULTISAMPLE_TYPE type) const
{
    // The display format plays no part in this query, so colour and depth formats each need their
    // own call.
    return Succeeded(m_d3d->CheckDeviceMultiSampleType(m_adapter, D3DDEVTYPE_HAL, g_DXPixelFormat[format],
                                                       windowed, type));
}
