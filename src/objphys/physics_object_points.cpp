// cPhysicsObject: walking a list of points in turn. The direction toward the current point
// (across y) becomes the walking direction each step, and a point counts as reached within 0.3
// horizontally.
#include "quorblet/physics_object.h"

#include "physics_object_input.h"
#include "physics_object_move_types.h"

#include <cmath>

namespace
{
// Leads a body through a list of points. The list commands hand a direction bit and a plain walk
// or run command to FollowPoints, which resets the old movement, copies the points, issues the
// command and works out a first direction. UpdateMovement then steers toward points[curPoint],
// moves on when it is reached, and after the last point sets PHYS_STATE_AT_DESTINATION and stops
// the body. A pointCount of zero means that no list is being walked.
constexpr int32_t kPointBlock = 32;
constexpr float kReached2 = 0.09f;
constexpr float kInRange2 = 0.5625f;
constexpr float kHeadingFullTurn = 6.2831855f;
constexpr float kHeadingDegrees = 57.295776f;

tVect3 DirectionOrNone(const tVect3& v)
{
    // A body standing exactly over its point has no direction to it, so Unit is not called with a
    // zero length.
    return VectLenSquared(v) > 0.0f ? Unit(v) : nullVect;
}
} // namespace

void cPhysicsObject::InitMovement()
{
    points.assign(kPointBlock, nullVect);
    pointCapacity = kPointBlock;
    aiDir = nullVect;
    // -1 marks that there is no current point; the distance and direction methods test for it
    // before indexing.
    curPoint = -1;
    pointCount = 0;
    physData->flags |= PHYS_STATE_AT_DESTINATION;
}

void cPhysicsObject::ReallocPointsList(int count)
{
    if (pointCapacity >= count) return;
    // Capacity grows in whole blocks and does not shrink: 33 points give (33 / 32 + 1) * 32 = 64.
    pointCapacity = (count / kPointBlock + 1) * kPointBlock;
    points.resize(static_cast<size_t>(pointCapacity), nullVect);
}

void cPhysicsObject::CopyPoints(const tVect3* pts, int count)
{
    ReallocPointsList(count);
    for (int i = 0; i < count; ++i)
        points[static_cast<size_t>(i)] = pts[i];
    pointCount = count;
}

void cPhysicsObject::InitiateMovement()
{
    UserStop();
    Idle();
    // The new list's direction command must not be shut out by inputs left from before.
    ClearCommands(1);
    curPoint = 0;
    aiDir = nullVect;
    physData->flags &= ~PHYS_STATE_AT_DESTINATION;
    pointCount = 0;
    physData->flags |= PHYS_STATE_SPEED_APPLIED;
}

void cPhysicsObject::FollowPoints(const tVect3* pts, int count, int32_t kind,
                                  void (cPhysicsObject::*command)(const tVect3&))
{
    if (!pts || count <= 0 || !IsWalkerKind()) return;
    // All points are checked before any state changes, so one bad point leaves the walk in
    // progress untouched.
    for (int i = 0; i < count; ++i)
        if (!PhysAcceptsVector(pts[i], "point list")) return;
    moveType = kind;
    // Has to come before CopyPoints, because it sets pointCount to zero, and before the command,
    // because it clears the earlier ones.
    InitiateMovement();
    CopyPoints(pts, count);
    (this->*command)(aiDir);
    ComputeMoveDir();
}

void cPhysicsObject::WalkForward2(const tVect3* pts, int count)
{
    FollowPoints(pts, count, kMoveForward, &cPhysicsObject::WalkForward);
}

void cPhysicsObject::RunForward2(const tVect3* pts, int count)
{
    FollowPoints(pts, count, kMoveForward, &cPhysicsObject::RunForward);
}

void cPhysicsObject::WalkBackward2(const tVect3* pts, int count)
{
    FollowPoints(pts, count, kMoveBackward, &cPhysicsObject::WalkBackward);
}

void cPhysicsObject::RunBackward2(const tVect3* pts, int count)
{
    FollowPoints(pts, count, kMoveBackward, &cPhysicsObject::RunBackward);
}

void cPhysicsObject::WalkStrafeLeft2(const tVect3* pts, int count)
{
    FollowPoints(pts, count, kMoveLeft, &cPhysicsObject::WalkStrafeLeft);
}

