// The pieces of the soft human: particles moved by Verlet steps and kept out of the level by short
// rays, and the distance, range and plane constraints relaxed between them without square roots.
#include "quorblet/physics_object_soft_human.h"

#include "quorblet/bsp_ray_hit.h"
#include "quorblet/bsp_tree.h"

namespace
{
// Runs a Verlet simulation in which velocity is the difference between position and previous.
// Sticks shift positions directly, while planes add to acceleration, so they must run after
// ApplyGravity, which can overwrite it, and before Integrate, which uses it. TestLevel stores the
// contact that ResolveContact applies and that later ApplyGravity and Integrate calls read.
constexpr float kGravity = -8.0f;
constexpr float kMinWeight = 0.0001f;
constexpr float kStandingNormalY = 0.75f;
constexpr float kFloorDamping = 0.05f;
constexpr float kAirDamping = 0.99999f;
constexpr float kProbe = 0.1f;
constexpr float kContactLift = 0.001f;
constexpr float kRangeHalf = 0.499f;
constexpr float kPlaneTolerance = 0.001f;
constexpr float kPlaneStiffness = 49.0f;
// The level's surfaces the soft human meets: walls, brushes, patches and terrain.
constexpr uint32_t kSoftHumanRayFlags = 0x107abd;
} // namespace

void cSoftParticle::SetPosition(const tVect3& v)
{
    // Equal positions mean zero velocity, so a newly placed particle starts at rest.
    position = previous = v;
}

void cSoftParticle::ApplyGravity()
{
    if (weight > kMinWeight) acceleration = tVect3(0.0f, kGravity, 0.0f);
    // A touching particle is held back by its last move.
    if (inContact) acceleration += previous - position;
}

void cSoftParticle::Integrate(float dt)
{
    // The factor applies per step, not per second: on a floor, a last move of 0.1 carries over as
    // 0.005.
    const float keep = inContact && contactNormal.y > kStandingNormalY ? kFloorDamping : kAirDamping;
    const tVect3 old = position;
    position = position + keep * (position - previous) + acceleration * (dt * dt);
    previous = old;
}

void cSoftParticle::TestLevel()
{
    inContact = 0;
    contactPoint = contactNormal = nullVect;
    if (!g_bsp) return;
    int hits = 0;
    for (const tVect3& axis : axisVect)
    {
        tRayHitInfo hit;
        if (!g_bsp->RayHit(position, axis, kProbe, hit, kSoftHumanRayFlags)) continue;
        ++hits;
        const tVect3 away = position - hit.point;
        // Each hit proposes a centre kProbe away from the surface along the ray: a floor 0.04
        // below gives a point 0.06 higher. At zero distance the surface normal replaces the
        // undefined direction.
        contactPoint += hit.point + kProbe * (VectLenSquared(away) > 0.0f ? Unit(away) : hit.normal);
        contactNormal += hit.normal;
    }
    if (hits == 0) return;
    inContact = 1;
    if (VectLenSquared(contactNormal) > 0.0f) contactNormal = Unit(contactNormal);
    contactPoint /= float(hits);
}

void cSoftParticle::ResolveContact()
{
    // Since previous stays as it was, this push also counts as velocity in the next Integrate.
    if (inContact) position = contactPoint + contactNormal * kContactLift;
}

void cSoftStick::SetParticles(cSoftParticle* first, cSoftParticle* second)
{
    a = first;
    b = second;
    if (a && b) restLength = VectLen(a->position - b->position);
}

void cSoftStick::Satisfy()
{
    if (!a || !b) return;
    const tVect3 d = a->position - b->position;
    const float s = Dot(d, d);
    const float rest2 = restLength * restLength;
    float f;
    if (!isRange)
    {
        // Approximates the exact correction near rest: with rest length 1 and distance 1.1, f is 1
        // / 2.21 - 0.5 = -0.0475, and moving both ends by d * f leaves about 0.995.
        f = rest2 / (rest2 + s) - 0.5f;
    }
    else
    {
        const bool under = s<minimum2, over = s> maximum2;
        flag = under || over ? 1 : 0;
        if (!flag) return;
        const float bound = under ? minimum2 : maximum2;
        f = bound / (s + bound) - kRangeHalf;
    }
    a->position += d * f;
    b->position -= d * f;
}

void cSoftPlane::SetPlane(const tVect3& n, const tVect3& p, int32_t kind)
{
    normal = n;
    point = p;
    flags = kind;
}

void cSoftPlane::Apply()
{
    if (!a) return;
    const float depth = Dot(a->position - point, normal);
    const bool behind = (flags & 1) && depth < -kPlaneTolerance;
    const bool ahead = (flags & 2) && depth > kPlaneTolerance;
    // A spring along the normal, which must have unit length: 0.1 behind gives 4.9 forward. Bit 4
    // acts on both sides without the tolerance.
    if (behind || ahead || (flags & 4)) a->acceleration -= normal * (depth * kPlaneStiffness);
}
