// cPrismatic: slides body A along a segment with end stops, or along an unbounded axis; and its
// 72-byte record.
#include "quorblet/physics_object.h"
#include "quorblet/physics_object_constraints.h"

#include "phys_joint_record.h"

// Confines body A to a line, either between two end stops or along an axis from the position it
// had at set-up. A length of zero selects the unbounded form. ComputeConstraints strips force and
// velocity across the line and all rotation, then ApplyConstraints puts the body back on the line
// and updates limitState.
void cPrismatic::Set(const tVect3& s, const tVect3& e)
{
    start = s;
    end = e;
    length = VectLen(end - start);
    direction = Unit(end - start);
    bodyB = nullptr;
    if (bodyA) origin = Data(bodyA)->position;
}

void cPrismatic::SetAxis(const tVect3& d)
{
    direction = Unit(d);
    start = end = nullVect;
    // Zero length is what ApplyConstraints tests to skip the end stops.
    length = 0.0f;
    bodyB = nullptr;
    if (bodyA) origin = Data(bodyA)->position;
}

int cPrismatic::IsAtEnd(int which)
{
    if (!bodyA) return 0;
    // 1 asks about the start, and any other value about the end.
    const tVect3& p = which == 1 ? start : end;
    return VectLen(p - Data(bodyA)->position) < endTolerance;
}

void cPrismatic::ComputeConstraints()
{
    if (!bodyA) return;
    cPhysObj& A = *Data(bodyA);
    A.force = direction * Dot(direction, A.force);
    A.linVel = direction * Dot(direction, A.linVel);
    A.torque = nullVect;
    A.angVel = nullVect;
}

void cPrismatic::ApplyConstraints()
{
    if (!bodyA) return;
    cPhysObj& A = *Data(bodyA);
    reserved = 0;
    A.supportLevel = 0;
    if (length == 0.0f)
    {
        A.position = origin + direction * VectLen(A.position - origin);
        return;
    }
    float dist = VectLen(A.position - start);
    // With length 4, a body at distance 4.3 is stopped and put back at 4. The start stop also
    // looks at the velocity, so a body moving away from it is not caught again.
    if (dist >= length)
    {
        A.linVel = nullVect;
        limitState = kAtEnd;
        dist = length;
    }
    else if (dist < endTolerance && Dot(direction, A.linVel) <= 0.0f)
    {
        A.linVel = nullVect;
        limitState = kAtStart;
        dist = 0.0f;
    }
    else
        limitState = kFree;
    A.position = start + direction * dist;
}

// The limit state and the tolerance go out twice: readers of the record expect both copies.
int cPrismatic::Save(cByteStream* s)
{
    using phys_record::Put;
    for (const tVect3& v : {direction, start, end, origin})
        Put(*s, v);
    Put(*s, length);
    Put(*s, endTolerance);
    Put(*s, limitState);
    Put(*s, limitState);
    Put(*s, int32_t(0));
    Put(*s, endTolerance);
    return s->IsValid();
}

int cPrismatic::Load(cByteStream* s)
{
    using phys_record::Get;
    tVect3 v[4];
    float len, tolerance, toleranceAgain;
    int32_t state, stateAgain, unused;
    if (!Get(*s, v[0]) || !Get(*s, v[1]) || !Get(*s, v[2]) || !Get(*s, v[3]) || !Get(*s, len) ||
        !Get(*s, tolerance) || !Get(*s, state) || !Get(*s, stateAgain) || !Get(*s, unused) ||
        !Get(*s, toleranceAgain))
        return 0;
    // The repeated fields must agree; a NaN tolerance fails too, since it never equals itself.
    if (state < kFree || state > kAtEnd || stateAgain != state || toleranceAgain != tolerance || len < 0.0f)
        return 0;
    // Nothing is assigned until the whole record has been read and checked.
    direction = v[0];
    start = v[1];
    end = v[2];
    origin = v[3];
    length = len;
    endTolerance = tolerance;
    limitState = state;
    return 1;
}
