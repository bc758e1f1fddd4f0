// cRenderDX: the front buffer read back into a screenshot image and saved as a dated TGA file.
#include "render/dx/render_dx.h"

#include "quorblet/debug_system.h"
#include "quorblet/render_screenshot.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

using namespace platform;

// Reads the front buffer into a system-memory surface and passes its rows on, either to an image
// object or to a TGA file. Both routes share CopyFrontBuffer, which returns a surface the caller
// must release, or null when creation or copying fails. TakeScreenShot first runs the draw
// callback and must be called outside a frame, while SnapShoot takes what is already shown.
IDirect3DSurface8* cRenderDX::CopyFrontBuffer(int width, int height)
{
    IDirect3DSurface8* surface = nullptr;
    if (Failed(m_d3dd->CreateImageSurface(UINT(width), UINT(height), D3DFMT_A8R8G8B8, &surface)))
        return nullptr;
    // The surface changes hands here: on success the caller owns the one reference, on failure it
    // is dropped below.
    if (Succeeded(m_d3dd->GetFrontBuffer(surface))) return surface;
    surface->Release();
    return nullptr;
}

void cRenderDX::TakeScreenShot(cRenderScreenShot* image, void* userData)
{
    if (NoDevice("TakeScreenShot")) return;
    if (!m_ScreenShotDrawCallBack)
    {
        cDebugSystem::SendToLog(0, "ScreenShot call back was not set\n");
        return;
    }
    if (m_bFrameBegin)
    {
        cDebugSystem::SendToLog(0, "ScreenShot can not be take inside BeginFrame() EndFrame()\n");
        return;
    }
    // The callback runs before the copy and before the size is asked for, so what it draws can be
    // in the picture.
    m_ScreenShotDrawCallBack(userData);
    const tRenderRes size = ShownSize();
    IDirect3DSurface8* surface = CopyFrontBuffer(size.width, size.height);
    if (!surface) return;
    // Reached once a copy exists, so a failed copy leaves the caller's image as it was.
    image->Allocate(size.width, size.height);
    D3DLOCKED_RECT locked;
    if (Succeeded(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
    {
        const size_t rowBytes = size_t(size.width) * 4;
        // Rows go one by one because Pitch can be larger than the pixels need. A row of 800 pixels
        // is 3200 bytes, while the surface may step further; the image rows are packed.
        for (int y = 0; y < size.height; ++y)
            std::memcpy(image->GetData() + size_t(y) * size.width,
                        static_cast<const BYTE*>(locked.pBits) + size_t(y) * locked.Pitch, rowBytes);
        surface->UnlockRect();
    }
    surface->Release();
}

// In a window the game shows its back buffer and nothing else of the screen: the shot is the
// window's picture. In full screen it is the screen.
tRenderRes cRenderDX::ShownSize() const
{
    IDirect3DSurface8* backBuffer = nullptr;
    D3DSURFACE_DESC desc{};
    const bool windowed = m_params.word[RPARAM_WINDOWED] != 0;
    if (windowed && Succeeded(m_d3dd->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) && backBuffer)
    {
        const bool read = Succeeded(backBuffer->GetDesc(&desc));
        // GetBackBuffer added a reference, which has to be given back whether or not the
        // description could be read.
        backBuffer->Release();
        if (read) return {int(desc.Width), int(desc.Height), 0};
    }
    return {m_nScreenWidth, m_nScreenHeight, 0};
}

void cRenderDX::SnapShoot()
{
    if (NoDevice("SnapShoot")) return;
    char name[32];
    const std::time_t now = std::time(nullptr);
    // Five two-digit fields, ".tga" and the terminator take 15 of the 32 bytes. The name is exact
    // to the second, so a second shot within the same second replaces the first.
    std::strftime(name, sizeof name, "%m%d%H%M%S.tga", std::localtime(&now));
    tRenderRes size;
    GetResolution(size);
    if (size.width <= 0 || size.height <= 0) return;
    FILE* file = std::fopen(name, "wb");
    if (!file) return;
    IDirect3DSurface8* surface = CopyFrontBuffer(size.width, size.height);
    unsigned char header[18] = {};
    header[2] = 2; // uncompressed true colour
    // Sizes are stored low byte first: a width of 1280 (0x500) becomes 0 and then 5.
    header[12] = BYTE(size.width);
    header[13] = BYTE(size.width >> 8);
    header[14] = BYTE(size.height);
    header[15] = BYTE(size.height >> 8);
    // Bits per pixel, matching the 4-byte items written below.
    header[16] = 32;
    header[17] = 8; // eight alpha bits, origin at the bottom left
    std::fwrite(header, 1, sizeof header, file);
    D3DLOCKED_RECT locked;
    if (surface && Succeeded(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
    {
        // The last row goes first to suit the bottom-left origin in the header. A8R8G8B8 lies in
        // memory as blue, green, red, alpha, the order TGA uses, so rows are written without
        // reordering.
        for (int y = size.height - 1; y >= 0; --y)
            std::fwrite(static_cast<const BYTE*>(locked.pBits) + size_t(y) * locked.Pitch, 4,
                        size_t(size.width), file);
        surface->UnlockRect();
    }
    if (surface) surface->Release();
    std::fclose(file);
}
