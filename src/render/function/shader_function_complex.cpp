// cShaderFunctionComplex and cShaderFunctionVector: parameter functions, the value buffer,
// comparison and dependence lists.
#include "quorblet/shader_function_complex.h"

#include "quorblet/debug_system.h"
#include "quorblet/shader_function_manager.h"

// Holds references to parameter functions and a raw buffer for the value computed from them.
// Parameters are released through the manager when there is one, so a shared function lives until
// its last holder lets go; otherwise the count is dropped directly. Allocation comes before
// setting parameters, and evaluation after both.
cShaderFunctionComplex::~cShaderFunctionComplex()
{
    ReleaseParams();
    FreeValue();
}

void cShaderFunctionComplex::ReleaseParams()
{
    for (int i = 0; i < m_nParamFunctions; ++i)
    {
        cShaderFunction* f = m_pParamFunctions[i];
        if (!f) continue;
        if (m_pManager)
            m_pManager->DeleteFunction(f);
        else if (f->DecRef() == 0)
            f->Destroy();
    }
    if (m_pParamFunctions) cDebugSystem::SafeFree(m_pParamFunctions);
    m_pParamFunctions = nullptr;
    m_nParamFunctions = 0;
}

// The alignment picks the matching free routine, so it must not change between zero and nonzero
// while a buffer exists.
void cShaderFunctionComplex::FreeValue()
{
    if (m_pValue)
    {
        if (m_nAlignment)
            cDebugSystem::SafeFreeAlign(m_pValue);
        else
            cDebugSystem::SafeFree(m_pValue);
    }
    m_pValue = nullptr;
    m_nSize = 0;
}

void cShaderFunctionComplex::Allocate(int n)
{
    ReleaseParams();
    if (n <= 0) return;
    const int bytes = n * static_cast<int>(sizeof(cShaderFunction*));
    m_pParamFunctions = static_cast<cShaderFunction**>(cDebugSystem::SafeMalloc(bytes));
    // Null marks an unfilled slot, which the release, comparison and evaluation loops rely on.
    std::memset(m_pParamFunctions, 0, bytes);
    m_nParamFunctions = n;
}

void cShaderFunctionComplex::SetSize(unsigned bytes)
{
    FreeValue();
    if (!bytes) return;
    const int size = static_cast<int>(bytes);
    m_pValue = static_cast<unsigned char*>(
        m_nAlignment ? cDebugSystem::SafeMalign(size, static_cast<int>(m_nAlignment))
                     : cDebugSystem::SafeMalloc(size));
    std::memset(m_pValue, 0, bytes);
    m_nSize = bytes;
}

// Takes over the caller's reference, as no AddRef is made here. The slot is emptied before the old
// function is released.
void cShaderFunctionComplex::SetParam(int i, cShaderFunction* f)
{
    QB_ASSERT(i >= 0 && i < m_nParamFunctions);
    if (i < 0 || i >= m_nParamFunctions) return;
    if (cShaderFunction* old = m_pParamFunctions[i])
    {
        m_pParamFunctions[i] = nullptr;
        if (m_pManager)
            m_pManager->DeleteFunction(old);
        else if (old->DecRef() == 0)
            old->Destroy();
    }
    m_pParamFunctions[i] = f;
    // Inheriting the bits is what lets EvaluateTimeFunction pick up a parent whose parameter
    // depends on time.
    if (f) m_nDependence |= f->GetDependence();
}

void cShaderFunctionComplex::Evaluate(float input)
{
    m_fInput = input;
    Evaluate();
}

int cShaderFunctionComplex::Compare(cShaderFunction* other)
{
    if (other->GetType() != m_type) return 0;
    const auto* complex = static_cast<cShaderFunctionComplex*>(other); // the same kind: the same class
    if (complex->m_nParamFunctions != m_nParamFunctions) return 0;
    for (int i = 0; i < m_nParamFunctions; ++i)
    {
        cShaderFunction *mine = m_pParamFunctions[i], *theirs = complex->m_pParamFunctions[i];
        // Identical pointers, or two empty slots, match at once; only distinct functions are
        // compared in depth.
        if (mine != theirs && (!mine || !theirs || !mine->Compare(theirs))) return 0;
    }
    return 1;
}

// Parameters enter the list before their parent, so walking it in order meets inputs first. The
// result counts matches plus this function: two matching simple parameters give 3.
int cShaderFunctionComplex::AddDepending(unsigned mask, cList<cShaderFunction*>* list)
{
    int matched = 0;
    for (int i = 0; i < m_nParamFunctions; ++i)
        if (m_pParamFunctions[i]) matched += m_pParamFunctions[i]->AddDepending(mask, list);
    if (!matched) return 0;
    AddOnce(list);
    return matched + 1;
}

void cShaderFunctionVector::Allocate(int n)
{
    cShaderFunctionComplex::Allocate(n);
    // Four bytes per float, sized from the stored count, which is 0 when n was zero or negative.
    SetSize(4 * static_cast<unsigned>(m_nParamFunctions));
}

void cShaderFunctionVector::Evaluate()
{
    auto* elements = reinterpret_cast<float*>(m_pValue);
    for (int i = 0; i < m_nParamFunctions; ++i)
        elements[i] = m_pParamFunctions[i] ? F(i) : 0.0f;
}
