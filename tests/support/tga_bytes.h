// Encoder of TGA files in every mode the engine reads, for texture tests and fuzz seeds, and
// what the engine should read back from each.
#pragma once

#include <string>
#include <vector>

namespace test
{
// How a TGA stores its pixels. For colour-mapped images (type 1 or 9) depth is the bit depth of
// the colour-map entries and the indices take 8 bits; for grey images (3, 11) it is 8.
struct TgaMode
{
    int imageType;  // 1, 2, 3 plain; 9, 10, 11 run-length encoded
    int depth;      // 8, 15, 16, 24 or 32
    int descriptor; // 0x20 top rows first, 0x10 right to left, low bits the alpha bits
};

std::string Describe(const TgaMode& mode);

// pixels: A8R8G8B8, rows top first. Grey images store the blue channel; run-length packets run
// across rows and split at 128 pixels. idText becomes the image identifier.
std::string EncodeTga(const std::vector<unsigned>& pixels, int width, int height, const TgaMode& mode,
                      const std::string& idText = "");

// The pixel a reader gets back from the stored form of pixel.
unsigned StoredPixel(unsigned pixel, const TgaMode& mode);
} // namespace test
