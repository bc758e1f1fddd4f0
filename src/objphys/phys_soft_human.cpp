// cSoftHuman: the figure's constraints, its step, rest and hits.
#include "quorblet/physics_object_soft_human.h"

#include <initializer_list>

namespace
{
// Indices into the figure's particles.
struct tPair
{
    int a, b;
};

// Trunk braces, limbs and head.
constexpr tPair kStickPairs[cSoftHuman::kSticks] = {{0, 1}, {0, 2},  {1, 3}, {2, 4},  {3, 4}, {0, 3}, {0, 4},
                                                    {1, 2}, {1, 4},  {2, 3}, {1, 5},  {2, 6}, {5, 9}, {6, 10},
                                                    {3, 7}, {7, 11}, {4, 8}, {8, 12}, {0, 13}};

// Bounds of the ranges: the set-up distance times s x m and s x M.
struct tRange
{
    tPair pair;
    float s, m, M;
};

// Pair 1-10 may lie between 1.3404826 x 0.49 = 0.66 and 1.3404826 x 1.5 = 2.01 times its set-up
// distance.
constexpr tRange kRangeBounds[cSoftHuman::kRanges] = {
    {{1, 10}, 1.3404826f, 0.49f, 1.5f}, {{3, 10}, 1.2106538f, 0.48f, 2.5f},
    {{2, 9}, 1.3404826f, 0.49f, 1.5f},  {{4, 9}, 1.2106538f, 0.48f, 2.5f},
    {{1, 12}, 0.7949126f, 1.0f, 1.3f},  {{3, 12}, 1.2106538f, 0.8f, 1.0f},
    {{2, 11}, 0.7949126f, 1.0f, 1.3f},  {{4, 11}, 1.2106538f, 0.8f, 1.0f},
    {{3, 11}, 1.25f, 0.65f, 1.0f},      {{4, 12}, 1.25f, 0.65f, 1.0f},
    {{3, 13}, 1.7605634f, 0.54f, 0.6f}, {{4, 13}, 1.7605634f, 0.54f, 0.6f},
    {{7, 8}, 3.4843206f, 0.28f, 0.33f}, {{5, 13}, 2.739726f, 0.19f, 0.4f},
    {{6, 13}, 2.739726f, 0.19f, 0.4f},  {{11, 12}, 2.8248587f, 0.33f, 0.5f}};

// Each limb: its root on the trunk, its joint and its end.
constexpr int kLimbs[4][3] = {{1, 5, 9}, {2, 6, 10}, {3, 7, 11}, {4, 8, 12}};

// One particle's share of a hit.
struct tHitWeight
{
    int particle;
    float weight;
};

// Compared with the upward part of a hit on the whole body; above it the lifted branch of Hit is
// taken.
constexpr float kLiftedHit = 0.098f;
constexpr float kLiftedScale = 0.1f;
// Shares of the particles in contact: the higher lets the figure stop at once, the lower only
// after kSettleTime.
constexpr float kRestShare = 0.75f;
constexpr float kSettledShare = 0.5f;
constexpr float kSettleTime = 5.0f;
constexpr float kGiveUpTime = 15.0f;

tVect3 UnitOr(const tVect3& v, const tVect3& fallback)
{
    // A zero vector has no direction, so the fallback keeps the plane normals at unit length.
    return VectLenSquared(v) > 0.0f ? Unit(v) : fallback;
}
} // namespace

cSoftHuman::cSoftHuman()
{
    for (int i = 0; i < kParticles; ++i)
        particles[static_cast<size_t>(i)].index = i;
}

