// cTexture: the platform-neutral texture (name, size, pixel format, flags, reference count,
// loading source, scale) that the device back ends derive from, the static image helpers both
// sides use (TGA files, packing into device formats, resizing, the luminance perturbation map),
// the creation-size rule, and cTextureController, the base of animated texture sources.
#pragma once

#include "quorblet/class.h"
#include "quorblet/mem_pool.h"
#include "quorblet/render_params.h"
#include "quorblet/render_rect.h"
#include "quorblet/render_types.h"

class cFile;
class cRenderTarget;

// Texture flags, shared by shader descriptions, the texture manager and the back ends.
enum : unsigned
{
    TEXTURE_ALPHA = 0x1,
    TEXTURE_TARGET = 0x2,
    TEXTURE_CUBE = 0x4,
    TEXTURE_TARGET_ZBUFFER = 0x8,
    TEXTURE_LIGHTMAP = 0x10,
    TEXTURE_KEEP_SIZE = 0x20,
    TEXTURE_MIPMAP = 0x40,
    TEXTURE_DYNAMIC = 0x80,
    TEXTURE_FRONT_BUFFER = 0x100,
    TEXTURE_BUMP = 0x200,
    TEXTURE_BUMP_LUMINANCE = 0x400,
    TEXTURE_DXT1 = 0x800,
    TEXTURE_DXT3 = 0x1000,
    TEXTURE_DXT5 = 0x2000,
    TEXTURE_CUSTOM = 0x4000,
    TEXTURE_DICTIONARY = 0x8000,
    TEXTURE_VIDEO = 0x10000,
};

// Where a texture's content comes from.
enum _tRenderTextureLoadingSource : int32_t
{
    TEXTURE_SOURCE_FILE = 0,   // the file named by the texture's name
    TEXTURE_SOURCE_MEMORY = 1, // 32-bit pixels in the caller's memory
    TEXTURE_SOURCE_EMPTY = 2,  // created empty: targets, void and custom textures
};

// Room for a path written by a texture-exists function, terminator included.
constexpr int TEXTURE_PATH_SIZE = 260;

// A texture as the manager keeps it. Made by m_pInstanceFunction (a back end installs its own),
// described by the manager, then created on the device by Load(); owned by the texture manager,
// which calls Destroy when the last reference goes. Pooled ("cTexture"); back ends use their own
// pools and override Destroy. Pixels given to the helpers are A8R8G8B8 words, rows top first.
class cTexture
{
    QB_POOLED_CLASS()

public:
    using tInstanceFunction = cTexture* (*)();
    // 1 when the name exists; path (TEXTURE_PATH_SIZE bytes, may be null) gets the file's path.
    using tTextureExistsFunction = int (*)(const char* name, char* path);
    // Takes over loading path into texture.
    using tAsyncLoader = void (*)(cTexture* texture, const char* path, void* userData);

    static cTexture* Create() { return new cTexture; }
    static cTexture* InstanceTexture() { return Create(); }

    // --- the virtual operations, in slot order ---
    virtual ~cTexture();
    virtual void Destroy() { delete this; }
    virtual void Load(cFile* /*file*/, const char* /*name*/) {}
    virtual void Load() {}
    virtual void Reload() {}
    virtual int Lock(const tRenderRect<int>* /*rect*/, void** /*bits*/, int* /*pitch*/, int /*option0*/,
                     int /*option1*/)
    {
        return 0;
    }
    virtual int Unlock() { return 0; }
    virtual void Save(const char* /*path*/) {}

    cTexture(const cTexture&) = delete;
    cTexture& operator=(const cTexture&) = delete;

    int AddRef() { return ++m_nRef; }
    int DecRef() { return --m_nRef; }
    int GetRef() const { return m_nRef; }
    unsigned GetFlags() const { return m_nFlags; }
    void SetFlags(unsigned flags) { m_nFlags = flags; }
    const char* GetName() const { return m_pName; }
    void SetName(const char* name);
    int GetWidth() const { return m_nWidth; }
    void SetWidth(int width) { m_nWidth = width; }
    int GetHeight() const { return m_nHeight; }
    void SetHeight(int height) { m_nHeight = height; }
    _tRenderPixelFormat GetPixelFormat() const { return m_pixelFormat; }
    void SetPixelFormat(_tRenderPixelFormat format) { m_pixelFormat = format; }
    float GetScale() const { return m_fScale; }
    void SetScale(float scale) { m_fScale = scale; }
    int GetOriginalWidth() const { return m_nOriginalWidth; }
    int GetOriginalHeight() const { return m_nOriginalHeight; }
    _tRenderTextureLoadingSource GetLoadingSourceType() const { return m_loadingSource; }
    void SetLoadingSourceType(_tRenderTextureLoadingSource source) { m_loadingSource = source; }
    const unsigned* GetMemoryLoadSource() const { return m_pMemorySource; }
    void SetMemoryLoadSource(const unsigned* pixels) { m_pMemorySource = pixels; }
    unsigned GetMemorySize() const { return m_nMemorySize; }
    cRenderTarget* GetRenderTarget() const { return m_pRenderTarget; }
    int GetLocked() const { return m_bLocked; }
    int GetBpp() const { return ::GetBpp(m_pixelFormat); }
    // Source bytes; a third more with mip maps.
    unsigned GetMemoryOriginalSize() const;

