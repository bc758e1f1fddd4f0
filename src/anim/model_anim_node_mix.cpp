// The blending and the additive blend-tree nodes: they mix what their children write for a bone.
#include "quorblet/model_anim_node.h"

#include "quorblet/anim_control.h"

#include "model_anim_node_leaf.h"
#include "model_anim_node_math.h"

QB_REGISTER_MODEL_CLASS(cModelAnimNodeBlend, "ModelAnimNodeBlend", &MODEL_REPLICATOR(cModelAnimNode), 32, 8);
QB_REGISTER_MODEL_CLASS(cModelAnimNodeAdd, "ModelAnimNodeAdd", &MODEL_REPLICATOR(cModelAnimNode), 32, 8);

inline uint16_t cModelAnimNode::EvaluateChild(cModelAnimNode& child, tVect3& position, tQuat& rotation,
                                              tVect3& scale, tVect3& velocity, cBone* bone)
{
    switch (child.m_eKind)
    {
    case NODE_BLEND:
        return static_cast<cModelAnimNodeBlend&>(child).Transform(position, rotation, scale, velocity, bone);
    case NODE_ADD:
        return static_cast<cModelAnimNodeAdd&>(child).Transform(position, rotation, scale, velocity, bone);
    default:
        cAnimControl* control = child.LeafControl(bone);
        return control ? child.SampleLeaf(*control, position, rotation, scale, velocity, bone) : 0;
    }
}

void cModelAnimNodeBlend::SetWeightPercentage(int percentage)
{
    StoreWeight(static_cast<float>(percentage) * 0.01f);
}

void cModelAnimNodeBlend::RefreshChildWeights()
{
    if (m_nChildWeightEdits == s_nTreeEdits) return;
    m_nChildWeightEdits = s_nTreeEdits;
    float sum = 0.0f;
    for (int i = 0; i < m_children.Count(); ++i)
        if (m_children[i]) sum += m_children[i]->GetWeight();
    m_fChildWeightSum = sum;
    if (sum == 0.0f) return;
    m_fChildWeightScale = 1.0f / sum;
    m_fChildWeightScaleRotation = AnimNodeRotationFactor(m_fChildWeightScale);
}

uint16_t cModelAnimNodeBlend::EvaluateUndivided(tVect3& position, tQuat& rotation, tVect3& scale,
                                                tVect3& velocity, cBone* bone)
{
    // The children still sample (a leaf records its pose in its channel); their outputs are dropped.
    tVect3 childPosition = position, childScale = scale, childVelocity = velocity;
    tQuat childRotation = rotation;
    for (int i = 0; i < m_children.Count(); ++i)
        if (m_children[i])
            EvaluateChild(*m_children[i], childPosition, childRotation, childScale, childVelocity, bone);
    return 0;
}

uint16_t cModelAnimNodeBlend::Transform(tVect3& position, tQuat& rotation, tVect3& scale, tVect3& velocity,
                                        cBone* bone)
{
    if (IsSilent()) return 0;
    // Every child counts, enabled or not; the sum does not change while they are evaluated.
    RefreshChildWeights();
    if (m_fChildWeightSum == 0.0f) return EvaluateUndivided(position, rotation, scale, velocity, bone);
    tVect3 posSum = nullVect, scaleSum = nullVect, velocitySum = nullVect;
    tQuat rotSum = zeroQuat;
    uint16_t mask = 0;
    for (int i = 0; i < m_children.Count(); ++i)
    {
        cModelAnimNode* child = m_children[i];
        if (!child) continue;
        const uint16_t wrote = EvaluateChild(*child, position, rotation, scale, velocity, bone);
        mask |= wrote;
        if (wrote & ANIM_WROTE_POSITION) posSum += position;
        if (wrote & ANIM_WROTE_ROTATION)
            rotSum = Dot(rotSum, rotation) < 0.0f ? rotSum - rotation : rotSum + rotation;
        if (wrote & ANIM_WROTE_SCALE) scaleSum += scale;
        // A child that keys nothing of this bone left the velocity as it found it.
        if (wrote) velocitySum += velocity;
    }
    const float k = m_fChildWeightScale;
    if (mask & ANIM_WROTE_POSITION) position = posSum * k;
    if (mask & ANIM_WROTE_ROTATION)
    {
        rotation = AnimNodeWeighted(rotSum, k, m_fChildWeightScaleRotation);
        AnimNodeNormalise(rotation);
    }
    if (mask & ANIM_WROTE_SCALE) scale = scaleSum * k;
    if (mask) velocity = velocitySum * k;
    return mask;
}

uint16_t cModelAnimNodeAdd::Transform(tVect3& position, tQuat& rotation, tVect3& scale, tVect3& velocity,
                                      cBone* bone)
{
    if (IsSilent()) return 0;
    tVect3 posSum = nullVect, scaleSum = nullVect, velocitySum = nullVect;
    tQuat rotSum = wUnitQuat;
    uint16_t mask = 0;
    // The rotation as a mixing child normalised it: the only rotation so far, taken at full
    // weight (times the identity, exactly). Normalising it again would change only its rounding.
    bool normalised = false;
    for (int i = 0; i < m_children.Count(); ++i)
    {
        cModelAnimNode* child = m_children[i];
        if (!child) continue;
        const float w = child->GetWeight();
        const uint16_t wrote = EvaluateChild(*child, position, rotation, scale, velocity, bone);
        if (wrote & ANIM_WROTE_POSITION)
        {
            posSum += position * w;
            position = posSum;
        }
        if (wrote & ANIM_WROTE_ROTATION)
        {
            // A full weight takes the rotation as it is, as QuatSlerp would.
            const bool full = w > ANIM_NODE_FULL_WEIGHT;
            normalised = full && IsMixing(*child) && !(mask & ANIM_WROTE_ROTATION);
            rotSum = (full ? rotation : QuatSlerp(wUnitQuat, rotation, w)) * rotSum;
            rotation = rotSum;
        }
        if (wrote & ANIM_WROTE_SCALE)
        {
            scaleSum += scale * w;
            scale = scaleSum;
        }
        if (wrote) velocitySum += velocity * w;
        mask |= wrote;
    }
    if (mask) velocity = velocitySum;
    if (!normalised) AnimNodeNormalise(rotation);
    return mask;
}
