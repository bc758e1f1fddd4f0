// Colour surfaces of a device read back into memory, shared by the stand-in's tests and the
// Direct3D back end's tests.
#pragma once

#include "d3d8/d3d8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace test
{
// Every 32-bit pixel of an image surface of that size, rows top first.
inline std::vector<uint32_t> ReadImageRows(platform::IDirect3DSurface8& image, platform::UINT width,
                                           platform::UINT height)
{
    std::vector<uint32_t> pixels(size_t(width) * height);
    platform::D3DLOCKED_RECT locked;
    EXPECT_EQ(image.LockRect(&locked, nullptr, platform::D3DLOCK_READONLY), platform::D3D_OK);
    for (platform::UINT y = 0; y < height; ++y)
        std::memcpy(&pixels[size_t(y) * width],
                    static_cast<platform::BYTE*>(locked.pBits) + size_t(y) * locked.Pitch, width * 4);
    image.UnlockRect();
    return pixels;
}

// Every pixel of a colour surface (A8R8G8B8 or X8R8G8B8), rows top first; X8 pixels read with
// alpha 0xFF.
inline std::vector<uint32_t> ReadSurfacePixels(platform::IDirect3DDevice8& device,
                                               platform::IDirect3DSurface8* surface)
{
    platform::D3DSURFACE_DESC desc;
    EXPECT_EQ(surface->GetDesc(&desc), platform::D3D_OK);
    platform::IDirect3DSurface8* image = nullptr;
    EXPECT_EQ(device.CreateImageSurface(desc.Width, desc.Height, desc.Format, &image), platform::D3D_OK);
    if (!image) return std::vector<uint32_t>(size_t(desc.Width) * desc.Height);
    EXPECT_EQ(device.CopyRects(surface, nullptr, 0, image, nullptr), platform::D3D_OK);
    std::vector<uint32_t> pixels = ReadImageRows(*image, desc.Width, desc.Height);
    image->Release();
    if (desc.Format == platform::D3DFMT_X8R8G8B8)
        for (uint32_t& pixel : pixels)
            pixel |= 0xFF000000;
    return pixels;
}

// The same for the device's back buffer.
inline std::vector<uint32_t> ReadBackBufferPixels(platform::IDirect3DDevice8& device)
{
    platform::IDirect3DSurface8* backBuffer = nullptr;
    EXPECT_EQ(device.GetBackBuffer(0, platform::D3DBACKBUFFER_TYPE_MONO, &backBuffer), platform::D3D_OK);
    if (!backBuffer) return {};
    std::vector<uint32_t> pixels = ReadSurfacePixels(device, backBuffer);
    backBuffer->Release();
    return pixels;
}
} // namespace test
