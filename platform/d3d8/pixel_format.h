// How each Direct3D format the stand-in supports is laid out in locked memory and stored in
// OpenGL. Most layouts upload as they are (the GL transfer format reads the Direct3D bytes);
// the luminance bump formats have no GL twin and are converted on upload.
#pragma once

#include "d3d8/d3d8_constants.h"

#include <epoxy/gl.h>

#include <cstddef>

namespace platform::d3d8
{
// Converts a row of pixels from the Direct3D layout to the GL transfer layout.
using tRowConverter = void (*)(const BYTE* source, BYTE* destination, size_t pixels);

struct tFormatInfo
{
    D3DFORMAT format;
    UINT blockBytes; // bytes per pixel, or per 4x4 block when compressed
    UINT blockSize;  // 1, or 4 for compressed formats
    bool depth;
    bool stencil;
    GLenum internalFormat;
    GLenum transferFormat; // unused for compressed formats
    GLenum transferType;
    tRowConverter convert; // null when GL takes the Direct3D bytes
    UINT convertedBytes;   // bytes per pixel after conversion
};

// Null for a format the stand-in cannot store.
const tFormatInfo* FindFormat(D3DFORMAT format);

// Bytes of one row of blocks, the number of block rows, and the bytes of a whole level.
UINT RowBytes(const tFormatInfo& format, UINT width);
UINT BlockRows(const tFormatInfo& format, UINT height);
UINT LevelBytes(const tFormatInfo& format, UINT width, UINT height);
// Full mip chain length of a width x height image.
UINT FullChainLevels(UINT width, UINT height);
} // namespace platform::d3d8

namespace platform::d3d8
{
// An immutable GL texture (GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP) with that many levels.
GLuint CreateGlTexture(GLenum target, const tFormatInfo& format, UINT levels, UINT width, UINT height);
} // namespace platform::d3d8
