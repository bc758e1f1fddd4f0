// cMeshRigid: a mesh whose vertices all move with mesh bone 0, stored in that bone's space, drawn
// by a cMRHW_Rigid; cMeshRigidPrelit adds a vertex colour (layout RENDER_VERTEX_TMESH).
#pragma once

#include "quorblet/mesh.h"

class cMeshRigid : public cMesh
{
    QB_MODEL_CLASS(cMeshRigid)

public:
    cMeshRigid();

    // Header, bone list and mesh data; 0 (logged) for a damaged record.
    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    // Draws when the shadow flag is set and bone 0's bound, seen through the light's matrix,
    // reaches the light's unit square.
    void DrawShadowed(int shader, tMeshBones bones, const m4x4& light, float) override;
    void CreateMeshRenderer() override;
    tVect3 GetVertPos(tMeshBones bones, uint16_t vertex) override;
    tVect3 GetVertNor(tMeshBones bones, uint16_t vertex) override;
    using cMesh::GetVertNor;
    using cMesh::GetVertPos;
    unsigned GetVertType() const override { return RENDER_VERTEX_MESH; }
    // A rigid decal mesh of 2 x count triangle slots (count up to 10922) drawn with the shader.
    cMesh* CreateDecalMesh(int count, int shader) override;
    // Projects the style's quad at the position (mesh bone 0's space) onto the triangles: those of
    // the source mesh into this decal mesh's ring (buffer -1), or this mesh's into the decal
    // manager's buffer. 1, or 0 without the decal manager or the style.
    int AddDecal(const tVect3& position, const tVect3& normal, int style, tMeshBones bones,
                 int buffer) override;

    // Whether the bound of mesh bone 0 through M = (bone 0's world transform) x light reaches
    // the square 0..1 in x and y.
    bool ReachesLightSquare(tMeshBones bones, const m4x4& light);

protected:
    // Clips the quad (moved onto the triangle's plane) by the triangle; the pieces, a fan lifted
    // 0.001 along the interpolated normals, go to AddDecalSplit.
    void SplitOnTri(const tVect3 (&positions)[3], const tVect3 (&normals)[3], const tVXMesh (&quad)[4],
                    int buffer, int shader);
    void AddDecalSplit(const tVXMesh (&triangle)[3], int buffer, int shader);
};

class cMeshRigidPrelit : public cMeshRigid
{
    QB_MODEL_CLASS(cMeshRigidPrelit)

public:
    unsigned GetVertType() const override { return RENDER_VERTEX_TMESH; }
};
