// cPhysObjWalker: contact response: the level under a player and under other walkers, and the
// momentum rules between walkers, players and other bodies.
#include "quorblet/physics_object_walker.h"

#include "phys_constants.h"
#include "phys_obj_math.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kCrushDamage = 100.0f;
constexpr int32_t kAirborneSupport = 100;
// A squared speed: slides below about 0.003 are left alone.
constexpr float kStopSlide2 = 0.00001f;
constexpr float kWalkerFriction = 0.7f;
constexpr float kFastSlide = 2.0f;
constexpr float kPushBack = 0.8f;
constexpr float kPullBack = 0.2f;
constexpr float kPlayerOnPlayerFriction = 50.0f;

// How a body takes part in a walker's pair response.
enum class ePairClass
{
    Player, // a movable walker with PLAYER
    Still,  // an immovable walker
    Walker, // a movable walker
    Body,   // any other kind
};

// The order of the tests matters: a movable body with PLAYER is a Player whatever isWalker says,
// while an immovable walker is Still even with that flag.
ePairClass ClassOf(const cPhysObj& body, bool isWalker)
{
    const bool movable = body.invMass != 0.0f;
    if (movable && (body.flags & PHYS_STATE_PLAYER)) return ePairClass::Player;
    if (!isWalker) return ePairClass::Body;
    return movable ? ePairClass::Walker : ePairClass::Still;
}

// Bodies moving apart along n (from a toward b) exchange nothing.
bool Separating(const cPhysObj& a, const cPhysObj& b, const tVect3& n)
{
    // Both must be moving, each to its own side. A body at rest with the other leaving it does not
    // pass, and the pair is still solved.
    return Dot(a.linVel, n) < 0.0f && Dot(b.linVel, n) > 0.0f;
}

void WakeIfResting(cPhysObj& body)
{
    if (!(body.flags & PHYS_STATE_ACTIVE)) body.Wake();
}

// Both bodies woken; the sum of their inverse masses (0 when impulses move neither).
float WakePair(cPhysObj& a, cPhysObj& b)
{
    WakeIfResting(a);
    WakeIfResting(b);
    // Callers divide by this sum, so they must return first when it is 0.
    return a.invMass + b.invMass;
}

// J to a and -J to b, at once or as instant forces.
void Exchange(cPhysObj& a, cPhysObj& b, const tVect3& J, int asForce)
{
    // Equal and opposite, so the pair keeps its total momentum. Record 0 makes an immediate
    // impulse count three times for a walker's damage; as a force it counts for none.
    a.AddImpulse(J, asForce, nullVect, 0);
    b.AddImpulse(-J, asForce, nullVect, 0);
}

// Friction of the given strength against a's sliding `across` b, as instant forces.
void ExchangeFriction(cPhysObj& a, cPhysObj& b, const tVect3& across, float strength)
{
    // The vector has the length of strength and points against the slide. Callers must rule out a
    // zero `across` first, since its length is the divisor.
    Exchange(a, b, -(strength / VectLen(across)) * across, 1);
}

cPhysObjWalker& AsWalker(cPhysObj* body)
{
    // The cast is unchecked. ClassOf finds a Player by its flag alone, so a movable body carrying
    // PLAYER must be a cPhysObjWalker.
    return *static_cast<cPhysObjWalker*>(body);
}
} // namespace

void cPhysObjWalker::SolveWorldColision(_tColision& col, const tVect3& surfaceSpeed)
{
    if (flags & PHYS_STATE_PLAYER)
        SolvePlayerWorldColision(col, surfaceSpeed);
    else
        SolveWalkerWorldColision(col, surfaceSpeed);
}

