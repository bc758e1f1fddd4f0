// cShaderFunctionManager: the one factory and registry of shader functions. It makes a function
// from a kind's script name and its parameters, hands out an existing equal function instead of a
// new one, releases a function when its last user lets go, and evaluates the time-driven ones once
// per frame.
#pragma once

#include "quorblet/shader_function.h"

#include <cstddef>
#include <unordered_map>

class cShaderFunctionManager
{
public:
    cShaderFunctionManager();
    // Destroys every function still held, whatever its count, each exactly once.
    virtual ~cShaderFunctionManager();
    cShaderFunctionManager(const cShaderFunctionManager&) = delete;
    cShaderFunctionManager& operator=(const cShaderFunctionManager&) = delete;

    void AllocFunctionsList();
    // Forgets the functions without destroying them.
    void DeleteFunctionsList();

    // Names are matched without regard to case. An unknown name is logged and gives
    // SHADER_FUNCTION_UNKNOWN (GetFunctionName: null).
    static const char* GetFunctionName(const char* name);
    static _tShaderFunctionType GetFunctionType(const char* name);
    static const tShaderFunctionInfo& GetFunctionInfo(_tShaderFunctionType type);

    // Kinds 0 to 39 from float values: the kind's own parameter count wins over count, which only
    // sizes the key-frame and table kinds. Null for other kinds, unknown names and broken key data.
    cShaderFunction* CreateFunction(const char* name, const float* values, int count);
    // Kinds 41 to 47 from parameter functions, whose references the new function takes over (they
    // are released when it is refused or an equal one is shared instead). Null for other kinds, a
    // missing parameter function, or a cascade of something that is not a matrix.
    cShaderFunction* CreateFunctionComplex(const char* name, cShaderFunction* const* functions, int count);
    cShaderFunction* CreateConstantFunction(float value);
    // Drops one reference; the last destroys the function. A function this manager does not hold
    // is ignored.
    void DeleteFunction(cShaderFunction* function);
    void EvaluateTimeFunction(float time);
    int GetNumFunctions() const { return m_pFunctions ? m_pFunctions->Count() : 0; }
    // Null outside the list.
    cShaderFunction* GetFunction(int i) const
    {
        return i >= 0 && i < GetNumFunctions() ? (*m_pFunctions)[i] : nullptr;
    }
    float GetTime() const { return m_fTime; }
    void Report() {}

protected:
    cShaderFunction* InstanceNewFunction(_tShaderFunctionType type, int count);

private:
    // The held function equal to f, or null; only functions of the same share key are compared.
    cShaderFunction* FindEqual(cShaderFunction* f, size_t key) const;
    int IndexOf(const cShaderFunction* f) const;
    // Returns the equal held function with one more reference (destroying f), or holds f.
    cShaderFunction* Share(cShaderFunction* f);

    cList<cShaderFunction*>* m_pFunctions = nullptr;
    // The held functions by share key, a hash of what Compare compares.
    std::unordered_multimap<size_t, cShaderFunction*> m_byKey;
    float m_fTime = 0.0f;
};
