// cShaderDX: the Direct3D shader: sets the shader-wide device states (light-map group, parameter
// functions, fog, dithering, fixed function) once per draw before its passes. Also holds the
// texture filters that ordinary stages use, which the device sets from its parameters. Pooled
// ("cShaderDX"); the device installs InstanceShaderDX as the shader factory.
#pragma once

#include "quorblet/shader.h"

class cShaderDX : public cShader
{
    QB_POOLED_CLASS()

public:
    static cShaderDX* Create() { return new cShaderDX; }
    static cShader* InstanceShaderDX() { return Create(); }

    void Destroy() override { delete this; }
    void SetStates() override;

    // D3DTEXTUREFILTERTYPE values; linear until a device sets them.
    static int m_nTextureMagFilter;
    static int m_nTextureMinFilter;
    static int m_nTextureMipFilter;
    // The mip filter of stages that ask for no mipmapping.
    static int m_nTextureNoMipFilter;

private:
    cShaderDX() = default;
};
