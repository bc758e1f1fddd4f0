// cBoneBipBody: the biped body bone and its pelvis height.
#include "quorblet/anim_control.h"
#include "quorblet/bone_kinds.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/data_item.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"

// Extends the plain bone with a pelvis height that is stored after the base record, can be set
// from a data item and is copied to clones. When an animation writes the position, its y is
// multiplied by the skeleton's pelvis height: a key of 2 under a height of 0.9 gives 1.8.
QB_REGISTER_MODEL_CLASS(cBoneBipBody, "BoneBipBody", &MODEL_REPLICATOR(cBone), 32, 8);

int cBoneBipBody::Load(cModelFileLoad* file)
{
    if (!cBone::Load(file)) return 0;
    // Read into a local, so a record that ends early leaves the member unchanged.
    float height = 0.0f;
    if (file->Read(&height, 1) != 1)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Bone record of '%s' ends before its pelvis height\n",
                                GetName() ? GetName() : "");
        return 0;
    }
    m_fPelvisHeight = height;
    return 1;
}

void cBoneBipBody::Save(cModelFileSave* file) const
{
    cBone::Save(file);
    file->Write(m_fPelvisHeight);
}

int cBoneBipBody::Create(cDataItemNode* node)
{
    if (!cBone::Create(node)) return 0;
    // Without a pelvis item the height keeps the value it had.
    if (const cDataItem* pelvis = node->Get("pelvis")) m_fPelvisHeight = DataItemFloat(pelvis, 0, 0);
    return 1;
}

cBoneStatic* cBoneBipBody::Clone(cBoneSkeleton* skeleton, int copyName)
{
    auto* copy = static_cast<cBoneBipBody*>(cBone::Clone(skeleton, copyName));
    if (copy) copy->m_fPelvisHeight = m_fPelvisHeight;
    return copy;
}

int cBoneBipBody::UpdateAnimation()
{
    const int wrote = cBone::UpdateAnimation();
    // Only a height the animation just wrote: scaling a kept one again would compound.
    if ((wrote & ANIM_WROTE_POSITION) && m_pSkeleton) m_vPosRel.y *= m_pSkeleton->GetPelvisHeight();
    return wrote;
}
