// Direct3D formats and their OpenGL storage.
#include "d3d8/pixel_format.h"

#include <algorithm>
#include <cstring>

namespace platform::d3d8
{
namespace
{
// Describes how each Direct3D format is stored in OpenGL, computes level sizes and creates
// textures. FindFormat returns a row of a constant table, which the size helpers and
// CreateGlTexture take as input. Rows with a converter widen bump and luminance pixels into four
// signed 16-bit channels; the other rows have a null converter. The two scaling helpers serve
// those converters, and the signed one clamps because two's complement reaches one step further
// below zero than above.
int16_t SignedToSnorm16(int value, int maximum)
{
    return int16_t(std::clamp(value * 32767 / maximum, -32767, 32767));
}

// No clamp is needed while value lies between 0 and maximum: luminance 128 of 255 gives 16447, and
// 255 gives 32767.
int16_t UnsignedToSnorm16(int value, int maximum)
{
    return int16_t(value * 32767 / maximum);
}

// L6V5U5: U in bits 0-4 and V in bits 5-9 (two's complement), L in bits 10-15.
void ConvertL6V5U5(const BYTE* source, BYTE* destination, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i)
    {
        WORD packed;
        // Copying the bytes avoids reading a WORD through a pointer that may not be aligned.
        std::memcpy(&packed, source + i * 2, 2);
        // The left shift moves the field's top bit to bit 31 and the right shift copies that sign
        // down. For 0x7E1F, u is -1 and v is -16.
        const int u = int(packed << 27) >> 27;
        const int v = int(packed << 22) >> 27;
        // Luminance goes to the third channel and the fourth is full scale, 1.0. For 0x7E1F this
        // gives -2184, -32767 (clamped from -34951), 16123 and 32767.
        const int16_t out[4] = {SignedToSnorm16(u, 15), SignedToSnorm16(v, 15),
                                UnsignedToSnorm16(packed >> 10, 63), 32767};
        std::memcpy(destination + i * 8, out, 8);
    }
}

// X8L8V8U8: bytes U, V (signed), L (unsigned), unused.
void ConvertX8L8V8U8(const BYTE* source, BYTE* destination, size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i)
    {
        const BYTE* pixel = source + i * 4;
        // The int8_t casts make bytes above 127 negative; without them 0xFF would read as 255
        // instead of -1.
        const int16_t out[4] = {SignedToSnorm16(int8_t(pixel[0]), 127),
                                SignedToSnorm16(int8_t(pixel[1]), 127), UnsignedToSnorm16(pixel[2], 255),
                                32767};
        std::memcpy(destination + i * 8, out, 8);
    }
}

// Formats with an unused X channel get storage without alpha, so sampling returns alpha 1 whatever
// the X bits hold. Compressed rows count bytes per 4x4 block and have no transfer format. A
// converter needs its convertedBytes set too: 8 is four 16-bit channels.
constexpr tFormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, 4, 1, false, false, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr, 0},
    {D3DFMT_X8R8G8B8, 4, 1, false, false, GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr, 0},
    {D3DFMT_R8G8B8, 3, 1, false, false, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, nullptr, 0},
    {D3DFMT_R5G6B5, 2, 1, false, false, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, nullptr, 0},
    {D3DFMT_X1R5G5B5, 2, 1, false, false, GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, nullptr, 0},
    {D3DFMT_A1R5G5B5, 2, 1, false, false, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, nullptr, 0},
    {D3DFMT_A4R4G4B4, 2, 1, false, false, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, nullptr, 0},
    {D3DFMT_DXT1, 8, 4, false, false, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, nullptr, 0},
    {D3DFMT_DXT3, 16, 4, false, false, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, nullptr, 0},
    {D3DFMT_DXT5, 16, 4, false, false, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, nullptr, 0},
    {D3DFMT_V8U8, 2, 1, false, false, GL_RG8_SNORM, GL_RG, GL_BYTE, nullptr, 0},
    {D3DFMT_L6V5U5, 2, 1, false, false, GL_RGBA16_SNORM, GL_RGBA, GL_SHORT, ConvertL6V5U5, 8},
    {D3DFMT_X8L8V8U8, 4, 1, false, false, GL_RGBA16_SNORM, GL_RGBA, GL_SHORT, ConvertX8L8V8U8, 8},
    {D3DFMT_D16_LOCKABLE, 2, 1, true, false, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT,
     nullptr, 0},
    {D3DFMT_D16, 2, 1, true, false, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr, 0},
    {D3DFMT_D32, 4, 1, true, false, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr, 0},
    {D3DFMT_D24X8, 4, 1, true, false, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr, 0},
    {D3DFMT_D24S8, 4, 1, true, true, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, nullptr, 0},
    // No GL twins: stored with more bits than asked for.
    {D3DFMT_D24X4S4, 4, 1, true, true, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, nullptr,
     0},
    {D3DFMT_D15S1, 2, 1, true, true, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, nullptr, 0},
};
} // namespace

// The pointer refers to the constant table, so it stays valid and must not be freed.
const tFormatInfo* FindFormat(D3DFORMAT format)
{
    for (const tFormatInfo& info : kFormats)
        if (info.format == format) return &info;
    return nullptr;
}

UINT RowBytes(const tFormatInfo& format, UINT width)
{
    // Rounds up to whole blocks before multiplying: a DXT1 row 5 pixels wide takes 2 blocks, 16
    // bytes, and a 1-pixel row still takes 8.
    return (width + format.blockSize - 1) / format.blockSize * format.blockBytes;
}

UINT BlockRows(const tFormatInfo& format, UINT height)
{
    return (height + format.blockSize - 1) / format.blockSize;
}

UINT LevelBytes(const tFormatInfo& format, UINT width, UINT height)
{
    return RowBytes(format, width) * BlockRows(format, height);
}

UINT FullChainLevels(UINT width, UINT height)
{
    UINT levels = 1;
    // Halves the larger side until it reaches 1, so 256 x 64 gives 9 levels. A size of 0 x 0 gives
    // 1.
    for (UINT size = std::max(width, height); size > 1; size >>= 1)
        ++levels;
    return levels;
}
} // namespace platform::d3d8

namespace platform::d3d8
{
GLuint CreateGlTexture(GLenum target, const tFormatInfo& format, UINT levels, UINT width, UINT height)
{
    GLuint texture = 0;
    glCreateTextures(target, 1, &texture);
    // The storage is immutable, so the level count and size are final; only the contents can
    // change later. For a cube map this one call allocates all six faces.
    glTextureStorage2D(texture, GLsizei(levels), format.internalFormat, GLsizei(width), GLsizei(height));
    return texture;
}
} // namespace platform::d3d8
