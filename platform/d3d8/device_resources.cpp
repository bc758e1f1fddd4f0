// Resource creation and surface copies.
#include "d3d8/device.h"

#include "d3d8/texture.h"

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace platform::d3d8
{
namespace
{
// A copy between two surfaces of one format, one rectangle at a time.
HRESULT CopyRegion(cSurface& source, const tRegion& from, cSurface& destination, const tRegion& to)
{
    const tGlImage& sourceImage = source.Image();
    const tGlImage& destinationImage = destination.Image();
    // Surfaces without a memory copy hold their pixels in GL only: copy there.
    const bool sourceGlOnly = sourceImage.texture && !source.InMemory();
    // A texture name alone does not make a surface GL-only: one that also has a memory copy counts
    // as in memory and takes the path through Read and Write.
    const bool destinationGlOnly = destinationImage.texture && !destination.InMemory();
    // Both sides must be GL-only for the direct copy. A mixed pair goes through the buffer below.
    if (sourceGlOnly && destinationGlOnly)
    {
        // The size comes from the source region alone, and the destination region gives only its
        // corner. For a cube map the z offset picks the face, and the final depth of 1 keeps the
        // copy to that one face.
        glCopyImageSubData(
            sourceImage.texture, sourceImage.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, sourceImage.level,
            GLint(from.x), GLint(from.y), sourceImage.face, destinationImage.texture,
            destinationImage.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, destinationImage.level, GLint(to.x),
            GLint(to.y), destinationImage.face, GLsizei(from.width), GLsizei(from.height), 1);
        return D3D_OK;
    }
    // Read and Write get the same pitch, so the rows lie in the buffer without padding between
    // them. The total is computed in size_t rather than in UINT.
    const UINT pitch = RowBytes(source.Format(), from.width);
    std::vector<BYTE> pixels(size_t(pitch) * BlockRows(source.Format(), from.height));
    // A failed Read returns before Write runs, so the destination keeps its pixels.
    if (!source.Read(from, pixels.data(), pitch)) return D3DERR_INVALIDCALL;
    destination.Write(to, pixels.data(), pitch);
    return D3D_OK;
}
} // namespace

HRESULT cDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                               D3DPOOL pool, IDirect3DTexture8** texture)
{
    // FindFormat's result goes to Validate unchecked. Validate has to refuse a null info, because
    // the constructor call dereferences it straight afterwards.
    const tFormatInfo* info = FindFormat(format);
    const tTextureDesc desc{width, height, levels, usage, format, pool};
    if (!texture || Failed(cTextureStorage::Validate(info, desc))) return D3DERR_INVALIDCALL;
    *texture = new cTexture(m_context, *info, desc);
    return D3D_OK;
}

HRESULT cDevice::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                   IDirect3DCubeTexture8** texture)
{
    // A cube texture is validated as a square one: edgeLength fills both width and height of the
    // description.
    const tFormatInfo* info = FindFormat(format);
    const tTextureDesc desc{edgeLength, edgeLength, levels, usage, format, pool};
    if (!texture || Failed(cTextureStorage::Validate(info, desc))) return D3DERR_INVALIDCALL;
    *texture = new cCubeTexture(m_context, *info, desc);
    return D3D_OK;
}

HRESULT cDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                    IDirect3DVertexBuffer8** buffer)
{
    // The comparison uses the numeric order of the pools: default, managed and system memory pass,
    // anything above them is refused.
    if (!buffer || length == 0 || pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    *buffer = new cVertexBuffer(m_context, length, usage, fvf, pool);
    return D3D_OK;
}

HRESULT cDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                   IDirect3DIndexBuffer8** buffer)
{
    // 16-bit indices are the one format accepted, which is why the format is not passed on to the
    // buffer.
    if (!buffer || length == 0 || format != D3DFMT_INDEX16 || pool > D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    *buffer = new cIndexBuffer(m_context, length, usage, pool);
    return D3D_OK;
}

HRESULT cDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                           D3DMULTISAMPLE_TYPE multiSample, IDirect3DSurface8** surface)
{
    const tFormatInfo* info = FindFormat(format);
    // The format must be a known depth format. CreateImageSurface makes the opposite test, so no
    // format is accepted by both methods.
    if (!surface || !info || !info->depth || width == 0 || height == 0 || multiSample != D3DMULTISAMPLE_NONE)
        return D3DERR_INVALIDCALL;
    *surface = cSurface::CreateDepth(m_context, *info, width, height);
    return D3D_OK;
}

HRESULT cDevice::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface)
{
    const tFormatInfo* info = FindFormat(format);
    if (!surface || !info || info->depth || width == 0 || height == 0) return D3DERR_INVALIDCALL;
    *surface = cSurface::CreateImage(m_context, *info, width, height);
    return D3D_OK;
}

HRESULT cDevice::CopyRects(IDirect3DSurface8* sourceSurface, const tRect* sourceRects, UINT count,
                           IDirect3DSurface8* destinationSurface, const tPoint* destinationPoints)
{
    // A copy within one surface is refused, so source and destination regions never overlap in
    // CopyRegion.
    if (!sourceSurface || !destinationSurface || sourceSurface == destinationSurface)
        return D3DERR_INVALIDCALL;
    cSurface& source = *Implementation(sourceSurface);
    cSurface& destination = *Implementation(destinationSurface);
    // The pixels are moved without conversion, hence the equal formats. Testing the source for
    // depth covers the destination too, since both formats are the same by then.
    if (source.Desc().format != destination.Desc().format || source.Format().depth || source.Locked() ||
        destination.Locked())
        return D3DERR_INVALIDCALL;
    // Every rectangle is checked before the first is copied, so that a refused call copies nothing.
    const UINT rectCount = sourceRects ? count : 1;
    // Without sourceRects, count is ignored and one null rectangle stands for the whole surface.
    // With rectangles and a count of 0 the list is empty and the call succeeds without copying.
    std::vector<std::pair<tRegion, tRegion>> regions(rectCount);
    for (UINT i = 0; i < rectCount; ++i)
    {
        tRegion& from = regions[i].first;
        if (!source.RegionOf(sourceRects ? &sourceRects[i] : nullptr, from)) return D3DERR_INVALIDCALL;
        // Without destination points each rectangle lands at the position it has in the source.
        const tPoint at = destinationPoints ? destinationPoints[i] : tPoint{int32_t(from.x), int32_t(from.y)};
        // The far corner is summed in 64 bits because a 32-bit sum could overflow: x = 2147483600
        // with a width of 100 gives 2147483700, above the limit of 2147483647, and is refused
        // before the narrowing cast.
        const int64_t right = int64_t(at.x) + from.width, bottom = int64_t(at.y) + from.height;
        if (right > std::numeric_limits<int32_t>::max() || bottom > std::numeric_limits<int32_t>::max())
            return D3DERR_INVALIDCALL;
        const tRect target{at.x, at.y, int32_t(right), int32_t(bottom)};
        if (!destination.RegionOf(&target, regions[i].second)) return D3DERR_INVALIDCALL;
    }
    // Copies run in the caller's order, so where targets overlap the later rectangle wins. A
    // failure here stops the loop, and rectangles already copied stay copied.
    for (const auto& [from, to] : regions)
    {
        const HRESULT result = CopyRegion(source, from, destination, to);
        if (Failed(result)) return result;
    }
    return D3D_OK;
}
} // namespace platform::d3d8
