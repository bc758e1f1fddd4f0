// The subset of the Direct3D 8 extension library the back end calls: image information,
// textures and cube textures made from image files held in memory, texture requirements, surface
// copies, sprites and the matrix product.
#pragma once

#include "d3d8/d3d8.h"

namespace platform
{
enum D3DXIMAGE_FILEFORMAT : DWORD
{
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
};

struct D3DXIMAGE_INFO
{
    UINT Width;
    UINT Height;
    UINT Depth;
    UINT MipLevels;
    D3DFORMAT Format;
    D3DRESOURCETYPE ResourceType;
    D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

// Recognises DDS, BMP, JPEG and TGA files; D3DERR_INVALIDCALL after a log line for anything
// else or any malformed file.
HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info);

// A managed texture of the file's size and format with the full chain (a compressed file's own
// levels only): D3DXCreateTextureFromFileInMemoryEx with every choice left open.
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice8* device, const void* data, UINT size,
                                          IDirect3DTexture8** texture);

// --- textures, surfaces and sprites ---

// Asks for the file's (or the library's) choice of a size, level count or format.
constexpr UINT D3DX_DEFAULT = 0xFFFFFFFF;
// Surface copies: no filtering asked for.
constexpr DWORD D3DX_FILTER_NONE = 1;

// A palette colour; the library takes palettes only to match the platform's call shapes.
struct PALETTEENTRY
{
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

struct D3DXVECTOR2
{
    float x;
    float y;
};

// Fills in what the device can make of the asked size, level count and format: a null pointer,
// 0 or D3DX_DEFAULT asks for 256, the full chain or A8R8G8B8; sizes are clamped to the device's
// largest, levels to the full chain, and an unsupported format becomes the nearest supported one
// for the usage (D3DERR_NOTAVAILABLE when there is none).
HRESULT D3DXCheckTextureRequirements(IDirect3DDevice8* device, UINT* width, UINT* height, UINT* levels,
                                     DWORD usage, D3DFORMAT* format, D3DPOOL pool);

// A texture of what D3DXCheckTextureRequirements makes of the request.
HRESULT D3DXCreateTexture(IDirect3DDevice8* device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture);

// Textures from image files (DDS, BMP, JPEG, TGA) in memory. 0 or D3DX_DEFAULT keeps the file's
// size and asks for the full chain; D3DFMT_UNKNOWN keeps the file's format. Levels the file holds
// at the asked size and format are copied; the others are converted and box-filtered from the
// level above (the filter arguments are taken but the box filter always serves). Compressed
// images are never converted: their levels come only from the file's own chain. A non-zero
// colour key turns texels of exactly that A8R8G8B8 colour transparent black. The source
// information, when asked for, is the file's.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colourKey,
                                            D3DXIMAGE_INFO* sourceInfo, PALETTEENTRY* palette,
                                            IDirect3DTexture8** texture);

// Cube textures from cube-map DDS files, alike; any other file is refused with a log line.
HRESULT D3DXCreateCubeTextureFromFileInMemory(IDirect3DDevice8* device, const void* data, UINT size,
                                              IDirect3DCubeTexture8** texture);
HRESULT D3DXCreateCubeTextureFromFileInMemoryEx(IDirect3DDevice8* device, const void* data, UINT size,
                                                UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                                D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                                D3DCOLOR colourKey, D3DXIMAGE_INFO* sourceInfo,
                                                PALETTEENTRY* palette, IDirect3DCubeTexture8** texture);

// Copies a rectangle of one surface into a rectangle of another (null: the whole surface),
// converting the format and box-filtering when the sizes differ; render targets may be read.
// Compressed pixels are copied only between equal formats and sizes.
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface8* destination, const PALETTEENTRY* destinationPalette,
                                   const tRect* destinationRect, IDirect3DSurface8* source,
                                   const PALETTEENTRY* sourcePalette, const tRect* sourceRect, DWORD filter,
                                   D3DCOLOR colourKey);

// Draws textured screen-space quads through the device. Between Begin and End the device's
// blending, depth, culling, stage and texture states are the sprite's; End puts back what they
// were. Draw outside Begin and End does all three.
class ID3DXSprite : public IUnknown
{
public:
    virtual HRESULT Begin() = 0;
    // The source rectangle of level 0 (null: all of it) is scaled, turned by rotation radians
    // (from +x toward +y) about rotationCenter (in scaled pixels from its top-left corner), then
    // moved by translation; texels are multiplied by the colour. Null vectors mean no change.
    virtual HRESULT Draw(IDirect3DTexture8* texture, const tRect* sourceRect, const D3DXVECTOR2* scaling,
                         const D3DXVECTOR2* rotationCenter, float rotation, const D3DXVECTOR2* translation,
                         D3DCOLOR colour) = 0;
    virtual HRESULT End() = 0;
};

HRESULT D3DXCreateSprite(IDirect3DDevice8* device, ID3DXSprite** sprite);

// out = a * b (rows of a times columns of b); out may alias either operand.
D3DMATRIX* D3DXMatrixMultiply(D3DMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b);

// --- shader assembler ---
// Bytes handed out by the extension library: the last Release frees them.
class ID3DXBuffer : public IUnknown
{
public:
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};

// vs.1.0/1.1 or ps.1.0/1.1 text (up to length bytes or a zero byte) to a token stream for
// CreateVertexShader/CreatePixelShader. Flags are ignored and no constants buffer is made. On
// failure D3DERR_INVALIDCALL, a log line and, when asked, the message ("line N: ...") in errors.
HRESULT D3DXAssembleShader(const void* source, UINT length, DWORD flags, ID3DXBuffer** constants,
                           ID3DXBuffer** shader, ID3DXBuffer** errors);
} // namespace platform
