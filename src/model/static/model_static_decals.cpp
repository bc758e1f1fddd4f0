// cModelStatic: decals on its meshes, kept in a model decal buffer borrowed from the decal manager.
#include "quorblet/model_static.h"

#include "quorblet/bone_static.h"
#include "quorblet/decal_manager.h"
#include "quorblet/mesh.h"
#include "quorblet/mesh_blended.h"
#include "quorblet/model_lod.h"
#include "quorblet/model_skin.h"

// Adds decals to a mesh of the first level of detail, converting the hit from world space into the
// space of the mesh's first bone. The decals live in a buffer borrowed from this manager, and the
// model keeps only its index. While the manager is null, AddDecal returns 0.
cDecalManager* decalManager = nullptr;

int cModelStatic::AddDecal(const tVect3& position, const tVect3& normal, int mesh, int style)
{
    cBoneStatic* const* bones = GetBones();
    if (!decalManager || !bones || !m_pSkin->GetLODCount()) return 0;
    const cModelLOD* lod = m_pSkin->GetLOD(0);
    const tDecalStyle* decal = decalManager->GetStyle(style);
    if (mesh < 0 || mesh >= lod->GetMeshCount() || !decal || decal->shader == -1) return 0;
    cMesh* target = lod->GetMesh(mesh);
    if (target->IsKindOf(MODEL_REPLICATOR(cMeshBlended))) return 0;
    const uint16_t first = target->GetBone(0);
    if (first == MESH_NO_BONE) return 0;
    if (!OwnsDecalBuffer())
    {
        const int buffer = decalManager->FindFreeBuffer(this, decal->shader, mesh);
        // The index must fit 16 bits and differ from the value that marks "no buffer".
        if (buffer < 0 || buffer >= MODEL_STATIC_NO_DECAL_BUFFER) return 0;
        m_wDecalBuffer = static_cast<uint16_t>(buffer);
    }
    // Another model may have posed the shared bones last, so the pose comes before GetTM.
    Pose();
    m4x4 inverse = InvMat(bones[first]->GetTM());
    const tVect3 localPosition = position * inverse;
    // Without translation the matrix only turns the normal. For an unrotated bone at (10,0,0),
    // position (12,0,0) becomes (2,0,0), while normal (0,0,1) stays as it is.
    inverse[3][0] = inverse[3][1] = inverse[3][2] = 0.0f;
    const tVect3 localNormal = normal * inverse;
    return target->AddDecal(localPosition, localNormal, style, bones, m_wDecalBuffer);
}
