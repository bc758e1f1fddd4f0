// The matrix kinds: built from angles, scale and translation; rotations, scales, translations;
// cascades of matrix functions; and how each applies itself to a matrix.
#include "quorblet/shader_function_complex.h"

#include <cmath>

namespace
{
// Translations wrap to (-128, 128) so that texture coordinates stay precise over time.
constexpr float kWrap = 128.0f;
} // namespace

cShaderFunctionMatrix::cShaderFunctionMatrix()
{
    SetKind(SHADER_FUNCTION_MATRIX, 0);
    SetSize(sizeof(m4x4));
}

// Collects the dependence of parameters 0 to 5, the angles and scales. Translations (6 to 8) are
// left out because Evaluate rereads them on each call.
void cShaderFunctionMatrix::SetParam(int i, cShaderFunction* f)
{
    cShaderFunctionComplex::SetParam(i, f);
    if (f && i < 6) m_nRotationDependence |= f->GetDependence();
}

void cShaderFunctionMatrix::Evaluate()
{
    m4x4 m = GetMat4x4();
    if (m_bRebuild)
    {
        m.AnglesToMat4x4(F(0), F(1), F(2));
        // Scales the rows in place, so it must follow AnglesToMat4x4: F(3) multiplies row 0, F(4)
        // row 1, F(5) row 2.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                m[row][column] *= F(3 + row);
        // With no dependence the 3x3 part is built once and then reused from the stored matrix,
        // which is why Evaluate starts from GetMat4x4.
        m_bRebuild = m_nRotationDependence != 0;
    }
    m[3][0] = F(6);
    m[3][1] = F(7);
    m[3][2] = F(8);
    SetMat4x4(m);
}

void cShaderFunctionMatrix::Apply(m4x4& m)
{
    const m4x4 value = GetMat4x4();
    Mul4x4(m, value, m);
}

void cShaderFunctionMatrixRotate::Evaluate()
{
    m4x4 m;
    SetMat4x4(m.AnglesToMat4x4(F(0), F(1), F(2)));
}

void cShaderFunctionMatrixScale::Evaluate()
{
    m4x4 m = i4x4;
    m[0][0] = F(0);
    m[1][1] = F(1);
    m[2][2] = F(2);
    SetMat4x4(m);
}

// Works from the parameters, not from the matrix stored by Evaluate; row 3, the translation, stays
// unscaled.
void cShaderFunctionMatrixScale::Apply(m4x4& m)
{
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m[row][column] *= F(row);
}

// fmod keeps the sign: 130 becomes 2 and -130 becomes -2.
void cShaderFunctionMatrixTranslate::Evaluate()
{
    m4x4 m = i4x4;
    for (int axis = 0; axis < 3; ++axis)
        m[3][axis] = std::fmod(F(axis), kWrap);
    SetMat4x4(m);
}

// Adds without wrapping; in a cascade the sum is wrapped once at the end.
void cShaderFunctionMatrixTranslate::Apply(m4x4& m)
{
    for (int axis = 0; axis < 3; ++axis)
        m[3][axis] += F(axis);
}

// The first function supplies its stored matrix and the later ones apply themselves to it in
// order. The casts are unchecked, so each parameter must be a matrix kind.
void cShaderFunctionMatrixCascade::Evaluate()
{
    if (!m_nParamFunctions) return;
    m4x4 m = static_cast<cShaderFunctionMatrix*>(m_pParamFunctions[0])->GetMat4x4();
    for (int i = 1; i < m_nParamFunctions; ++i)
        static_cast<cShaderFunctionMatrix*>(m_pParamFunctions[i])->Apply(m);
    for (int column = 0; column < 4; ++column)
        m[3][column] = std::fmod(m[3][column], kWrap);
    SetMat4x4(m);
}
