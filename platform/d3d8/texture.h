// 2D and cube textures: one immutable GL texture (none in the system-memory pool) and one
// surface per level and face, each sharing the texture's reference count. Levels of managed,
// system-memory and dynamic textures keep a memory copy that locks hand out; default-pool
// textures are filled by rendering and copies only.
#pragma once

#include "d3d8/surface.h"

#include <memory>
#include <vector>

namespace platform::d3d8
{
struct tTextureDesc
{
    UINT width;
    UINT height;
    UINT levels; // 0: the full chain
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
};

// The levels and faces behind a texture of either shape.
class cTextureStorage
{
public:
    cTextureStorage(const std::shared_ptr<cContext>& context, const tFormatInfo& format,
                    const tTextureDesc& desc, bool cube, IUnknown* owner);
    ~cTextureStorage();
    cTextureStorage(const cTextureStorage&) = delete;
    cTextureStorage& operator=(const cTextureStorage&) = delete;

    // D3D_OK, or D3DERR_INVALIDCALL for sizes, levels, pools and usages Direct3D refuses.
    static HRESULT Validate(const tFormatInfo* format, const tTextureDesc& desc);

    GLuint Texture() const { return m_texture; }
    bool Cube() const { return m_cube; }
    UINT Levels() const { return UINT(m_surfaces.size() / Faces()); }
    // Null when the face or level does not exist.
    cSurface* Surface(UINT face, UINT level) const;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const;
    HRESULT LockRect(UINT face, UINT level, D3DLOCKED_RECT* locked, const tRect* rect, DWORD flags) const;
    HRESULT UnlockRect(UINT face, UINT level) const;

private:
    UINT Faces() const { return m_cube ? 6 : 1; }

    std::shared_ptr<cContext> m_context;
    GLuint m_texture = 0;
    bool m_cube;
    std::vector<std::unique_ptr<cSurface>> m_surfaces; // level-major within each face
};

class cTexture final : public tRefCounted<IDirect3DTexture8>
{
public:
    cTexture(const std::shared_ptr<cContext>& context, const tFormatInfo& format, const tTextureDesc& desc);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return m_storage.Levels(); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override
    {
        return m_storage.GetLevelDesc(level, desc);
    }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const tRect* rect, DWORD flags) override
    {
        return m_storage.LockRect(0, level, locked, rect, flags);
    }
    HRESULT UnlockRect(UINT level) override { return m_storage.UnlockRect(0, level); }

    const cTextureStorage& Storage() const { return m_storage; }

private:
    cTextureStorage m_storage;
};

class cCubeTexture final : public tRefCounted<IDirect3DCubeTexture8>
{
public:
    cCubeTexture(const std::shared_ptr<cContext>& context, const tFormatInfo& format,
                 const tTextureDesc& desc);

    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    DWORD GetLevelCount() override { return m_storage.Levels(); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override
    {
        return m_storage.GetLevelDesc(level, desc);
    }
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** surface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const tRect* rect,
                     DWORD flags) override
    {
        return m_storage.LockRect(face, level, locked, rect, flags);
    }
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override
    {
        return m_storage.UnlockRect(face, level);
    }

    const cTextureStorage& Storage() const { return m_storage; }

private:
    cTextureStorage m_storage;
};

// The storage behind any texture the device made.
const cTextureStorage& StorageOf(IDirect3DBaseTexture8* texture);
} // namespace platform::d3d8
