// cTextureDX: a texture as a Direct3D 2D or cube texture, made empty from its flags and the
// device parameters' formats, or from an image file; a render-target texture also gets its
// target record (kind 2) and optionally a shared z-buffer. Locks are exclusive. Pooled
// ("cTextureDX"); the device installs InstanceTextureDX as the texture factory.
#pragma once

#include "d3d8/d3d8.h"
#include "quorblet/texture.h"

class cTextureDX : public cTexture
{
    QB_POOLED_CLASS()

public:
    static cTextureDX* Create() { return new cTextureDX; }
    static cTexture* InstanceTextureDX() { return Create(); }

    ~cTextureDX() override;
    void Destroy() override { delete this; }
    void Load(cFile* file, const char* name) override;
    void Load() override;
    void Reload() override;
    // option0 is the mip level, option1 the cube face.
    int Lock(const tRenderRect<int>* rect, void** bits, int* pitch, int option0, int option1) override;
    int Unlock() override;
    // Level 0 as a 32-bit TGA; nothing for cube maps and bump formats.
    void Save(const char* path) override;
    // Read access to a level (and face) the device cannot lock, render targets among them: an
    // A8R8G8B8 system-memory copy, locked, handed out as copy. 0 when anything fails.
    virtual int LockReadBack(platform::IDirect3DSurface8** copy, const tRenderRect<int>* rect, void** bits,
                             int* pitch, int level, int face);
    // Unlocks and releases the copy and clears the pointer; 0 when the unlock fails.
    virtual int UnlockReadBack(platform::IDirect3DSurface8** copy);

    platform::IDirect3DBaseTexture8* GetDXTexture() const { return m_pTexture; }
    // TEXTURETRANSFORMFLAGS for stages showing this texture: 2, or 3 for cube maps.
    int GetTexCoords() const { return m_nTexCoords; }

private:
    cTextureDX() = default;
    void CreateEmpty();
    void CreateRenderTarget();
    void ReleaseDevice();
    _tRenderPixelFormat EmptyFormat() const;
    // The creation format for a file of this format; sets the alpha and compression flags.
    platform::D3DFORMAT FileFormat(platform::D3DFORMAT fileFormat);
    // Bytes of every level (and face) of the device texture.
    unsigned DeviceBytes() const;
    // The surface of a level (of a face for cube maps), with a reference; null when none.
    platform::IDirect3DSurface8* LevelSurface(int level, int face) const;

    platform::IDirect3DBaseTexture8* m_pTexture = nullptr;
    int m_nLockFace = 0;
    int m_nLockLevel = 0;
    int m_nTexCoords = 2;
};

// The texture-file lookup: the name with ".dds", ".jpg", ".tga" and ".bik" in turn in place of
// its extension (the text from its last "."); found (TEXTURE_PATH_SIZE bytes, may be null) gets
// the first that exists. 0 when none does.
int TextureExistsDX(const char* name, char* found);
