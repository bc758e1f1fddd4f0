// Giving shader functions back to the function manager, shared by every shader object that holds
// them.
#pragma once

#include "quorblet/shader.h"
#include "quorblet/shader_function_manager.h"

// Drops the holder's reference and nulls the pointer; null is ignored.
inline void ReleaseShaderFunction(cShaderFunction*& function)
{
    if (function && cShader::m_pFunctionManager) cShader::m_pFunctionManager->DeleteFunction(function);
    function = nullptr;
}
