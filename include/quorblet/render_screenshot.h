// cRenderScreenShot: a 32-bit image in memory that a device fills from its front buffer, that the
// game may resample or crop (a save-game thumbnail), and that writes itself as a TGA file; and
// the numbered screenshot files of the render device.
#pragma once

#include <cstdio>
#include <vector>

class cRender;

// Pixels are A8R8G8B8 words, rows top first; an empty image has no pixels and size 0 x 0. A copy
// holds its own pixels.
class cRenderScreenShot
{
public:
    enum eResample
    {
        RESAMPLE_POINT = 1,
        RESAMPLE_BILINEAR = 2,
        RESAMPLE_BOX = 3,
    };

    virtual ~cRenderScreenShot() = default;

    // A zero-filled image of that size.
    void Allocate(int width, int height);
    // Null when empty.
    unsigned* GetData() { return m_pixels.empty() ? nullptr : m_pixels.data(); }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }

    // An uncompressed 32-bit top-down TGA; nothing at all for an empty image.
    void Save(FILE* stream) const;
    // Nothing when the path cannot be created.
    void Save(const char* path) const;

    // To a new size of at least 1 x 1 by one of eResample; another method leaves black pixels.
    void Resample(int width, int height, int method);
    // Keeps the rectangle from (left, top) to (right, bottom), right and bottom excluded; the
    // rectangle is first limited to the image, and an empty one changes nothing.
    void Crop(int left, int top, int right, int bottom);

    // Number of the next file cRender::TakeScreenShot writes; it advances after each saved shot
    // so earlier ones are kept. The game may change it.
    static int m_nNumber;
    // "ScreenShoot0%d.tga" below 10, "ScreenShoot%d.tga" from 10 on (a static buffer).
    static const char* GetFileName(int number);

private:
    unsigned Pixel(int x, int y) const { return m_pixels[static_cast<size_t>(y) * m_nWidth + x]; }
    unsigned Sample(float x, float y, int method) const;

    std::vector<unsigned> m_pixels;
    int m_nWidth = 0;
    int m_nHeight = 0;
};
