// cBoneLimbTarget: the limb's names, lengths and twists; its bone record, its "limb_info" item,
// resolving the names, clones and copies.
#include "quorblet/bone_limb_target.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/data_item.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"

#include <cmath>
#include <cstring>

namespace
{
// "limb_info": the three bone names, then the two lengths and the two twist angles.
constexpr int LIMB_INFO_NAMES = 3;
constexpr int LIMB_INFO_FIELDS = 7;
constexpr float LIMB_DEG_TO_RAD = 0.017453292f;

// The rotation about X by the angle in degrees.
m3x3 TwistAboutX(float degrees)
{
    const float c = std::cos(degrees * LIMB_DEG_TO_RAD), s = std::sin(degrees * LIMB_DEG_TO_RAD);
    return {1, 0, 0, 0, c, s, 0, -s, c};
}

bool IsFiniteTwist(const m3x3& twist)
{
    for (const auto& row : twist.m)
        for (float value : row)
            if (!std::isfinite(value)) return false;
    return true;
}

// A custom item of three texts and four floats, each with a value.
bool IsLimbInfo(const cDataItem* item)
{
    if (!item || item->GetType() != cDataItem::CUSTOM) return false;
    const auto* row = static_cast<const cDataItemCustom*>(item);
    if (row->GetSubItemCount() < LIMB_INFO_FIELDS) return false;
    for (int field = 0; field < LIMB_INFO_FIELDS; ++field)
    {
        const cDataItem* value = row->GetSubItem(field);
        const cDataItem::Type type = value ? value->GetType() : cDataItem::UNKNOWN;
        const bool text = type == cDataItem::STRING || type == cDataItem::LITERAL;
        if ((field < LIMB_INFO_NAMES ? !text : type != cDataItem::FLOAT) || value->GetItemCount() < 1)
            return false;
    }
    return true;
}

const char* BoneNameOf(const cBoneStatic& bone)
{
    return bone.GetName() ? bone.GetName() : "";
}
} // namespace

cBoneLimbTarget::~cBoneLimbTarget()
{
    ReleaseLimb();
}

void cBoneLimbTarget::ReleaseLimb()
{
    for (int which = 0; which < LIMB_BONES; ++which)
        SetLimbName(which, nullptr);
    if (m_pBoneIndices && !m_bSharedIndices) cDebugSystem::SafeFree(m_pBoneIndices);
    m_pBoneIndices = nullptr;
    m_bSharedIndices = false;
}

void cBoneLimbTarget::SetLimbName(int which, const char* name)
{
    if (m_szLimbNames[which]) cDebugSystem::SafeFree(m_szLimbNames[which]);
    m_szLimbNames[which] = name && *name ? cDebugSystem::sstrdup_dbg(name) : nullptr;
}

int cBoneLimbTarget::Load(cModelFileLoad* file)
{
    ReleaseLimb();
    if (!cBone::Load(file)) return 0;
    ResetFlag(BONE_IK_ACTIVE);
    char names[LIMB_BONES][MODEL_STRING_MAX + 2];
    float lengths[2];
    m3x3 twists[2];
    for (auto& name : names)
        if (!file->ReadStaticString(name))
        {
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Limb target '%s': bone names cut short\n",
                                    BoneNameOf(*this));
            return 0;
        }
    if (file->Read(lengths, 2) != 2 || file->Read(twists, 2) != 2)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Limb target '%s': lengths or twists cut short\n",
                                BoneNameOf(*this));
        return 0;
    }
    if (!std::isfinite(lengths[0]) || !std::isfinite(lengths[1]) || !IsFiniteTwist(twists[0]) ||
        !IsFiniteTwist(twists[1]))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Limb target '%s': lengths or twists are no numbers\n",
                                BoneNameOf(*this));
        return 0;
    }
    for (int which = 0; which < LIMB_BONES; ++which)
        SetLimbName(which, names[which]);
    m_fUpperLength = lengths[0];
    m_fLowerLength = lengths[1];
    m_mUpperTwist = twists[0];
    m_mLowerTwist = twists[1];
    return 1;
}

