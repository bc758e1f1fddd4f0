// The shader function kinds whose parameters are other functions: vectors and colours, and the
// matrices (built from angles, scale and translation, rotations, scales, translations, and
// cascades of matrix functions). A complex function holds one reference to each parameter
// function and reads their current values; it never evaluates them.
#pragma once

#include "quorblet/matrix.h"
#include "quorblet/render_color.h"
#include "quorblet/shader_function.h"

#include <cstring>

// The value is a buffer of bytes viewed as a vector, colour or matrix. Parameter functions are
// released through the manager that created this function.
class cShaderFunctionComplex : public cShaderFunction
{
    QB_POOLED_CLASS()

public:
    static cShaderFunctionComplex* Create() { return new cShaderFunctionComplex; }
    ~cShaderFunctionComplex() override;

    void Allocate(int n) override;
    int Compare(cShaderFunction* other) override;
    void Evaluate(const tVect2&) override { Evaluate(); }
    void Evaluate(const tVect3&) override { Evaluate(); }
    void Evaluate(float input) override;
    int AddDepending(unsigned mask, cList<cShaderFunction*>* list) override;
    // Allocates the value buffer (aligned when an alignment is set).
    virtual void SetSize(unsigned bytes);
    // Releases the function at i, keeps f (taking over the caller's reference) and adds its
    // dependence bits to this function's.
    virtual void SetParam(int i, cShaderFunction* f);
    virtual void Evaluate() {}

    cShaderFunction* GetParam(int i) const { return m_pParamFunctions[i]; }
    int GetNumParams() const { return m_nParamFunctions; }
    unsigned GetSize() const { return m_nSize; }
    const unsigned char* GetValue() const { return m_pValue; }
    float GetValueFloat(int i) const { return reinterpret_cast<const float*>(m_pValue)[i]; }
    tColor GetColor() const { return Read<tColor>(); }
    void SetColor(const tColor& c) { Write(c); }
    tVect3 GetVect3() const { return Read<tVect3>(); }
    void SetVect3(const tVect3& v) { Write(v); }
    tVect2 GetVect2() const { return Read<tVect2>(); }
    void SetVect2(const tVect2& v) { Write(v); }
    m4x4 GetMat4x4() const { return Read<m4x4>(); }
    void SetMat4x4(const m4x4& m) { Write(m); }
    m3x3 GetMat3x3() const { return Read<m3x3>(); }
    void SetMat3x3(const m3x3& m) { Write(m); }
    void SetManager(cShaderFunctionManager* manager) { m_pManager = manager; }

protected:
    cShaderFunctionComplex() = default;
    // Value of parameter function i (its value field).
    float F(int i) const { return m_pParamFunctions[i]->GetValue(); }

    unsigned char* m_pValue = nullptr;
    unsigned m_nSize = 0;
    unsigned m_nAlignment = 0;
    cShaderFunction** m_pParamFunctions = nullptr;
    int m_nParamFunctions = 0;

private:
    void ReleaseParams();
    void FreeValue();
    template <class T> T Read() const
    {
        T value{};
        if (m_nSize >= sizeof(T)) std::memcpy(&value, m_pValue, sizeof(T));
        return value;
    }
    template <class T> void Write(const T& value)
    {
        if (m_nSize >= sizeof(T)) std::memcpy(m_pValue, &value, sizeof(T));
    }

    cShaderFunctionManager* m_pManager = nullptr;
};

// n floats, element i the value of parameter function i ("VECTOR"; "COLOR" is four of them).
class cShaderFunctionVector : public cShaderFunctionComplex
{
    QB_POOLED_CLASS()

public:
    static cShaderFunctionVector* Create() { return new cShaderFunctionVector; }
    void Allocate(int n) override;
    void Evaluate() override;
    using cShaderFunctionComplex::Evaluate;

protected:
    cShaderFunctionVector() { SetKind(SHADER_FUNCTION_VECTOR, 0); }
};

// A 4x4 matrix from parameters 0 to 2 (angles in degrees), 3 to 5 (scales of rows 0 to 2) and 6
// to 8 (translation). Rotation and scale are rebuilt only while one of their parameters is
// animated.
class cShaderFunctionMatrix : public cShaderFunctionComplex
{
    QB_POOLED_CLASS()

public:
    static cShaderFunctionMatrix* Create() { return new cShaderFunctionMatrix; }
    void SetParam(int i, cShaderFunction* f) override;
    void Evaluate() override;
    using cShaderFunctionComplex::Evaluate;
    // m = m * this matrix.
    virtual void Apply(m4x4& m);

protected:
    cShaderFunctionMatrix();

    unsigned m_nRotationDependence = 0;
    int m_bRebuild = 1;
};

// The rotation of three angles (degrees) in the math library's angle order.
class cShaderFunctionMatrixRotate : public cShaderFunctionMatrix
{
    QB_POOLED_CLASS()

public:
    static cShaderFunctionMatrixRotate* Create() { return new cShaderFunctionMatrixRotate; }
    void Evaluate() override;
    using cShaderFunctionMatrix::Evaluate;

protected:
    cShaderFunctionMatrixRotate() { SetKind(SHADER_FUNCTION_MATRIXROTATE, 0); }
};

// The identity with the diagonal elements 0, 5, 10 set to the three parameters; Apply scales the
// rows of the given matrix.
class cShaderFunctionMatrixScale : public cShaderFunctionMatrix
{
    QB_POOLED_CLASS()

public:
    static cShaderFunctionMatrixScale* Create() { return new cShaderFunctionMatrixScale; }
    void Evaluate() override;
    using cShaderFunctionMatrix::Evaluate;
    void Apply(m4x4& m) override;

protected:
    cShaderFunctionMatrixScale() { SetKind(SHADER_FUNCTION_MATRIXSCALE, 0); }
};

// The identity translated by the three parameters wrapped to (-128, 128); Apply adds them
// unwrapped.
class cShaderFunctionMatrixTranslate : public cShaderFunctionMatrix
{
    QB_POOLED_CLASS()

public:
    static cShaderFunctionMatrixTranslate* Create() { return new cShaderFunctionMatrixTranslate; }
    void Evaluate() override;
    using cShaderFunctionMatrix::Evaluate;
    void Apply(m4x4& m) override;

protected:
    cShaderFunctionMatrixTranslate() { SetKind(SHADER_FUNCTION_MATRIXTRANSLATE, 0); }
};

// The first parameter's matrix with every following matrix function applied in turn, the
// translation row wrapped to (-128, 128). Every parameter is a matrix kind (the manager checks).
class cShaderFunctionMatrixCascade : public cShaderFunctionMatrix
{
    QB_POOLED_CLASS()

public:
    static cShaderFunctionMatrixCascade* Create() { return new cShaderFunctionMatrixCascade; }
    void Evaluate() override;
    using cShaderFunctionMatrix::Evaluate;

protected:
    cShaderFunctionMatrixCascade() { SetKind(SHADER_FUNCTION_MATRIXCASCADE, 0); }
};
