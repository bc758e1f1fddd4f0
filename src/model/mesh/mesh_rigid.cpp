// cMeshRigid and cMeshRigidPrelit: record, posing by mesh bone 0, the renderer and the shadow
// pass test.
#include "quorblet/mesh_rigid.h"

#include "quorblet/bone_static.h"
#include "quorblet/mesh_renderer.h"
#include "quorblet/model_box.h"

#include <algorithm>

// Meshes that move as one piece with a single bone: the matrix of mesh bone 0 poses their vertices
// and normals and places their bounds for the shadow test. Loading and saving go through the base
// record, the bone list and the mesh data in the same order. The renderer made by
// CreateMeshRenderer may be missing, and DrawShadowed then draws nothing.
QB_REGISTER_MODEL_CLASS(cMeshRigid, "MeshRigid", &MODEL_REPLICATOR(cMesh), 32, 8);
QB_REGISTER_MODEL_CLASS(cMeshRigidPrelit, "MeshRigidPrelit", &MODEL_REPLICATOR(cMeshRigid), 32, 8);

cMeshRigid::cMeshRigid()
{
    m_wBoneCount = 1;
}

int cMeshRigid::Load(cModelFileLoad* file)
{
    // The order must match Save, and the first part that fails stops the rest.
    return cMesh::Load(file) && LoadBoneList(file) && LoadMeshData(file);
}

void cMeshRigid::Save(cModelFileSave* file) const
{
    cMesh::Save(file);
    SaveBoneList(file);
    SaveMeshData(file);
}

tVect3 cMeshRigid::GetVertPos(tMeshBones bones, uint16_t vertex)
{
    return GetVertPos(vertex) * bones[m_pBoneLUT[0]]->GetTM();
}

tVect3 cMeshRigid::GetVertNor(tMeshBones bones, uint16_t vertex)
{
    tVect3 normal;
    return VectRot4x4(GetVertNor(vertex), bones[m_pBoneLUT[0]]->GetTM(), normal);
}

void cMeshRigid::CreateMeshRenderer()
{
    cMesh::CreateMeshRenderer();
    // A renderer set by the base class is kept.
    if (m_pRenderer) return;
    m_pRenderer = CreateModelFromReplicator<cMeshRenderer>(&MODEL_REPLICATOR(cMRHW_Rigid));
    if (m_pRenderer && !m_pRenderer->Create(this))
    {
        m_pRenderer->Destroy();
        m_pRenderer = nullptr;
    }
}

// Compares the posed box with the light's square from 0 to 1 in x and y; z is not tested. A box
// spanning x 1.2 to 1.5 misses, one spanning -0.5 to 0.1 reaches it if y overlaps too.
bool cMeshRigid::ReachesLightSquare(tMeshBones bones, const m4x4& light)
{
    const m4x4 toLight = bones[m_pBoneLUT[0]]->GetTM() * light;
    tVect3 corner[8];
    AABB2OOBB(m_pBoneBounds[0], corner, toLight);
    // Corners all beyond 999 still give the right answer, since the untouched start value is
    // itself outside the square.
    float minX = 999, maxX = -999, minY = 999, maxY = -999;
    for (const tVect3& p : corner)
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return !(minX > 1 || maxX < 0 || minY > 1 || maxY < 0);
}

void cMeshRigid::DrawShadowed(int shader, tMeshBones bones, const m4x4& light, float)
{
    if (!(m_wFlags & MESH_FLAG_SHADOW) || !m_pRenderer || !m_pBoneBounds) return;
    if (ReachesLightSquare(bones, light)) m_pRenderer->Draw(shader, bones);
}
