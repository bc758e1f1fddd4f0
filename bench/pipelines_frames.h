// The frame loops of the back-end benchmarks: the engine's frames, measured once the first one is
// seen to draw, the direct OpenGL reference's frames, and the program running both.
#pragma once

#include "ratio_reporter.h"
#include "render/dx/render_dx.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace bench
{
// The device's back buffer (size x size) as 0xRRGGBB per pixel, rows top down.
inline std::vector<uint32_t> BackBufferPixels(int size)
{
    using namespace platform;
    IDirect3DSurface8* backBuffer = nullptr;
    IDirect3DSurface8* copy = nullptr;
    cRenderDX::m_d3dd->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    cRenderDX::m_d3dd->CreateImageSurface(UINT(size), UINT(size), D3DFMT_X8R8G8B8, &copy);
    std::vector<uint32_t> pixels(size_t(size) * size_t(size), 0);
    D3DLOCKED_RECT locked{};
    if (backBuffer && copy &&
        Succeeded(cRenderDX::m_d3dd->CopyRects(backBuffer, nullptr, 0, copy, nullptr)) &&
        Succeeded(copy->LockRect(&locked, nullptr, 0)))
    {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                pixels[size_t(y) * size_t(size) + size_t(x)] =
                    static_cast<const uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] & 0xFFFFFF;
        copy->UnlockRect();
    }
    if (copy) copy->Release();
    if (backBuffer) backBuffer->Release();
    return pixels;
}

// Per pixel of the device's back buffer (size x size, rows top down): whether it is not black.
inline std::vector<bool> DrawnMask(int size)
{
    const std::vector<uint32_t> pixels = BackBufferPixels(size);
    std::vector<bool> drawn(pixels.size(), false);
    for (size_t i = 0; i < pixels.size(); ++i)
        drawn[i] = pixels[i] != 0;
    return drawn;
}

// The pixels of the device's back buffer (size x size) that are not black.
inline int DrawnPixels(int size)
{
    const std::vector<bool> drawn = DrawnMask(size);
    return int(std::count(drawn.begin(), drawn.end(), true));
}

// Frames of the engine, each finished before the next, when the device is ready and a first frame
// drew into the back buffer (size x size); otherwise the benchmark is skipped with the reason.
template <class Frame> void MeasureEngineFrames(benchmark::State& state, bool ready, int size, Frame frame)
{
    if (!ready)
    {
        state.SkipWithError("no device");
        return;
    }
    frame();
    if (DrawnPixels(size) == 0)
    {
        state.SkipWithError("the pipeline drew nothing");
        return;
    }
    for (auto _ : state)
    {
        frame();
        glFinish();
    }
}

// Frames of a direct OpenGL reference: the frame makeFrame() returns, made once the device is
// known to be ready, each drawn by draw(frame) and finished before the next; otherwise the
// benchmark is skipped.
template <class MakeFrame, class Draw>
void MeasureDirectFrames(benchmark::State& state, bool ready, MakeFrame makeFrame, Draw draw)
{
    if (!ready)
    {
        state.SkipWithError("no device");
        return;
    }
    auto frame = makeFrame();
    for (auto _ : state)
    {
        draw(frame);
        glFinish();
    }
}

// The program of an engine against its reference: the benchmarks Engine and DirectOpenGL with the
// ratio of their times under label, then the engine released, so that its device goes before the
// window system shuts down.
template <class tEngine> int RunEngineAgainstDirect(int argc, char** argv, const char* label, tEngine& engine)
{
    const int result = RunWithRatios(argc, argv, {{"Engine", "DirectOpenGL", label}});
    engine.Release();
    return result;
}
} // namespace bench
