// Surfaces: locks, region reads and writes, GL uploads and read-backs.
#include "d3d8/surface.h"

#include <cstring>

namespace platform::d3d8
{
namespace
{
// Each row is copied on its own because the two pitches may differ; bytes between rowBytes and the
// destination pitch are left untouched. Row offsets are computed in size_t so a large surface does
// not overflow UINT.
void CopyRows(const BYTE* source, UINT sourcePitch, BYTE* destination, UINT destinationPitch, UINT rowBytes,
              UINT rows)
{
    for (UINT row = 0; row < rows; ++row)
        std::memcpy(destination + size_t(row) * destinationPitch, source + size_t(row) * sourcePitch,
                    rowBytes);
}

// An edge is aligned when it falls on a block boundary or on the surface's own edge, where the
// last block may be partial. With 4-pixel blocks and a limit of 10, the values 8 and 10 pass and 6
// does not.
bool Aligned(UINT value, UINT block, UINT limit)
{
    return value % block == 0 || value == limit;
}
} // namespace

cSurface::cSurface(std::shared_ptr<cContext> context, const tFormatInfo& format, const tSurfaceDesc& desc,
                   const tGlImage& image, bool ownsTexture, bool memory, IUnknown* container)
    : m_context(std::move(context)), m_format(format), m_desc(desc), m_image(image),
      m_ownsTexture(ownsTexture), m_container(container)
{
    // An empty m_memory is how the other methods tell that a surface has no master copy, so it is
    // sized once here and never resized.
    if (memory) m_memory.resize(LevelBytes(format, desc.width, desc.height));
}

cSurface::~cSurface()
{
    // Surfaces of a texture are made with ownsTexture false, since they share one GL texture that
    // the texture's storage deletes.
    if (m_ownsTexture) m_context->DeleteTexture(m_image.texture);
}

cSurface* cSurface::CreateDepth(const std::shared_ptr<cContext>& context, const tFormatInfo& format,
                                UINT width, UINT height)
{
    const tGlImage image{CreateGlTexture(GL_TEXTURE_2D, format, 1, width, height)};
    const tSurfaceDesc desc{format.format, width, height, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT};
    // Without a container the surface counts its own references from 1, so the caller owns the one
    // it gets here and ends it with Release.
    return new cSurface(context, format, desc, image, true, false, nullptr);
}

cSurface* cSurface::CreateColour(const std::shared_ptr<cContext>& context, const tFormatInfo& format,
                                 UINT width, UINT height)
{
    const tGlImage image{CreateGlTexture(GL_TEXTURE_2D, format, 1, width, height)};
    const tSurfaceDesc desc{format.format, width, height, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT};
    return new cSurface(context, format, desc, image, true, false, nullptr);
}

cSurface* cSurface::CreateImage(const std::shared_ptr<cContext>& context, const tFormatInfo& format,
                                UINT width, UINT height)
{
    const tSurfaceDesc desc{format.format, width, height, 0, D3DPOOL_SYSTEMMEM};
    // An image lives in memory alone, so locks and writes on it never reach Upload.
    return new cSurface(context, format, desc, tGlImage{}, false, true, nullptr);
}

ULONG cSurface::AddRef()
{
    return m_container ? m_container->AddRef() : ++m_references;
}

ULONG cSurface::Release()
{
    // Releasing the container may destroy it and this surface with it, so no member may be touched
    // after the call.
    if (m_container) return m_container->Release();
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
}

HRESULT cSurface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = {m_desc.format,
             D3DRTYPE_SURFACE,
             m_desc.usage,
             m_desc.pool,
             LevelBytes(m_format, m_desc.width, m_desc.height),
             D3DMULTISAMPLE_NONE,
             m_desc.width,
             m_desc.height};
    return D3D_OK;
}

