// cTextureDX: creation of the Direct3D texture (empty, from a file, as a render target), locks
// and release.
#include "render/dx/texture_dx.h"

#include "d3dx8/d3dx8.h"
#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "render/dx/dx_tables.h"
#include "render/dx/render_dx.h"
#include "render/dx/texture_controller_bink_dx.h"

#include <cstring>
#include <string>
#include <vector>

using namespace platform;

// Makes a Direct3D texture from its flags and source, and gives it up again. Load picks the route:
// an image file goes through D3DX, a .bik file gets a video controller and an empty texture for
// its frames, and other sources get an empty texture; a target then gets its surfaces. The flags
// decide size, format and pool, and also whether m_pTexture is cast to a cube or a flat texture,
// so they must match the object it holds. Lock and Unlock pair up through m_bLocked, while Save
// and the read-back calls work on copies.
QB_DEFINE_CLASS_POOL(cTextureDX, 128, 4);

namespace
{
constexpr int kTextureChannel = LOG_CHANNEL_BASETEXTURE;
// Opaque magenta, in alpha, red, green, blue order.
constexpr D3DCOLOR kNewTargetColour = 0xFFFF00FF;

// A live device is taken to mean that render is the Direct3D renderer, hence the unchecked cast.
// Callers must handle null.
cRenderDX* Device()
{
    return cRenderDX::m_d3dd ? static_cast<cRenderDX*>(render) : nullptr;
}

// Reads render without a test, so it may be called only once a renderer exists.
_tRenderPixelFormat Param(int word)
{
    return static_cast<_tRenderPixelFormat>(render->GetParams().word[word]);
}

// The parameter word of a colour (or, with depth, depth) format for alpha, target and cube flags.
int FormatWord(unsigned flags, bool depth)
{
    // Depth is looked at first and ignores the target flag: target with alpha gives
    // RPARAM_TARGET_ALPHA for colour and RPARAM_TARGET_ALPHA_DEPTH for depth.
    const bool alpha = flags & TEXTURE_ALPHA, target = flags & TEXTURE_TARGET, cube = flags & TEXTURE_CUBE;
    if (depth)
        return cube ? (alpha ? RPARAM_CUBE_TARGET_ALPHA_DEPTH : RPARAM_CUBE_TARGET_DEPTH)
                    : (alpha ? RPARAM_TARGET_ALPHA_DEPTH : RPARAM_TARGET_DEPTH);
    if (target)
        return cube ? (alpha ? RPARAM_CUBE_TARGET_ALPHA : RPARAM_CUBE_TARGET)
                    : (alpha ? RPARAM_TARGET_ALPHA : RPARAM_TARGET);
    return cube ? (alpha ? RPARAM_CUBE_ALPHA : RPARAM_CUBE) : (alpha ? RPARAM_TEXTURE_ALPHA : RPARAM_TEXTURE);
}
} // namespace

cTextureDX::~cTextureDX()
{
    ReleaseDevice();
}

void cTextureDX::ReleaseDevice()
{
    // The video goes first, while the texture it is bound to still exists.
    cTextureControllerBinkDX::Detach(this);
    if (m_pRenderTarget)
    {
        // Gives back the reference that CreateRenderTarget got from GetSurfaceLevel. The depth
        // surface was made by the renderer and goes back through it.
        if (m_pRenderTarget->colorSurface)
            static_cast<IDirect3DSurface8*>(m_pRenderTarget->colorSurface)->Release();
        if (m_pRenderTarget->depthSurface && render) render->DeleteZBuffer(m_pRenderTarget->depthSurface);
        delete m_pRenderTarget;
        m_pRenderTarget = nullptr;
    }
    if (m_pTexture) m_pTexture->Release();
    // Cleared pointers make a second call harmless, which matters because both Reload and the
    // destructor come through here.
    m_pTexture = nullptr;
}

