// cLimbSolver: the two-bone limb by the law of cosines, with optional elbow limits.
#include "quorblet/limb_solver.h"

#include "quorblet/anim_clip.h"
#include "quorblet/phys_math.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float LIMB_REACH = 0.99999f; // a goal out of reach is pulled in to this part of it
constexpr float LIMB_FOLD = 1.0001f;   // a goal too close is pushed out this much past the fold
constexpr float LIMB_DEGREES = 57.295776f;
constexpr float LIMB_PI = 3.14159265f;
// How far the hint's part across the goal direction may be from unit length: further off, the
// elbow would leave the bones' lengths.
constexpr float LIMB_HINT_TOLERANCE = 0.01f;

float ClampedAcos(float cosine)
{
    return std::acos(std::clamp(cosine, -1.0f, 1.0f));
}

// The rotation rows of the transform.
void SetFrame(m4x4& transform, const tVect3& x, const tVect3& y, const tVect3& z)
{
    transform.SetRow(0, x);
    transform.SetRow(1, y);
    transform.SetRow(2, z);
}

// The frame of a bone along x, oriented by the hint and twisted about x.
void SetTwistedFrame(m4x4& transform, const tVect3& x, const tVect3& hint, const m3x3& twist)
{
    const tVect3 z0 = x ^ hint;
    SetFrame(transform, x, hint * twist[1][1] + z0 * twist[1][2], hint * twist[2][1] + z0 * twist[2][2]);
}
} // namespace

bool cLimbSolver::HasUsableLengths() const
{
    return std::isfinite(m_fUpperLength) && std::isfinite(m_fLowerLength) && m_fUpperLength >= MIN_DISTANCE &&
           m_fLowerLength >= MIN_DISTANCE;
}

bool cLimbSolver::HasUsableHint() const
{
    if (!IsFinite(m_vHint)) return false;
    const tVect3 toGoal = m_mGoal.Row(3) - m_mUpper.Row(3);
    const float distance = VectLen(toGoal);
    // A goal on the shoulder is refused by CheckGoal, whatever the hint.
    if (!(distance > MIN_DISTANCE)) return true;
    return std::fabs(VectLen(m_vHint ^ (toGoal / distance)) - 1.0f) <= LIMB_HINT_TOLERANCE;
}

int cLimbSolver::Solve()
{
    // A goal on the shoulder, a bone of no length or a hint along the goal gives no direction to
    // divide by or to bend the elbow to; a goal that is no finite point none to reach: the limb
    // keeps what it had.
    if (!HasUsableLengths() || !IsFinite(m_mGoal.Row(3)) || !IsFinite(m_mUpper.Row(3)) || !HasUsableHint())
        return 0;
    const m4x4 lastEnd = m_mEnd;
    m_mEnd = m_mGoal;
    if (CheckGoal() == 1)
    {
        m_mEnd = lastEnd;
        return 0;
    }
    ConstructElbowCircle();
    FindElbowPosition();
    ConstructTM();
    if (m_bLimits) CheckValidity();
    return 1;
}

int cLimbSolver::CheckGoal()
{
    const tVect3 shoulder = m_mUpper.Row(3);
    m_vGoalOffset = m_mGoal.Row(3) - shoulder;
    m_fGoalDistance = VectLen(m_vGoalOffset);
    if (!(m_fGoalDistance > MIN_DISTANCE)) return 1;
    const float a = m_fUpperLength, b = m_fLowerLength;
    float reach;
    if (m_fGoalDistance >= a + b)
        reach = (a + b) * LIMB_REACH;
    else if (m_fGoalDistance > std::fabs(a - b))
    {
        m_mEnd.SetRow(3, m_mGoal.Row(3));
        return 0;
    }
    else
        reach = std::fabs(a - b) * LIMB_FOLD;
    m_vGoalOffset *= reach / m_fGoalDistance;
    m_fGoalDistance = reach;
    m_mGoal.SetRow(3, shoulder + m_vGoalOffset);
    m_mEnd.SetRow(3, shoulder + m_vGoalOffset);
    return 2;
}

int cLimbSolver::ConstructElbowCircle()
{
    const float a = m_fUpperLength, b = m_fLowerLength, r = m_fGoalDistance;
    float c = (a * a + r * r - b * b) / a / r * 0.5f;
    // Rounding can put a goal pulled in to the limb's reach just past it; the elbow then lies
    // on the line, not on a circle left from another limb.
    const int clamped = c > 1.0f;
    if (clamped) c = 1.0f;
    m_vCircleCentre = m_mUpper.Row(3) + m_vGoalOffset * (c * a / r);
    m_fCircleRadius = ApproxSqrt(1.0f - c * c) * a;
    return clamped;
}

int cLimbSolver::FindElbowPosition()
{
    const tVect3 across = (m_vHint ^ (m_vGoalOffset / m_fGoalDistance)) * m_fCircleRadius;
    m_mLower.SetRow(3, m_nElbowSide ? m_vCircleCentre + across : m_vCircleCentre - across);
    return 0;
}

int cLimbSolver::ConstructTM()
{
    const tVect3 shoulder = m_mUpper.Row(3), elbow = m_mLower.Row(3), end = m_mEnd.Row(3);
    SetTwistedFrame(m_mUpper, (elbow - shoulder) / m_fUpperLength, m_vHint, m_mUpperTwist);
    SetTwistedFrame(m_mLower, (end - elbow) / m_fLowerLength, m_vHint, m_mLowerTwist);
    return 0;
}

int cLimbSolver::CheckValidity()
{
    const float angle = ClampedAcos(-(m_mUpper.Row(0) | m_mLower.Row(0)));
    if (angle < m_fMinAngle)
    {
        BendElbowTo(LIMB_PI - m_fMinAngle);
        return 1;
    }
    if (angle > m_fMaxAngle)
    {
        BendElbowTo(LIMB_PI - m_fMaxAngle);
        return 2;
    }
    return 0;
}

void cLimbSolver::PlaceLower(float bend)
{
    const tVect3 upperX = m_mUpper.Row(0);
    // The limb folds toward the upper bone's Z axis with the elbow on the positive side, away
    // from it on the negative side.
    const float side = m_nElbowSide ? 1.0f : -1.0f;
    const tVect3 lowerX = Unit(upperX * std::cos(bend) + m_mUpper.Row(2) * (side * std::sin(bend)));
    SetFrame(m_mLower, lowerX, m_vHint, lowerX ^ m_vHint);
    const tVect3 elbow = m_mUpper.Row(3) + upperX * m_fUpperLength;
    m_mLower.SetRow(3, elbow);
    m_mEnd.SetRow(3, elbow + lowerX * m_fLowerLength);
}

void cLimbSolver::BendElbowTo(float bend)
{
    PlaceLower(bend);
    const tVect3 toEnd = Unit(m_mEnd.Row(3) - m_mUpper.Row(3));
    const tVect3 toGoal = Unit(m_vGoalOffset);
    // Signed about the hint, so that the swing turns the end toward the goal on either side.
    const float swing = std::atan2((toEnd ^ toGoal) | m_vHint, toEnd | toGoal);
    m3x3 turn;
    AxisAngleToMat3x3(m_vHint, turn, swing * LIMB_DEGREES);
    const m3x3 upper = Mat4x4ToMat3x3(m_mUpper) * turn;
    SetFrame(m_mUpper, upper.Row(0), upper.Row(1), upper.Row(2));
    PlaceLower(bend);
}
