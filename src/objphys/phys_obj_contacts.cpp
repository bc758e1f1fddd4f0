// cPhysObj: the contact, touch and support-point lists, and the reset of a body's collision
// state at the start of its collision step.
#include "quorblet/physics_object_data.h"

#include "phys_constants.h"

#include <algorithm>
#include <cmath>

namespace
{
// Squared speed difference below which two surface speeds are the same.
constexpr float kSameSurfaceSpeed2 = 0.001f;
// Slightly more than pi, so a point exactly opposite the first one still counts as short of a half
// turn, and a centre lying right on the line between two points passes as supported.
constexpr float kHalfTurn = 3.1416f;
constexpr float kFullTurn = 6.2831855f;
} // namespace

// Clears every slot, not just the live ones, and leaves the counts alone. The index -2 matches
// neither the level, which is -1, nor a body.
void cPhysObj::ResetContactEntries()
{
    for (tPhysContact& c : contacts)
    {
        c.stale = 0;
        c.normal = c.relVelocity = c.point = nullVect;
        c.otherIndex = -2;
        c.otherTag = -1;
    }
    for (tPhysTouch& t : touches)
        t = {-1, nullVect, -1};
}

// A null other, or one with index -1, means the level. Level contacts have no identity, so they
// match by nearly equal normal and surface speed; bodies match by index and manager tag together,
// and the normal and speed are ignored. A miss gives -2, since -1 already means the level.
int cPhysObj::FindContact(const cPhysObj* other, const tVect3& n, const tVect3& speed) const
{
    const bool level = !other || other->index == -1;
    for (int i = 0; i < contactCount; ++i)
    {
        const tPhysContact& c = contacts[i];
        if (level ? c.otherIndex == -1 && Dot(c.normal, n) > kPhysSameNormal &&
                        VectLenSquared(c.relVelocity - speed) < kSameSurfaceSpeed2
                  : c.otherIndex == other->index && c.otherTag == other->managerTag)
            return i;
    }
    return -2;
}

// Follows the rules of FindContact, but level touches are told apart by direction alone.
int cPhysObj::FindTouch(const cPhysObj* other, const tVect3& n) const
{
    const bool level = !other || other->index == -1;
    for (int i = 0; i < touchCount; ++i)
    {
        const tPhysTouch& t = touches[i];
        if (level ? t.otherIndex == -1 && Dot(t.vector, n) > kPhysSameNormal
                  : t.otherIndex == other->index && t.otherTag == other->managerTag)
            return i;
    }
    return -2;
}

void cPhysObj::AddContact(cPhysObj* other, const tVect3& normal, const tVect3& relVelocity, float depth,
                          float px, float py, float pz)
{
    if (contactCount >= PHYS_MAX_CONTACTS) return;
    const tVect3 point(px, py, pz);
    // The null vectors are placeholders: a body is looked up by index and tag.
    const int found =
        other ? FindContact(other, nullVect, nullVect) : FindContact(nullptr, normal, relVelocity);
    if (found >= 0)
    {
        tPhysContact& c = contacts[found];
        c.stale = 0;
        // A level match already has nearly the same normal and speed, so clearing its stale mark
        // is enough to keep it from RemoveStaleLevelContacts. A body's contact takes the new
        // geometry.
        if (!other) return;
        c.normal = normal;
        c.depth = depth;
        c.point = point;
        return;
    }
    contacts[contactCount++] = {0,
                                normal,
                                depth,
                                relVelocity,
                                point,
                                other ? other->index : -1,
                                other ? other->managerTag : managerTag};
}

void cPhysObj::AddWorldContact(const _tColision& c)
{
    AddContact(nullptr, c.normal, nullVect, 0.0f, 0.0f, 0.0f, 0.0f);
}

// With both set, the opposite normal gets an entry of its own, as its dot product with the first
// is negative and the two can't match.
void cPhysObj::AddWorldContactNormal(const tVect3& normal, int both)
{
    AddContact(nullptr, normal, nullVect, 0.0f, 0.0f, 0.0f, 0.0f);
    if (both) AddContact(nullptr, -normal, nullVect, 0.0f, 0.0f, 0.0f, 0.0f);
}

void cPhysObj::AddTouch(cPhysObj* other, const tVect3& v)
{
    if (touchCount >= PHYS_MAX_TOUCHES) return;
    const int found = FindTouch(other, other ? nullVect : v);
    if (found >= 0)
    {
        touches[found].vector = v;
        return;
    }
    // A level touch carries this body's own manager tag, which lets IsTouching(-1) find it.
    touches[touchCount++] = {other ? other->index : -1, v, other ? other->managerTag : managerTag};
}

