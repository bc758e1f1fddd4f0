// Textures filled with given texels, shared by the stand-in's tests and the Direct3D back end's
// tests.
#pragma once

#include "d3d8/d3d8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace test
{
// Writes width × height 32-bit texels, rows top first, into level 0 of the texture.
inline void WriteTextureRows(platform::IDirect3DTexture8& texture, const std::vector<uint32_t>& texels,
                             platform::UINT width, platform::UINT height)
{
    platform::D3DLOCKED_RECT locked;
    ASSERT_EQ(texture.LockRect(0, &locked, nullptr, 0), platform::D3D_OK);
    for (platform::UINT y = 0; y < height; ++y)
        std::memcpy(static_cast<platform::BYTE*>(locked.pBits) + size_t(y) * locked.Pitch,
                    &texels[size_t(y) * width], width * 4);
    ASSERT_EQ(texture.UnlockRect(0), platform::D3D_OK);
}

// Makes `texture` (releasing the one it held) a managed A8R8G8B8 texture of size × size texels and
// binds it to the stage with point sampling and clamped coordinates.
inline void BindPointTexture(platform::IDirect3DDevice8& device, platform::DWORD stage,
                             platform::IDirect3DTexture8*& texture,
                             const std::vector<platform::D3DCOLOR>& texels, platform::UINT size)
{
    using namespace platform;
    if (texture) texture->Release();
    texture = nullptr;
    ASSERT_EQ(device.CreateTexture(size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    ASSERT_NO_FATAL_FAILURE(WriteTextureRows(*texture, texels, size, size));
    ASSERT_EQ(device.SetTexture(stage, texture), D3D_OK);
    for (D3DTEXTURESTAGESTATETYPE state : {D3DTSS_MINFILTER, D3DTSS_MAGFILTER})
        ASSERT_EQ(device.SetTextureStageState(stage, state, D3DTEXF_POINT), D3D_OK);
    ASSERT_EQ(device.SetTextureStageState(stage, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP), D3D_OK);
    ASSERT_EQ(device.SetTextureStageState(stage, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP), D3D_OK);
}
} // namespace test