void cPhysicsObject::RunStrafeLeft2(const tVect3* pts, int count)
{
    FollowPoints(pts, count, kMoveLeft, &cPhysicsObject::RunStrafeLeft);
}

void cPhysicsObject::WalkStrafeRight2(const tVect3* pts, int count)
{
    FollowPoints(pts, count, kMoveRight, &cPhysicsObject::WalkStrafeRight);
}

void cPhysicsObject::RunStrafeRight2(const tVect3* pts, int count)
{
    FollowPoints(pts, count, kMoveRight, &cPhysicsObject::RunStrafeRight);
}

bool cPhysicsObject::DistanceToCurrentPoint2(float& out) const
{
    if (curPoint < 0 || curPoint >= pointCapacity) return false;
    const tVect3 d = points[static_cast<size_t>(curPoint)] - physData->position;
    // Height is left out, so a point far above the body still counts as reached once x and z are
    // close.
    out = d.x * d.x + d.z * d.z;
    return true;
}

int cPhysicsObject::ReachedCurrentDestination() const
{
    float d2 = 0.0f;
    return DistanceToCurrentPoint2(d2) && d2 < kReached2;
}

int cPhysicsObject::InRangeOfCurrentDestination() const
{
    float d2 = 0.0f;
    return DistanceToCurrentPoint2(d2) && d2 < kInRange2;
}

void cPhysicsObject::GetForwardDir(tVect3& out)
{
    out = nullVect;
    // Before any point list there is no current point.
    if (curPoint < 0 || curPoint >= pointCapacity) return;
    const tVect3 d = points[static_cast<size_t>(curPoint)] - physData->position;
    out = DirectionOrNone(tVect3(d.x, 0.0f, d.z));
}

void cPhysicsObject::ComputeMoveDir()
{
    aiDir = nullVect;
    // A walk that starts on its first point either stops, if that is the only one, or goes
    // straight to the second. The nested call cannot come back here, since curPoint is then 1.
    if (curPoint == 0 && !(physData->flags & PHYS_STATE_AT_DESTINATION) && ReachedCurrentDestination())
    {
        if (pointCount < 2)
        {
            ForceStop();
            return;
        }
        curPoint = 1;
        ComputeMoveDir();
        moveDir = aiDir;
        return;
    }
    tVect3 d;
    GetForwardDir(d);
    tVect3 forward = nullVect, side = nullVect;
    if (moveType & kMoveForward)
        forward = d;
    else if (moveType & kMoveBackward)
        forward = -d;
    // Crossing with the y axis turns d by a quarter turn in the horizontal plane: d = (0, 0, 1)
    // gives (1, 0, 0).
    if (moveType & kMoveLeft)
        side = Cross(yAxis, d);
    else if (moveType & kMoveRight)
        side = -Cross(yAxis, d);
    // The result is made unit length, so the speeds only weigh the side part against the forward
    // part. With no command active it is nullVect.
    aiDir = DirectionOrNone((cmdStrafeLeft + cmdStrafeRight) * speed.strafe * side +
                            (speed.backward * cmdBackward + speed.forward * cmdForward) * forward);
}

void cPhysicsObject::SetNextDestination()
{
    ++curPoint;
    ComputeMoveDir();
    moveDir = aiDir;
}

void cPhysicsObject::UpdateMovement()
{
    if (pointCount == 0) return;
    if (!ReachedCurrentDestination())
    {
        ComputeMoveDir();
        moveDir = aiDir;
        return;
    }
    // With three points, indices 0 and 1 move on and index 2 ends the walk.
    if (curPoint < pointCount - 1)
    {
        SetNextDestination();
        return;
    }
    physData->flags |= PHYS_STATE_AT_DESTINATION;
    // Makes later calls return at the top until a new list is given.
    pointCount = 0;
    UserStop();
    Idle();
}

float cPhysicsObject::GetAIOrientation()
{
    float x = aiDir.z;
    RoundValue(x, 5);
    // The clamp keeps rounding errors from pushing the value outside the range of acos, which
    // would give NaN.
    const float a = std::acos(std::fmax(-1.0f, std::fmin(1.0f, x)));
    RoundValue(aiDir.x, 5);
    // acos covers only half a turn, so the sign of x picks the side: (1, 0, 0) gives 90 degrees
    // and (-1, 0, 0) gives 270.
    return aiDir.x < 0.0f ? (kHeadingFullTurn - a) * kHeadingDegrees : a * kHeadingDegrees;
}