// The first matching case wins, so a video texture is 32-bit whatever its other flags say. Needs a
// renderer.
_tRenderPixelFormat cTextureDX::EmptyFormat() const
{
    if (m_nFlags & TEXTURE_VIDEO) return PF_X8R8G8B8;
    if (m_nFlags & TEXTURE_BUMP) return Param(RPARAM_BUMP);
    if (m_nFlags & TEXTURE_BUMP_LUMINANCE) return Param(RPARAM_LUMINANCE_BUMP);
    const tRenderRect<float>& viewport = render->GetViewPort();
    // A target exactly as large as the viewport takes the back buffer's format: with a 640 x 480
    // viewport, a 640 x 480 target does and a 512 x 512 one does not.
    if ((m_nFlags & TEXTURE_TARGET) && m_nWidth == int(viewport.Width()) &&
        m_nHeight == int(viewport.Height()))
        return Param(RPARAM_BACKBUFFER);
    return Param(FormatWord(m_nFlags, false));
}

void cTextureDX::CreateEmpty()
{
    cRenderDX* device = Device();
    if (!device) return;
    int width = 0, height = 0;
    GetTextureSize(m_nWidth, m_nHeight, width, height, m_nFlags);
    // The adjusted size is stored before EmptyFormat runs, because that compares it with the
    // viewport.
    m_nWidth = width;
    m_nHeight = height;
    m_pixelFormat = EmptyFormat();
    // Zero levels asks Direct3D for the full chain down to 1 x 1.
    const UINT levels = m_nFlags & TEXTURE_MIPMAP ? 0 : 1;
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    if (m_nFlags & TEXTURE_TARGET)
    {
        // Direct3D 8 allows render targets only in the default pool. Such textures do not survive
        // a device reset, unlike managed ones, which the runtime restores.
        usage = D3DUSAGE_RENDERTARGET;
        pool = D3DPOOL_DEFAULT;
    }
    else if ((m_nFlags & TEXTURE_DYNAMIC) && device->GetCapability().word[20])
    {
        usage = D3DUSAGE_DYNAMIC;
        pool = D3DPOOL_DEFAULT;
    }
    const D3DFORMAT format = g_DXPixelFormat[m_pixelFormat];
    if (m_nFlags & TEXTURE_CUBE)
    {
        IDirect3DCubeTexture8* cube = nullptr;
        // A cube has one edge length, so the height plays no part.
        device->CreateCubeTexture(UINT(width), levels, usage, format, pool, &cube);
        m_pTexture = cube;
        return;
    }
    IDirect3DTexture8* texture = nullptr;
    device->CreateTexture(UINT(width), UINT(height), levels, usage, format, pool, &texture);
    // When creation fails this is null, the state that Lock, CreateRenderTarget and DeviceBytes
    // test for.
    m_pTexture = texture;
}

void cTextureDX::CreateRenderTarget()
{
    if (!m_pTexture || (m_nFlags & TEXTURE_CUBE)) return;
    IDirect3DSurface8* colour = nullptr;
    // The surface comes with a reference of its own, which the render target keeps until
    // ReleaseDevice.
    if (Failed(static_cast<IDirect3DTexture8*>(m_pTexture)->GetSurfaceLevel(0, &colour))) return;
    m_pRenderTarget = new cRenderTarget;
    m_pRenderTarget->kind = RENDER_TARGET_TEXTURE;
    m_pRenderTarget->viewport = {0.0f, 0.0f, float(m_nWidth), float(m_nHeight)};
    m_pRenderTarget->width = m_nWidth;
    m_pRenderTarget->height = m_nHeight;
    m_pRenderTarget->colorSurface = colour;
    if (m_nFlags & TEXTURE_TARGET_ZBUFFER)
    {
        const int zbuffer = render->CreateZBuffer(m_nWidth, m_nHeight, Param(FormatWord(m_nFlags, true)));
        // A negative number means no depth buffer was made; the target then stays without one.
        if (zbuffer >= 0) m_pRenderTarget->depthSurface = render->GetZBuffer(zbuffer);
    }
    // A new target shows plainly until something draws into it.
    IDirect3DDevice8* device = cRenderDX::m_d3dd;
    IDirect3DSurface8* savedColour = nullptr;
    IDirect3DSurface8* savedDepth = nullptr;
    // The clear needs this texture bound as the target, so the current pair is saved and put back
    // afterwards. Both getters add a reference, hence the two releases at the end.
    device->GetRenderTarget(&savedColour);
    device->GetDepthStencilSurface(&savedDepth);
    device->SetRenderTarget(colour, nullptr);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kNewTargetColour, 1.0f, 0);
    device->SetRenderTarget(savedColour, savedDepth);
    if (savedColour) savedColour->Release();
    if (savedDepth) savedDepth->Release();
}

