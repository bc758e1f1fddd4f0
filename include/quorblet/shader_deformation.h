// Texture deformations (rotate, scale, translate, texture matrix and the two projective kinds),
// applied in list order to a stage's texture matrix, and the vertex deformation that displaces
// positions and normals on the processor. Each owns one reference to each of its functions.
#pragma once

#include "quorblet/list.h"
#include "quorblet/matrix.h"
#include "quorblet/mem_pool.h"
#include "quorblet/shader_types.h"

class cShaderFunction;
struct cShaderInterfaceTextureDeformation;
struct cShaderInterfaceVertexDeformation;

// The base kind changes nothing; kinds outside the known ones are made as the base.
class cShaderTextureDeformation
{
    QB_POOLED_CLASS()

public:
    static constexpr int MAX_PARAMS = 9;

    // The class of the description's kind with its functions made and compiled.
    static cShaderTextureDeformation* Create(const cShaderInterfaceTextureDeformation& description);
    explicit cShaderTextureDeformation(int type) : m_nType(type) {}

    virtual ~cShaderTextureDeformation();
    cShaderTextureDeformation(const cShaderTextureDeformation&) = delete;
    cShaderTextureDeformation& operator=(const cShaderTextureDeformation&) = delete;

    virtual void Destroy() { delete this; }
    // Multiplies m on the right by this deformation.
    virtual void Apply(m4x4& /*m*/) {}
    virtual void Compile() {}

    int GetType() const { return m_nType; }
    // How many parameters the kind reads.
    int GetNumParams() const;
    cShaderFunction* GetParam(int i) const { return m_pParams[i]; }
    // Takes over the caller's reference.
    void SetParam(int i, cShaderFunction* function);

protected:
    // The current value of parameter i (0 when it is missing).
    float Value(int i) const;

    static m4x4 m_Mat;
    int m_nType;
    cShaderFunction* m_pParams[MAX_PARAMS] = {};
};

// Rotation by P2 degrees about (P0, P1).
class cShaderTextureDeformationRotate : public cShaderTextureDeformation
{
    QB_POOLED_CLASS()

public:
    cShaderTextureDeformationRotate() : cShaderTextureDeformation(SHADER_TEXDEF_ROTATE) {}
    void Destroy() override { delete this; }
    void Apply(m4x4& m) override;
};

// Scaling by (P2, P3) about (P0, P1).
class cShaderTextureDeformationScale : public cShaderTextureDeformation
{
    QB_POOLED_CLASS()

public:
    cShaderTextureDeformationScale() : cShaderTextureDeformation(SHADER_TEXDEF_SCALE) {}
    void Destroy() override { delete this; }
    void Apply(m4x4& m) override;
};

// Translation by (P0, P1).
class cShaderTextureDeformationTranslate : public cShaderTextureDeformation
{
    QB_POOLED_CLASS()

public:
    cShaderTextureDeformationTranslate() : cShaderTextureDeformation(SHADER_TEXDEF_TRANSLATE) {}
    void Destroy() override { delete this; }
    void Apply(m4x4& m) override;
};

// A matrix from three angles, three scales and a translation, built once; an animated translation
// is refreshed on every Apply.
class cShaderTextureDeformationTextureMatrix : public cShaderTextureDeformation
{
    QB_POOLED_CLASS()

public:
    cShaderTextureDeformationTextureMatrix() : cShaderTextureDeformation(SHADER_TEXDEF_MATRIX) {}
    void Destroy() override { delete this; }
    void Apply(m4x4& m) override;
    void Compile() override;
    const m4x4& GetMat() const { return m_mat; }
    void SetMat(const m4x4& m) { m_mat = m; }

protected:
    explicit cShaderTextureDeformationTextureMatrix(int type) : cShaderTextureDeformation(type) {}
    // m = m x the stored matrix as a full product.
    void ApplyProjection(m4x4& m) const;

    int m_bAnimated = 0;
    m4x4 m_mat = i4x4;
};

// A projection of fields of view P0, P1 (degrees) and near/far P2, P3, biased into texture space.
class cShaderTextureDefTexProjMat : public cShaderTextureDeformationTextureMatrix
{
    QB_POOLED_CLASS()

public:
    cShaderTextureDefTexProjMat() : cShaderTextureDeformationTextureMatrix(SHADER_TEXDEF_PROJ_MATRIX) {}
    void Destroy() override { delete this; }
    void Apply(m4x4& m) override;
    void Compile() override;

private:
    float m_fFovX = 0.0f;
    float m_fFovY = 0.0f;
};

// The same with the current camera's fields of view and near/far P0, P1.
class cShaderTextureDefTexProjMatCurCam : public cShaderTextureDeformationTextureMatrix
{
    QB_POOLED_CLASS()

public:
    cShaderTextureDefTexProjMatCurCam()
        : cShaderTextureDeformationTextureMatrix(SHADER_TEXDEF_PROJ_MATRIX_CURRENT_CAMERA)
    {
    }
    void Destroy() override { delete this; }
    void Apply(m4x4& m) override;
    void Compile() override;

private:
    float m_fZMulX = 0.0f;
    float m_fZMulY = 0.0f;
};

// Per component: functions combined left to right by operations (SHADER_MODULATE multiplies,
// anything else or a missing operation adds). Components X, Y, Z displace the position, NORMAL
// moves it along the normal, NORMAL_X..Z displace the normal.
class cShaderVertexDeformation
{
    QB_POOLED_CLASS()

public:
    static cShaderVertexDeformation* Create() { return new cShaderVertexDeformation; }
    static void Destroy(cShaderVertexDeformation*& deformation);

    ~cShaderVertexDeformation();
    cShaderVertexDeformation(const cShaderVertexDeformation&) = delete;
    cShaderVertexDeformation& operator=(const cShaderVertexDeformation&) = delete;

    void SetInterfaceVertexDeformation(const cShaderInterfaceVertexDeformation& description);
    // Takes over the caller's reference; a component outside 0..6 is ignored.
    void AddFunction(int component, cShaderFunction* function);
    void AddOperation(int component, int operation);
    int GetNumFunctions(int component) const { return m_functions[component].Count(); }
    cShaderFunction* GetFunction(int component, int i) const { return m_functions[component][i]; }
    int GetNumOperations(int component) const { return m_operations[component].Count(); }
    int GetOperation(int component, int i) const { return m_operations[component][i]; }

    // Adds each vertex's displacement to the outputs; every array advances by stride bytes.
    void Deform(const tVect3* positions, const tVect3* normals, const tVect2* uvs, tVect3* outPositions,
                tVect3* outNormals, int stride, int count);

private:
    cShaderVertexDeformation() = default;
    float ComponentValue(int component, const tVect3& position, const tVect2& uv);

    struct tFunctionList : cList<cShaderFunction*>
    {
        tFunctionList() : cList<cShaderFunction*>(1, 1) {}
    };
    struct tOperationList : cList<int>
    {
        tOperationList() : cList<int>(1, 1) {}
    };
    tFunctionList m_functions[SHADER_COMPONENT_COUNT];
    tOperationList m_operations[SHADER_COMPONENT_COUNT];
};
