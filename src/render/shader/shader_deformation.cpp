// Texture deformations and the vertex deformation. The 2-D kinds keep their translation in row 2:
// the device extends 2-D coordinates to (u, v, 1, 0). The texture-matrix kind and the matrix
// functions of pipeline shaders work on 3-D coordinates (x, y, z, 1) and translate in row 3.
#include "quorblet/shader_deformation.h"

#include "quorblet/math_util.h"
#include "quorblet/render.h"
#include "quorblet/shader_function.h"
#include "quorblet/shader_interface.h"
#include "render/shader/shader_release.h"

#include <cmath>

namespace
{
constexpr float kDegToRad = 0.017453292f;
constexpr float kHalfDegToRad = 0.008726646f;
// Translations are cut by multiples of 128 whole repeats, which a wrapping texture does not show.
// fmod keeps the sign: 130.5 becomes 2.5 and -130.5 becomes -2.5.
constexpr float kTranslationRange = 128.0f;
constexpr int kTranslationRow = 2;
// Indexed by kind and equal to the number of values its methods read. No entry may exceed
// MAX_PARAMS, because Create fills m_pParams up to this count.
constexpr int kParamsPerKind[SHADER_TEXDEF_KINDS] = {3, 4, 2, 9, 4, 2};

// Keeps a scrolling translation small enough for float precision.
void ReduceTranslation(m4x4& m)
{
    m[kTranslationRow][0] = std::fmod(m[kTranslationRow][0], kTranslationRange);
    m[kTranslationRow][1] = std::fmod(m[kTranslationRow][1], kTranslationRange);
}

// The output must be a different matrix from both inputs, since it is written while they are still
// being read. The fourth column is computed too, as a projection needs it for the divide.
void MulFull(const m4x4& a, const m4x4& b, m4x4& out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + a[r][3] * b[3][c];
}

// A perspective projection mapped from clip space into texture space.
m4x4 TextureProjection(float xScale, float yScale, float nearZ, float farZ)
{
    m4x4 p{};
    p[0][0] = xScale;
    p[1][1] = -yScale;
    // Before the shift into texture space this maps near to 0 and far to 1 after the divide by z.
    // With near 1 and far 101, q is 1.01: z = 1 gives 0 and z = 101 gives 101 / 101 = 1. The two
    // distances must differ.
    const float q = farZ / (farZ - nearZ);
    p[2][2] = q;
    p[2][3] = 1.0f;
    p[3][2] = -nearZ * q;
    // Adds w and halves, so after the divide -1 to 1 becomes 0 to 1. Column 3 stays out of the
    // loop because every other column needs its original value. The negated y scale above makes v
    // run downwards.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            p[r][c] = (p[r][c] + p[r][3]) * 0.5f;
    return p;
}

cShaderTextureDeformation* NewOfKind(int kind)
{
    switch (kind)
    {
    case SHADER_TEXDEF_ROTATE:
        return new cShaderTextureDeformationRotate;
    case SHADER_TEXDEF_SCALE:
        return new cShaderTextureDeformationScale;
    case SHADER_TEXDEF_TRANSLATE:
        return new cShaderTextureDeformationTranslate;
    case SHADER_TEXDEF_MATRIX:
        return new cShaderTextureDeformationTextureMatrix;
    case SHADER_TEXDEF_PROJ_MATRIX:
        return new cShaderTextureDefTexProjMat;
    case SHADER_TEXDEF_PROJ_MATRIX_CURRENT_CAMERA:
        return new cShaderTextureDefTexProjMatCurCam;
    default:
        // A kind outside the table becomes a plain deformation with no parameters, so Create never
        // returns null for it.
        return new cShaderTextureDeformation(kind);
    }
}
} // namespace

// One scratch matrix shared by all deformations. Apply saves its input here while it overwrites m,
// so two of them must not run at the same time and m must not be this matrix.
m4x4 cShaderTextureDeformation::m_Mat = i4x4;

cShaderTextureDeformation*
cShaderTextureDeformation::Create(const cShaderInterfaceTextureDeformation& description)
{
    cShaderTextureDeformation* deformation = NewOfKind(description.kind);
    // Surplus functions are ignored and missing ones stay null, which Value reads as 0. Compile
    // comes last because it works from the parameters.
    const int count =
        std::min<int>(deformation->GetNumParams(), static_cast<int>(description.functions.size()));
    for (int i = 0; i < count; ++i)
        deformation->m_pParams[i] = description.functions[i].CreateFunction();
    deformation->Compile();
    return deformation;
}

cShaderTextureDeformation::~cShaderTextureDeformation()
{
    for (cShaderFunction*& f : m_pParams)
        ReleaseShaderFunction(f);
}

int cShaderTextureDeformation::GetNumParams() const
{
    return m_nType >= 0 && m_nType < SHADER_TEXDEF_KINDS ? kParamsPerKind[m_nType] : 0;
}