void cPhysObj::AddSupportPoint(const tVect3& p)
{
    if (supportCount < PHYS_MAX_SUPPORT_POINTS) supportPoints[supportCount++] = p;
}

// Fills the gap with the last entry, so order is not kept and a loop that removes must look at the
// same index again. The index must be that of a live entry.
void cPhysObj::RemoveContactAt(int i)
{
    contacts[i] = contacts[contactCount - 1];
    --contactCount;
}

void cPhysObj::RemoveTouchAt(int i)
{
    touches[i] = touches[touchCount - 1];
    --touchCount;
}

// Removes the first match only. A null other picks a level contact by its normal.
void cPhysObj::RemoveContact(cPhysObj* other, const tVect3& n)
{
    for (int i = 0; i < contactCount; ++i)
    {
        const tPhysContact& c = contacts[i];
        if (other ? c.otherIndex == other->index && c.otherTag == other->managerTag
                  : c.otherIndex == -1 && Dot(c.normal, n) > kPhysSameNormal)
        {
            RemoveContactAt(i);
            return;
        }
    }
}

void cPhysObj::RemoveContact(int otherIndex, int otherTag)
{
    // Level contacts all share index -1 and can't be told apart without a normal, so they are
    // refused here.
    if (otherIndex == -1) return;
    for (int i = 0; i < contactCount; ++i)
    {
        if (contacts[i].otherIndex != otherIndex || contacts[i].otherTag != otherTag) continue;
        RemoveContactAt(i);
        return;
    }
}

void cPhysObj::RemoveTouch(cPhysObj* other)
{
    if (other) RemoveTouch(other->index, other->managerTag);
}

void cPhysObj::RemoveTouch(int otherIndex, int otherTag)
{
    if (otherIndex == -1) return;
    for (int i = 0; i < touchCount; ++i)
    {
        if (touches[i].otherIndex != otherIndex || touches[i].otherTag != otherTag) continue;
        RemoveTouchAt(i);
        return;
    }
}

// Foreign means a body under another manager tag; level entries are passed over by their negative
// index. Both results are -1 when there is none.
void cPhysObj::FindForeignContact(int& foundIndex, int& foundTag) const
{
    for (int i = 0; i < contactCount; ++i)
    {
        if (contacts[i].otherIndex < 0 || contacts[i].otherTag == managerTag) continue;
        foundIndex = contacts[i].otherIndex;
        foundTag = contacts[i].otherTag;
        return;
    }
    foundIndex = foundTag = -1;
}

void cPhysObj::FindForeignTouch(int& foundIndex, int& foundTag) const
{
    for (int i = 0; i < touchCount; ++i)
    {
        if (touches[i].otherIndex < 0 || touches[i].otherTag == managerTag) continue;
        foundIndex = touches[i].otherIndex;
        foundTag = touches[i].otherTag;
        return;
    }
    foundIndex = foundTag = -1;
}

void cPhysObj::RemoveForeignContacts()
{
    int foundIndex, foundTag;
    // Each pass removes the entry just found, so the search ends when no foreign contact is left.
    for (FindForeignContact(foundIndex, foundTag); foundIndex != -1; FindForeignContact(foundIndex, foundTag))
        RemoveContact(foundIndex, foundTag);
}

void cPhysObj::RemoveForeignTouches()
{
    int foundIndex, foundTag;
    for (FindForeignTouch(foundIndex, foundTag); foundIndex != -1; FindForeignTouch(foundIndex, foundTag))
        RemoveTouch(foundIndex, foundTag);
}

// Looks only among bodies of this body's own manager. An index of -1 asks for a contact with the
// level.
int cPhysObj::HasContactWith(int otherIndex) const
{
    for (int i = 0; i < contactCount; ++i)
        if (contacts[i].otherIndex == otherIndex && contacts[i].otherTag == managerTag) return 1;
    return 0;
}

int cPhysObj::HasContactWith(const cPhysObj* other) const
{
    if (!other) return 0;
    for (int i = 0; i < contactCount; ++i)
        if (contacts[i].otherIndex == other->index && contacts[i].otherTag == other->managerTag) return 1;
    return 0;
}

int cPhysObj::IsTouching(int otherIndex) const
{
    for (int i = 0; i < touchCount; ++i)
        if (touches[i].otherIndex == otherIndex && touches[i].otherTag == managerTag) return 1;
    return 0;
}

