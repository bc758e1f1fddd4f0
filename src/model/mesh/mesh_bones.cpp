// cMesh's binding to a skeleton: the bone table from the bone names, and the per-bone bounds
// with their merge into the bones' initial bounds.
#include "quorblet/mesh.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/bone_static.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_box.h"
#include "quorblet/model_log.h"

#include "mesh_memory.h"

#include <algorithm>

namespace
{
// Ties a mesh's own bone numbers to the skeleton's and keeps a bounding box per mesh bone.
// InitBoneLUT turns names into skeleton indices, and the later steps reach bones through that
// table. GenerateBoundingBoxes measures the linked vertices. InitBoundingBoxes then clears the
// skeleton bones' bounds and UpdateBoundingBoxes merges this mesh's boxes into them, so clearing
// has to come before merging.
const tAABB ZERO_BOX(nullVect, nullVect);

void GrowBox(tAABB& box, const tAABB& other)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        box.min[axis] = std::min(box.min[axis], other.min[axis]);
        box.max[axis] = std::max(box.max[axis], other.max[axis]);
    }
}
} // namespace

int cMesh::InitBoneLUT()
{
    // Without names there is nothing to look up and the present table stays.
    if (!m_ppBoneNames) return 1;
    MeshFree(m_pBoneLUT);
    m_pBoneLUT = MeshAllocZeroed<uint16_t>(m_wBoneCount);
    int result = 1;
    for (uint16_t i = 0; i < m_wBoneCount; ++i)
    {
        const int index = m_pBoneSkel ? m_pBoneSkel->GetBoneIndex(m_ppBoneNames[i]) : -1;
        m_pBoneLUT[i] = index < 0 ? MESH_NO_BONE : static_cast<uint16_t>(index);
        // A missing bone does not end the loop, so one run logs all the missing names; without a
        // skeleton that is every bone.
        if (index >= 0) continue;
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "WARNING: Bone %s not found during load in skin %s!\n",
                                m_ppBoneNames[i], m_szSkinName);
        result = 0;
    }
    FreeBoneNames();
    return result;
}

void cMesh::RequireBoneLUT()
{
    if (!InitBoneLUT()) QB_FATAL(MESHMAN_CHANNEL, "Better exit gracefully than crash!\n");
}

void cMesh::AddBoneBound(uint16_t bone, tAABB& box)
{
    box = EmptyBoneBound();
    for (uint16_t i = 0; i < m_wVertCount; ++i)
    {
        if (!IsVertLinked(i, bone)) continue;
        const tVect3& p = GetVertPos(i);
        GrowBox(box, tAABB(p, p));
    }
    // A bone with no linked vertices still has the empty starting box, which is replaced by a zero
    // box at the origin.
    if (IsBoxDegenerate(box))
    {
        box = ZERO_BOX;
        return;
    }
    // The box stays in the space of the stored vertices for a mesh of fewer than two bones, or
    // when no skeleton bone can be found.
    if (m_wBoneCount < 2 || !m_pBoneSkel || !m_pBoneLUT || m_pBoneLUT[bone] >= m_pBoneSkel->GetBoneCount())
        return;
    // Blended vertices are stored in model space; the bound is kept in the bone's space.
    const tAABB modelSpace = box;
    TransformAABB(modelSpace, m_pBoneSkel->GetBone(m_pBoneLUT[bone])->GetInvInitTM(), box);
}

void cMesh::GenerateBoundingBoxes()
{
    if (!m_pBoneBounds) m_pBoneBounds = MeshAllocZeroed<tAABB>(m_wBoneCount);
    bool allDegenerate = true;
    for (uint16_t i = 0; i < m_wBoneCount; ++i)
    {
        AddBoneBound(i, m_pBoneBounds[i]);
        NormalizeAABB(m_pBoneBounds[i]);
        allDegenerate = allDegenerate && IsBoxDegenerate(m_pBoneBounds[i]);
    }
    // Warns only if no bone got a usable box. The name comes from the skeleton where possible, as
    // InitBoneLUT frees the mesh's own names.
    if (!allDegenerate) return;
    const char* name = "";
    if (m_pBoneSkel && m_pBoneLUT && m_wBoneCount && m_pBoneLUT[0] < m_pBoneSkel->GetBoneCount())
        name = m_pBoneSkel->GetBone(m_pBoneLUT[0])->GetName();
    else if (GetBoneName(0))
        name = GetBoneName(0);
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Mesh has empty bound: %s\n", name ? name : "");
}

void cMesh::InitBoundingBoxes(tMeshBones bones)
{
    RequireBoneLUT();
    for (uint16_t i = 0; i < m_wBoneCount; ++i)
        if (m_pBoneLUT[i] != MESH_NO_BONE) bones[m_pBoneLUT[i]]->SetInitBound(ZERO_BOX);
}

void cMesh::UpdateBoundingBoxes(tMeshBones bones)
{
    if (!m_pBoneBounds) return;
    for (uint16_t i = 0; i < m_wBoneCount; ++i)
    {
        // An RSD mesh keeps the entry of a bone its skeleton lacks: that bone has no bound to grow.
        if (m_pBoneLUT[i] == MESH_NO_BONE) continue;
        cBoneStatic* bone = bones[m_pBoneLUT[i]];
        tAABB box;
        bone->GetInitBound(box);
        // A cleared bound is replaced, not grown, or the origin would be drawn in: a box from 2 to
        // 3 would become 0 to 3.
        if (IsBoxDegenerate(box))
            box = m_pBoneBounds[i];
        else
            GrowBox(box, m_pBoneBounds[i]);
        bone->SetInitBound(box);
    }
}