void cShaderTextureDeformation::SetParam(int i, cShaderFunction* function)
{
    if (i < 0 || i >= MAX_PARAMS) return;
    // Compile is not called here, so kinds that prepare a matrix need it before a new parameter
    // takes full effect.
    ReleaseShaderFunction(m_pParams[i]);
    m_pParams[i] = function;
}

float cShaderTextureDeformation::Value(int i) const
{
    return m_pParams[i] ? m_pParams[i]->GetValue() : 0.0f;
}

void cShaderTextureDeformationRotate::Apply(m4x4& m)
{
    const float cu = Value(0), cv = Value(1);
    const float angle = Value(2) * kDegToRad;
    const float c = FastCos(angle), s = FastSin(angle);
    m_Mat = m;
    // Both columns are read from the saved copy, since column 0 of m has changed by the time
    // column 1 is computed. Row 3 is left out because 2-D coordinates have 0 there.
    for (int r : {0, 1, kTranslationRow})
    {
        m[r][0] = c * m_Mat[r][0] - s * m_Mat[r][1];
        m[r][1] = s * m_Mat[r][0] + c * m_Mat[r][1];
    }
    // Moves the fixed point of the rotation to (cu, cv). For centre (0.5, 0.5) and 90 degrees this
    // adds (1, 0), and the centre lands on -0.5 + 1 = 0.5 and 0.5 + 0 = 0.5, where it was.
    m[kTranslationRow][0] += cu - cu * c + cv * s;
    m[kTranslationRow][1] += cv - cu * s - cv * c;
    ReduceTranslation(m);
}

void cShaderTextureDeformationScale::Apply(m4x4& m)
{
    const float cu = Value(0), cv = Value(1);
    const float a = Value(2), b = Value(3);
    for (int r : {0, 1, kTranslationRow})
    {
        m[r][0] *= a;
        m[r][1] *= b;
    }
    // Keeps the centre in place: with cu 0.5 and a 2 the shift is -0.5, so u = 0.5 goes to 1 - 0.5
    // = 0.5. No saved copy is needed, as a column depends just on itself.
    m[kTranslationRow][0] += cu - a * cu;
    m[kTranslationRow][1] += cv - b * cv;
    ReduceTranslation(m);
}

void cShaderTextureDeformationTranslate::Apply(m4x4& m)
{
    m[kTranslationRow][0] += Value(0);
    m[kTranslationRow][1] += Value(1);
    ReduceTranslation(m);
}

void cShaderTextureDeformationTextureMatrix::Compile()
{
    m4x4 r = i4x4;
    r.AnglesToMat4x4(Value(0), Value(1), Value(2));
    // Parameters 0 to 2 are the angles, 3 to 5 scale one row each and 6 to 8 are the translation.
    // A scale of 0 would leave a matrix without an inverse.
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            r[row][c] *= Value(3 + row);
    // Coordinates need the inverse: a scale of 2 halves them, which makes the texture appear twice
    // as large. The translation is put in afterwards so that it is not inverted.
    m_mat = InvMat(r);
    m_mat.SetRow(3, {Value(6), Value(7), Value(8)});
    // Just the translation is followed while drawing; angles and scales keep the values they had
    // at this point.
    m_bAnimated = 0;
    for (int i = 6; i < 9; ++i)
        if (m_pParams[i] && m_pParams[i]->GetDependence() != 0) m_bAnimated = 1;
}

void cShaderTextureDeformationTextureMatrix::Apply(m4x4& m)
{
    if (m_bAnimated) m_mat.SetRow(3, {Value(6), Value(7), Value(8)});
    m_Mat = m;
    Mul4x4(m_Mat, m_mat, m);
}

// For the projecting kinds, whose matrix puts z into w. It is const for the object but still
// writes the shared scratch matrix.
void cShaderTextureDeformationTextureMatrix::ApplyProjection(m4x4& m) const
{
    m_Mat = m;
    MulFull(m_Mat, m_mat, m);
}

void cShaderTextureDefTexProjMat::Compile()
{
    m_fFovX = Value(0);
    m_fFovY = Value(1);
    // The scale is the cotangent of half the angle: 90 degrees gives 1 / tan(45) = 1. Angles of 0
    // have no finite scale.
    m_mat = TextureProjection(1.0f / std::tan(m_fFovX * kHalfDegToRad),
                              1.0f / std::tan(m_fFovY * kHalfDegToRad), Value(2), Value(3));
}

void cShaderTextureDefTexProjMat::Apply(m4x4& m)
{
    // The tangents are worked out again just when an angle has changed; near and far are read anew
    // on that occasion.
    if (Value(0) != m_fFovX || Value(1) != m_fFovY) Compile();
    ApplyProjection(m);
}

