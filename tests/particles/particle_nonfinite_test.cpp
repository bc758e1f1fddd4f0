// A particle whose numbers go non-finite is put back at rest where it last stood, and the links of a
// rope do not carry its numbers to the others.
#include "particle_fixture.h"

#include "quorblet/phys_link.h"
#include "quorblet/phys_math.h"
#include "quorblet/phys_mov.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace particle_test;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int kRopeLength = 20;

// A rope of particles joined by distance links, hanging from a fixed plain particle.
struct tRope
{
    tRope()
    {
        cPhysBase* previous = nullptr;
        for (int i = 0; i < kRopeLength; ++i)
        {
            // Particle 0 is a plain one that does not move, so the rope hangs from the origin.
            cPhysBase* particle = i == 0 ? new cPhysBase : static_cast<cPhysBase*>(new cPhysMov);
            // The spacing equals the link length set below, so the links start satisfied and the
            // rope begins level.
            particle->SetPosition(tVect3(0.1f * float(i), 0, 0));
            particle->SetLastPos(particle->GetPosition());
            solver.AddModel(particle);
            particles[i] = particle;
            if (previous)
            {
                cPhysBaseLink* link = solver.GetLink(solver.AddLink(PHYS_LINK_DISTANCE));
                link->SetModels(previous, particle);
                link->GetParams()[4] = 0.1f;
            }
            previous = particle;
        }
    }

    StepSolver solver;
    cPhysBase* particles[kRopeLength];
};

TEST(ParticleNonFinite, ASpoiltParticleDoesNotPoisonTheRope)
{
    GravityScope gravity(-9.81f);
    const struct
    {
        const char* name;
        std::function<void(cPhysBase&)> spoil;
    } cases[] = {
        {"NaN position", [](cPhysBase& p) { p.SetActPos(tVect3(kNaN, 0, 0)); }},
        {"infinite position", [](cPhysBase& p) { p.SetActPos(tVect3(0, kInf, 0)); }},
        {"NaN last position", [](cPhysBase& p) { p.SetLastPos(tVect3(0, 0, kNaN)); }},
        {"NaN force",
         [](cPhysBase& p) {
             p.AddInstForce({tVect3(kNaN, 0, 0), nullVect});
         }},
        {"infinite speed", [](cPhysBase& p) { p.SetLinSpd(tVect3(kInf, 0, 0)); }},
    };
    for (const auto& c : cases)
    {
        // A new rope for each case, so damage from one cannot show up in the next.
        tRope rope;
        // Ten steps set the rope moving first, so the last good position differs from the starting
        // one.
        for (int i = 0; i < 10; ++i)
            rope.solver.Step();
        const tVect3 before = rope.particles[10]->GetPosition();
        // The spoilt particle is in the middle, with links on both sides that could spread its
        // numbers.
        c.spoil(*rope.particles[10]);
        rope.solver.Step();
        EXPECT_TRUE(IsFinite(rope.particles[10]->GetPosition())) << c.name;
        // A NaN length fails this comparison too, since no ordering with NaN is true.
        EXPECT_LT(VectLen(rope.particles[10]->GetPosition() - before), 0.5f) << c.name;
        // The links pass corrections on from neighbour to neighbour, so a bad number may need many
        // steps to reach the ends.
        for (int i = 0; i < 100; ++i)
            rope.solver.Step();
        for (int i = 0; i < kRopeLength; ++i)
        {
            EXPECT_TRUE(rope.particles[i]->HasFiniteState()) << c.name << ", particle " << i;
            // The 19 links of 0.1 reach 1.9 from the fixed end, and 3 leaves room for stretching
            // while still catching a particle that flies off.
            EXPECT_LT(VectLen(rope.particles[i]->GetPosition()), 3.0f) << c.name << ", particle " << i;
        }
    }
}
} // namespace