// The particles must already stand in their starting pose, because the rest lengths and the first
// planes come from it.
void cSoftHuman::Setup(cBoneSkeleton* bones)
{
    skeleton = bones;
    type = PHYS_OBJ_SOFT_HUMAN;
    physData->SetType(PHYS_OBJ_SOFT_HUMAN);
    for (int i = 0; i < kSticks; ++i)
        constraints[static_cast<size_t>(i)].SetParticles(&Particle(kStickPairs[i].a),
                                                         &Particle(kStickPairs[i].b));
    for (int i = 0; i < kRanges; ++i)
    {
        // The ranges follow the sticks in one array, so SatisfyConstraints handles the sticks
        // first.
        cSoftStick& range = constraints[static_cast<size_t>(kSticks + i)];
        const tRange& r = kRangeBounds[i];
        range.SetParticles(&Particle(r.pair.a), &Particle(r.pair.b));
        range.isRange = true;
        // Needs the restLength that belongs to this pair, so it comes after SetParticles. Pair
        // 3-13 at 0.5: low is 0.475 and high 0.528, stored as squares.
        const float low = range.restLength * r.s * r.m, high = range.restLength * r.s * r.M;
        range.minimum2 = low * low;
        range.maximum2 = high * high;
    }
    // Planes 0 to 3 act on the joints 5 to 8 and planes 4 to 7 on the ends 9 to 12, the same limb
    // order as kLimbs; BuildPlanes relies on it.
    for (int i = 0; i < kPlanes; ++i)
        planes[static_cast<size_t>(i)].a = &Particle(5 + i);
    BuildPlanes();
}

void cSoftHuman::BuildPlanes()
{
    // The trunk's front: across its shoulders (1-2) and down its spine (0 to the hips' middle).
    const tVect3 hips = 0.5f * (Particle(3).position + Particle(4).position);
    const tVect3 across = Particle(2).position - Particle(1).position;
    const tVect3 down = hips - Particle(0).position;
    // If the shoulder line and the spine are parallel or have no length, the cross product is zero
    // and zAxis stands in.
    const tVect3 front = UnitOr(Cross(across, down), zAxis);
    for (int limb = 0; limb < 4; ++limb)
    {
        const tVect3& root = Particle(kLimbs[limb][0]).position;
        const tVect3& joint = Particle(kLimbs[limb][1]).position;
        // Elbows and knees stay in front of the trunk; hands and feet in their limb's plane.
        planes[static_cast<size_t>(limb)].SetPlane(front, root, 1);
        // A limb pointing straight along front gives no side direction; the shoulder line is used
        // then, and xAxis if that has no length either.
        const tVect3 side = UnitOr(Cross(front, joint - root), UnitOr(across, xAxis));
        planes[static_cast<size_t>(4 + limb)].SetPlane(side, root, 4);
    }
}

void cSoftHuman::Update(float dt)
{
    time += dt;
    ComputeForcesAndTorques();
    // Uses the planes built at the end of the previous step, or by Setup for the first one.
    ApplyPlanes();
    Integrate(dt);
    // Rebuilt from the positions just moved and before the constraints and level contacts correct
    // them; these planes are first applied in the next step.
    BuildPlanes();
    SatisfyConstraints();
    ResolveSegments();
    ResolveContacts();
    // The body's position follows the middle of the hips, taken after the constraints and contacts
    // have had their say.
    physData->position = 0.5f * (Particle(3).position + Particle(4).position);
}

void cSoftHuman::ComputeForcesAndTorques()
{
    for (cSoftParticle& p : particles)
        p.ApplyGravity();
}

void cSoftHuman::Integrate(float dt)
{
    started = 1;
    for (cSoftParticle& p : particles)
        p.Integrate(dt);
}

void cSoftHuman::ApplyPlanes()
{
    for (cSoftPlane& plane : planes)
        plane.Apply();
}

void cSoftHuman::SatisfyConstraints()
{
    // A single pass in array order: a later constraint works on what the earlier ones left.
    for (cSoftStick& c : constraints)
        c.Satisfy();
}

void cSoftHuman::ResolveSegments()
{
    for (cSoftParticle& p : particles)
        p.TestLevel();
}

