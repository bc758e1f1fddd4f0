// cShader: the shader statics that other render modules reach before the shader classes exist in
// full: the function manager that the shader manager publishes for every shader-related module.
#pragma once

class cShaderFunctionManager;

class cShader
{
public:
    // Set by the shader manager while it exists; null otherwise.
    static cShaderFunctionManager* m_pFunctionManager;
};
