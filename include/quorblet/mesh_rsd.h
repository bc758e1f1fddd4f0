// cMeshRSD: a mesh whose geometry is a render stream geometry (cRSDGeometry, made by rsdManager)
// that holds its own vertices, bone names and bounds and draws, ray-tests and decals itself from
// bone matrices. The mesh keeps the shader slot, the flags, the bone table and the geometry; it
// has no vertices of its own and no mesh renderer. cMeshRSDDecal is the decal mesh of one, with a
// decal geometry made by the source geometry.
//
// A bone the skeleton lacks stays MESH_NO_BONE in the table and is drawn hidden with the identity
// matrix; a geometry of more than 64 bones is refused. A clone shares its source's geometry and
// table without owning them: the source must outlive it.
#pragma once

#include "quorblet/mesh.h"

class cDataItemNode;
class cRSDGeometry;

// What RSD meshes use of their skin's makeup: the shader a slot holds (-1 when none) and the slot
// of a shader name, added when absent (MESH_NO_SHADER when it cannot be).
class cMeshShaderSlots
{
public:
    virtual ~cMeshShaderSlots() = default;
    virtual int GetShader(uint16_t slot) = 0;
    virtual uint16_t FindOrAddShader(const char* name) = 0;
};

// The arrays every geometry call receives: per mesh bone its world transform and its inverse
// initial transform, and the visibility mask (bone i in bit i % 32 of word i / 32).
struct tMeshRSDDrawData
{
    m4x4* matrices[MESH_MAX_BONES];
    m4x4* offsets[MESH_MAX_BONES];
    unsigned mask[2];
};

class cMeshRSD : public cMesh
{
    QB_MODEL_CLASS(cMeshRSD)

public:
    ~cMeshRSD() override;

    // Header, then the geometry's class name and its own block; 0 (logged) when either is bad.
    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    // The table from the geometry's bone names; 0 (logged, no bones) for more than 64 of them.
    int InitBoneLUT() override;
    int Point2Point(const tVect3& from, const tVect3& to, tMeshBones bones) override;
    int RayHit(const tVect3& from, const tVect3& to, tVect3& point, tVect3& normal,
               tMeshBones bones) override;
    void GenerateBoundingBoxes() override {}
    void UpdateBoundingBoxes(tMeshBones bones) override;
    int GetDefaultShader() const override;
    // Shader 0 draws into the shadow map.
    void Draw(int shader, tMeshBones bones) override;
    void DrawShadowed(int shader, tMeshBones bones, const m4x4& light, float strength) override;
    // "mipmap_bias" (any case) goes to the geometry; other names as for every mesh.
    void SetParam(const char* name, const char* value) override;
    cMesh* Clone(cModelLOD* lod) override;
    int IsVertLinked(uint16_t, uint16_t) override { return 1; }
    cMesh* CreateDecalMesh(int count, int shader) override;
    // Adds nothing: 1 for a decal manager buffer, 0 for buffer -1.
    int AddDecal(const tVect3&, const tVect3&, int, tMeshBones, int buffer) override { return buffer != -1; }
    virtual void PrepareDrawData(tMeshBones bones, tMeshRSDDrawData& data);
    virtual void DrawInShadowMap(tMeshBones bones);

    // Builds the geometry of the class from a data-item "mesh" node against the bound skeleton;
    // the node's "shader" becomes the slot. 1, or 0 after the fatal error.
    int Create(const char* geometryClass, cDataItemNode* node);
    void SetShaderSlots(cMeshShaderSlots* slots) { m_pShaderSlots = slots; }
    cRSDGeometry* GetRSDGeometry() const { return m_pGeometry; }

    // The mesh whose geometry is drawing; null outside a draw.
    static cMeshRSD* m_pDbgMeshPtr;

protected:
    // The shader the makeup holds for the slot, else the geometry's default; -1 when neither.
    int FindMeshShader() const;
    int SlotShader() const;
    // World transform of mesh bone 0 (identity without it).
    const m4x4& BoneZeroTM(tMeshBones bones) const;
    bool HasBone(uint16_t meshBone) const;
    // Calls call(draw data) with m_pDbgMeshPtr set; nothing without a geometry.
    template <class Call> void WithDrawData(tMeshBones bones, Call call)
    {
        if (!m_pGeometry) return;
        tMeshRSDDrawData data;
        PrepareDrawData(bones, data);
        m_pDbgMeshPtr = this;
        call(data);
        m_pDbgMeshPtr = nullptr;
    }
    void DeleteGeometry();

    cRSDGeometry* m_pGeometry = nullptr;
    cMeshShaderSlots* m_pShaderSlots = nullptr;
};

class cMeshRSDDecal : public cMeshRSD
{
    QB_MODEL_CLASS(cMeshRSDDecal)

public:
    // The table is the source mesh's, copied when the decal mesh is made.
    int InitBoneLUT() override { return 1; }
    // Places the decal style at the position (mesh bone 0's space) on the geometry; the result of
    // the decal geometry, 0 without the decal manager or the style.
    int AddDecal(const tVect3& position, const tVect3& normal, int style, tMeshBones bones, int) override;
    // The decal geometry of the source geometry; whether one came back.
    virtual int CreateGeometry(cRSDGeometry* source, int count, int shader);
};