bool cSurface::RegionOf(const tRect* rect, tRegion& region) const
{
    if (!rect)
    {
        region = {0, 0, m_desc.width, m_desc.height};
        return true;
    }
    // Empty and inverted rectangles are refused along with those outside the surface. The sign
    // tests come first, so the casts to UINT below them only see positive values.
    if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
        UINT(rect->right) > m_desc.width || UINT(rect->bottom) > m_desc.height)
        return false;
    region = {UINT(rect->left), UINT(rect->top), UINT(rect->right - rect->left),
              UINT(rect->bottom - rect->top)};
    const UINT block = m_format.blockSize;
    // The start must lie on a block boundary, while the end may also be the surface's edge. On a
    // surface 10 pixels wide with 4-pixel blocks, x 8 with width 2 ends at 10 and is accepted; x 4
    // with width 2 ends at 6 and is refused.
    return region.x % block == 0 && region.y % block == 0 &&
           Aligned(region.x + region.width, block, m_desc.width) &&
           Aligned(region.y + region.height, block, m_desc.height);
}

size_t cSurface::Offset(const tRegion& region) const
{
    // Pixels are turned into whole blocks before scaling, which is exact because RegionOf only
    // accepts starts on block boundaries. With 4-pixel blocks of 8 bytes, x 8 and y 4 give one
    // pitch plus 16 bytes.
    return size_t(region.y / m_format.blockSize) * Pitch() +
           size_t(region.x / m_format.blockSize) * m_format.blockBytes;
}

HRESULT cSurface::LockRect(D3DLOCKED_RECT* locked, const tRect* rect, DWORD flags)
{
    tRegion region;
    // One lock at a time: there is a single set of lock fields, and a second lock would overwrite
    // the region the first still has to upload.
    if (!locked || m_locked || !RegionOf(rect, region)) return D3DERR_INVALIDCALL;
    if (!m_memory.empty())
    {
        // The caller writes straight into the master copy, so the pitch is that of the whole
        // surface even when a small region is locked.
        locked->pBits = m_memory.data() + Offset(region);
        locked->Pitch = int32_t(Pitch());
    }
    else if (m_desc.format == D3DFMT_D16_LOCKABLE)
    {
        // The copy holds just the locked region, so its pitch is the region's row and not the
        // surface's. UnlockRect must pass the same row size to Upload.
        const UINT rowBytes = RowBytes(m_format, region.width);
        m_lockCopy.resize(size_t(rowBytes) * BlockRows(m_format, region.height));
        ReadBack(region, m_lockCopy.data());
        locked->pBits = m_lockCopy.data();
        locked->Pitch = int32_t(rowBytes);
    }
    else
    {
        return D3DERR_INVALIDCALL; // not lockable: render targets, default-pool textures, depth
    }
    // Lock state is set only once the lock has succeeded, so a refused call leaves the surface as
    // it was. UnlockRect reads the flags and region back from here.
    m_locked = true;
    m_lockFlags = flags;
    m_lockRegion = region;
    return D3D_OK;
}

HRESULT cSurface::UnlockRect()
{
    if (!m_locked) return D3DERR_INVALIDCALL;
    m_locked = false;
    // A read-only lock changed nothing, and a surface without a GL texture has nowhere to upload
    // to; either way the lock itself is already ended.
    if (m_lockFlags & D3DLOCK_READONLY || !m_image.texture) return D3D_OK;
    if (!m_memory.empty())
        Upload(m_lockRegion, m_memory.data() + Offset(m_lockRegion), Pitch());
    else
        Upload(m_lockRegion, m_lockCopy.data(), RowBytes(m_format, m_lockRegion.width));
    return D3D_OK;
}

bool cSurface::Read(const tRegion& region, BYTE* destination, UINT pitch) const
{
    const UINT rowBytes = RowBytes(m_format, region.width);
    const UINT rows = BlockRows(m_format, region.height);
    // Memory is the master copy, so reading it gives the current pixels without a round trip
    // through GL.
    if (!m_memory.empty())
    {
        CopyRows(m_memory.data() + Offset(region), Pitch(), destination, pitch, rowBytes, rows);
        return true;
    }
    // For converted formats GL holds a different layout, and there is no conversion back to the
    // Direct3D one.
    if (!m_image.texture || m_format.convert) return false;
    // ReadBack writes tightly packed rows, so it can fill the destination directly only when the
    // pitch leaves no gap; otherwise the rows are spread out from a temporary copy.
    if (pitch == rowBytes)
    {
        ReadBack(region, destination);
        return true;
    }
    std::vector<BYTE> packed(size_t(rowBytes) * rows);
    ReadBack(region, packed.data());
    CopyRows(packed.data(), rowBytes, destination, pitch, rowBytes, rows);
    return true;
}

