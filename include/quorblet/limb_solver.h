// cLimbSolver: the analytic two-bone solver of arms and legs. Given the shoulder (or hip), the two
// bone lengths, a goal for the end of the limb and a hint that says where the elbow (or knee)
// points, it computes the world transforms of the upper and the lower bone. The caller sets the
// inputs, calls Solve and reads the outputs; one solver may serve many limbs in turn. Nothing here
// allocates or logs.
#pragma once

#include "quorblet/matrix.h"
#include "quorblet/vector.h"

class cLimbSolver
{
public:
    // Goals closer to the shoulder than this, and shorter bones, cannot be solved.
    static constexpr float MIN_DISTANCE = 0.0001f;

    cLimbSolver() = default;
    virtual ~cLimbSolver() = default;
    cLimbSolver(const cLimbSolver&) = default;
    cLimbSolver& operator=(const cLimbSolver&) = default;

    // Solves the limb: 1, or 0 when the goal lies on the shoulder, the goal or the shoulder is no
    // finite point, a bone length is zero or the hint is not usable (not a unit vector across the
    // goal direction, within 1%); the upper, lower and end transforms are then those of the last
    // solve.
    virtual int Solve();

    void SetShoulder(const tVect3& position) { m_mUpper.SetRow(3, position); }
    void SetGoal(const tVect3& position) { m_mGoal.SetRow(3, position); }
    void SetGoalTM(const m4x4& goal) { m_mGoal = goal; }
    // A unit vector across the goal direction: the elbow lies on its cross product with that
    // direction (elbow side 1) or on the opposite side (0).
    void SetHint(const tVect3& hint) { m_vHint = hint; }
    void SetLengths(float upper, float lower)
    {
        m_fUpperLength = upper;
        m_fLowerLength = lower;
    }
    // Rotations about each bone's own X axis applied to the computed frames.
    void SetTwists(const m3x3& upper, const m3x3& lower)
    {
        m_mUpperTwist = upper;
        m_mLowerTwist = lower;
    }
    void SetElbowSide(int side) { m_nElbowSide = side; }
    // Elbow angles in radians: pi for a straight limb, 0 for a fully folded one.
    void SetLimits(int on, float minimum, float maximum)
    {
        m_bLimits = on;
        m_fMinAngle = minimum;
        m_fMaxAngle = maximum;
    }

    const m4x4& GetUpperTM() const { return m_mUpper; }
    const m4x4& GetLowerTM() const { return m_mLower; }
    // The goal transform with the goal the limb reaches.
    const m4x4& GetEndTM() const { return m_mEnd; }
    tVect3 GetElbowCentre() const { return m_vCircleCentre; }
    float GetElbowRadius() const { return m_fCircleRadius; }

protected:
    // The steps of Solve. CheckGoal: 0 reachable, 1 on the shoulder, 2 pulled in or pushed out
    // to the nearest reachable goal. ConstructElbowCircle: 0, or 1 when rounding put the goal
    // beyond reach (the elbow then lies on the line to the goal). CheckValidity: 0 within the
    // limits, 1 opened to the minimum, 2 closed to the maximum.
    int CheckGoal();
    int ConstructElbowCircle();
    int FindElbowPosition();
    int ConstructTM();
    int CheckValidity();

private:
    // Bends the elbow by the angle (0: straight) in the upper bone's X-Z plane, toward the side
    // the limb folds to, then swings the limb about the hint so that it points at the goal.
    void BendElbowTo(float bend);
    // The lower frame bent by the angle from the upper bone's X axis, the elbow and the end.
    void PlaceLower(float bend);
    bool HasUsableLengths() const;
    // Finite, and of unit length across the goal direction.
    bool HasUsableHint() const;

    float m_fCircleRadius = 0.0f;
    tVect3 m_vCircleCentre = nullVect;
    float m_fGoalDistance = 0.0f;
    tVect3 m_vGoalOffset = nullVect;
    m4x4 m_mGoal = i4x4;
    m4x4 m_mUpper = i4x4;
    m4x4 m_mLower = i4x4;
    m4x4 m_mEnd = i4x4;
    tVect3 m_vHint = nullVect;
    float m_fUpperLength = 0.0f;
    float m_fLowerLength = 0.0f;
    int m_nElbowSide = 1;
    int m_bLimits = 0;
    float m_fMinAngle = 0.0f;
    float m_fMaxAngle = 0.0f;
    m3x3 m_mUpperTwist = i3x3;
    m3x3 m_mLowerTwist = i3x3;
};
