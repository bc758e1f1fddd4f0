// Format support of the device.
#include "d3d8/format_support.h"

#include <algorithm>
#include <initializer_list>

namespace platform::d3d8
{
namespace
{
// Answers format questions from fixed lists, without asking the OpenGL driver. The small
// predicates test a format against one list through OneOf, and CheckResourceFormat picks the
// predicate that fits the usage flags and resource type. Nothing is stored, so the calls can come
// in any order.
bool OneOf(D3DFORMAT format, std::initializer_list<D3DFORMAT> formats)
{
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

bool IsTextureFormat(D3DFORMAT format)
{
    return OneOf(format, {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                          D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5,
                          D3DFMT_V8U8, D3DFMT_L6V5U5, D3DFMT_X8L8V8U8});
}

bool IsRenderTargetFormat(D3DFORMAT format)
{
    return OneOf(format, {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
                          D3DFMT_A4R4G4B4});
}
} // namespace

bool IsDisplayFormat(D3DFORMAT format)
{
    return OneOf(format, {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5});
}

bool IsBackBufferFormat(D3DFORMAT display, D3DFORMAT backBuffer)
{
    if (!IsDisplayFormat(display)) return false;
    // Besides an exact match, a display without alpha takes its twin with alpha: X8R8G8B8 pairs
    // with A8R8G8B8, but R5G6B5 pairs only with itself.
    return backBuffer == display || (display == D3DFMT_X8R8G8B8 && backBuffer == D3DFMT_A8R8G8B8) ||
           (display == D3DFMT_X1R5G5B5 && backBuffer == D3DFMT_A1R5G5B5);
}

// The two depth formats with 4-bit and 1-bit stencil are stored with 8 stencil bits; they are
// creatable but not offered.
bool IsDepthFormat(D3DFORMAT format)
{
    return OneOf(format, {D3DFMT_D16_LOCKABLE, D3DFMT_D32, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16});
}

HRESULT CheckResourceFormat(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format)
{
    bool supported = false;
    // Depth usage is tested first, so it wins if both usage bits are set. The render target branch
    // looks only at the format, while plain resources must also not be vertex or index buffers.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        supported = type == D3DRTYPE_SURFACE && IsDepthFormat(format);
    else if (usage & D3DUSAGE_RENDERTARGET)
        supported = IsRenderTargetFormat(format);
    else
        supported = IsTextureFormat(format) && type != D3DRTYPE_VERTEXBUFFER && type != D3DRTYPE_INDEXBUFFER;
    return supported ? D3D_OK : D3DERR_NOTAVAILABLE;
}
} // namespace platform::d3d8
