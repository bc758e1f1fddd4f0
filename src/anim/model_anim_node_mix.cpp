// The blending and the additive blend-tree nodes: they mix what their children write for a bone.
#include "quorblet/model_anim_node.h"

#include "quorblet/anim_control.h"
#include "quorblet/bone.h"

#include "model_anim_node_math.h"

QB_REGISTER_MODEL_CLASS(cModelAnimNodeBlend, "ModelAnimNodeBlend", &MODEL_REPLICATOR(cModelAnimNode), 32, 8);
QB_REGISTER_MODEL_CLASS(cModelAnimNodeAdd, "ModelAnimNodeAdd", &MODEL_REPLICATOR(cModelAnimNode), 32, 8);

void cModelAnimNodeBlend::SetWeightPercentage(int percentage)
{
    m_fWeight = static_cast<float>(percentage) * 0.01f;
}

uint16_t cModelAnimNodeBlend::Transform(tVect3& position, tQuat& rotation, tVect3& scale, tVect3& velocity,
                                        cBone* bone)
{
    if (IsSilent()) return 0;
    // Children write into the outputs; a blend with nothing to divide by puts them back.
    const tVect3 inPosition = position, inScale = scale, inVelocity = velocity;
    const tQuat inRotation = rotation;
    m_vPosSum = nullVect;
    m_vScaleSum = nullVect;
    m_vVelocitySum = nullVect;
    m_qRotSum = zeroQuat;
    float weightSum = 0.0f;
    uint16_t mask = 0;
    for (int i = 0; i < m_children.Count(); ++i)
    {
        cModelAnimNode* child = m_children[i];
        if (!child) continue;
        weightSum += child->GetWeight();
        const uint16_t wrote = child->Transform(position, rotation, scale, velocity, bone);
        mask |= wrote;
        if (wrote & ANIM_WROTE_POSITION) m_vPosSum += position;
        if (wrote & ANIM_WROTE_ROTATION)
            m_qRotSum = Dot(m_qRotSum, rotation) < 0.0f ? m_qRotSum - rotation : m_qRotSum + rotation;
        if (wrote & ANIM_WROTE_SCALE) m_vScaleSum += scale;
        m_vVelocitySum += velocity;
    }
    if (weightSum == 0.0f)
    {
        position = inPosition;
        rotation = inRotation;
        scale = inScale;
        velocity = inVelocity;
        return 0;
    }
    const float k = 1.0f / weightSum;
    if (mask & ANIM_WROTE_POSITION) position = m_vPosSum * k;
    if (mask & ANIM_WROTE_ROTATION)
    {
        rotation = AnimNodeWeighted(m_qRotSum, k);
        AnimNodeNormalise(rotation);
    }
    if (mask & ANIM_WROTE_SCALE) scale = m_vScaleSum * k;
    velocity = m_vVelocitySum * k;
    return mask;
}

uint16_t cModelAnimNodeAdd::Transform(tVect3& position, tQuat& rotation, tVect3& scale, tVect3& velocity,
                                      cBone* bone)
{
    if (IsSilent()) return 0;
    m_vPosSum = nullVect;
    m_vScaleSum = nullVect;
    m_vVelocitySum = nullVect;
    m_qRotSum = wUnitQuat;
    uint16_t mask = 0;
    for (int i = 0; i < m_children.Count(); ++i)
    {
        cModelAnimNode* child = m_children[i];
        if (!child) continue;
        const float w = child->GetWeight();
        const uint16_t wrote = child->Transform(position, rotation, scale, velocity, bone);
        if (wrote & ANIM_WROTE_POSITION)
        {
            m_vPosSum += position * w;
            position = m_vPosSum;
        }
        if (wrote & ANIM_WROTE_ROTATION)
        {
            m_qRotSum = QuatSlerp(wUnitQuat, rotation, w) * m_qRotSum;
            rotation = m_qRotSum;
        }
        if (wrote & ANIM_WROTE_SCALE)
        {
            m_vScaleSum += scale * w;
            scale = m_vScaleSum;
        }
        m_vVelocitySum += velocity * w;
        mask |= wrote;
    }
    velocity = m_vVelocitySum;
    AnimNodeNormalise(rotation);
    return mask;
}
