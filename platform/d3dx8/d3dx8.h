// The subset of the Direct3D 8 extension library the back end calls: image information and
// textures made from image files held in memory, and the matrix product.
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

// Recognises DDS and TGA files; D3DERR_INVALIDCALL after a log line for anything else or any
// malformed file.
HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info);

// A managed texture holding the file's image in its own format and every level it stores.
HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice8* device, const void* data, UINT size,
                                          IDirect3DTexture8** texture);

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
