// Making a described function through the function manager; a description holding fewer values
// or sub-functions than its kind reads is refused, never read past its end.
#include "quorblet/shader.h"
#include "quorblet/shader_function_manager.h"
#include "quorblet/shader_interface.h"
#include "render/shader/shader_release.h"

#include <vector>

cShaderFunction* cShaderInterfaceFunction::CreateFunction() const
{
    cShaderFunctionManager* manager = cShader::m_pFunctionManager;
    if (!manager || !IsFunctionComplete(*this)) return nullptr;
    const _tShaderFunctionType type = cShaderFunctionManager::GetFunctionType(name.c_str());
    if (type < SHADER_FUNCTION_COMPLEX)
        return manager->CreateFunction(name.c_str(), values.data(), static_cast<int>(values.size()));

    // Only as many parts as the kind takes over, so that none is left unowned.
    const int needed = cShaderFunctionManager::GetFunctionInfo(type).params;
    const size_t count = needed < 0 ? subFunctions.size() : static_cast<size_t>(needed);
    std::vector<cShaderFunction*> parts;
    parts.reserve(count);
    for (size_t i = 0; i < count; ++i)
        parts.push_back(subFunctions[i].CreateFunction());
    return manager->CreateFunctionComplex(name.c_str(), parts.data(), static_cast<int>(parts.size()));
}

float cShaderInterfaceFunction::CurrentValue() const
{
    cShaderFunction* function = CreateFunction();
    const float value = function ? function->GetValue() : 0.0f;
    ReleaseShaderFunction(function);
    return value;
}
