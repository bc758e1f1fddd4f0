// cShaderDX: the Direct3D shader. For now it holds the texture filters that ordinary texture
// stages use, which the device sets from its parameters; the stages read them when they apply.
#pragma once

#include "quorblet/shader.h"

class cShaderDX : public cShader
{
public:
    // D3DTEXTUREFILTERTYPE values; linear until a device sets them.
    static int m_nTextureMagFilter;
    static int m_nTextureMinFilter;
    static int m_nTextureMipFilter;
    // The mip filter of stages that ask for no mipmapping.
    static int m_nTextureNoMipFilter;
};
