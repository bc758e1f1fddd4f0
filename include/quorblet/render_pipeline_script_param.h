// cRenderPipelineScriptParam: the script side of a pipeline for one shader: the stage textures,
// the parameter functions (one reference each) and the script states, with the numbers of the
// functions that follow shader parameter 1 or 2; it owns the textures. Positions are checked: one outside the
// arrays is logged and ignored. Pooled ("cRenderPipelineScriptParam").
#pragma once

#include "quorblet/list.h"
#include "quorblet/mem_pool.h"

class cShaderFunction;
class cShaderTexture;

class cRenderPipelineScriptParam
{
    QB_POOLED_CLASS()

public:
    // Parameter numbers are kept in byte lists.
    static constexpr int MAX_FUNCTIONS = 256;

    static cRenderPipelineScriptParam* Create() { return new cRenderPipelineScriptParam; }
    // Deletes it and nulls the pointer; null is ignored.
    static void Destroy(cRenderPipelineScriptParam*& param);

    // Destroys the textures and releases the functions.
    virtual ~cRenderPipelineScriptParam();
    cRenderPipelineScriptParam(const cRenderPipelineScriptParam&) = delete;
    cRenderPipelineScriptParam& operator=(const cRenderPipelineScriptParam&) = delete;

    // Each replaces the array by n empty entries (without releasing what the old one held).
    void AllocTextures(int n);
    void AllocFunctions(int n);
    void AllocStates(int n);

    void SetTexture(int i, cShaderTexture* texture);
    cShaderTexture* GetTexture(int i) const { return InRange(i, m_nTextures) ? m_pTextures[i] : nullptr; }
    int GetNumTextures() const { return m_nTextures; }
    // Destroys the texture at i, when there is one.
    void DeleteTexture(int i);
    void DeleteAllTextures();

    void SetState(int i, unsigned value);
    unsigned GetState(int i) const { return InRange(i, m_nStates) ? m_pStates[i] : 0; }
    int GetNumStates() const { return m_nStates; }

    // Keeps f (the caller's reference), releasing the function held at i first.
    void SetFunction(int i, cShaderFunction* f);
    cShaderFunction* GetFunction(int i) const { return InRange(i, m_nFunctions) ? m_pFunctions[i] : nullptr; }
    int GetNumFunctions() const { return m_nFunctions; }
    // Releases the function at i through the shader function manager.
    void DeleteFunction(int i);
    void DeleteAllFunctions();

    int GetNumParam1Functions() const { return m_nParam1; }
    cShaderFunction* GetParam1Function(int k) const { return ListedFunction(m_pParam1, k); }
    int GetNumParam2Functions() const { return m_nParam2; }
    cShaderFunction* GetParam2Function(int k) const { return ListedFunction(m_pParam2, k); }

private:
    cRenderPipelineScriptParam() = default;

    static bool InRange(int i, int count) { return i >= 0 && i < count; }
    bool Check(int i, int count, const char* what) const;
    cShaderFunction* ListedFunction(const cList<unsigned char>* list, int k) const;
    static void Unlist(cList<unsigned char>* list, int& count, int i);
    void Release(cShaderFunction* f);
    void FreeArrays();

    cShaderTexture** m_pTextures = nullptr;
    cShaderFunction** m_pFunctions = nullptr;
    cList<unsigned char>* m_pParam1 = nullptr;
    cList<unsigned char>* m_pParam2 = nullptr;
    unsigned* m_pStates = nullptr;
    int m_nTextures = 0;
    int m_nFunctions = 0;
    int m_nParam1 = 0;
    int m_nParam2 = 0;
    int m_nStates = 0;
};