void cSoftHuman::ResolveContacts()
{
    for (cSoftParticle& p : particles)
        p.ResolveContact();
}

int cSoftHuman::TestStop()
{
    int touching = 0;
    for (const cSoftParticle& p : particles)
        touching += p.inContact ? 1 : 0;
    const float share = float(touching) / float(kParticles);
    // With three quarters in contact it stops at any time, with half only after 5 of accumulated
    // time. Past 15 it stops even with no contact, so a figure that hangs or keeps moving still
    // ends.
    return share >= kRestShare || (share >= kSettledShare && time > kSettleTime) || time > kGiveUpTime;
}

void cSoftHuman::SetPhysManager(cPhysManager* m)
{
    physManager = m;
    // A figure without a manager carries the tag -1.
    physData->managerTag = m ? m->GetTag() : -1;
}

void cSoftHuman::Hit(int part, const tVect3& impulse)
{
    const auto apply = [&](std::initializer_list<tHitWeight> weights, const tVect3& j)
    {
        // The hit shifts previous against the impulse and leaves position alone, so the gap
        // between them changes along the impulse. An impulse of 2 with weight 0.5 moves previous
        // back by 1.
        for (const tHitWeight& w : weights)
            Particle(w.particle).previous -= j * w.weight;
    };
    switch (part)
    {
    // A hit on no single part: the push is spread over the trunk and fades toward the limbs.
    case -1:
        if (impulse.y <= kLiftedHit)
            apply({{0, 1}, {1, 0.7f}, {2, 0.7f}, {3, 0.5f}, {4, 0.5f}, {5, 0.3f}, {6, 0.3f}}, impulse);
        else
        {
            // Lifted: the trunk goes up and turns about its front.
            const tVect3 j = impulse * kLiftedScale;
            const tVect3 front = UnitOr(Cross(Particle(2).position - Particle(1).position,
                                              Particle(3).position - Particle(0).position),
                                        zAxis);
            // The turning push is a tenth of the already reduced one: an impulse of length 10
            // gives 1 along its own direction and 0.1 along front.
            apply({{0, 0.7f}, {1, 0.7f}, {2, 0.7f}, {3, 0.5f}, {4, 0.5f}, {7, 0.3f}, {8, 0.3f}},
                  j + front * (VectLen(j) * kLiftedScale));
        }
        return;
    // The head shares its hit evenly with the neck and shoulders, and less with the hips.
    case 1:
        return apply({{13, 0.5f}, {0, 0.5f}, {1, 0.5f}, {2, 0.5f}, {3, 0.3f}, {4, 0.3f}}, impulse);
    // In the limb cases from here on, the struck particle takes the largest weight and its
    // neighbours along the limb take less.
    case 5:
        return apply({{5, 1}, {1, 0.5f}, {9, 0.5f}}, impulse);
    case 6:
        return apply({{9, 1}, {5, 0.5f}}, impulse);
    case 7:
        return apply({{6, 1}, {2, 0.5f}, {10, 0.5f}}, impulse);
    case 8:
        return apply({{10, 1}, {6, 0.5f}}, impulse);
    // A hit on one leg's end also moves the other leg, though less, as does case 11 from the other
    // side.
    case 9:
        return apply({{11, 0.5f}, {7, 0.3f}, {12, 0.3f}, {8, 0.1f}}, impulse);
    case 10:
        return apply({{7, 1}, {3, 0.5f}, {11, 0.5f}}, impulse);
    case 11:
        return apply({{12, 0.5f}, {8, 0.3f}, {11, 0.3f}, {7, 0.1f}}, impulse);
    case 12:
        return apply({{8, 1}, {4, 0.5f}, {12, 0.5f}}, impulse);
    // Any other part number counts as a hit on the trunk, strongest at the hips.
    default:
        return apply({{0, 0.5f}, {1, 0.5f}, {2, 0.5f}, {3, 0.7f}, {4, 0.7f}}, impulse);
    }
}