void cTextureDX::Load()
{
    switch (m_loadingSource)
    {
    case TEXTURE_SOURCE_FILE:
    {
        char path[TEXTURE_PATH_SIZE];
        if (!TextureExistsDX(m_pName, path)) return;
        const size_t length = std::strlen(path);
        // The length test keeps the pointer from stepping before the start of the path and asks
        // for at least one character ahead of the extension. The comparison is case-sensitive.
        if (length > 4 && std::strcmp(path + length - 4, ".bik") == 0)
        {
            // Attach has to come before CreateEmpty, which uses the size and flags it sets;
            // OnTextureInit comes last because it needs the device texture.
            cTextureControllerBinkDX* video = cTextureControllerBinkDX::Attach(this);
            if (!video) return;
            CreateEmpty();
            video->OnTextureInit();
            break;
        }
        LoadFromFile(path);
        break;
    }
    case TEXTURE_SOURCE_MEMORY:
        cDebugSystem::SendToLog(
            0, "WARNING: Texture loading from memory on DX is not supported!. Creating as void texture.\n");
        CreateEmpty();
        break;
    default:
        CreateEmpty();
        break;
    }
    // The flags are read only now, since loading a file may have changed them.
    if (m_nFlags & TEXTURE_TARGET) CreateRenderTarget();
    // A cube map is looked up by a direction, which takes three coordinates.
    if (m_nFlags & TEXTURE_CUBE) m_nTexCoords = 3;
    m_nMemorySize = DeviceBytes();
}

namespace
{
// The file's name without folder and extension.
std::string FileStem(const char* path)
{
    std::string stem = path ? path : "";
    // The folder goes first, so a dot in a folder name cannot cut the result: "a.b/wall" gives
    // "wall" and "sky/dawn.tga" gives "dawn". A null path gives an empty string.
    const size_t slash = stem.find_last_of("/\\");
    if (slash != std::string::npos) stem.erase(0, slash + 1);
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos) stem.erase(dot);
    return stem;
}

// Levels of a file texture made at this size: the chain stops one level short of 1 x 1.
UINT ChainLevels(int width, int height)
{
    // At 256 x 256 the loop ends with 8 levels, the last 2 x 2. The shorter side can stop it too:
    // 64 x 16 gives 4 levels, the last 8 x 2.
    if (width < 4) return 1;
    UINT count = 1;
    for (;;)
    {
        if ((height >> count) <= 1) break;
        ++count;
        if ((width >> count) <= 1) break;
    }
    return count;
}
} // namespace

// Besides choosing the format, this corrects the flags to fit the file, so it must run before they
// are used for the size. Uncompressed images are converted to the configured format, while
// compressed and unlisted ones keep their own. The cube flag must be set beforehand, because
// FormatWord reads it.
D3DFORMAT cTextureDX::FileFormat(D3DFORMAT fileFormat)
{
    if (m_nFlags & TEXTURE_BUMP) return g_DXPixelFormat[Param(RPARAM_BUMP)];
    if (m_nFlags & TEXTURE_BUMP_LUMINANCE) return g_DXPixelFormat[Param(RPARAM_LUMINANCE_BUMP)];
    switch (fileFormat)
    {
    case D3DFMT_R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
        // The file has no alpha, so the flag is dropped even if the texture was asked for with it.
        m_nFlags &= ~TEXTURE_ALPHA;
        return g_DXPixelFormat[Param(FormatWord(m_nFlags, false))];
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
        m_nFlags |= TEXTURE_ALPHA;
        return g_DXPixelFormat[Param(FormatWord(m_nFlags, false))];
    case D3DFMT_DXT1:
        // DXT1 is treated as opaque here, unlike DXT3 and DXT5.
        m_nFlags = (m_nFlags & ~TEXTURE_ALPHA) | TEXTURE_DXT1;
        break;
    case D3DFMT_DXT3:
        m_nFlags |= TEXTURE_DXT3 | TEXTURE_ALPHA;
        break;
    case D3DFMT_DXT5:
        m_nFlags |= TEXTURE_DXT5 | TEXTURE_ALPHA;
        break;
    default:
        break;
    }
    return fileFormat;
}