    // Loads path into the texture through the asynchronous loader when one is set, else at once
    // from the file manager; a missing file leaves the texture as it was.
    void LoadFromFile(const char* path);
    // The size the device texture is created with, for a source of width x height.
    void GetTextureSize(int width, int height, int& outWidth, int& outHeight, unsigned flags) const;

    static void SetAsyncLoader(tAsyncLoader loader, void* userData);
    static int TextureExists(const char* name, char* path);
    static cFile* OpenTextureFile(const char* name);

    // The creation-size rule with explicit scale and device capabilities. A maximum width or
    // height of 0 sets no limit.
    static void GetTextureSize(int width, int height, int& outWidth, int& outHeight, unsigned flags,
                               float scale, const tRenderCapability& caps);
    // Largest power of two from 2 to 65536 not above value.
    static int GetPowOf2(int value);

    // --- image helpers ---
    // An uncompressed 32-bit top-down TGA; nothing when the path cannot be created.
    static void SaveTga(const char* path, int width, int height, const unsigned* pixels);
    // Pixels of a TGA file from the file manager (free with cDebugSystem::SafeFree), or null with
    // a log line for a missing, short or malformed file.
    static unsigned* LoadTga(const char* path, int* width, int* height);
    // The same from the rest of an open file.
    static unsigned* LoadTga(cFile* file, const char* name, int* width, int* height);
    // Packs pixels into a device format given by its channel bit counts.
    static void Convert(const unsigned* source, unsigned char* destination, int pitch, int width, int height,
                        int xBits, int aBits, int rBits, int gBits, int bBits);
    static void Resize(const unsigned* source, unsigned* destination, int sourceWidth, int sourceHeight,
                       int destinationWidth, int destinationHeight);
    // Average of each channel over the rectangle (right and bottom excluded); pitch in pixels.
    static unsigned GetRectColor(const tRenderRect<int>& rect, const unsigned* pixels, int pitch, int unused);
    static void GenLumPerturbanceMap(const unsigned* source, unsigned* destination, int width, int height);

    static tInstanceFunction m_pInstanceFunction;
    static tTextureExistsFunction m_pTextureExistsFunction;
    static tAsyncLoader m_pAsyncLoader;
    static void* m_pAsyncUserData;

protected:
    cTexture() = default;

    int m_nRef = 1;
    float m_fScale = 1.0f;
    unsigned m_nFlags = 0;
    char* m_pName = nullptr;
    _tRenderPixelFormat m_pixelFormat = PF_NONE;
    _tRenderTextureLoadingSource m_loadingSource = TEXTURE_SOURCE_EMPTY;
    const unsigned* m_pMemorySource = nullptr;
    int m_nOriginalWidth = 0;
    int m_nOriginalHeight = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_bLocked = 0;
    unsigned m_nMemorySize = 0;
    cRenderTarget* m_pRenderTarget = nullptr;
};

// The base of animated texture sources (video textures): the bound texture, a paused flag and
// the current frame. The one constructed last is the singleton the game's static controls reach;
// destroying any controller clears it.
class cTextureController : public cClass
{
public:
    cTextureController();
    ~cTextureController() override;
    cTextureController(const cTextureController&) = delete;
    cTextureController& operator=(const cTextureController&) = delete;

    virtual int Init(cTexture* texture);
    virtual void OnTextureInit() {}
    virtual void Update(float /*timeStep*/) {}
    virtual void CopyData() {}
    virtual void Pause(int paused) { m_bPaused = paused; }
    virtual int GetFrame() { return m_nFrame; }
    virtual void Rewind() { m_nFrame = 0; }

    cTexture* GetTexture() const { return m_pTexture; }
    int IsPaused() const { return m_bPaused; }

    static void s_Pause(int paused);
    static void s_Rewind();
    // -1 without a controller.
    static int s_GetCurrentFrame();

    static cTextureController* m_singleton;

protected:
    cTexture* m_pTexture = nullptr;
    int m_bPaused = 0;
    int m_nFrame = 0;
};
