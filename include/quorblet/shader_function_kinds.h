// The scalar shader function kinds: a constant, the time-driven waveforms, key frames and tables,
// the per-vertex and per-texture-coordinate waves, and their forms driven by a shader parameter
// (each derives from the time form of the same formula). Parameters P0..Pn are the function's
// float parameters; t is the input of Evaluate (float).
#pragma once

#include "quorblet/shader_function.h"

// Declares a kind's class: its pool, its Create and a constructor that sets its number and
// dependence bits.
#define QB_SHADER_FUNCTION_KIND(Class, kind, dependence)                                                     \
    QB_POOLED_CLASS()                                                                                        \
                                                                                                             \
public:                                                                                                      \
    static Class* Create()                                                                                   \
    {                                                                                                        \
        return new Class;                                                                                    \
    }                                                                                                        \
                                                                                                             \
protected:                                                                                                   \
    Class()                                                                                                  \
    {                                                                                                        \
        SetKind(kind, dependence);                                                                           \
    }

// P0, stored when created; never evaluated.
class cShaderFunctionConstant : public cShaderFunction
{
    QB_SHADER_FUNCTION_KIND(cShaderFunctionConstant, SHADER_FUNCTION_CONSTANT, 0)
};

// t * P0 + P1.
class cShaderFunctionTime : public cShaderFunction
{
    QB_SHADER_FUNCTION_KIND(cShaderFunctionTime, SHADER_FUNCTION_TIME, SHADER_DEPENDS_TIME)

public:
    void Evaluate(float t) override;
    using cShaderFunction::Evaluate;
};

// P0 + P1 * sin((2 pi / P2) * t + P3 * 2 pi): P2 a period, P3 a phase in cycles.
class cShaderFunctionSin : public cShaderFunction
{
    QB_SHADER_FUNCTION_KIND(cShaderFunctionSin, SHADER_FUNCTION_SIN, SHADER_DEPENDS_TIME)

public:
    void Evaluate(float t) override;
    using cShaderFunction::Evaluate;
};

// With x = fmod(t + P3, P2) (the sign of t + P3): P0 + P1 * (rising then falling -1..1).
class cShaderFunctionTriangle : public cShaderFunction
{
    QB_SHADER_FUNCTION_KIND(cShaderFunctionTriangle, SHADER_FUNCTION_TRIANGLE, SHADER_DEPENDS_TIME)

public:
    void Evaluate(float t) override;
    using cShaderFunction::Evaluate;
};

// P0 + P1 for the first half of the period, P0 - P1 for the second.
class cShaderFunctionSquare : public cShaderFunction
{
    QB_SHADER_FUNCTION_KIND(cShaderFunctionSquare, SHADER_FUNCTION_SQUARE, SHADER_DEPENDS_TIME)

public:
    void Evaluate(float t) override;
    using cShaderFunction::Evaluate;
};

// P0 + P1 * x / P2: a ramp rising over each period.
class cShaderFunctionSawTooth : public cShaderFunction
{
    QB_SHADER_FUNCTION_KIND(cShaderFunctionSawTooth, SHADER_FUNCTION_SAWTOOTH, SHADER_DEPENDS_TIME)

public:
    void Evaluate(float t) override;
    using cShaderFunction::Evaluate;
};

// The same rising ramp as the saw tooth, which scripts rely on.
class cShaderFunctionInvSawTooth : public cShaderFunctionSawTooth
{
    QB_SHADER_FUNCTION_KIND(cShaderFunctionInvSawTooth, SHADER_FUNCTION_INVSAWTOOTH, SHADER_DEPENDS_TIME)
};

// P0 + P1 * sin(theta1) * sin(theta2), two periods P2, P3 and two phases P4, P5.
class cShaderFunctionDoubleSin : public cShaderFunction
{
    QB_SHADER_FUNCTION_KIND(cShaderFunctionDoubleSin, SHADER_FUNCTION_DOUBLESIN, SHADER_DEPENDS_TIME)

public:
    void Evaluate(float t) override;
    using cShaderFunction::Evaluate;
};

// Looping linear interpolation of (time, value) pairs in ascending time. The key cursor lets
// steadily advancing input scan on from the current key. The manager refuses fewer than two keys,
// an odd count and a period that is not positive.
class cShaderFunctionKeyFrame : public cShaderFunction
{
    QB_SHADER_FUNCTION_KIND(cShaderFunctionKeyFrame, SHADER_FUNCTION_KEYFRAME, SHADER_DEPENDS_TIME)

public:
    // At least two (time, value) pairs and a positive span from the first time to the last.
    static bool ValidKeys(const float* values, int n);
    void Evaluate(float t) override;
    using cShaderFunction::Evaluate;
    int GetKeyCursor() const { return m_nKey; }

protected:
    int m_nKey = 0;
};

// Looping step table of (time, value) pairs; the last pair's time is the period. Before the
// first pair's time it gives the first value.
class cShaderFunctionTable : public cShaderFunction
{
    QB_SHADER_FUNCTION_KIND(cShaderFunctionTable, SHADER_FUNCTION_TABLE, SHADER_DEPENDS_TIME)

public:
    // At least two (time, value) pairs and a positive last time (the period).
    static bool ValidKeys(const float* values, int n);
    void Evaluate(float t) override;
    using cShaderFunction::Evaluate;
    int GetKeyCursor() const { return m_nKey; }

protected:
    int m_nKey = 0;
};

