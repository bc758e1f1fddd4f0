// 2D and cube textures over GL textures.
#include "d3d8/texture.h"

#include <algorithm>

namespace platform::d3d8
{
namespace
{
// Levels whose pixels are kept in memory, as the platform keeps them for locking.
bool KeepsMemory(const tFormatInfo& format, const tTextureDesc& desc)
{
    // Converted formats need memory even in the default pool, because cSurface::Read cannot get
    // their Direct3D layout back from GL.
    return desc.pool != D3DPOOL_DEFAULT || desc.usage & D3DUSAGE_DYNAMIC || format.convert;
}

HRESULT ShareSurface(cSurface* surface, IDirect3DSurface8** out)
{
    // Surface returns null for a missing face or level, and that becomes the error here. On
    // failure the out pointer is not written.
    if (!out || !surface) return D3DERR_INVALIDCALL;
    surface->AddRef();
    *out = surface;
    return D3D_OK;
}
} // namespace

cTextureStorage::cTextureStorage(const std::shared_ptr<cContext>& context, const tFormatInfo& format,
                                 const tTextureDesc& desc, bool cube, IUnknown* owner)
    : m_context(context), m_cube(cube)
{
    const UINT levels = desc.levels ? desc.levels : FullChainLevels(desc.width, desc.height);
    // In the system-memory pool m_texture stays 0, which makes the surfaces skip their uploads.
    if (desc.pool != D3DPOOL_SYSTEMMEM)
        m_texture = CreateGlTexture(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, format, levels, desc.width,
                                    desc.height);
    const DWORD usage = desc.usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC);
    // Faces form the outer loop because Surface finds a level at face * Levels() + level.
    for (UINT face = 0; face < Faces(); ++face)
        for (UINT level = 0; level < levels; ++level)
        {
            // Each level halves both sides, but neither drops below 1: an 8x2 texture has levels
            // of 8x2, 4x1, 2x1 and 1x1.
            const tSurfaceDesc surfaceDesc{desc.format, std::max(desc.width >> level, 1u),
                                           std::max(desc.height >> level, 1u), usage, desc.pool};
            const tGlImage image{m_texture, GLint(level), GLint(face), cube};
            // The surfaces do not own the GL texture, since all of them share it and the
            // destructor deletes it once. They forward their reference counts to owner, so holding
            // one level keeps the whole texture alive.
            m_surfaces.push_back(std::make_unique<cSurface>(context, format, surfaceDesc, image, false,
                                                            KeepsMemory(format, desc), owner));
        }
}

cTextureStorage::~cTextureStorage()
{
    if (m_texture) m_context->DeleteTexture(m_texture);
}

HRESULT cTextureStorage::Validate(const tFormatInfo* format, const tTextureDesc& desc)
{
    if (!format || format->depth || desc.width == 0 || desc.height == 0) return D3DERR_INVALIDCALL;
    // A count of 0 passes and later stands for the full chain.
    if (desc.levels > FullChainLevels(desc.width, desc.height)) return D3DERR_INVALIDCALL;
    // The comparison relies on the order of the D3DPOOL values: default, managed, system memory,
    // then those refused here.
    if (desc.pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    const bool renderTarget = desc.usage & D3DUSAGE_RENDERTARGET;
    // Render targets must live in GL alone, in a layout it can draw to, which rules out the other
    // pools, compressed blocks and converted formats.
    if (renderTarget && (desc.pool != D3DPOOL_DEFAULT || format->blockSize > 1 || format->convert))
        return D3DERR_INVALIDCALL;
    // Dynamic usage goes with the default and system-memory pools, and never together with a
    // render target.
    if (desc.usage & D3DUSAGE_DYNAMIC && (renderTarget || desc.pool == D3DPOOL_MANAGED))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

cSurface* cTextureStorage::Surface(UINT face, UINT level) const
{
    if (face >= Faces() || level >= Levels()) return nullptr;
    // In a cube map with 4 levels, face 2 level 1 is surface 2 * 4 + 1 = 9.
    return m_surfaces[face * Levels() + level].get();
}

HRESULT cTextureStorage::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const
{
    // Face 0 answers for the others, as every face has the same sizes, format and usage at a given
    // level.
    cSurface* surface = Surface(0, level);
    if (!surface) return D3DERR_INVALIDCALL;
    return surface->GetDesc(desc);
}

HRESULT cTextureStorage::LockRect(UINT face, UINT level, D3DLOCKED_RECT* locked, const tRect* rect,
                                  DWORD flags) const
{
    cSurface* surface = Surface(face, level);
    return surface ? surface->LockRect(locked, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT cTextureStorage::UnlockRect(UINT face, UINT level) const
{
    cSurface* surface = Surface(face, level);
    return surface ? surface->UnlockRect() : D3DERR_INVALIDCALL;
}

cTexture::cTexture(const std::shared_ptr<cContext>& context, const tFormatInfo& format,
                   const tTextureDesc& desc)
    : m_storage(context, format, desc, false, this)
{
}

HRESULT cTexture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface)
{
    return ShareSurface(m_storage.Surface(0, level), surface);
}

cCubeTexture::cCubeTexture(const std::shared_ptr<cContext>& context, const tFormatInfo& format,
                           const tTextureDesc& desc)
    : m_storage(context, format, desc, true, this)
{
}

HRESULT cCubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** surface)
{
    return ShareSurface(m_storage.Surface(face, level), surface);
}

const cTextureStorage& StorageOf(IDirect3DBaseTexture8* texture)
{
    // The casts are unchecked, so GetType has to decide the class first; the texture must not be
    // null and must be one of these two classes.
    if (texture->GetType() == D3DRTYPE_CUBETEXTURE) return static_cast<cCubeTexture*>(texture)->Storage();
    return static_cast<cTexture*>(texture)->Storage();
}
} // namespace platform::d3d8