void cBoneLimbTarget::Save(cModelFileSave* file) const
{
    cBone::Save(file);
    for (const char* name : m_szLimbNames)
        file->WriteString(name);
    file->Write(m_fUpperLength);
    file->Write(m_fLowerLength);
    file->Write(m_mUpperTwist);
    file->Write(m_mLowerTwist);
}

int cBoneLimbTarget::Create(cDataItemNode* node)
{
    if (!cBone::Create(node)) return 0;
    const cDataItem* limb = node->Get("limb_info");
    if (!IsLimbInfo(limb))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Limb target '%s': no limb information (\"limb_info\")\n",
                                BoneNameOf(*this));
        return 0;
    }
    ReleaseLimb();
    for (int which = 0; which < LIMB_BONES; ++which)
        SetLimbName(which, DataItemText(limb, which, 0));
    m_fUpperLength = DataItemFloat(limb, 3, 0);
    m_fLowerLength = DataItemFloat(limb, 4, 0);
    m_mUpperTwist = TwistAboutX(DataItemFloat(limb, 5, 0));
    m_mLowerTwist = TwistAboutX(DataItemFloat(limb, 6, 0));
    return 1;
}

int cBoneLimbTarget::PostLoad()
{
    if (!cBone::PostLoad()) return 0;
    if (!m_szLimbNames[LIMB_UPPER] && !m_szLimbNames[LIMB_LOWER] && !m_szLimbNames[LIMB_THIRD]) return 1;
    if (!m_pBoneIndices || m_bSharedIndices)
    {
        m_pBoneIndices = static_cast<uint16_t*>(cDebugSystem::SafeMalloc(LIMB_BONES * sizeof(uint16_t)));
        m_bSharedIndices = false;
    }
    for (int which = 0; which < LIMB_BONES; ++which)
    {
        const int index = m_pSkeleton ? m_pSkeleton->GetBoneIndex(m_szLimbNames[which]) : -1;
        m_pBoneIndices[which] = index >= 0 ? static_cast<uint16_t>(index) : NO_LIMB_BONE;
    }
    return 1;
}

cBoneStatic* cBoneLimbTarget::Clone(cBoneSkeleton* skeleton, int copyName)
{
    auto* copy = static_cast<cBoneLimbTarget*>(cBone::Clone(skeleton, copyName));
    if (!copy) return nullptr;
    copy->m_fUpperLength = m_fUpperLength;
    copy->m_fLowerLength = m_fLowerLength;
    copy->m_mUpperTwist = m_mUpperTwist;
    copy->m_mLowerTwist = m_mLowerTwist;
    copy->m_nParentSpace = m_nParentSpace;
    if (!copyName)
    {
        copy->m_pBoneIndices = m_pBoneIndices;
        copy->m_bSharedIndices = true;
        return copy;
    }
    // A clone with names of its own owns all its data.
    for (int which = 0; which < LIMB_BONES; ++which)
        copy->SetLimbName(which, m_szLimbNames[which]);
    if (m_pBoneIndices)
    {
        copy->m_pBoneIndices =
            static_cast<uint16_t*>(cDebugSystem::SafeMalloc(LIMB_BONES * sizeof(uint16_t)));
        std::memcpy(copy->m_pBoneIndices, m_pBoneIndices, LIMB_BONES * sizeof(uint16_t));
    }
    return copy;
}

void cBoneLimbTarget::Copy(cBoneStatic* source)
{
    if (!source || !source->IsKindOf(MODEL_REPLICATOR(cBoneLimbTarget)) || source == this) return;
    const auto& limb = *static_cast<const cBoneLimbTarget*>(source);
    m_fUpperLength = limb.m_fUpperLength;
    m_fLowerLength = limb.m_fLowerLength;
    m_mUpperTwist = limb.m_mUpperTwist;
    m_mLowerTwist = limb.m_mLowerTwist;
    for (int which = 0; which < LIMB_BONES; ++which)
        SetLimbName(which, limb.m_szLimbNames[which]);
}
