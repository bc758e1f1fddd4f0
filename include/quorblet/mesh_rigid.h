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

    // Whether the bound of mesh bone 0 through M = (bone 0's world transform) x light reaches
    // the square 0..1 in x and y.
    bool ReachesLightSquare(tMeshBones bones, const m4x4& light);
};

class cMeshRigidPrelit : public cMeshRigid
{
    QB_MODEL_CLASS(cMeshRigidPrelit)

public:
    unsigned GetVertType() const override { return RENDER_VERTEX_TMESH; }
};
