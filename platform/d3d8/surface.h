// A surface: a level of a texture or cube face, a back buffer, a depth surface or a
// system-memory image. Its pixels live in a GL texture, in memory laid out as Direct3D locks
// it, or in both; when both, memory is the master copy and every change to it is uploaded.
#pragma once

#include "d3d8/gl_context.h"
#include "d3d8/pixel_format.h"
#include "d3d8/ref_counted.h"

#include <memory>
#include <vector>

namespace platform::d3d8
{
// A rectangle of a surface in pixels.
struct tRegion
{
    UINT x;
    UINT y;
    UINT width;
    UINT height;
};

struct tSurfaceDesc
{
    D3DFORMAT format;
    UINT width;
    UINT height;
    DWORD usage;
    D3DPOOL pool;
};

class cSurface final : public IDirect3DSurface8
{
public:
    // A surface of a container (texture, swap chain) shares the container's reference count and
    // lives as long as it; any other surface counts its own references. With ownsTexture the
    // surface deletes the GL texture of image; with memory it keeps the master copy in memory.
    cSurface(std::shared_ptr<cContext> context, const tFormatInfo& format, const tSurfaceDesc& desc,
             const tGlImage& image, bool ownsTexture, bool memory, IUnknown* container);
    ~cSurface() override;
    cSurface(const cSurface&) = delete;
    cSurface& operator=(const cSurface&) = delete;

    // A depth-stencil, colour (render target) or system-memory image surface of its own.
    static cSurface* CreateDepth(const std::shared_ptr<cContext>& context, const tFormatInfo& format,
                                 UINT width, UINT height);
    static cSurface* CreateColour(const std::shared_ptr<cContext>& context, const tFormatInfo& format,
                                  UINT width, UINT height);
    static cSurface* CreateImage(const std::shared_ptr<cContext>& context, const tFormatInfo& format,
                                 UINT width, UINT height);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const tRect* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    const tGlImage& Image() const { return m_image; }
    const tFormatInfo& Format() const { return m_format; }
    const tSurfaceDesc& Desc() const { return m_desc; }
    bool Locked() const { return m_locked; }
    bool InMemory() const { return !m_memory.empty(); }
    // The surface's region of a rectangle (null: the whole surface); false when it lies outside
    // or cuts through compressed blocks.
    bool RegionOf(const tRect* rect, tRegion& region) const;
    // Copies a region out in the Direct3D layout; false when the pixels cannot be read back.
    bool Read(const tRegion& region, BYTE* destination, UINT pitch) const;
    // Writes a region given in the Direct3D layout.
    void Write(const tRegion& region, const BYTE* source, UINT pitch);

private:
    UINT Pitch() const { return RowBytes(m_format, m_desc.width); }
    size_t Offset(const tRegion& region) const;
    void Upload(const tRegion& region, const BYTE* source, UINT pitch);
    void ReadBack(const tRegion& region, BYTE* destination) const;

    std::shared_ptr<cContext> m_context;
    const tFormatInfo& m_format;
    tSurfaceDesc m_desc;
    tGlImage m_image;
    bool m_ownsTexture;
    IUnknown* m_container;
    ULONG m_references = 1;
    std::vector<BYTE> m_memory; // the master copy, or empty
    bool m_locked = false;
    DWORD m_lockFlags = 0;
    tRegion m_lockRegion{};
    std::vector<BYTE> m_lockCopy; // a GL-only surface's locked pixels
};

// The implementation behind an interface pointer (every surface is a cSurface).
inline cSurface* Implementation(IDirect3DSurface8* surface)
{
    return static_cast<cSurface*>(surface);
}
} // namespace platform::d3d8
