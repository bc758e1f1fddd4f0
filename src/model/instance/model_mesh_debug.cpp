// cModelMesh: debug drawing of bones, boxes, axes, parts and collision models, switched by the
// debug switches of cBoneStatic.
#include "quorblet/model_mesh.h"

#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/model_box.h"
#include "quorblet/model_coll.h"
#include "quorblet/model_part.h"
#include "quorblet/render.h"

namespace
{
// Draws the debug views of a mesh, each behind its own switch. DrawDebug is the entry: it passes
// the call to attached models, returns if there is no renderer, and then draws bones, axes, boxes
// and collision. DrawBoneAxes and DrawCollision use render without testing it, so they depend on
// that early return.
constexpr unsigned kModelMeshBoxColour = 0xFFFFFFFFu;
constexpr unsigned kModelMeshSkeletonColour = 0xFFAAFFAAu;
constexpr unsigned kModelMeshPartColour = 0xFF0000FFu;
constexpr unsigned kModelMeshAxisColours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
constexpr unsigned kModelMeshCollLineColour = 0xFF000000u;
constexpr unsigned kModelMeshCollFillColour = 0x8080FF80u;
// Squared, to match the dot product it is compared with: 3600 means 60 units from the camera.
constexpr float kModelMeshCollDrawDistanceSquared = 3600.0f;
} // namespace

void cModelMesh::DrawDebug()
{
    for (cModel* model : m_attached)
        model->DrawDebug();
    if (!render) return;
    if (m_bDrawBoundingBoxes)
        for (int i = 0; i < BoneCount(); ++i)
        {
            tAABB box;
            Bones()[i]->GetBound(box);
            DrawBox(box, kModelMeshBoxColour);
        }
    if (m_bDrawSkeleton)
    {
        // Starts at 1, so bone 0 gets no line to a parent it may have outside this skeleton.
        for (int i = 1; i < BoneCount(); ++i)
            if (cBoneStatic* parent = Bones()[i]->GetParent())
                render->DrawLine3D(Bones()[i]->GetTM().Row(3), parent->GetTM().Row(3),
                                   kModelMeshSkeletonColour);
        DrawRagdoll();
    }
    // A value of 1 draws the axes of all bones; from 2 up it picks a single bone, so 2 is bone 0
    // and 5 is bone 3. A number past the last bone falls back to bone 0.
    if (m_bDrawAxis == 1)
        for (int i = 0; i < BoneCount(); ++i)
            DrawBoneAxes(i);
    else if (m_bDrawAxis >= 2 && BoneCount())
        DrawBoneAxes(m_bDrawAxis - 2 < BoneCount() ? m_bDrawAxis - 2 : 0);
    if (m_bDrawTotalAABB)
    {
        tAABB box;
        GetAABB(box);
        DrawBox(box, kModelMeshBoxColour);
        for (cModelPart* part : m_parts)
        {
            tAABB bound;
            // The part's box is drawn through its base bone's matrix, so a part without one is
            // skipped.
            if (!part->GetBaseBone()) continue;
            part->GetBound(bound);
            if (!IsBoxDegenerate(bound)) DrawBox(bound, part->GetBaseBone()->GetTM(), kModelMeshPartColour);
        }
    }
    DrawCollision();
}

// Row 3 of the matrix is the bone's position and rows 0 to 2 are its axes, each drawn in its own
// colour.
void cModelMesh::DrawBoneAxes(int index)
{
    const m4x4& tm = Bones()[index]->GetTM();
    for (int axis = 0; axis < 3; ++axis)
        render->DrawDart(tm.Row(3), tm.Row(axis), kModelMeshAxisColours[axis], m_fAxisSize);
}

void cModelMesh::DrawCollision()
{
    if (!m_pSkin || !m_bDrawModelColl) return;
    const tVect3 offset = render->GetCameraPos() - GetPos();
    if (Dot(offset, offset) >= kModelMeshCollDrawDistanceSquared) return;
    // The switch also selects the model: 1 the physics one, 2 the mesh one, and other values draw
    // nothing.
    cModelColl* coll = m_bDrawModelColl == 1 ? PhysColl() : m_bDrawModelColl == 2 ? MeshColl() : nullptr;
    if (coll)
        coll->DrawDebug(Bones(), kModelMeshCollLineColour, cRender::GetTriangleShader(),
                        kModelMeshCollFillColour);
}