void cTextureDX::Load(cFile* file, const char* path)
{
    cRenderDX* device = Device();
    if (!device || !file) return;
    // Reads from the current position to the end, so the image may begin partway into the file.
    const int64_t left = file->GetSize() - file->GetPos();
    if (left <= 0) return;
    std::vector<unsigned char> bytes(static_cast<size_t>(left));
    if (file->Read(bytes.data(), left) != left) return;
    D3DXIMAGE_INFO info{};
    if (Failed(D3DXGetImageInfoFromFileInMemory(bytes.data(), UINT(bytes.size()), &info))) return;

    const std::string stem = FileStem(path);
    const bool dds = info.ImageFileFormat == D3DXIFF_DDS;
    // A '!' in the name sets the level count to 1. Otherwise mipmaps are flagged, except for a DDS
    // file that holds a single level.
    if (stem.find('!') != std::string::npos)
        info.MipLevels = 1;
    else if (info.MipLevels != 1 || !dds)
        m_nFlags |= TEXTURE_MIPMAP;
    const bool cube = info.ResourceType == D3DRTYPE_CUBETEXTURE;
    if (cube) m_nFlags |= TEXTURE_CUBE;
    const D3DFORMAT format = FileFormat(info.Format);

    m_nOriginalWidth = int(info.Width);
    m_nOriginalHeight = int(info.Height);
    int width = 0, height = 0;
    GetTextureSize(int(info.Width), int(info.Height), width, height, m_nFlags);
    // A DDS file, or a name beginning with '!', uses the count in info; other images get one
    // worked out from the adjusted size.
    const UINT levels = dds || stem[0] == '!' ? info.MipLevels : ChainLevels(width, height);

    D3DSURFACE_DESC level0{};
    if (cube)
    {
        IDirect3DCubeTexture8* texture = nullptr;
        // The zero ahead of the two null pointers turns colour keying off.
        if (Failed(D3DXCreateCubeTextureFromFileInMemoryEx(
                cRenderDX::m_d3dd, bytes.data(), UINT(bytes.size()), UINT(width), levels, 0, format,
                D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture)))
            return;
        texture->GetLevelDesc(0, &level0);
        m_pTexture = texture;
        m_nTexCoords = 3;
    }
    else
    {
        IDirect3DTexture8* texture = nullptr;
        if (Failed(D3DXCreateTextureFromFileInMemoryEx(
                cRenderDX::m_d3dd, bytes.data(), UINT(bytes.size()), UINT(width), UINT(height), levels, 0,
                format, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture)))
            return;
        texture->GetLevelDesc(0, &level0);
        m_pTexture = texture;
    }
    // D3DX may settle on another format or size than requested, so the values kept are those of
    // the texture it made.
    m_pixelFormat = GetRenderPixelFormat(level0.Format);
    m_nWidth = int(level0.Width);
    m_nHeight = int(level0.Height);
    m_nMemorySize = DeviceBytes();
}

unsigned cTextureDX::DeviceBytes() const
{
    if (!m_pTexture) return 0;
    const bool cube = m_nFlags & TEXTURE_CUBE;
    unsigned bytes = 0;
    for (DWORD level = 0; level < m_pTexture->GetLevelCount(); ++level)
    {
        D3DSURFACE_DESC desc{};
        const HRESULT result =
            cube ? static_cast<IDirect3DCubeTexture8*>(m_pTexture)->GetLevelDesc(level, &desc)
                 : static_cast<IDirect3DTexture8*>(m_pTexture)->GetLevelDesc(level, &desc);
        if (Succeeded(result)) bytes += desc.Size;
    }
    // The loop adds up the levels of one face: a single 64 x 64 level at 32 bits is 16384 bytes,
    // so the cube counts 98304.
    return cube ? bytes * 6 : bytes;
}

void cTextureDX::Reload()
{
    // Load overwrites m_pTexture without releasing it, so the old objects have to go first.
    ReleaseDevice();
    Load();
}