void cShaderTextureDefTexProjMatCurCam::Compile()
{
    if (!render) return;
    m_fZMulX = render->GetCamera().GetZMullX();
    m_fZMulY = render->GetCamera().GetZMullY();
    // The camera's multipliers take the place of the tangents of the half angles, so the
    // parameters hold just near and far.
    m_mat = TextureProjection(1.0f / m_fZMulX, 1.0f / m_fZMulY, Value(0), Value(1));
}

void cShaderTextureDefTexProjMatCurCam::Apply(m4x4& m)
{
    if (render &&
        (render->GetCamera().GetZMullX() != m_fZMulX || render->GetCamera().GetZMullY() != m_fZMulY))
        Compile();
    ApplyProjection(m);
}

void cShaderVertexDeformation::Destroy(cShaderVertexDeformation*& deformation)
{
    delete deformation;
    deformation = nullptr;
}

cShaderVertexDeformation::~cShaderVertexDeformation()
{
    for (tFunctionList& list : m_functions)
        for (int i = 0; i < list.Count(); ++i)
            ReleaseShaderFunction(list[i]);
}

void cShaderVertexDeformation::AddFunction(int component, cShaderFunction* function)
{
    // The deformation takes the function over in every case; one it cannot store is released here,
    // so the caller has nothing to clean up.
    if (component < 0 || component >= SHADER_COMPONENT_COUNT || !function)
    {
        ReleaseShaderFunction(function);
        return;
    }
    m_functions[component].Add(function);
}

void cShaderVertexDeformation::AddOperation(int component, int operation)
{
    if (component < 0 || component >= SHADER_COMPONENT_COUNT) return;
    m_operations[component].Add(operation);
}

void cShaderVertexDeformation::SetInterfaceVertexDeformation(
    const cShaderInterfaceVertexDeformation& description)
{
    // Appends to the lists without emptying them, so a second description would add to the first.
    for (int c = 0; c < SHADER_COMPONENT_COUNT; ++c)
    {
        for (const cShaderInterfaceFunction& f : description.functions[c])
            AddFunction(c, f.CreateFunction());
        for (int op : description.operations[c])
            AddOperation(c, op);
    }
}

float cShaderVertexDeformation::ComponentValue(int component, const tVect3& position, const tVect2& uv)
{
    const tFunctionList& functions = m_functions[component];
    float acc = 0.0f;
    for (int j = 0; j < functions.Count(); ++j)
    {
        cShaderFunction* f = functions[j];
        // Functions of position or uv are evaluated for this vertex, with position going first if
        // one depends on both. Others keep the value of their last evaluation.
        if (f->GetDependence() & SHADER_DEPENDS_POSITION)
            f->Evaluate(position);
        else if (f->GetDependence() & SHADER_DEPENDS_UV)
            f->Evaluate(uv);
        if (j == 0)
            acc = f->GetValue();
        else if (j - 1 < m_operations[component].Count() && m_operations[component][j - 1] == SHADER_MODULATE)
            acc *= f->GetValue();
        else
            acc += f->GetValue();
    }
    return acc;
}

void cShaderVertexDeformation::Deform(const tVect3* positions, const tVect3* normals, const tVect2* uvs,
                                      tVect3* outPositions, tVect3* outNormals, int stride, int count)
{
    // The stride is in bytes and the same for all five arrays. The helper steps through them as
    // char pointers and keeps the constness of the input arrays.
    auto at = [stride](auto* base, int i)
    {
        using tByte =
            std::conditional_t<std::is_const_v<std::remove_pointer_t<decltype(base)>>, const char, char>;
        return reinterpret_cast<decltype(base)>(reinterpret_cast<tByte*>(base) +
                                                static_cast<ptrdiff_t>(i) * stride);
    };
    for (int i = 0; i < count; ++i)
    {
        const tVect3& position = *at(positions, i);
        const tVect3& normal = *at(normals, i);
        const tVect2& uv = *at(uvs, i);
        tVect3 d{ComponentValue(SHADER_COMPONENT_X, position, uv),
                 ComponentValue(SHADER_COMPONENT_Y, position, uv),
                 ComponentValue(SHADER_COMPONENT_Z, position, uv)};
        // Pushes the vertex along its normal on top of the x, y and z shift: a value of 0.5 with
        // normal (0, 1, 0) raises y by 0.5.
        if (m_functions[SHADER_COMPONENT_NORMAL].Count() > 0)
            d += normal * ComponentValue(SHADER_COMPONENT_NORMAL, position, uv);
        // Both offsets are complete before anything is written, so the outputs may be the input
        // arrays themselves. They are added to what the outputs hold, which therefore must be
        // filled beforehand, and the normals are not brought back to unit length.
        const tVect3 dn{ComponentValue(SHADER_COMPONENT_NORMAL_X, position, uv),
                        ComponentValue(SHADER_COMPONENT_NORMAL_Y, position, uv),
                        ComponentValue(SHADER_COMPONENT_NORMAL_Z, position, uv)};
        *at(outPositions, i) += d;
        *at(outNormals, i) += dn;
    }
}