void cPhysObjWalker::SolvePlayerWorldColision(_tColision& col, const tVect3& surfaceSpeed)
{
    PushOut(col, surfaceSpeed);
    const tVect3 n = col.normal;
    // Brings instForceSum up to date for the next line: w then holds the speed that forces queued
    // by earlier contacts of this step will add, so a slide already answered by one contact is not
    // answered again by the next.
    SumInstForces();
    const tVect3 w = linVel - surfaceSpeed + lastStep * invMass * instForceSum;
    const float vn = Dot(w, n);
    bool landing = false;
    if (vn < 0.0f)
    {
        if (IsCrushed() && (flags & PHYS_STATE_TAKES_DAMAGE))
        {
            // Added directly, past the threshold and mass scaling of AccumulateDamage; the return
            // leaves out support and impulses for this contact.
            receivedImpulse += kCrushDamage;
            return;
        }
        // Read from curState rather than from supportLevel, which this step's contacts may change.
        // It stays false unless the player moves into the surface.
        landing = curState->supportLevel >= kAirborneSupport;
    }
    else if (n.y > 0.0f)
        linVel -= Dot(linVel, n) * n;
    // A supported player, or one not moving into the surface, takes no damage from it; a landing
    // one keeps it for the landing impulse.
    if (!landing) TakeNoDamage();
    StandOn(n);
    if (invMass == 0.0f)
    {
        linVel = nullVect;
        return;
    }
    // Only a speed into the surface is answered: a player leaving it is not pulled back.
    const bool floating = (flags & PHYS_STATE_IN_WATER) && linVel.y >= 0.0f;
    // Cancels the speed into the surface: mass 80 at vn = -3 gets 240 along n, a change of +3.
    // With record 1 the damage test sees that same 3, so a landing hurts only from 7.75 up. In
    // water a player not sinking gets no impulse.
    if (vn < 0.0f && !floating) AddImpulse(-mass * vn * n, 0, nullVect, 1);
    if (!PhysIsFloor(n.y)) return;
    const tVect3 slide = w - Dot(w, n) * n;
    if (VectLenSquared(slide) <= kStopSlide2) return;
    tVect3 stop;
    // A player's slide is stopped whole, with no friction limit from the normal impulse. It goes
    // in as a force, so it works in the next Integrate and does no damage.
    GetStopImpulse(slide, stop);
    AddImpulse(stop, 1, nullVect, 1);
}

void cPhysObjWalker::SolveWalkerWorldColision(_tColision& col, const tVect3& surfaceSpeed)
{
    PushOut(col, nullVect);
    // An immovable walker is still pushed out of the level, but takes no support or impulse from
    // it.
    if (invMass == 0.0f) return;
    const tVect3 n = col.normal;
    StandOn(n);
    const tVect3 w = linVel - surfaceSpeed;
    const float vn = Dot(w, n);
    const tVect3 slide = w - vn * n;
    tVect3 normalImpulse = nullVect;
    if (vn <= 0.0f)
    {
        // At vn = 0 this is a zero impulse, which also makes the friction below zero.
        normalImpulse = -mass * vn * n;
        AddImpulse(normalImpulse, 0, nullVect, 1);
    }
    const float slideSpeed = VectLen(slide);
    // The zero test also protects the division by slideSpeed at the end.
    if (!PhysIsFloor(n.y) || slideSpeed == 0.0f) return;
    const float mu = slideSpeed < kFastSlide ? kWalkerFriction * slowFrictionFactor : kWalkerFriction;
    // Friction is the smaller of what stops the slide and mu times the normal impulse. Mass 80,
    // slide 3, vn = -2: min(240, 0.7 x 160 = 112) = 112, which takes 1.4 off the slide.
    const float strength = std::min(mass * slideSpeed, mu * VectLen(normalImpulse));
    AddImpulse(-(strength / slideSpeed) * slide, 1, nullVect, 1);
}

