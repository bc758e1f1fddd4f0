// cModelAnimBone: what a clip does to the part that plays it: its controls given to the part's
// bones, and the bounds sampled over the clip.
#include "quorblet/anim_clip.h"

#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/model_part.h"

#include <algorithm>

namespace
{
constexpr float BOUND_SAMPLES_PER_SECOND = 4.0f;
constexpr float BOUND_SAMPLE_STEP = 1.0f / BOUND_SAMPLES_PER_SECOND;
constexpr float EMPTY_SAMPLE_HALF_SIZE = 0.1f;
} // namespace

void cModelAnimBone::Apply(cModelPart* part)
{
    for (int i = 0; i < part->GetBoneCount(); ++i)
    {
        cAnimControl* control = GetControl(i);
        if (control)
            part->GetBone(i)->SetAnimControl(control);
        else
            part->GetBone(i)->ReleaseAnimControl();
    }
}

void cModelAnimBone::GenerateBound(cModelPart* part)
{
    // A clone shares its source's boxes: they are generated on the source.
    cBone* base = part->GetBaseBone();
    if (!base || IsClone()) return;
    if (m_pBounds) cDebugSystem::SafeFree(m_pBounds);
    const float samples = std::min(m_fLength * BOUND_SAMPLES_PER_SECOND, 65535.0f);
    m_nBounds = static_cast<uint16_t>(std::max(1.0f, samples));
    m_pBounds = static_cast<tAABB*>(cDebugSystem::SafeMalloc(m_nBounds * static_cast<int>(sizeof(tAABB))));
    cBoneSkeleton* skeleton = base->GetBoneSkel();
    if (skeleton) skeleton->SaveState();
    Apply(part);
    const m4x4 toBase = InvMat(base->GetTM());
    for (int i = 0; i < m_nBounds; ++i)
    {
        part->CalcBound(m_pBounds[i], toBase);
        if (IsBoxDegenerate(m_pBounds[i])) m_pBounds[i] = tAABB(nullVect, EMPTY_SAMPLE_HALF_SIZE);
        part->Update(BOUND_SAMPLE_STEP);
    }
    part->StopAnimation(1, 0);
    if (skeleton) skeleton->RestoreState();
}