// Per vertex position p: P0 * sin(((t - P2 p.x - P3 p.y - P4 p.z) / P1 + P5) * 2 pi).
class cShaderFunctionWave : public cShaderFunction
{
    QB_SHADER_FUNCTION_KIND(cShaderFunctionWave, SHADER_FUNCTION_WAVE,
                            SHADER_DEPENDS_TIME | SHADER_DEPENDS_POSITION)

public:
    void Evaluate(float t) override { m_fInput = t; }
    void Evaluate(const tVect3& p) override;
    using cShaderFunction::Evaluate;
};

// Per vertex position: the distance along the first axis selected by the bits of P0 (x, y, z)
// from P1..P3, scaled by P4..P6; 0 when no axis is selected.
class cShaderFunctionDist : public cShaderFunction
{
    QB_SHADER_FUNCTION_KIND(cShaderFunctionDist, SHADER_FUNCTION_DIST,
                            SHADER_DEPENDS_TIME | SHADER_DEPENDS_POSITION)

public:
    void Evaluate(float t) override { m_fInput = t; }
    void Evaluate(const tVect3& p) override;
    using cShaderFunction::Evaluate;
};

// Per texture coordinate: P0 * sin(((t - P2 u - P3 v) / P1 + P4) * 2 pi).
class cShaderFunctionWaveUV : public cShaderFunction
{
    QB_SHADER_FUNCTION_KIND(cShaderFunctionWaveUV, SHADER_FUNCTION_WAVEUV,
                            SHADER_DEPENDS_TIME | SHADER_DEPENDS_UV)

public:
    void Evaluate(float t) override { m_fInput = t; }
    void Evaluate(const tVect2& uv) override;
    using cShaderFunction::Evaluate;
};

// Per texture coordinate: the distance along u or v (bits 1, 2 of P0) from P1, P2, scaled by P3, P4.
class cShaderFunctionDistUV : public cShaderFunction
{
    QB_SHADER_FUNCTION_KIND(cShaderFunctionDistUV, SHADER_FUNCTION_DISTUV,
                            SHADER_DEPENDS_TIME | SHADER_DEPENDS_UV)

public:
    void Evaluate(float t) override { m_fInput = t; }
    void Evaluate(const tVect2& uv) override;
    using cShaderFunction::Evaluate;
};

// The forms driven by shader parameter 1 (the manager turns them to parameter 2 for kinds 27 to
// 39): the formula of the time form with the parameter as input.
#define QB_SHADER_FUNCTION_PARAM_FORM(Class, Base, kind, extra)                                              \
    class Class : public Base                                                                                \
    {                                                                                                        \
        QB_SHADER_FUNCTION_KIND(Class, kind, SHADER_DEPENDS_PARAM1 | (extra))                                \
    }

QB_SHADER_FUNCTION_PARAM_FORM(cShaderFunctionParam, cShaderFunctionTime, SHADER_FUNCTION_PARAM, 0);
QB_SHADER_FUNCTION_PARAM_FORM(cShaderFunctionSinParam, cShaderFunctionSin, SHADER_FUNCTION_SINPARAM, 0);
QB_SHADER_FUNCTION_PARAM_FORM(cShaderFunctionTriangleParam, cShaderFunctionTriangle,
                              SHADER_FUNCTION_TRIANGLEPARAM, 0);
QB_SHADER_FUNCTION_PARAM_FORM(cShaderFunctionSquareParam, cShaderFunctionSquare, SHADER_FUNCTION_SQUAREPARAM,
                              0);
QB_SHADER_FUNCTION_PARAM_FORM(cShaderFunctionSawToothParam, cShaderFunctionSawTooth,
                              SHADER_FUNCTION_SAWTOOTHPARAM, 0);
QB_SHADER_FUNCTION_PARAM_FORM(cShaderFunctionInvSawToothParam, cShaderFunctionInvSawTooth,
                              SHADER_FUNCTION_INVSAWTOOTHPARAM, 0);
QB_SHADER_FUNCTION_PARAM_FORM(cShaderFunctionDoubleSinParam, cShaderFunctionDoubleSin,
                              SHADER_FUNCTION_DOUBLESINPARAM, 0);
QB_SHADER_FUNCTION_PARAM_FORM(cShaderFunctionKeyFrameParam, cShaderFunctionKeyFrame,
                              SHADER_FUNCTION_KEYFRAMEPARAM, 0);
QB_SHADER_FUNCTION_PARAM_FORM(cShaderFunctionTableParam, cShaderFunctionTable, SHADER_FUNCTION_TABLEPARAM, 0);
QB_SHADER_FUNCTION_PARAM_FORM(cShaderFunctionWaveParam, cShaderFunctionWave, SHADER_FUNCTION_WAVEPARAM,
                              SHADER_DEPENDS_POSITION);
QB_SHADER_FUNCTION_PARAM_FORM(cShaderFunctionDistParam, cShaderFunctionDist, SHADER_FUNCTION_DISTPARAM,
                              SHADER_DEPENDS_POSITION);
QB_SHADER_FUNCTION_PARAM_FORM(cShaderFunctionWaveUVParam, cShaderFunctionWaveUV, SHADER_FUNCTION_WAVEUVPARAM,
                              SHADER_DEPENDS_UV);
QB_SHADER_FUNCTION_PARAM_FORM(cShaderFunctionDistUVParam, cShaderFunctionDistUV, SHADER_FUNCTION_DISTUVPARAM,
                              SHADER_DEPENDS_UV);