int cPhysObj::IsTouching(const cPhysObj* other) const
{
    if (!other) return 0;
    for (int i = 0; i < touchCount; ++i)
        if (touches[i].otherIndex == other->index && touches[i].otherTag == other->managerTag) return 1;
    return 0;
}

void cPhysObj::RemoveStaleLevelContacts()
{
    for (int i = 0; i < contactCount;)
    {
        const tPhysContact& c = contacts[i];
        if (c.otherIndex == -1 && c.stale)
        {
            // Comparing counts keeps the loop from sticking: a zero normal matches nothing in
            // RemoveContact, so the entry stays and the index has to move on.
            const int before = contactCount;
            RemoveContact(nullptr, c.normal);
            // Another entry now stands here; look at it again.
            if (contactCount < before) continue;
        }
        ++i;
    }
}

void cPhysObj::ResetCollisionState()
{
    ClearLastImpulses();
    TakeDamage();
    flags &= ~PHYS_STATE_COLLIDED;
    supportCount = 0;
    if (flags & PHYS_STATE_ACTIVE)
    {
        // An active body with the external flag keeps its contacts, touches and support level.
        if (flags & PHYS_STATE_EXTERNAL) return;
        // Contacts with bodies of the same manager are dropped and have to be found again. Level
        // and foreign contacts stay but are marked stale below, until AddContact confirms them.
        for (int i = 0; i < contactCount;)
        {
            if (contacts[i].otherIndex != -1 && contacts[i].otherTag == managerTag)
                RemoveContactAt(i);
            else
                ++i;
        }
        for (int i = 0; i < contactCount; ++i)
            contacts[i].stale = 1;
        ResetLevelFromGround();
        touchCount = 0;
        flags &= ~PHYS_STATE_HIT;
        receivedImpulseVec = nullVect;
        return;
    }
    // A resting body keeps its contacts as its touches say.
    contactCount = touchCount;
    for (int i = 0; i < touchCount; ++i)
    {
        tPhysContact& c = contacts[i];
        c.otherIndex = touches[i].otherIndex;
        c.otherTag = touches[i].otherTag;
        c.normal = touches[i].vector;
        c.stale = 1;
        c.relVelocity = nullVect;
    }
}

// Removes the part along gravity, flattening the points to a plane: with gravity along y, (3, 7,
// 2) becomes (3, 0, 2). Two points or fewer can't enclose the centre, so the result is then marked
// invalid.
void cPhysObj::ProjectSupportPoints()
{
    const tVect3 d = Unit(GetPermForce(gravityForceId));
    supportValid = 0;
    if (supportCount <= 2 || supportLevel >= PHYS_SUPPORT_NONE) return;
    supportValid = 1;
    for (int i = 0; i < supportCount; ++i)
        supportProjected[i] = supportPoints[i] - Dot(supportPoints[i], d) * d;
}

// Sorts the angles alone, so afterwards they no longer line up with supportPoints.
void cPhysObj::SortSupportAngles()
{
    std::sort(supportAngles, supportAngles + supportCount);
}

// Tests whether the centre, seen along gravity, lies within the support points. Angles run round
// the centre from the first point, and the centre is inside when the gap facing that point is
// under a half turn. Points at 0, 120 and 240 degrees leave a gap of 120 and pass; points at 0, 60
// and 90 leave 270 and fail.
int cPhysObj::IsSupported()
{
    ProjectSupportPoints();
    if (!supportValid) return 0;
    const tVect3 d = Unit(GetPermForce(gravityForceId));
    const tVect3 centre = position - Dot(position, d) * d;
    const tVect3 u = Unit(supportProjected[0] - centre);
    float below = 0.0f;      // the widest angle short of a half turn
    float above = kFullTurn; // the narrowest angle of a half turn or more
    supportAngles[0] = 0.0f;
    for (int i = 1; i < supportCount; ++i)
    {
        const tVect3 w = Unit(supportProjected[i] - centre);
        float cosine = Dot(u, w);
        RoundValue(cosine, 5);
        // A unit vector's dot product can stray just past 1, where acos gives NaN, hence the
        // clamp.
        float a = std::acos(std::clamp(cosine, -1.0f, 1.0f));
        // acos covers only half a turn; the side of the cross product along gravity tells which
        // half the point is in.
        if (Dot(Cross(u, w), d) > 0.0f) a = kFullTurn - a;
        supportAngles[i] = a;
        if (a < kHalfTurn)
            below = std::max(below, a);
        else
            above = std::min(above, a);
    }
    return above - below < kHalfTurn;
}
