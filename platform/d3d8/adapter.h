// The one adapter the stand-in reports: its description from the GL renderer, its limits, its
// display modes from SDL and the fixed capabilities of the device drawn on it.
#pragma once

#include "d3d8/d3d8_types.h"

#include <string>
#include <vector>

namespace platform::d3d8
{
struct tAdapterInfo
{
    std::string renderer; // GL_RENDERER
    std::string vendor;   // GL_VENDOR
    std::string version;  // GL_VERSION
    UINT maxTextureSize;
    UINT maxAnisotropy;
};

// Probed once per process on a hidden window; the current context, if any, is kept.
const tAdapterInfo& AdapterInfo();

// The modes of display 0, at least 16 bits per pixel, in SDL's order. Without a usable mode list
// (headless drivers) a fixed list of common modes at 60 Hz.
std::vector<D3DDISPLAYMODE> DisplayModes();
// The desktop's current mode; 1920 x 1080 X8R8G8B8 at 60 Hz when headless.
D3DDISPLAYMODE DesktopMode();

// The capabilities of the device: fixed values (8 stages, shaders 1.1, cube maps, projected
// textures, bump mapping, DXT) with the texture limits of the adapter.
void FillDeviceCaps(D3DCAPS8& caps);
// Lights that light vertices at once.
constexpr UINT kLitLights = 4;
// Texture memory the device reports as available.
constexpr UINT kAvailableTextureMemory = 256u << 20;
} // namespace platform::d3d8
