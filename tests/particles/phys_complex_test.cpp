// The compound particle model: its step, rest detection, impulses, streams and the grid.
#include "particle_fixture.h"

#include "quorblet/phys_complex.h"
#include "quorblet/phys_link.h"
#include "quorblet/phys_mov.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace particle_test;

namespace
{
// Remembers the impulses it is given.
class ImpulseProbe : public cPhysMov
{
public:
    // Recording replaces the base behaviour, so the vector shows exactly which calls the compound
    // made to this member and with what strength.
    void AddImpulse(tVect3 impulse) override { impulses.push_back(impulse); }
    std::vector<tVect3> impulses;
};

TEST(PhysComplex, StepsItsMembersAndTheirLinksInsideTheOuterSolver)
{
    const GravityScope gravity(-9.81f);
    StepSolver solver;
    auto* compound = new cPhysComplex;
    EXPECT_EQ(compound->GetType(), 2u);
    solver.AddModel(compound);
    compound->AddModel(5u);
    compound->AddModel(5u);
    // Current and last position are set together because the step takes velocity from their
    // difference; moving only one would launch the member.
    compound->GetModel(1)->SetPosition(tVect3(3, 0, 0));
    compound->GetModel(1)->SetLastPos(tVect3(3, 0, 0));
    compound->GetLink(compound->AddLink(8u))->SetModels(compound->GetModel(0), compound->GetModel(1));
    // Slot 4 holds the rest length of this distance link. The members start 3 apart, so the solver
    // has to pull them together to 1.
    compound->GetLink(0)->GetParams()[4] = 1.0f;

    solver.Step();
    // From rest, one step moves a particle by g * dt * dt, without a factor of one half. Both
    // members fall equally, so the link corrects them along x only and leaves y alone.
    EXPECT_NEAR(compound->GetModel(0)->GetPosition().y, -9.81f * kStep * kStep, 1e-7f);
    EXPECT_NEAR(VectLen(compound->GetModel(1)->GetPosition() - compound->GetModel(0)->GetPosition()), 1.0f,
                1e-6f);
    // Stepping the members does not move the compound's own position.
    EXPECT_EQ(compound->GetPosition(), nullVect);

    // The members' gravity, through the compound.
    compound->ModifyPermForce(0, {tVect3(0, -1, 0), nullVect});
    EXPECT_EQ(static_cast<cPhysMov*>(compound->GetModel(1))->GetPermForce(0).force, tVect3(0, -1, 0));
}

TEST(PhysComplex, CountsDownOnlyAfterSixMemberContacts)
{
    cPhysComplex compound;
    for (int i = 0; i < 2; ++i)
        compound.AddModel(5u);
    EXPECT_EQ(compound.TestStop(), 0);
    // The contact stays in the member's buffer from step to step, so setting it once feeds every
    // Integrate call below.
    compound.GetModel(0)->SetCollision({nullVect, yAxis});
    // One contacting member: one contact per step, so six steps before the clock runs.
    for (int n = 1; n <= 5; ++n)
    {
        // The contact counter starts at 6 and loses one per contacting member and step: 5 after
        // the first pass, 1 after the fifth. Until it reaches 0 the clock stays at its full 5
        // seconds.
        compound.Integrate(1.0f);
        EXPECT_EQ(compound.GetCountModelsOnGround(), 6 - n);
        EXPECT_EQ(compound.GetCountDownTime(), 5.0f);
    }
    // The sixth contact empties the counter, and the clock already runs within that same step: 5 -
    // 1 = 4.
    compound.Integrate(1.0f);
    EXPECT_EQ(compound.GetCountModelsOnGround(), 0);
    EXPECT_EQ(compound.GetCountDownTime(), 4.0f);
    // Three more seconds leave 1 on the clock, which is not yet a stop; the fourth brings it to 0
    // and TestStop reports rest.
    for (int n = 0; n < 3; ++n)
        compound.Integrate(1.0f);
    EXPECT_EQ(compound.TestStop(), 0);
    compound.Integrate(1.0f);
    EXPECT_EQ(compound.TestStop(), 1);

    // The reset restores the clock as well as the counter: the 4.5 at the end is a full 5 less one
    // half-second step.
    compound.ResetTimeCounter();
    EXPECT_EQ(compound.TestStop(), 0);
    EXPECT_EQ(compound.GetCountModelsOnGround(), 6);
    // With the counter forced to 0 and the contact buffer emptied, the clock runs although nothing
    // touches the ground any more.
    compound.SetCountModelsOnGround(0);
    compound.GetModel(0)->EmptyCollBuf();
    compound.Integrate(0.5f);
    EXPECT_EQ(compound.GetCountDownTime(), 4.5f);
}

TEST(PhysComplex, ImpulsesReachOnlyMembersInsideTheRadius)
{
    cPhysComplex compound;
    // The distances from the impulse's centre are 0, 0.5, 1 and 2, against a radius of 1: the
    // third member sits exactly on the boundary.
    const tVect3 at[] = {tVect3(0, 0, 0), tVect3(0.5f, 0, 0), tVect3(1, 0, 0), tVect3(0, 2, 0)};
    std::vector<ImpulseProbe*> probes;
    for (const tVect3& position : at)
    {
        probes.push_back(new ImpulseProbe);
        probes.back()->SetPosition(position);
        compound.AddModel(probes.back());
    }
    compound.CompImpulse(nullVect, tVect3(0, 2, 0), 1.0f);
    ASSERT_EQ(probes[0]->impulses.size(), 1u);
    EXPECT_EQ(probes[0]->impulses[0], tVect3(0, 2, 0));
    ASSERT_EQ(probes[1]->impulses.size(), 1u);
    // At half the radius the factor is 0.75, which fits 1 - (d / r)^2: 2 * (1 - 0.25) = 1.5. A
    // linear falloff would give 1.
    EXPECT_TRUE(test::Near(probes[1]->impulses[0], tVect3(0, 1.5f, 0)));
    // On the boundary the member gets no call at all, not an impulse of zero length.
    EXPECT_TRUE(probes[2]->impulses.empty());
    EXPECT_TRUE(probes[3]->impulses.empty());
}

TEST(PhysComplex, ABlockRoundTripsWithItsRepresentativeAndMembersAtRest)
{
    cPhysMan solver;
    auto* compound = new cPhysComplex;
    solver.AddModel(compound);
    compound->SetPosition(tVect3(4, 5, 6));
    compound->AddModel(1u);
    compound->AddModel(5u);
    compound->GetModel(1)->SetPosition(tVect3(1, 1, 1));
    compound->SetReprModelIdx(1);
    compound->FallingModel(1);

    cPhysMan loaded;
    Reader reader(Saved(solver));
    ASSERT_EQ(loaded.Load(reader.Stream()), 1);
    auto* copy = dynamic_cast<cPhysComplex*>(loaded.GetModel(0));
    ASSERT_NE(copy, nullptr);
    // The loaded type word is kind 2 with the 0x1000 bit added, so comparing it with a plain 2
    // would fail.
    EXPECT_EQ(copy->GetType(), 0x1002u);
    EXPECT_EQ(copy->GetPosition(), tVect3(4, 5, 6));
    ASSERT_EQ(copy->GetNumModels(), 2u);
    // The representative must resolve to the copy's own member, not to the saved compound's.
    EXPECT_EQ(copy->GetReprModel(), copy->GetModel(1));
    // A compound is a model and a solver at once; its members have the solver side as parent,
    // hence the cast.
    EXPECT_EQ(copy->GetModel(1)->GetParent(), static_cast<cPhysMan*>(copy));
    // With the last position equal to the position, the member carries no velocity into its first
    // step after loading.
    EXPECT_EQ(copy->GetModel(1)->GetLastPos(), tVect3(1, 1, 1));

    // An index past the two members means no representative. It is no damage to the stream: the
    // block still loads and again yields null.
    compound->SetReprModelIdx(7);
    EXPECT_EQ(compound->GetReprModel(), nullptr);
    cPhysMan again;
    Reader second(Saved(solver));
    ASSERT_EQ(again.Load(second.Stream()), 1);
    EXPECT_EQ(static_cast<cPhysComplex*>(again.GetModel(0))->GetReprModel(), nullptr);
}

TEST(PhysComplex, ADamagedBlockLeavesTheCompoundAsItWas)
{
    cPhysComplex source;
    source.AddModel(5u);
    cByteStream stream;
    source.Save(stream);
    std::vector<uint8_t> bytes = Bytes(stream);
    // Losing only the final byte lets nearly the whole block be read before the failure shows, so
    // anything applied early would be noticed.
    bytes.pop_back();

    cPhysComplex target;
    // A position unlike the source's makes a partly applied load visible.
    target.SetPosition(tVect3(1, 1, 1));
    Reader reader(bytes);
    EXPECT_EQ(target.Load(reader.Stream()), 0);
    EXPECT_EQ(target.GetNumModels(), 0u);
    EXPECT_EQ(target.GetPosition(), tVect3(1, 1, 1));
}

TEST(PhysComplexGrid, BuildsAFiveByFiveClothWithANestedCompound)
{
    auto grid = std::unique_ptr<cPhysBase>(CreatePhysBase(34u));
    auto* cloth = dynamic_cast<cPhysComplexGrid*>(grid.get());
    ASSERT_NE(cloth, nullptr);
    EXPECT_EQ(cloth->GetType(), 34u);
    cloth->BuildGrid();
    // 25 particles plus the nested compound as the last model. The links join direct neighbours: 5
    // * 4 in one direction and 5 * 4 in the other make 40.
    ASSERT_EQ(cloth->GetNumModels(), 26u);
    EXPECT_EQ(cloth->GetNumLinks(), 40u);
    // Five models share one x before it advances: 7 = 1 * 5 + 2 gives x = 1 and y = 2.
    EXPECT_EQ(cloth->GetModel(7)->GetPosition(), tVect3(1, 2, 0));
    EXPECT_EQ(cloth->GetModel(25)->GetType(), 34u);
    for (unsigned i = 0; i < cloth->GetNumLinks(); ++i)
    {
        const cPhysBaseLink* link = cloth->GetLink(i);
        EXPECT_EQ(link->GetType(), 8u);
        // Exact comparison works because neighbours lie on whole coordinates, one apart along a
        // single axis.
        EXPECT_EQ(VectLen(link->GetModel1()->GetPosition() - link->GetModel2()->GetPosition()), 1.0f);
    }
}
} // namespace

TEST(PhysComplex, ACleanedCompoundLoadsAnEmptyBlock)
{
    cPhysComplex empty;
    cByteStream stream;
    empty.Save(stream);

    cPhysComplex target;
    target.AddModel(5u);
    target.AddModel(5u);
    target.Clean(); // leaves the member count stale until the next add
    Reader reader(Bytes(stream));
    EXPECT_EQ(target.Load(reader.Stream()), 1);
    // Recounting takes the number from the list itself, so a count left over from the two removed
    // members cannot decide the check.
    target.CountModels();
    EXPECT_EQ(target.GetNumModels(), 0u);
    EXPECT_EQ(target.GetReprModel(), nullptr);
}
