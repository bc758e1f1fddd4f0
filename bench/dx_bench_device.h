// The Direct3D device every back-end benchmark draws through: a hidden square window and a
// windowed device on it, installed as the global `render` for the program's lifetime.
#pragma once

#include "quorblet/render_params.h"
#include "render/dx/render_dx.h"
#include "window/window.h"

#include <memory>

namespace bench
{
class cBenchDeviceDX
{
public:
    cBenchDeviceDX(const char* windowClassName, int size)
    {
        using namespace platform;
        const tWindowClass windowClass{0, DefWindowProcedure, nullptr, nullptr, tCursor::Arrow, windowClassName};
        RegisterWindowClass(windowClass);
        window = CreateWindow(windowClassName, "bench", WS_POPUP, 0, 0, size, size, nullptr, nullptr);
        if (!window) return;
        device = std::make_unique<cRenderDX>();
        if (!device->Init(window, WindowedParams(size)))
        {
            device.reset();
            return;
        }
        render = device.get();
    }
    ~cBenchDeviceDX() { Close(); }
    cBenchDeviceDX(const cBenchDeviceDX&) = delete;
    cBenchDeviceDX& operator=(const cBenchDeviceDX&) = delete;

    bool Ready() const { return device != nullptr; }
    cRenderDX& Device() { return *device; }

    // Releases the device; the caller deletes what it made on it first.
    void Close()
    {
        if (!device) return;
        render = nullptr;
        device->Close();
        device.reset();
    }

private:
    static tRenderParam WindowedParams(int size)
    {
        tRenderParam params{};
        params.word[RPARAM_WIDTH] = size;
        params.word[RPARAM_HEIGHT] = size;
        params.word[RPARAM_WINDOWED] = 1;
        params.word[RPARAM_BACKBUFFER] = PF_X8R8G8B8;
        params.word[RPARAM_DEPTH] = PF_D24S8;
        params.word[RPARAM_TEXTURE_ALPHA] = PF_A8R8G8B8;
        params.word[RPARAM_TEXTURE] = PF_X8R8G8B8;
        params.word[RPARAM_FILTER_REQUESTED] = RENDER_FILTER_BILINEAR;
        params.word[RPARAM_FILTER_SUPPORTED] = RENDER_FILTER_BILINEAR;
        params.word[RPARAM_GAMMA] = params.word[RPARAM_BRIGHTNESS] = params.word[RPARAM_CONTRAST] = 50;
        return params;
    }

    tWindowHandle window = nullptr;
    std::unique_ptr<cRenderDX> device;
};
} // namespace bench
