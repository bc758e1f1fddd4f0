// cRenderPipelineScriptParam: arrays by position, the parameter-1 and parameter-2 lists and the
// release of the parameter functions.
#include "quorblet/render_pipeline_script_param.h"

#include "quorblet/debug_system.h"
#include "quorblet/shader.h"
#include "quorblet/shader_function.h"
#include "quorblet/shader_function_manager.h"
#include "quorblet/shader_texture.h"

#include <algorithm>

namespace
{
// Holds the textures, functions and states a script gives a pipeline, in arrays addressed by
// position. The Alloc methods size the arrays before the Set methods fill them. SetFunction also
// enters a function's position in the parameter-1 and parameter-2 lists according to its
// dependence, and DeleteFunction takes it out again, so that ListedFunction can reach the
// dependent functions without a scan of the whole array.
constexpr int kRenderChannel = LOG_CHANNEL_RENDER;

template <class T> T* NewZeroed(int n)
{
    // The parentheses zero the elements, so an unset slot reads as null or 0. A count of -1 gives
    // a null array, and the callers clamp their stored count to 0 to match.
    return n > 0 ? new T[n]() : nullptr;
}

void Append(cList<unsigned char>*& list, int& count, int i)
{
    if (!list) list = new cList<unsigned char>(4, 4);
    // Positions are kept in one byte, so MAX_FUNCTIONS must not exceed 256.
    list->Add(static_cast<unsigned char>(i));
    count = list->Count();
}
} // namespace

void cRenderPipelineScriptParam::Destroy(cRenderPipelineScriptParam*& param)
{
    delete param;
    param = nullptr;
}

cRenderPipelineScriptParam::~cRenderPipelineScriptParam()
{
    // Contents go before the arrays, since the delete loops read both the arrays and their counts.
    DeleteAllTextures();
    DeleteAllFunctions();
    FreeArrays();
}

void cRenderPipelineScriptParam::FreeArrays()
{
    delete[] m_pTextures;
    delete[] m_pFunctions;
    delete[] m_pStates;
    delete m_pParam1;
    delete m_pParam2;
    m_pTextures = nullptr;
    m_pFunctions = nullptr;
    m_pStates = nullptr;
    m_pParam1 = m_pParam2 = nullptr;
    m_nTextures = m_nFunctions = m_nStates = m_nParam1 = m_nParam2 = 0;
}

void cRenderPipelineScriptParam::DeleteTexture(int i)
{
    if (!InRange(i, m_nTextures)) return;
    cShaderTexture::Destroy(m_pTextures[i]);
}

void cRenderPipelineScriptParam::DeleteAllTextures()
{
    for (int i = 0; i < m_nTextures; ++i)
        DeleteTexture(i);
}

bool cRenderPipelineScriptParam::Check(int i, int count, const char* what) const
{
    if (InRange(i, count)) return true;
    cDebugSystem::SendToLog(kRenderChannel, "Pipeline script %s %d outside the %d given\n", what, i, count);
    return false;
}

void cRenderPipelineScriptParam::AllocTextures(int n)
{
    delete[] m_pTextures;
    m_pTextures = NewZeroed<cShaderTexture*>(n);
    m_nTextures = std::max(n, 0);
}

void cRenderPipelineScriptParam::AllocFunctions(int n)
{
    delete[] m_pFunctions;
    // The lists hold positions in the old function array and would point at wrong slots in the new
    // one.
    delete m_pParam1;
    delete m_pParam2;
    m_pParam1 = m_pParam2 = nullptr;
    m_nParam1 = m_nParam2 = 0;
    if (n > MAX_FUNCTIONS)
    {
        cDebugSystem::SendToLog(kRenderChannel, "Pipeline with %d script parameters: at most %d are kept\n",
                                n, MAX_FUNCTIONS);
        n = MAX_FUNCTIONS;
    }
    m_pFunctions = NewZeroed<cShaderFunction*>(n);
    m_nFunctions = std::max(n, 0);
}

void cRenderPipelineScriptParam::AllocStates(int n)
{
    delete[] m_pStates;
    m_pStates = NewZeroed<unsigned>(n);
    m_nStates = std::max(n, 0);
}

void cRenderPipelineScriptParam::SetTexture(int i, cShaderTexture* texture)
{
    if (Check(i, m_nTextures, "texture")) m_pTextures[i] = texture;
}

void cRenderPipelineScriptParam::SetState(int i, unsigned value)
{
    if (Check(i, m_nStates, "state")) m_pStates[i] = value;
}

void cRenderPipelineScriptParam::SetFunction(int i, cShaderFunction* f)
{
    if (!f) return;
    if (!Check(i, m_nFunctions, "parameter"))
    {
        Release(f); // the reference handed over is not kept
        return;
    }
    // The old function must leave the lists while its slot still holds it, because DeleteFunction
    // reads its dependence from there.
    if (m_pFunctions[i]) DeleteFunction(i);
    m_pFunctions[i] = f;
    if (f->GetDependence() & SHADER_DEPENDS_PARAM1) Append(m_pParam1, m_nParam1, i);
    if (f->GetDependence() & SHADER_DEPENDS_PARAM2) Append(m_pParam2, m_nParam2, i);
}

void cRenderPipelineScriptParam::Unlist(cList<unsigned char>* list, int& count, int i)
{
    if (!list) return;
    // SetFunction empties an occupied slot before listing it again, so the search can stop at the
    // first match.
    for (int k = 0; k < list->Count(); ++k)
        if ((*list)[k] == i)
        {
            list->RemoveFast(k);
            break;
        }
    count = list->Count();
}

void cRenderPipelineScriptParam::DeleteFunction(int i)
{
    if (!InRange(i, m_nFunctions) || !m_pFunctions[i]) return;
    cShaderFunction* f = m_pFunctions[i];
    // GetDependence must still give the bits it gave in SetFunction, or the position stays in a
    // list.
    if (f->GetDependence() & SHADER_DEPENDS_PARAM1) Unlist(m_pParam1, m_nParam1, i);
    if (f->GetDependence() & SHADER_DEPENDS_PARAM2) Unlist(m_pParam2, m_nParam2, i);
    m_pFunctions[i] = nullptr;
    Release(f);
}

void cRenderPipelineScriptParam::DeleteAllFunctions()
{
    for (int i = 0; i < m_nFunctions; ++i)
        DeleteFunction(i);
}

void cRenderPipelineScriptParam::Release(cShaderFunction* f)
{
    // Functions are shared, so they go back through the manager instead of being deleted here.
    if (cShader::m_pFunctionManager) cShader::m_pFunctionManager->DeleteFunction(f);
}

cShaderFunction* cRenderPipelineScriptParam::ListedFunction(const cList<unsigned char>* list, int k) const
{
    if (!list || k < 0 || k >= list->Count()) return nullptr;
    // k counts within the list, whose entry is the array position: with the list {2, 5}, k = 1
    // gives function 5.
    return GetFunction((*list)[k]);
}
