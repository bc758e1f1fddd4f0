// The four rotation rules of link controls: pelvis frame, parent-Z frame, parent-X frame and
// second-bone frame.
#include "dyna_link_rule.h"

#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"

#include <cstring>

namespace
{
// Turns a link's direction into a full rotation. Rotation puts the direction in row 0, lets the
// chosen rule derive rows 1 and 2 by cross products with a second axis, then applies the bone's
// scale and remembers the result. A rule that lacks its input returns null, and the remembered
// matrix is used instead.
constexpr const char* kDynaRulePelvisName = "BipPelvis";

bool DynaRuleIsNamed(const cBoneStatic* bone, const char* name)
{
    return bone && bone->GetName() && std::strcmp(bone->GetName(), name) == 0;
}

// Row `row` of the bone's parent's world transform; the world axis without a parent.
tVect3 DynaRuleParentAxis(cBoneStatic* bone, int row)
{
    return bone->GetParent() ? bone->GetParent()->GetTM().Row(row) : i3x3.Row(row);
}

void DynaRuleSetRows(m3x3& rows, const tVect3& r1, const tVect3& r2)
{
    rows.SetRow(1, r1);
    rows.SetRow(2, r2);
}

class cDynaRulePelvis : public cDynaLinkRule
{
    cBoneStatic* Rows(const tDynaLinkPose& pose, m3x3& rows) override
    {
        cBoneStatic* b = pose.bone;
        // A bone of this name borrows the pelvis of its skeleton, whose children and scale are
        // then used.
        if (DynaRuleIsNamed(b, "NewBase"))
            b = b->GetBoneSkel() ? b->GetBoneSkel()->GetBone(kDynaRulePelvisName) : nullptr;
        if (!b) return nullptr;
        const tVect3& r0 = pose.direction;
        if (DynaRuleIsNamed(b, kDynaRulePelvisName))
        {
            // The legs' sides give the pelvis's cross axis; without them the last result stands.
            if (b->GetChildrenCount() < 3) return nullptr;
            // t runs from child 2 to child 1. With t = (0,1,0) and the direction (1,0,0), r2 is
            // (0,0,1), and r2 x r0 gives r1 = (0,1,0), at right angles to the direction even when
            // t is not.
            const tVect3 t = Unit(b->GetChild(1)->GetPosRel() - b->GetChild(2)->GetPosRel());
            const tVect3 r2 = Unit(Cross(r0, t));
            DynaRuleSetRows(rows, Unit(Cross(r2, r0)), r2);
            return b;
        }
        const tVect3 r1 = Unit(Cross(DynaRuleParentAxis(b, 2), r0));
        DynaRuleSetRows(rows, r1, Unit(Cross(r0, r1)));
        return b;
    }
};

class cDynaRuleParentZ : public cDynaLinkRule
{
    cBoneStatic* Rows(const tDynaLinkPose& pose, m3x3& rows) override
    {
        if (DynaRuleIsNamed(pose.bone, kDynaRulePelvisName)) return nullptr;
        // For a direction of (1,0,0) and a parent Z of (0,0,1), r1 is (0,-1,0) and r2 is (0,0,-1):
        // half a turn about the direction from what the pelvis rule gives a bone other than the
        // pelvis.
        const tVect3 r1 = Unit(Cross(pose.direction, DynaRuleParentAxis(pose.bone, 2)));
        DynaRuleSetRows(rows, r1, Unit(Cross(pose.direction, r1)));
        return pose.bone;
    }
};

class cDynaRuleParentX : public cDynaLinkRule
{
    cBoneStatic* Rows(const tDynaLinkPose& pose, m3x3& rows) override
    {
        // t is the normal of the bend between parent and link, and row 2 ends up along it. A
        // parent X of (1,0,0) and a direction of (0,1,0) give t = (0,0,1), r1 = (-1,0,0) and r2 =
        // (0,0,1).
        const tVect3 t = Unit(Cross(DynaRuleParentAxis(pose.bone, 0), pose.direction));
        const tVect3 r1 = Unit(Cross(t, pose.direction));
        DynaRuleSetRows(rows, r1, Unit(Cross(pose.direction, r1)));
        return pose.bone;
    }
};

class cDynaRuleBone2 : public cDynaLinkRule
{
    cBoneStatic* Rows(const tDynaLinkPose& pose, m3x3& rows) override
    {
        if (!pose.bone2) return nullptr;
        const tVect3 r1 = Unit(Cross(pose.direction, pose.bone2->GetTM().Row(0)));
        DynaRuleSetRows(rows, r1, Unit(Cross(pose.direction, r1)));
        return pose.bone;
    }
};
} // namespace

m3x3 cDynaLinkRule::Rotation(const tDynaLinkPose& pose)
{
    m3x3 rows = i3x3;
    rows.SetRow(0, pose.direction);
    cBoneStatic* scaled = pose.bone ? Rows(pose, rows) : nullptr;
    // Before the first success this is the identity; later it is the last matrix with its scale
    // already applied.
    if (!scaled) return m_last;
    const tVect3 scale = scaled->GetScale();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            rows.m[row][column] *= scale[column];
    m_last = rows;
    return rows;
}

std::unique_ptr<cDynaLinkRule> MakeDynaLinkRule(unsigned type)
{
    switch (type)
    {
    case 1:
        return std::make_unique<cDynaRulePelvis>();
    case 2:
        return std::make_unique<cDynaRuleParentZ>();
    case 3:
        return std::make_unique<cDynaRuleParentX>();
    case 4:
        return std::make_unique<cDynaRuleBone2>();
    default:
        return nullptr;
    }
}
