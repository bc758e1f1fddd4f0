// cShaderFunction: the table of kinds, parameter storage, comparison and dependence lists.
#include "quorblet/shader_function.h"

#include "quorblet/debug_system.h"

// Keeps a function's parameters in a small inline array or, when they outgrow it, on the heap, and
// supplies the basic equality and dependence tests. A table row's index is the kind's enum value,
// so the rows must stay in enum order; a count of -1 leaves the number of parameters to the
// caller.
const tShaderFunctionInfo cShaderFunction::m_arrFunctionInfo[SHADER_FUNCTION_TYPES] = {
    {"CONSTANT", 1},
    {"TIME", 2},
    {"SIN", 4},
    {"TRIANGLE", 4},
    {"SQUARE", 4},
    {"SAWTOOTH", 4},
    {"INVSAWTOOTH", 4},
    {"DOUBLESIN", 6},
    {"KEYFRAME", -1},
    {"TABLE", -1},
    {"WAVE", 6},
    {"DIST", 7},
    {"WAVEUV", 5},
    {"DISTUV", 5},
    {"PARAM", 2},
    {"SINPARAM", 4},
    {"TRIANGLEPARAM", 4},
    {"SQUAREPARAM", 4},
    {"SAWTOOTHPARAM", 4},
    {"INVSAWTOOTHPARAM", 4},
    {"DOUBLESINPARAM", 6},
    {"KEYFRAMEPARAM", -1},
    {"TABLEPARAM", -1},
    {"WAVEPARAM", 6},
    {"DISTPARAM", 7},
    {"WAVEUVPARAM", 5},
    {"DISTUVPARAM", 5},
    {"PARAM2", 2},
    {"SINPARAM2", 4},
    {"TRIANGLEPARAM2", 4},
    {"SQUAREPARAM2", 4},
    {"SAWTOOTHPARAM2", 4},
    {"INVSAWTOOTHPARAM2", 4},
    {"DOUBLESINPARAM2", 6},
    {"KEYFRAMEPARAM2", -1},
    {"TABLEPARAM2", -1},
    {"WAVEPARAM2", 6},
    {"DISTPARAM2", 7},
    {"WAVEUVPARAM2", 5},
    {"DISTUVPARAM2", 5},
    {"COMPLEX", -1},
    {"VECTOR", -1},
    {"COLOR", 4},
    {"MATRIX", 9},
    {"MATRIXROTATE", 3},
    {"MATRIXSCALE", 3},
    {"MATRIXTRANSLATE", 3},
    {"MATRIXCASCADE", -1},
};

cShaderFunction::~cShaderFunction()
{
    FreeParams();
}

// Pointing back at the inline array makes a repeated call harmless, and the inline array itself
// must not reach the heap's free.
void cShaderFunction::FreeParams()
{
    if (m_pParams != m_inline) cDebugSystem::SafeFree(m_pParams);
    m_pParams = m_inline;
    m_nParams = 0;
}

// Drops the old parameters; a negative count becomes 0. The new values are not set here, so the
// caller fills them before use.
void cShaderFunction::Allocate(int n)
{
    FreeParams();
    if (n > INLINE_PARAMS)
        m_pParams = static_cast<float*>(cDebugSystem::SafeMalloc(n * static_cast<int>(sizeof(float))));
    m_nParams = n > 0 ? n : 0;
}

// Float comparison makes 0 equal to -0, while a NaN parameter equals nothing, not even itself.
int cShaderFunction::Compare(cShaderFunction* other)
{
    if (other->m_type != m_type || other->m_nParams != m_nParams) return 0;
    for (int i = 0; i < m_nParams; ++i)
        if (other->m_pParams[i] != m_pParams[i]) return 0;
    return 1;
}

void cShaderFunction::AddOnce(cList<cShaderFunction*>* list)
{
    for (int i = 0; i < list->Count(); ++i)
        if ((*list)[i] == this) return;
    list->Add(this);
}

// One common bit is enough, and the result is 1 even when the function was already listed.
int cShaderFunction::AddDepending(unsigned mask, cList<cShaderFunction*>* list)
{
    if (!(m_nDependence & mask)) return 0;
    AddOnce(list);
    return 1;
}
