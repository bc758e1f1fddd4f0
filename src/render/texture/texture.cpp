// cTexture: the description every back end's texture starts from, its file lookups, the
// asynchronous loading hook, TGA files and the size a texture is created with.
#include "quorblet/texture.h"

#include "quorblet/debug_system.h"
#include "quorblet/file_manager.h"
#include "quorblet/pak.h"
#include "quorblet/render.h"
#include "quorblet/tga.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

// Covers what textures share whatever the back end: naming, loading, TGA reading and writing, and
// the choice of a creation size. The static function pointers start at this class's own functions
// and can be pointed elsewhere. LoadFromFile hands the work to the asynchronous loader if one is
// set; otherwise it opens the file, calls Load with the stored name and closes the file again.
// GetTextureSize turns a requested size into one that fits the flags, the scale and the device
// limits.
cTexture::tInstanceFunction cTexture::m_pInstanceFunction = &cTexture::InstanceTexture;
cTexture::tTextureExistsFunction cTexture::m_pTextureExistsFunction = &cTexture::TextureExists;
cTexture::tAsyncLoader cTexture::m_pAsyncLoader = nullptr;
void* cTexture::m_pAsyncUserData = nullptr;

cTexture::~cTexture()
{
    if (m_pName) cDebugSystem::SafeFree(m_pName);
    delete m_pRenderTarget;
}

void cTexture::SetName(const char* name)
{
    // The copy is made before the old name is freed, so passing the texture's own current name
    // works.
    char* copy = cDebugSystem::sstrdup_dbg(name);
    if (m_pName) cDebugSystem::SafeFree(m_pName); // the debug heap logs a free of null
    m_pName = copy;
}

unsigned cTexture::GetMemoryOriginalSize() const
{
    const unsigned size = static_cast<unsigned>(m_nOriginalWidth * m_nOriginalHeight * (GetBpp() / 8));
    // A full mip chain adds about a third: 256 x 256 at 32 bits is 262144 bytes, or 349525 with
    // mipmaps.
    return m_nFlags & TEXTURE_MIPMAP ? static_cast<unsigned>(size * 1.3333334f) : size;
}

// --- files ---

void cTexture::LoadFromFile(const char* path)
{
    if (m_pAsyncLoader)
    {
        // The loader takes over completely: no file is opened here, and the texture may not be
        // loaded yet when this returns.
        m_pAsyncLoader(this, path, m_pAsyncUserData);
        return;
    }
    cFile* file = OpenTextureFile(path);
    if (!file) return;
    Load(file, m_pName);
    fileManager->Close(file);
}

void cTexture::SetAsyncLoader(tAsyncLoader loader, void* userData)
{
    m_pAsyncLoader = loader;
    m_pAsyncUserData = userData;
}

int cTexture::TextureExists(const char* name, char* path)
{
    if (!name || !*name || !fileManager || !fileManager->FileExists(name)) return 0;
    if (path)
    {
        std::strncpy(path, name, TEXTURE_PATH_SIZE - 1);
        // strncpy writes no terminator when the name fills the buffer. A caller that passes a path
        // must provide TEXTURE_PATH_SIZE bytes.
        path[TEXTURE_PATH_SIZE - 1] = 0;
    }
    return 1;
}

cFile* cTexture::OpenTextureFile(const char* name)
{
    return fileManager && name ? fileManager->Open(name, FILE_MODE_READ) : nullptr;
}

void cTexture::SaveTga(const char* path, int width, int height, const unsigned* pixels)
{
    FILE* stream = PakFopen(path, "wb");
    if (!stream) return;
    if (!WriteTga32(stream, width, height, pixels))
        cDebugSystem::SendToLog(0, "error while saving '%s'\n", path);
    PakFclose(stream);
}

unsigned* cTexture::LoadTga(const char* path, int* width, int* height)
{
    cFile* file = OpenTextureFile(path);
    if (!file) return nullptr;
    unsigned* pixels = LoadTga(file, path, width, height);
    fileManager->Close(file);
    return pixels;
}

