// cModelDef: the instances it makes and the clip bounds sampled on one of them.
#include "quorblet/model_def.h"

#include "quorblet/anim_clip.h"
#include "quorblet/model_mesh.h"
#include "quorblet/model_part.h"

// Makes mesh instances of a definition and has clip bounds worked out on one of them.
// CreateInstance falls back to a plain cModelMesh when the named class is not found, is no mesh or
// is ruled out by the flags. Create runs before AddInstance, so an instance is filled before it is
// listed.
cModelMesh* cModelDef::CreateInstance(unsigned flags)
{
    const cModelReplicator* named =
        m_szMeshClass && !(flags & MODEL_MESH_PLAIN_CLASS) ? cModelReplicator::Find(m_szMeshClass) : nullptr;
    cModelMesh* instance = named && named->IsKindOf(MODEL_REPLICATOR(cModelMesh))
                               ? CreateModelFromReplicator<cModelMesh>(named)
                               : nullptr;
    if (!instance) instance = static_cast<cModelMesh*>(cModelMesh::CreateModel());
    if (!instance) return nullptr;
    instance->Create(this, flags);
    AddInstance(instance);
    return instance;
}

void cModelDef::GenerateAnimBounds(cModel* instance)
{
    if (!instance || !IsFlagSet(MODEL_DEF_ANIM_BOUNDS)) return;
    for (int p = 0; p < instance->GetPartCount(); ++p)
    {
        cModelPart* part = instance->GetPart(p);
        for (int a = 0; a < part->GetAnimCount(); ++a)
        {
            cModelAnim* clip = part->GetAnim(a);
            // The kind test makes the static_cast below valid; empty slots and clips of other
            // kinds are passed over.
            if (!clip || !clip->IsKindOf(MODEL_REPLICATOR(cModelAnimBone))) continue;
            part->SetAnim(a, 0.0f, 0.0f, 0);
            static_cast<cModelAnimBone*>(clip)->GenerateBound(part);
        }
    }
}