void cSurface::Write(const tRegion& region, const BYTE* source, UINT pitch)
{
    const UINT rowBytes = RowBytes(m_format, region.width);
    if (!m_memory.empty())
    {
        BYTE* master = m_memory.data() + Offset(region);
        CopyRows(source, pitch, master, Pitch(), rowBytes, BlockRows(m_format, region.height));
        // From here the upload reads the rows just stored, with the master's pitch, so GL receives
        // the same bytes that memory now holds.
        source = master;
        pitch = Pitch();
    }
    if (m_image.texture) Upload(region, source, pitch);
}

// Tightly packed rows (converted where GL has no twin of the layout) into the GL texture.
void cSurface::Upload(const tRegion& region, const BYTE* source, UINT pitch)
{
    cContextScope scope(*m_context);
    const UINT rowBytes = RowBytes(m_format, region.width);
    const UINT rows = BlockRows(m_format, region.height);
    std::vector<BYTE> packed;
    if (m_format.convert)
    {
        // The converted row has its own size: 16 pixels at 4 converted bytes each take 64 bytes,
        // whatever the source pitch is.
        const UINT convertedRow = region.width * m_format.convertedBytes;
        packed.resize(size_t(convertedRow) * rows);
        for (UINT row = 0; row < rows; ++row)
            m_format.convert(source + size_t(row) * pitch, packed.data() + size_t(row) * convertedRow,
                             region.width);
        source = packed.data();
    }
    else if (pitch != rowBytes)
    {
        // The GL calls below are given no row length, so gaps between source rows have to be
        // squeezed out first.
        packed.resize(size_t(rowBytes) * rows);
        CopyRows(source, pitch, packed.data(), rowBytes, rowBytes, rows);
        source = packed.data();
    }
    const GLuint texture = m_image.texture;
    const GLint level = m_image.level;
    const GLint x = GLint(region.x), y = GLint(region.y);
    const GLsizei width = GLsizei(region.width), height = GLsizei(region.height);
    if (m_format.blockSize > 1)
    {
        // Compressed uploads must state their exact size, counted in rows of blocks and not in
        // rows of pixels.
        const GLsizei bytes = GLsizei(rowBytes * rows);
        // GL's direct state access calls treat a cube map as six layers, so the face goes in as
        // the z offset with a depth of 1.
        if (m_image.cube)
            glCompressedTextureSubImage3D(texture, level, x, y, m_image.face, width, height, 1,
                                          m_format.internalFormat, bytes, source);
        else
            glCompressedTextureSubImage2D(texture, level, x, y, width, height, m_format.internalFormat, bytes,
                                          source);
    }
    else if (m_image.cube)
    {
        glTextureSubImage3D(texture, level, x, y, m_image.face, width, height, 1, m_format.transferFormat,
                            m_format.transferType, source);
    }
    else
    {
        glTextureSubImage2D(texture, level, x, y, width, height, m_format.transferFormat,
                            m_format.transferType, source);
    }
}

// The region's pixels from GL, tightly packed in the Direct3D layout.
void cSurface::ReadBack(const tRegion& region, BYTE* destination) const
{
    cContextScope scope(*m_context);
    // GL takes this as the size of the destination and raises an error instead of writing past it,
    // so the destination must hold the whole packed region.
    const GLsizei bytes = GLsizei(LevelBytes(m_format, region.width, region.height));
    const GLint x = GLint(region.x), y = GLint(region.y);
    const GLsizei width = GLsizei(region.width), height = GLsizei(region.height);
    // The sub-image getters take a z offset for every texture shape, so one call serves both: the
    // face index for a cube map, 0 for a 2D texture.
    if (m_format.blockSize > 1)
        glGetCompressedTextureSubImage(m_image.texture, m_image.level, x, y, m_image.face, width, height, 1,
                                       bytes, destination);
    else
        glGetTextureSubImage(m_image.texture, m_image.level, x, y, m_image.face, width, height, 1,
                             m_format.transferFormat, m_format.transferType, bytes, destination);
}
} // namespace platform::d3d8
