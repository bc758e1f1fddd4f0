// Present parameters of the windowed devices and swap chains the tests draw into, shared by the
// stand-in's tests and the Direct3D back end's tests.
#pragma once

#include "d3d8/d3d8.h"

namespace test
{
// One X8R8G8B8 back buffer of width × height pixels in the window, copied on present, no depth.
inline platform::D3DPRESENT_PARAMETERS WindowedParameters(platform::UINT width, platform::UINT height,
                                                          tWindowHandle window)
{
    platform::D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = platform::D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = platform::D3DSWAPEFFECT_COPY;
    parameters.hDeviceWindow = window;
    parameters.Windowed = 1;
    return parameters;
}
} // namespace test
