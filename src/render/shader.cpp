// The shader statics other render modules reach.
#include "quorblet/shader.h"

cShaderFunctionManager* cShader::m_pFunctionManager = nullptr;