// Here option0 is the mip level and option1 the cube face, which a flat texture ignores. Only one
// lock can be open at a time, and on failure the caller's pointer and pitch are left as they were.
int cTextureDX::Lock(const tRenderRect<int>* rect, void** bits, int* pitch, int option0, int option1)
{
    if (m_bLocked)
    {
        cDebugSystem::SendToLog(kTextureChannel, "Texture '%s' allready locked\n", m_pName ? m_pName : "");
        return 0;
    }
    if (!m_pTexture) return 0;
    const tRect area = rect ? tRect{rect->left, rect->top, rect->right, rect->bottom} : tRect{};
    D3DLOCKED_RECT locked{};
    const HRESULT result =
        m_nFlags & TEXTURE_CUBE
            ? static_cast<IDirect3DCubeTexture8*>(m_pTexture)
                  ->LockRect(D3DCUBEMAP_FACES(option1), UINT(option0), &locked, rect ? &area : nullptr,
                             D3DLOCK_NOSYSLOCK)
            : static_cast<IDirect3DTexture8*>(m_pTexture)
                  ->LockRect(UINT(option0), &locked, rect ? &area : nullptr, D3DLOCK_NOSYSLOCK);
    if (Failed(result)) return 0;
    *bits = locked.pBits;
    *pitch = locked.Pitch;
    // Unlock takes no arguments and has to name the same level and face, so they are remembered
    // here.
    m_nLockLevel = option0;
    m_nLockFace = option1;
    m_bLocked = 1;
    return 1;
}

int cTextureDX::Unlock()
{
    if (!m_bLocked)
    {
        cDebugSystem::SendToLog(kTextureChannel, "Texture '%s' allready unlocked\n", m_pName ? m_pName : "");
        return 0;
    }
    const HRESULT result = m_nFlags & TEXTURE_CUBE
                               ? static_cast<IDirect3DCubeTexture8*>(m_pTexture)
                                     ->UnlockRect(D3DCUBEMAP_FACES(m_nLockFace), UINT(m_nLockLevel))
                               : static_cast<IDirect3DTexture8*>(m_pTexture)->UnlockRect(UINT(m_nLockLevel));
    // A failed unlock leaves the texture marked as locked, so a further Lock is refused.
    if (Failed(result)) return 0;
    m_bLocked = 0;
    return 1;
}

// The caller owns the reference returned and must release it. The face counts only for cubes.
IDirect3DSurface8* cTextureDX::LevelSurface(int level, int face) const
{
    if (!m_pTexture) return nullptr;
    IDirect3DSurface8* surface = nullptr;
    const HRESULT result =
        m_nFlags & TEXTURE_CUBE
            ? static_cast<IDirect3DCubeTexture8*>(m_pTexture)
                  ->GetCubeMapSurface(D3DCUBEMAP_FACES(face), UINT(level), &surface)
            : static_cast<IDirect3DTexture8*>(m_pTexture)->GetSurfaceLevel(UINT(level), &surface);
    return Succeeded(result) ? surface : nullptr;
}

// Copies one level into a system-memory A8R8G8B8 surface and locks that, so the caller reads a
// single format whatever the texture's own. Writing to the bits does not change the texture. On
// success the caller owns the copy and ends with UnlockReadBack; m_bLocked is not involved.
int cTextureDX::LockReadBack(IDirect3DSurface8** copy, const tRenderRect<int>* rect, void** bits, int* pitch,
                             int level, int face)
{
    IDirect3DSurface8* source = LevelSurface(level, face);
    if (!source) return 0;
    D3DSURFACE_DESC desc{};
    source->GetDesc(&desc);
    IDirect3DTexture8* texture = nullptr;
    IDirect3DSurface8* surface = nullptr;
    // The second call runs only if the first succeeded, so surface stays null unless the copy is
    // complete.
    const bool made = Succeeded(D3DXCreateTexture(cRenderDX::m_d3dd, desc.Width, desc.Height, 1, 0,
                                                  D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &texture)) &&
                      Succeeded(texture->GetSurfaceLevel(0, &surface));
    // The surface holds the copy alive from here on.
    if (texture) texture->Release();
    const tRect area = rect ? tRect{rect->left, rect->top, rect->right, rect->bottom} : tRect{};
    D3DLOCKED_RECT locked{};
    const bool ready = made &&
                       Succeeded(D3DXLoadSurfaceFromSurface(surface, nullptr, nullptr, source, nullptr,
                                                            nullptr, D3DX_FILTER_NONE, 0)) &&
                       Succeeded(surface->LockRect(&locked, rect ? &area : nullptr, D3DLOCK_NOSYSLOCK));
    // The source is needed only for the copying, so it is released here for both outcomes.
    source->Release();
    if (!ready)
    {
        if (surface) surface->Release();
        return 0;
    }
    *bits = locked.pBits;
    *pitch = locked.Pitch;
    *copy = surface;
    return 1;
}

