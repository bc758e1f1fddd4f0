// cAnimBlendControl: a bone's pose mixed from the sub-clips of a blended clip.
#include "quorblet/anim_blend_control.h"

#include "quorblet/anim_clip.h"

QB_REGISTER_MODEL_CLASS(cAnimBlendControl, "AnimBlendControl", &MODEL_REPLICATOR(cAnimControl), 32, 8);

// Set by Transform to a nested blended clip for the length of one call, so that the control
// underneath mixes that clip's sub-clips; null makes a control fall back on its own m_pParent.
cModelAnimBone* cAnimBlendControl::m_pAnimCanvas = nullptr;

namespace
{
// Weighted sums of one bone's pose.
struct tPoseSum
{
    tVect3 position = nullVect;
    tQuat rotation = zeroQuat;
    tVect3 scale = nullVect;
    float positionWeight = 0.0f, rotationWeight = 0.0f, scaleWeight = 0.0f;

    void Add(uint16_t wrote, float w, const tVect3& p, const tQuat& r, const tVect3& s, const tQuat& incoming)
    {
        if (wrote & ANIM_WROTE_POSITION) position += p * w, positionWeight += w;
        if (wrote & ANIM_WROTE_ROTATION)
        {
            // r and -r are the same rotation, so a quaternion facing away from the incoming one is
            // added negated; otherwise two nearly equal rotations of opposite sign would cancel
            // out.
            rotation += Dot(r, incoming) < 0.0f ? r * -w : r * w;
            rotationWeight += w;
        }
        if (wrote & ANIM_WROTE_SCALE) scale += s * w, scaleWeight += w;
    }
    void Write(tVect3& p, tQuat& r, tVect3& s) const
    {
        // Divides by the weights that really wrote this component: with 0.5 and 0.25 the shares
        // are 2/3 and 1/3. A component without weight keeps the caller's value.
        if (positionWeight != 0.0f) p = position * (1.0f / positionWeight);
        if (scaleWeight != 0.0f) s = scale * (1.0f / scaleWeight);
        if (rotationWeight == 0.0f) return;
        r = rotation * (1.0f / rotationWeight);
        QuatNor(r);
    }
};
} // namespace

// Recurses through nested blends by way of m_pAnimCanvas, which is saved on entry and restored
// before returning, so the caller's remaining sub-clips are unaffected. The result is the union of
// what the sub-clips wrote.
uint16_t cAnimBlendControl::Transform(float phase, tVect3& position, tQuat& rotation, tVect3& scale,
                                      cBone* bone, int)
{
    cModelAnimBone* const canvas = m_pAnimCanvas;
    const cModelAnimBone* clip = canvas ? canvas : m_pParent;
    if (!clip || !clip->IsKindOf(MODEL_REPLICATOR(cModelAnimBlender))) return 0;
    const auto* blender = static_cast<const cModelAnimBlender*>(clip);
    tPoseSum sum;
    uint16_t mask = 0;
    for (int i = 0; i < blender->GetSubAnimCount(); ++i)
    {
        cModelAnimBone* sub = blender->GetSubAnim(i);
        const float w = blender->GetSubAnimWeight(i);
        cAnimControl* control = sub && w > 0.0f ? sub->GetControl(m_nIndex) : nullptr;
        if (!control) continue;
        m_pAnimCanvas = sub->IsKindOf(MODEL_REPLICATOR(cModelAnimBlender)) ? sub : nullptr;
        // Each sub-clip starts from the incoming pose, not from its predecessor's result.
        tVect3 p = position, s = scale;
        tQuat r = rotation;
        const uint16_t wrote = control->Transform(phase, p, r, s, bone, 0);
        mask |= wrote;
        sum.Add(wrote, w, p, r, s, rotation);
    }
    sum.Write(position, rotation, scale);
    m_pAnimCanvas = canvas;
    return mask;
}
