// cShaderFunction: the base of the 48 kinds of animated shader values. A function is shared and
// reference counted by the function manager, which creates, shares and releases every one of
// them; users never destroy a function themselves.
#pragma once

#include "quorblet/list.h"
#include "quorblet/mem_pool.h"
#include "quorblet/vector.h"

// The kinds, in the order of cShaderFunction::m_arrFunctionInfo.
enum _tShaderFunctionType : int32_t
{
    SHADER_FUNCTION_CONSTANT = 0,
    SHADER_FUNCTION_TIME,
    SHADER_FUNCTION_SIN,
    SHADER_FUNCTION_TRIANGLE,
    SHADER_FUNCTION_SQUARE,
    SHADER_FUNCTION_SAWTOOTH,
    SHADER_FUNCTION_INVSAWTOOTH,
    SHADER_FUNCTION_DOUBLESIN,
    SHADER_FUNCTION_KEYFRAME,
    SHADER_FUNCTION_TABLE,
    SHADER_FUNCTION_WAVE,
    SHADER_FUNCTION_DIST,
    SHADER_FUNCTION_WAVEUV,
    SHADER_FUNCTION_DISTUV,
    SHADER_FUNCTION_PARAM, // 14: the forms driven by shader parameter 1
    SHADER_FUNCTION_SINPARAM,
    SHADER_FUNCTION_TRIANGLEPARAM,
    SHADER_FUNCTION_SQUAREPARAM,
    SHADER_FUNCTION_SAWTOOTHPARAM,
    SHADER_FUNCTION_INVSAWTOOTHPARAM,
    SHADER_FUNCTION_DOUBLESINPARAM,
    SHADER_FUNCTION_KEYFRAMEPARAM,
    SHADER_FUNCTION_TABLEPARAM,
    SHADER_FUNCTION_WAVEPARAM,
    SHADER_FUNCTION_DISTPARAM,
    SHADER_FUNCTION_WAVEUVPARAM,
    SHADER_FUNCTION_DISTUVPARAM,
    SHADER_FUNCTION_PARAM2, // 27: the same forms driven by shader parameter 2
    SHADER_FUNCTION_SINPARAM2,
    SHADER_FUNCTION_TRIANGLEPARAM2,
    SHADER_FUNCTION_SQUAREPARAM2,
    SHADER_FUNCTION_SAWTOOTHPARAM2,
    SHADER_FUNCTION_INVSAWTOOTHPARAM2,
    SHADER_FUNCTION_DOUBLESINPARAM2,
    SHADER_FUNCTION_KEYFRAMEPARAM2,
    SHADER_FUNCTION_TABLEPARAM2,
    SHADER_FUNCTION_WAVEPARAM2,
    SHADER_FUNCTION_DISTPARAM2,
    SHADER_FUNCTION_WAVEUVPARAM2,
    SHADER_FUNCTION_DISTUVPARAM2,
    SHADER_FUNCTION_COMPLEX, // 40: named, never instanced
    SHADER_FUNCTION_VECTOR,
    SHADER_FUNCTION_COLOR,
    SHADER_FUNCTION_MATRIX,
    SHADER_FUNCTION_MATRIXROTATE,
    SHADER_FUNCTION_MATRIXSCALE,
    SHADER_FUNCTION_MATRIXTRANSLATE,
    SHADER_FUNCTION_MATRIXCASCADE,
    SHADER_FUNCTION_TYPES,
    SHADER_FUNCTION_UNKNOWN = 0x7FFFFFFE,
};

// What a function's value depends on.
enum
{
    SHADER_DEPENDS_TIME = 1,
    SHADER_DEPENDS_PARAM1 = 2,
    SHADER_DEPENDS_PARAM2 = 4,
    SHADER_DEPENDS_POSITION = 8,
    SHADER_DEPENDS_UV = 16,
};

// A kind's script name and parameter count (-1: any count).
struct tShaderFunctionInfo
{
    const char* name;
    int params;
};

class cShaderFunctionManager;

// The scalar base: a value, its kind, the reference count, the dependence bits and up to twelve
// float parameters inline (more from the tracked heap). Pooled ("cShaderFunction" and one pool
// per derived kind).
class cShaderFunction
{
    QB_POOLED_CLASS()

public:
    static constexpr int INLINE_PARAMS = 12;
    static const tShaderFunctionInfo m_arrFunctionInfo[SHADER_FUNCTION_TYPES];

    static cShaderFunction* Create() { return new cShaderFunction; }

    virtual ~cShaderFunction();
    cShaderFunction(const cShaderFunction&) = delete;
    cShaderFunction& operator=(const cShaderFunction&) = delete;

    // Runs the destructor and gives the object back to its pool.
    virtual void Destroy() { delete this; }
    // Room for n float parameters; the creator fills them.
    virtual void Allocate(int n);
    // 1 when the kinds and every parameter are equal.
    virtual int Compare(cShaderFunction* other);
    virtual void Evaluate(const tVect2& /*uv*/) {}
    virtual void Evaluate(const tVect3& /*position*/) {}
    virtual void Evaluate(float /*input*/) {}
    // Appends this function to the list when it depends on the masked bits; returns how many
    // functions matched (0 for none).
    virtual int AddDepending(unsigned mask, cList<cShaderFunction*>* list);

    float GetValue() const { return m_fValue; }
    void SetValue(float value) { m_fValue = value; }
    float* GetValueAddr() { return &m_fValue; }
    _tShaderFunctionType GetType() const { return m_type; }
    void SetType(_tShaderFunctionType type) { m_type = type; }
    int AddRef() { return ++m_nRef; }
    int DecRef() { return --m_nRef; }
    int GetRef() const { return m_nRef; }
    unsigned GetDependence() const { return m_nDependence; }
    void SetDependence(unsigned dependence) { m_nDependence = dependence; }
    int GetNumParams() const { return m_nParams; }
    float GetParam(int i) const { return m_pParams[i]; }
    void SetParam(int i, float value) { m_pParams[i] = value; }
    float GetParam() const { return m_fInput; }
    void SetParam(float input) { m_fInput = input; }

protected:
    cShaderFunction() = default;
    // The kind's number and dependence bits; each kind's constructor calls it.
    void SetKind(_tShaderFunctionType type, unsigned dependence)
    {
        m_type = type;
        m_nDependence = dependence;
    }
    // Appends this function to the list unless it is there already.
    void AddOnce(cList<cShaderFunction*>* list);

    float m_fValue = 0.0f;
    _tShaderFunctionType m_type = SHADER_FUNCTION_CONSTANT;
    int m_nRef = 1;
    unsigned m_nDependence = 0;
    int m_nParams = 0;
    float* m_pParams = m_inline;
    float m_fInput = 0.0f;
    float m_inline[INLINE_PARAMS] = {};

private:
    void FreeParams();
};