int cTextureDX::UnlockReadBack(IDirect3DSurface8** copy)
{
    if (!copy || !*copy) return 0;
    // The copy is released even when unlocking fails, and the cleared pointer makes a second call
    // return 0.
    const HRESULT result = (*copy)->UnlockRect();
    (*copy)->Release();
    *copy = nullptr;
    return Succeeded(result) ? 1 : 0;
}

namespace
{
// One pixel of a 16-bit format widened to A8R8G8B8 by its channel bit counts.
uint32_t Widen(uint32_t pixel, int x, int a, int r, int g, int b)
{
    // Scales a channel to the full 0 to 255 range: 31 in 5 bits gives 255 and 16 gives 131. A
    // width of zero gives 0 and avoids dividing by zero.
    auto channel = [](uint32_t value, int bits) { return bits ? value * 255u / ((1u << bits) - 1u) : 0u; };
    // The channels lie from the low end up as blue, green, red, alpha. With widths 5, 6, 5 and no
    // alpha, 0xF800 has red 31 and the rest 0, giving 0x00FF0000.
    const uint32_t blue = pixel & ((1u << b) - 1u);
    const uint32_t green = (pixel >> b) & ((1u << g) - 1u);
    const uint32_t red = (pixel >> (b + g)) & ((1u << r) - 1u);
    const uint32_t alpha = a ? (pixel >> (b + g + r)) & ((1u << a) - 1u) : 0u;
    (void)x;
    return channel(alpha, a) << 24 | channel(red, r) << 16 | channel(green, g) << 8 | channel(blue, b);
}
} // namespace

void cTextureDX::Save(const char* path)
{
    if (!m_pTexture || (m_nFlags & (TEXTURE_CUBE | TEXTURE_BUMP | TEXTURE_BUMP_LUMINANCE))) return;
    const int bits = ::GetBpp(m_pixelFormat);
    if (bits != 16 && bits != 32) return;
    IDirect3DSurface8* level0 = nullptr;
    if (Failed(static_cast<IDirect3DTexture8*>(m_pTexture)->GetSurfaceLevel(0, &level0))) return;
    IDirect3DSurface8* copy = nullptr;
    // The texture itself may not be lockable, so its pixels go to an image surface in system
    // memory. CopyRects does not convert, so that surface needs the texture's own format; no
    // rectangles means the whole surface.
    const bool copied = Succeeded(cRenderDX::m_d3dd->CreateImageSurface(
                            UINT(m_nWidth), UINT(m_nHeight), g_DXPixelFormat[m_pixelFormat], &copy)) &&
                        Succeeded(cRenderDX::m_d3dd->CopyRects(level0, nullptr, 0, copy, nullptr));
    level0->Release();
    D3DLOCKED_RECT locked{};
    if (!copied || Failed(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
    {
        // The surface may exist although copying or locking failed.
        if (copy) copy->Release();
        return;
    }
    std::vector<unsigned> pixels(size_t(m_nWidth) * m_nHeight);
    int x, a, r, g, b;
    GetXARGB(m_pixelFormat, x, a, r, g, b);
    for (int y = 0; y < m_nHeight; ++y)
    {
        // Rows are stepped by the pitch, which can be larger than the pixels need, while the
        // output is packed tightly.
        const BYTE* row = static_cast<const BYTE*>(locked.pBits) + size_t(y) * locked.Pitch;
        unsigned* out = &pixels[size_t(y) * m_nWidth];
        if (bits == 32)
        {
            // Pixels of 32 bits are taken over unchanged.
            std::memcpy(out, row, size_t(m_nWidth) * 4);
            continue;
        }
        for (int column = 0; column < m_nWidth; ++column)
        {
            uint16_t pixel;
            // Copying the two bytes avoids reading the row through a pointer of another type.
            std::memcpy(&pixel, row + size_t(column) * 2, 2);
            out[column] = Widen(pixel, x, a, r, g, b);
        }
    }
    copy->UnlockRect();
    copy->Release();
    SaveTga(path, m_nWidth, m_nHeight, pixels.data());
}
