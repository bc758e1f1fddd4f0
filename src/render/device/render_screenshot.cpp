// cRenderScreenShot: resampling, cropping and saving the device's front-buffer image, and the
// numbered screenshot files.
#include "quorblet/render_screenshot.h"

#include "quorblet/debug_system.h"
#include "quorblet/pak.h"
#include "quorblet/render.h"
#include "quorblet/tga.h"

#include <algorithm>
#include <cstdio>

// Kept in memory, so each run starts again at ScreenShoot01.tga, and Save opens its file with
// "wb", which replaces an earlier one.
int cRenderScreenShot::m_nNumber = 1;

void cRenderScreenShot::Allocate(int width, int height)
{
    // Negative sizes become 0, which leaves m_pixels empty; Save and Resample treat that as having
    // no image.
    m_nWidth = std::max(width, 0);
    m_nHeight = std::max(height, 0);
    m_pixels.assign(static_cast<size_t>(m_nWidth) * m_nHeight, 0u);
}

void cRenderScreenShot::Save(FILE* stream) const
{
    if (m_pixels.empty()) return;
    WriteTga32(stream, m_nWidth, m_nHeight, m_pixels.data());
}

void cRenderScreenShot::Save(const char* path) const
{
    FILE* stream = PakFopen(path, "wb");
    if (!stream) return;
    Save(stream);
    PakFclose(stream);
}

// Source position (x, y) of an output pixel, as products of the steps in floating point.
unsigned cRenderScreenShot::Sample(float x, float y, int method) const
{
    // Limited to the image should a rounded product reach its edge.
    const int x0 = std::min(static_cast<int>(x), m_nWidth - 1),
              y0 = std::min(static_cast<int>(y), m_nHeight - 1);
    // Point sampling takes the pixel that the truncated position falls in.
    if (method == RESAMPLE_POINT) return Pixel(x0, y0);
    // The neighbours stop at the last column and row, so a position on the edge blends with its
    // own pixel and stays inside the image.
    const int x1 = std::min(x0 + 1, m_nWidth - 1), y1 = std::min(y0 + 1, m_nHeight - 1);
    // Alpha starts opaque, and the loop fills just the three lower bytes, so the source alpha is
    // dropped.
    unsigned out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
    {
        auto at = [&](int px, int py) { return static_cast<float>(Pixel(px, py) >> shift & 0xFF); };
        float value;
        if (method == RESAMPLE_BILINEAR)
        {
            // Weights are the fractions past the top left pixel: with fx = 0.25, values of 100 on
            // the left and 200 on the right give 0.75 * 100 + 0.25 * 200 = 125.
            const float fx = x - x0, fy = y - y0;
            value = (1 - fy) * (fx * at(x1, y0) + (1 - fx) * at(x0, y0)) +
                    fy * (fx * at(x1, y1) + (1 - fx) * at(x0, y1));
        }
        else
        {
            // The block of at most 2 x 2 pixels at the position, whatever the scale.
            float sum = 0;
            for (int py = y0; py <= y1; ++py)
                for (int px = x0; px <= x1; ++px)
                    sum += at(px, py);
            // Divides by the pixels really summed: 4 inside the image, 2 on the last column or
            // row, 1 in the last corner.
            value = sum * (1.0f / static_cast<float>((y1 - y0 + 1) * (x1 - x0 + 1)));
        }
        out |= (static_cast<unsigned>(value) & 0xFF) << shift;
    }
    return out;
}

void cRenderScreenShot::Resample(int width, int height, int method)
{
    // A request that cannot be met leaves the image as it was.
    if (width < 1 || height < 1 || m_pixels.empty()) return;
    std::vector<unsigned> resampled(static_cast<size_t>(width) * height, 0u);
    // With any other method value the image still takes the new size, but is filled with zeros.
    if (method == RESAMPLE_POINT || method == RESAMPLE_BILINEAR || method == RESAMPLE_BOX)
    {
        // Source pixels per output pixel: going from 640 to 320 columns the step is 2, so output
        // column 3 samples at 6.0.
        const float sx = static_cast<float>(m_nWidth) / static_cast<float>(width);
        const float sy = static_cast<float>(m_nHeight) / static_cast<float>(height);
        for (int i = 0; i < height; ++i)
            for (int j = 0; j < width; ++j)
                resampled[static_cast<size_t>(i) * width + j] = Sample(sx * j, sy * i, method);
    }
    // The swap and the new size wait until here because Sample reads the old pixels using the old
    // width and height.
    m_pixels.swap(resampled);
    m_nWidth = width;
    m_nHeight = height;
}

void cRenderScreenShot::Crop(int left, int top, int right, int bottom)
{
    // The right and bottom edges are exclusive. Clamping them to the image keeps the row copies
    // below within m_pixels.
    left = std::clamp(left, 0, m_nWidth);
    right = std::clamp(right, 0, m_nWidth);
    top = std::clamp(top, 0, m_nHeight);
    bottom = std::clamp(bottom, 0, m_nHeight);
    // An empty or reversed rectangle, or one wholly outside the image, leaves it unchanged.
    if (right <= left || bottom <= top) return;
    const int width = right - left, height = bottom - top;
    std::vector<unsigned> cropped(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row)
        std::copy_n(&m_pixels[static_cast<size_t>(top + row) * m_nWidth + left], width,
                    &cropped[static_cast<size_t>(row) * width]);
    m_pixels.swap(cropped);
    m_nWidth = width;
    m_nHeight = height;
}

// The result points to a static buffer that the next call overwrites. Numbers below 10 get a
// leading zero: 7 gives ScreenShoot07.tga and 12 gives ScreenShoot12.tga.
const char* cRenderScreenShot::GetFileName(int number)
{
    static char name[32];
    std::snprintf(name, sizeof name, number < 10 ? "ScreenShoot0%d.tga" : "ScreenShoot%d.tga", number);
    return name;
}

void cRender::TakeScreenShot()
{
    // Both refusals come before the counter is advanced, so a rejected request uses up no number.
    if (!cRender::GetRegistedScreenShotCallBack())
    {
        cDebugSystem::SendToLog(0, "ScreenShot call back was not set\n");
        return;
    }
    if (GetFrameBegin())
    {
        cDebugSystem::SendToLog(0, "ScreenShot can not be take inside BeginFrame() EndFrame()\n");
        return;
    }
    cRenderScreenShot shot;
    TakeScreenShot(&shot, nullptr);
    shot.Save(cRenderScreenShot::GetFileName(cRenderScreenShot::m_nNumber++));
}