// Decodes from the current position to the end of the file, so the image may start partway in. The
// file stays open for the caller.
unsigned* cTexture::LoadTga(cFile* file, const char* name, int* width, int* height)
{
    const int64_t remaining = file->GetSize() - file->GetPos();
    if (remaining <= 0 || remaining > INT_MAX)
    {
        cDebugSystem::SendToLog(0, "%s - not a readable targa file\n", name);
        return nullptr;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(remaining));
    int64_t done = 0;
    // A read may return less than asked, so it repeats until all bytes are in or a read yields
    // nothing. The decoder gets the number of bytes that really arrived.
    while (done < remaining)
    {
        const int64_t got = file->Read(bytes.data() + done, remaining - done);
        if (got <= 0) break;
        done += got;
    }
    return DecodeTga(bytes.data(), static_cast<size_t>(done), name, width, height);
}

// --- creation size ---

int cTexture::GetPowOf2(int value)
{
    int power = 2;
    while (power < 65536 && power * 2 <= value)
        power *= 2;
    return power;
}

void cTexture::GetTextureSize(int width, int height, int& outWidth, int& outHeight, unsigned flags) const
{
    // Without a renderer all capabilities are zero, which the code below reads as no limit and no
    // restriction.
    static const tRenderCapability kNoDevice{};
    GetTextureSize(width, height, outWidth, outHeight, flags, m_fScale,
                   render ? render->GetCapability() : kNoDevice);
}

void cTexture::GetTextureSize(int width, int height, int& outWidth, int& outHeight, unsigned flags,
                              float scale, const tRenderCapability& caps)
{
    int w = width, h = height;
    outWidth = w;
    outHeight = h;
    // Render targets and video textures keep the requested size, past scale and device limits
    // alike.
    if (flags & (TEXTURE_TARGET | TEXTURE_VIDEO)) return;
    if (!(flags & TEXTURE_KEEP_SIZE))
    {
        w = static_cast<int>(w * scale);
        h = static_cast<int>(h * scale);
        if (scale < 1.0f)
        {
            w = std::max(w, 16);
            h = std::max(h, 16);
        }
    }
    // Undoes any growth from the scale or the floor of 16: a width of 8 at scale 0.5 goes to 4,
    // then 16, then back to 8.
    w = std::min(w, width);
    h = std::min(h, height);
    if (const int maxWidth = caps.word[RENDER_CAP_TEXTURE_MAX_WIDTH]) w = std::min(w, maxWidth);
    if (const int maxHeight = caps.word[RENDER_CAP_TEXTURE_MAX_HEIGHT]) h = std::min(h, maxHeight);
    if (flags & TEXTURE_CUBE)
    {
        // Cube faces must be square, so both sides take the smaller power of two.
        outWidth = outHeight = std::min(GetPowOf2(w), GetPowOf2(h));
        return;
    }
    if (const int aspect = caps.word[RENDER_CAP_TEXTURE_MAX_ASPECT])
    {
        // Shortens the longer side: 1024 x 64 with a limit of 8 has a ratio of 16 and becomes 512
        // x 64. The zero tests guard the divisions.
        if (h > 0 && w / h > aspect) w = aspect * h;
        if (w > 0 && h / w > aspect) h = aspect * w;
    }
    // Mipmaps force powers of two even on devices that do not ask for them. Rounding comes before
    // the square step, so the shared side is then a power of two as well.
    if ((flags & TEXTURE_MIPMAP) || caps.word[RENDER_CAP_TEXTURE_POW2])
    {
        w = GetPowOf2(w);
        h = GetPowOf2(h);
    }
    if (caps.word[RENDER_CAP_TEXTURE_SQUARE]) w = h = std::min(w, h);
    outWidth = w;
    outHeight = h;
}