void cPhysObjWalker::SolveColisions(cPhysObj* other, _tColision& col, const tVect3& surfaceSpeed)
{
    flags |= PHYS_STATE_HIT;
    if (!other)
    {
        SolveWorldColision(col, surfaceSpeed);
        return;
    }
    int blockedThis = 0, blockedOther = 0;
    SeparateBodies(col, other, blockedThis, blockedOther);
    // When the separation reports a blocked side and both bodies can move, the support is passed
    // on and the pair exchanges no impulse here.
    if ((blockedThis || blockedOther) && invMass != 0.0f && other->invMass != 0.0f)
    {
        PropagateSupport(blockedThis, blockedOther, other, col);
        return;
    }
    const ePairClass mine = ClassOf(*this, true);
    const ePairClass theirs = ClassOf(*other, other->type == 2);
    // Each handler expects the normal to point from its own walker toward the other body, so it is
    // turned whenever the other body takes over the solving.
    const auto reversed = [&col] { col.normal = -col.normal; };
    switch (mine)
    {
    case ePairClass::Player:
        if (theirs == ePairClass::Player)
            SolvePlayerPlayerColision(col, other);
        else if (theirs == ePairClass::Still)
            SolveStaticWalkerColision(col, other);
        else if (theirs == ePairClass::Walker)
            SolvePlayerWalkerColision(col, other);
        else if (other->invMass != 0.0f)
            SolveWalkerBodyColision(col, other);
        else
        {
            reversed();
            other->SolveColisions(this, col, nullVect);
        }
        return;
    // Two immovable walkers match no branch and are only separated.
    case ePairClass::Still:
        if (theirs == ePairClass::Player)
        {
            reversed();
            AsWalker(other).SolveStaticWalkerColision(col, this);
        }
        else if (theirs == ePairClass::Walker)
        {
            reversed();
            AsWalker(other).SolveMovingWorldColision(col, this);
        }
        else if (theirs == ePairClass::Body)
        {
            // The body treats this walker as a piece of level moving at linVel. The normal stays
            // as it is, since it already points out of the walker toward the body.
            SetSurfacePoint(col, other->position);
            other->SolveColisions(nullptr, col, linVel);
        }
        return;
    case ePairClass::Walker:
    // Mine cannot be Body, because ClassOf was told that this is a walker.
    case ePairClass::Body:
        if (theirs == ePairClass::Player)
        {
            reversed();
            AsWalker(other).SolvePlayerWalkerColision(col, this);
        }
        else if (theirs == ePairClass::Still)
            SolveMovingWorldColision(col, other);
        else if (theirs == ePairClass::Walker)
            SolveWalkerWalkerColision(col, other);
        else
            SolveWalkerObjectColision(col, other);
        return;
    }
}

void cPhysObjWalker::SolveStaticWalkerColision(_tColision& col, cPhysObj* other)
{
    if (Separating(*this, *other, col.normal)) return;
    // The other walker is a moving floor or wall.
    col.normal = -col.normal;
    SetSurfacePoint(col, position);
    // With the other's speed as the surface speed, only motion relative to it is answered, so a
    // walker standing on it is carried along.
    SolveWorldColision(col, other->linVel);
}

void cPhysObjWalker::SolveMovingWorldColision(_tColision& col, cPhysObj* other)
{
    SolveStaticWalkerColision(col, other);
}

void cPhysObjWalker::SolvePlayerPlayerColision(_tColision& col, cPhysObj* other)
{
    const tVect3 n = col.normal;
    if (Separating(*this, *other, n)) return;
    const tVect3 relative = linVel - other->linVel;
    const tVect3 across = relative - Dot(relative, n) * n;
    const tVect3 mineBefore = linVel, theirsBefore = other->linVel;
    const float a = Dot(linVel, n), b = Dot(other->linVel, n);
    // Both move the same way along n: with a = 5 and b = 2 this player drops to 2 and the other
    // keeps its speed. Otherwise both lose their whole normal speed.
    if (a * b > 0.0f)
    {
        // The faster along n takes the slower one's normal speed.
        if (std::fabs(a) >= std::fabs(b))
            linVel += (b - a) * n;
        else
            other->linVel += (a - b) * n;
    }
    else
    {
        linVel -= a * n;
        other->linVel -= b * n;
    }
    const float invMasses = invMass + other->invMass;
    const float slide = VectLen(across);
    if (std::fabs(n.y) <= PHYS_FLOOR_NORMAL_Y || slide == 0.0f || invMasses == 0.0f) return;
    // One stands on the other: friction from the momentum the exchange took.
    const float lost =
        mass * VectLen(linVel - mineBefore) + other->mass * VectLen(other->linVel - theirsBefore);
    // The first limit is the impulse that ends the slide. The second is 0 when the exchange
    // changed no speed, so a contact without pressure has no friction.
    ExchangeFriction(*this, *other, across, std::min(slide / invMasses, kPlayerOnPlayerFriction * lost));
}

