// The rotation rules of link controls: each builds the bone's world rotation from the link's
// direction and a second axis taken from the pose, and keeps its last result for the cases
// where the pose lacks what it needs.
#pragma once

#include "quorblet/matrix.h"
#include "quorblet/vector.h"

#include <memory>

class cBone;
class cBoneStatic;

// What a rule reads: the link's bones and the unit direction from its first to its second end.
struct tDynaLinkPose
{
    cBone* bone;
    cBone* bone2;
    tVect3 direction;
};

class cDynaLinkRule
{
public:
    virtual ~cDynaLinkRule() = default;
    // The rotation, its columns scaled by the world scale of the bone the rule follows.
    m3x3 Rotation(const tDynaLinkPose& pose);

protected:
    // Rows 1 and 2 from row 0 (the direction); the bone whose scale applies, or null when the
    // pose lacks what the rule needs (the last result stands then).
    virtual cBoneStatic* Rows(const tDynaLinkPose& pose, m3x3& rows) = 0;

private:
    m3x3 m_last = i3x3;
};

// The rule of a rotation type 1 to 4; null for any other.
std::unique_ptr<cDynaLinkRule> MakeDynaLinkRule(unsigned type);
