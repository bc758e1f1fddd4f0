// The particle solver: adds, removals, counters, cleaning, the step and the saved stream.
#include "particle_fixture.h"

#include "quorblet/phys_complex.h"
#include "quorblet/phys_link.h"
#include "quorblet/phys_mov.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace particle_test;

namespace
{
// A model or link that counts its own deletions.
template <class Base> class DeletionCounted : public Base
{
public:
    // The counter is held by reference and must outlive the object, because the destructor still
    // writes to it.
    explicit DeletionCounted(int& deleted) : m_deleted(deleted) {}
    ~DeletionCounted() override { ++m_deleted; }

private:
    int& m_deleted;
};
using CountedModel = DeletionCounted<cPhysMov>;
using CountedLink = DeletionCounted<cPhysLinkDistance>;

TEST(PhysMan, AddsSetTheParentAndReturnTheIndex)
{
    StepSolver solver;
    EXPECT_EQ(solver.AddModel(static_cast<cPhysBase*>(nullptr)), -1);
    // A kind that makes no model is refused like a null pointer. Neither attempt leaves an entry
    // behind, so the next add gets index 0.
    EXPECT_EQ(solver.AddModel(0u), -1);
    EXPECT_EQ(solver.AddModel(5u), 0);
    cPhysBase* model = new cPhysBase;
    EXPECT_EQ(solver.AddModel(model), 1);
    EXPECT_EQ(model->GetParent(), &solver);
    EXPECT_EQ(solver.FindObj(model), 1);
    // A model is entered in two lists, all models and active objects, and has the same index in
    // both here.
    EXPECT_EQ(solver.FindActObj(model), 1);
    EXPECT_EQ(solver.GetNumModels(), 2u);
    EXPECT_EQ(solver.GetNumActObj(), 2u);

    EXPECT_EQ(solver.AddLink(static_cast<cPhysBaseLink*>(nullptr)), -1);
    EXPECT_EQ(solver.AddLink(3u), -1);
    EXPECT_EQ(solver.AddLink(8u), 0);
    EXPECT_EQ(solver.GetNumLinks(), 1u);
    EXPECT_EQ(solver.GetLink(0)->GetParent(), &solver);
    // An index equal to the count yields null instead of reading past the list.
    EXPECT_EQ(solver.GetModel(2), nullptr);
    EXPECT_EQ(solver.GetLink(1), nullptr);
}

TEST(PhysMan, RemovalFillsTheGapWithTheLastAndLeavesTheCountersStale)
{
    int deleted = 0;
    StepSolver solver;
    cPhysBase* models[3];
    for (cPhysBase*& model : models)
        solver.AddModel(model = new CountedModel(deleted));
    // The last model moves into the gap: [0, 1, 2] becomes [2, 1]. Indices taken before a removal
    // may therefore name another model afterwards.
    solver.RemoveModel(0u, 1);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(solver.GetModel(0), models[2]);
    EXPECT_EQ(solver.GetModel(1), models[1]);
    // The counter still says 3 although two models are left; it only catches up when CountActors
    // runs.
    EXPECT_EQ(solver.GetNumModels(), 3u);
    // The active list makes the same move, which keeps the indices of both lists in step.
    EXPECT_EQ(solver.FindActObj(models[2]), 0);
    solver.CountActors();
    EXPECT_EQ(solver.GetNumModels(), 2u);
    EXPECT_EQ(solver.GetNumActObj(), 2u);

    // Without `del` the model goes back to the caller.
    solver.RemoveModel(models[1], 0);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(models[1]->GetParent(), nullptr);
    EXPECT_EQ(solver.FindObj(models[1]), -1);
    // The solver let go of this model, so the caller has to delete it. That is the second counted
    // deletion; the third model stays with the solver.
    delete models[1];
    // An index past the end is ignored.
    solver.RemoveModel(5u, 1);
    solver.RemoveModel(models[1], 1); // no longer there: nothing happens
    EXPECT_EQ(deleted, 2);
}

TEST(PhysMan, AStepAfterARemovalWithoutRecountingStaysInsideTheLists)
{
    StepSolver solver;
    for (int i = 0; i < 3; ++i)
        solver.AddModel(5u);
    solver.AddLink(8u);
    solver.GetLink(0)->SetModels(solver.GetModel(0), solver.GetModel(1));
    solver.CountActors();
    // From here on both counters are one too high: three models against two in the list, one link
    // against none.
    solver.RemoveModel(2u, 1);
    solver.RemoveLink(0u, 1);
    // The phases are called one by one, in the order of a step, so that each must bound its loop
    // by the list and not by the counter alone.
    solver.ComputeForces();
    solver.ComputeConstraints();
    solver.Integrate(kStep);
    solver.ApplyConstraints();
    solver.SolveCollisions();
    solver.ResetCollState();
    // None of the phases recounts; the old number is still there.
    EXPECT_EQ(solver.GetNumModels(), 3u);
}

TEST(PhysMan, LinksLeaveBothListsTogether)
{
    int deleted = 0;
    StepSolver solver;
    cPhysBaseLink* links[3];
    for (cPhysBaseLink*& link : links)
        solver.AddLink(link = new CountedLink(deleted));
    // As with models, the last link fills the gap: [0, 1, 2] becomes [2, 1]. Index 1 then still
    // names the middle link, which the next removal deletes.
    solver.RemoveLink(0u, 0);
    EXPECT_EQ(links[0]->GetParent(), nullptr);
    EXPECT_EQ(solver.GetLink(0), links[2]);
    delete links[0];
    solver.RemoveLink(1u, 1);
    // Nothing lives at index 7, so the call changes nothing and the deletions stay at two: one by
    // the caller, one by the solver.
    solver.RemoveLink(7u, 1);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(solver.GetLink(0), links[2]);
    EXPECT_EQ(solver.GetLink(1), nullptr);
}

// A removed model leaves no link naming it: a distance link and a plane link that used it stop.
TEST(PhysMan, RemovingALinkedModelDetachesItsLinks)
{
    // Links must let go of the model whether the solver deletes it or hands it back, so both ways
    // run the same checks.
    for (const int del : {1, 0})
    {
        StepSolver solver;
        cPhysMov* particles[4];
        for (int i = 0; i < 4; ++i)
        {
            particles[i] = new cPhysMov;
            // The points (0, 0), (1, 1), (2, 4) and (3, 9) in x and z have no three on one line,
            // so the three plane models span a real plane.
            particles[i]->SetPosition(tVect3(float(i), 0, float(i * i)));
            solver.AddModel(particles[i]);
        }
        cPhysBaseLink* rope = solver.GetLink(solver.AddLink(PHYS_LINK_DISTANCE));
        rope->SetModels(particles[0], particles[1]);
        auto* plane = static_cast<cPhysLinkPlane*>(solver.GetLink(solver.AddLink(PHYS_LINK_PLANE)));
        plane->SetModels(particles[3], nullptr);
        plane->SetPlaneModels(particles[0], particles[1], particles[2]);
        // This link does not use the removed model and shows that detaching leaves others alone.
        cPhysBaseLink* untouched = solver.GetLink(solver.AddLink(PHYS_LINK_DISTANCE));
        untouched->SetModels(particles[2], particles[3]);

        test::LogCapture log;
        // Particle 1 is the rope's second end and the middle plane model, so one removal has to
        // reach both kinds of reference.
        solver.RemoveModel(1u, del);
        EXPECT_NE(log.Text().find("its model was removed; link detached"), std::string::npos);
        // Only the reference to the removed model is cleared; the other end stays set, and
        // HasModels turns false because one of the two is gone.
        EXPECT_EQ(rope->GetModel1(), particles[0]);
        EXPECT_EQ(rope->GetModel2(), nullptr);
        EXPECT_FALSE(rope->HasModels());
        EXPECT_EQ(plane->GetModel1(), particles[3]);
        EXPECT_EQ(plane->GetPlaneModel(0), particles[0]);
        EXPECT_EQ(plane->GetPlaneModel(1), nullptr);
        EXPECT_EQ(untouched->GetModel1(), particles[2]);
        // The step runs over the detached links. In the first round the particle's memory is
        // already freed, so a pointer left behind would be followed here.
        solver.Step();
        // Without deletion the particle belongs to the test again.
        if (!del) delete particles[1];
    }
}

TEST(PhysMan, CleanAndDestroyDeleteEverything)
{
    int models = 0, links = 0;
    {
        StepSolver solver;
        solver.AddModel(new CountedModel(models));
        solver.AddLink(new CountedLink(links));
        solver.Clean();
        EXPECT_EQ(models, 1);
        EXPECT_EQ(links, 1);
        EXPECT_EQ(solver.GetModel(0), nullptr);
        // The counters are not refreshed.
        EXPECT_EQ(solver.GetNumModels(), 1u);
        // A cleaned solver can be filled again. This model is deleted by the solver's destructor
        // at the end of the scope, which brings the total to 2.
        solver.AddModel(new CountedModel(models));
    }
    EXPECT_EQ(models, 2);

    // Either argument of Destroy deletes the contents: two rounds add two models and two links,
    // giving 2 + 2 = 4 and 1 + 2 = 3.
    for (int clean : {0, 1})
    {
        cPhysMan* solver = new cPhysMan;
        solver->AddModel(new CountedModel(models));
        solver->AddLink(new CountedLink(links));
        solver->Destroy(clean);
    }
    EXPECT_EQ(models, 4);
    EXPECT_EQ(links, 3);
}

TEST(PhysMan, UpdateIntegratesWithoutLinks)
{
    const GravityScope gravity(-10.0f);
    StepSolver solver;
    solver.AddModel(5u);
    // The link never gets its models, so the update has to cope with one that joins nothing.
    solver.AddLink(8u);
    solver.Update(0.1f);
    // From rest the particle moves by g * dt * dt: -10 * 0.1 * 0.1 = -0.1.
    EXPECT_NEAR(solver.GetModel(0)->GetPosition().y, -0.1f, 1e-6f);
}

TEST(PhysManStream, AnEmptySolverWritesTheTagAndTwoZeroCounts)
{
    cPhysMan solver;
    const std::vector<uint8_t> bytes = Saved(solver);
    // 12 bytes of tag, its closing zero included, and two counts of 4 bytes each.
    ASSERT_EQ(bytes.size(), 20u);
    // The explicit length of 12 keeps the zero in the comparison; without it the string would end
    // before it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 12), std::string("PhysManager\0", 12));
    EXPECT_EQ(Word(bytes, 12), 0u);
    EXPECT_EQ(Word(bytes, 16), 0u);
}

TEST(PhysManStream, LayoutOfModelsAndLinks)
{
    const GravityScope gravity(-9.81f);
    cPhysMan solver, other;
    solver.AddModel(1u);
    solver.AddModel(5u);
    solver.GetModel(0)->SetPosition(tVect3(1, 2, 3));
    // This model belongs to the other solver, so it has no index in the one being saved.
    cPhysBase* foreign = other.GetModel(other.AddModel(1u));
    cPhysBaseLink* link = solver.GetLink(solver.AddLink(2u));
    link->SetModels(solver.GetModel(1), foreign);

    const std::vector<uint8_t> bytes = Saved(solver);
    EXPECT_EQ(Word(bytes, 12), 2u);
    EXPECT_EQ(Word(bytes, 16), 1u);
    // Behind the counts come one type word per model, at 20 and 24, and then the link's head from
    // 28: its kind and two model indices.
    EXPECT_EQ(Word(bytes, 20), 1u);
    EXPECT_EQ(Word(bytes, 24), 5u);
    EXPECT_EQ(Word(bytes, 28), 2u);
    EXPECT_EQ(Word(bytes, 32), 1u);
    EXPECT_EQ(Word(bytes, 36), 0xFFFFFFFFu); // the other solver's model
    // cPhysBase block 16, cPhysMov block 56 + one gravity record of 24, link block 40.
    EXPECT_EQ(bytes.size(), 40u + 16u + 80u + 40u);
    // A block repeats its type word, which lets a load compare it with the list at the front. The
    // first block starts at 20 + 2 * 4 + 12 = 40, the second 16 bytes later at 56.
    EXPECT_EQ(Word(bytes, 40), 1u);
    // The position follows directly after the type word; comparing bits avoids any rounding.
    EXPECT_EQ(Word(bytes, 44), std::bit_cast<uint32_t>(1.0f));
    EXPECT_EQ(Word(bytes, 56), 5u);
}

// A scene of every particle kind and every working link kind, in motion.
void BuildScene(cPhysMan& solver)
{
    for (int i = 0; i < 5; ++i)
    {
        cPhysBase* particle = CreatePhysBase(i == 4 ? 13u : 5u);
        particle->SetPosition(tVect3(float(i), 10.0f + i, 0.5f * i));
        // A last position 0.01 behind in x starts each particle with a speed of 0.01 per step.
        particle->SetLastPos(tVect3(float(i) - 0.01f, 10.0f + i, 0.5f * i));
        solver.AddModel(particle);
    }
    // The anchor becomes model 5, the index that the links below use for it.
    cPhysBase* anchor = new cPhysBase;
    anchor->SetPosition(tVect3(0, 20, 0));
    solver.AddModel(anchor);
    // Unequal masses make a mass lost in the stream show up in the motion.
    solver.GetModel(1)->SetMass(2.0f);

    const struct
    {
        uint32_t kind;
        int first, second;
        // Slot 4 is the rest length of the distance links. The anchor starts 10 above particle 0
        // and their link allows 9, so it pulls from the first step.
        float slots[7];
    } links[] = {
        {PHYS_LINK_SPRING, 0, 1, {40, 0.5f, 0, 0, 1.5f, 0, 0}},
        {PHYS_LINK_DISTANCE, 1, 2, {0, 0, 0, 0, 1.0f, 0, 0}},
        {PHYS_LINK_RANGE, 2, 3, {0, 0, 0.5f, 1.2f, 0, 0, 0}},
        {PHYS_LINK_DIRECTION, 3, 4, {0, 1, 0, 0, 1.0f, 0, 0}},
        {PHYS_LINK_DISTANCE, 5, 0, {0, 0, 0, 0, 9.0f, 0, 0}},
        {PHYS_LINK_PLANE, 4, 0, {}},
    };
    for (const auto& l : links)
    {
        cPhysBaseLink* link = solver.GetLink(solver.AddLink(l.kind));
        link->SetModels(solver.GetModel(l.first), solver.GetModel(l.second));
        link->SetParams(l.slots);
    }
    // Links are numbered in the order of the table, so the plane link is number 5. Reordering the
    // rows would make this cast wrong.
    static_cast<cPhysLinkPlane*>(solver.GetLink(5))
        ->SetPlaneModels(solver.GetModel(1), solver.GetModel(2), solver.GetModel(5));
}

TEST(PhysManStream, ALoadedSolverStepsExactlyAsTheSavedOne)
{
    const GravityScope gravity(-9.81f);
    StepSolver original;
    BuildScene(original);
    // Saving after a number of steps means that velocities and pending forces have to survive, not
    // just a fresh scene.
    for (int n = 0; n < 37; ++n)
        original.Step();
    // Mid-motion, with spring and direction forces waiting for the next step.
    ASSERT_GT(static_cast<cPhysMov*>(original.GetModel(0))->GetNumInstForces(), 0);

    StepSolver loaded;
    Reader reader(Saved(original));
    ASSERT_EQ(loaded.Load(reader.Stream()), 1);
    // Nothing is left unread, so the reader and writer agree on the length of every block.
    EXPECT_EQ(reader.Stream().GetReadByteSize(), 0);
    ASSERT_EQ(loaded.GetNumModels(), original.GetNumModels());
    ASSERT_EQ(loaded.GetNumLinks(), original.GetNumLinks());
    for (int n = 0; n < 50; ++n)
    {
        // Both solvers step in lockstep and are compared bit by bit. A tolerance would hide a
        // small piece of state that the stream had dropped.
        original.Step();
        loaded.Step();
        for (unsigned i = 0; i < original.GetNumModels(); ++i)
            ASSERT_TRUE(SameBits(loaded.GetModel(i)->GetPosition(), original.GetModel(i)->GetPosition()))
                << "step " << n << " model " << i;
    }
    // Equal positions could still hide differing masses, parameters or forces; equal streams cover
    // whatever is saved.
    EXPECT_EQ(Saved(loaded), Saved(original));
    EXPECT_EQ(loaded.GetModel(0)->GetParent(), &loaded);
    EXPECT_EQ(loaded.GetLink(0)->GetParent(), &loaded);
    auto* plane = static_cast<cPhysLinkPlane*>(loaded.GetLink(5));
    EXPECT_EQ(plane->GetPlaneModel(2), loaded.GetModel(5));
}

TEST(PhysManStream, ModelsHoldingWhatANewModelHoldsKeepTheBareLayout)
{
    const GravityScope gravity(-9.81f);
    cPhysMan solver;
    cPhysMov* particle = static_cast<cPhysMov*>(solver.GetModel(solver.AddModel(5u)));
    // With one model and no links the first block starts at 12 + 8 + 4 = 24. Gravity alone does
    // not set the flag in its type word.
    EXPECT_EQ(Word(Saved(solver), 24), 5u);
    particle->AddInstForce({xAxis, nullVect});
    const std::vector<uint8_t> bytes = Saved(solver);
    // The type word flags the force counts that follow the fixed part.
    EXPECT_EQ(Word(bytes, 24), 0x80000005u);
    // Both counts are 1: the permanent gravity force and the instant force added above.
    EXPECT_EQ(Word(bytes, 24 + 56), 1u);
    EXPECT_EQ(Word(bytes, 24 + 60), 1u);

    cPhysMan loaded;
    Reader reader(bytes);
    ASSERT_EQ(loaded.Load(reader.Stream()), 1);
    // The flag belongs to the stream only; the loaded model reports its plain kind.
    EXPECT_EQ(loaded.GetModel(0)->GetType(), 5u);
    EXPECT_EQ(static_cast<cPhysMov*>(loaded.GetModel(0))->GetNumInstForces(), 1);
}

TEST(PhysManStream, ALoadAppendsToWhatTheSolverHolds)
{
    cPhysMan source;
    source.AddModel(5u);
    source.AddModel(1u);
    source.AddLink(8u);
    source.GetLink(0)->SetModels(source.GetModel(0), source.GetModel(1));

    cPhysMan solver;
    cPhysBase* own = solver.GetModel(solver.AddModel(1u));
    Reader reader(Saved(source));
    ASSERT_EQ(solver.Load(reader.Stream()), 1);
    EXPECT_EQ(solver.GetNumModels(), 3u);
    EXPECT_EQ(solver.GetModel(0), own);
    // Indices in the stream count from its own first model. The solver already holds one, so the
    // saved 0 and 1 become 1 and 2.
    EXPECT_EQ(solver.GetLink(0)->GetModel1(), solver.GetModel(1));
    EXPECT_EQ(solver.GetLink(0)->GetModel2(), solver.GetModel(2));
}

TEST(PhysManStream, ALinkToAnotherSolversModelLoadsWithoutItAndWaits)
{
    cPhysMan solver, other;
    solver.AddModel(5u);
    solver.AddLink(8u);
    // The second end lies in the other solver and is saved as index -1, which loads as null
    // without failing.
    solver.GetLink(0)->SetModels(solver.GetModel(0), other.GetModel(other.AddModel(5u)));
    StepSolver loaded;
    Reader reader(Saved(solver));
    ASSERT_EQ(loaded.Load(reader.Stream()), 1);
    EXPECT_EQ(loaded.GetLink(0)->GetModel1(), loaded.GetModel(0));
    EXPECT_EQ(loaded.GetLink(0)->GetModel2(), nullptr);
    // A link with one end has to sit out the step instead of following the null model.
    loaded.Step();
}
} // namespace