void cPhysObjWalker::SolvePlayerWalkerColision(_tColision& col, cPhysObj* other)
{
    const tVect3 n = col.normal;
    if (Separating(*this, *other, n)) return;
    const float invMasses = WakePair(*this, *other);
    if (invMasses == 0.0f) return;
    // Only 0.8 of the player's own speed enters. Two masses of 80, the player at 5 and the walker
    // at rest: 4 / 0.025 = 160, so the player goes to 3 and the walker to 2.
    Exchange(*this, *other, (-Dot(kPushBack * linVel - other->linVel, n) / invMasses) * n, 0);
}

void cPhysObjWalker::SolveWalkerWalkerColision(_tColision& col, cPhysObj* other)
{
    const tVect3 n = col.normal;
    if (Separating(*this, *other, n)) return;
    const float invMasses = WakePair(*this, *other);
    if (invMasses == 0.0f) return;
    const tVect3 u = linVel - other->linVel;
    // Leaves both with the same speed along n: equal masses at 4 and 0 both end at 2.
    const float j = -Dot(u, n) / invMasses;
    Exchange(*this, *other, j * n, 0);
    const tVect3 across = u - Dot(u, n) * n;
    const float slide = VectLen(across);
    if (slide == 0.0f || j == 0.0f) return;
    // The first limit is the impulse that would end the relative slide, the second the friction
    // the normal impulse allows; its sign does not matter, hence fabs.
    ExchangeFriction(*this, *other, across, std::min(slide / invMasses, kWalkerFriction * std::fabs(j)));
}

void cPhysObjWalker::SolveWalkerBodyColision(_tColision& col, cPhysObj* other)
{
    const tVect3 n = col.normal;
    if (Separating(*this, *other, n)) return;
    TakeNoDamage();
    if (IsSlowerAlongNormal(other, col)) return;
    const bool movable = other->invMass != 0.0f;
    // An inverse mass above half of this walker's means less than twice its mass: for a walker of
    // 80, a jointed body under 160.
    if (movable && other->invMass > 0.5f * invMass && (other->flags & PHYS_STATE_JOINTED))
    {
        // Light enough to be carried along.
        other->linVel = linVel;
        other->angVel = nullVect;
        return;
    }
    // Takes back a fifth of the last step's motion along n: 0.02 at a speed of 5 and a step of
    // 0.02.
    position -= (kPullBack * lastStep * Dot(linVel, n)) * n;
    const tVect3 rB = col.point - other->position;
    // Only the body has a turning term, since a walker's inverse inertia is zero.
    const float denominator = invMass + other->invMass + Dot(n, Cross(Cross(rB, n) * other->invInertia, rB));
    if (!(denominator > 0.0f)) return;
    // The body's speed is taken at the contact point, spin included; its impulse is applied at the
    // same rB, so an off-centre push also turns it.
    const float j = -Dot(kPushBack * linVel - other->linVel - Cross(other->angVel, rB), n) / denominator;
    AddImpulse(j * n, 0, nullVect, 0);
    other->AddImpulse(-j * n, 0, rB, 0);
}

void cPhysObjWalker::SolveWalkerObjectColision(_tColision& col, cPhysObj* other)
{
    SolveWalkerBodyColision(col, other);
}
