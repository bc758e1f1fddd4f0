// Keeps the shader, pass and texture factories a device installs from leaking into the other
// tests of the program: the factories in place when it was made are put back when it goes.
#pragma once

#include "quorblet/shader.h"
#include "quorblet/shader_pass.h"
#include "quorblet/texture.h"

namespace test
{
struct tDeviceFactoryGuard
{
    cShader::tInstanceFunction shader = cShader::m_pInstanceFunction;
    cShaderPass::tInstanceFunction pass = cShaderPass::m_pInstanceFunction;
    cTexture::tInstanceFunction texture = cTexture::m_pInstanceFunction;
    ~tDeviceFactoryGuard()
    {
        cShader::m_pInstanceFunction = shader;
        cShaderPass::m_pInstanceFunction = pass;
        cTexture::m_pInstanceFunction = texture;
    }
};
} // namespace test
