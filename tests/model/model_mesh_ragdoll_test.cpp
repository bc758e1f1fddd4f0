// Ragdolls of model instances: the definition's ragdoll of either kind is cloned into each instance,
// takes the bones on PhysActivate, moves them with physics at every Update and gives them back in
// the world pose physics left them in.
#include "anim/dyna_fixtures.h"
#include "model_def_fixtures.h"

#include "quorblet/model_mesh.h"
#include "quorblet/model_skin.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using namespace dyna_test;

// One ragdoll kind per parameter. ragdollClass goes to CreateDynaSkel and build then fills the
// skeleton it returned, so the class and the builder must belong together.
struct tMeshDollKind
{
    const char* name;
    const char* ragdollClass;
    std::function<void(cDynaSkeleton&)> build;
};

class ModelMeshRagdoll : public ::testing::TestWithParam<tMeshDollKind>
{
protected:
    void SetUp() override
    {
        // release() hands the skeleton over to the definition, so the fixture keeps no pointer to
        // free.
        def->SetName("/doll.model");
        def->SetBoneSkel(NewDollSkeleton().release());
        cDynaSkeleton* doll = def->CreateDynaSkel(GetParam().ragdollClass);
        // A fatal failure here leaves SetUp before build could dereference null, and gtest then
        // skips the test body.
        ASSERT_NE(doll, nullptr);
        GetParam().build(*doll);
    }
    cModelMesh* NewInstance(unsigned flags = 0)
    {
        // The definition keeps the instance: tests hold a plain pointer and give it up early
        // through RemoveInstance. It is raised by kBodyHeight here, before a test can start the
        // physics.
        cModelMesh* instance = def->CreateInstance(flags);
        instance->SetPos({0, kBodyHeight, 0});
        return instance;
    }
    // Copies the matrices in kBones order, so entry i belongs to kBones[i] and a snapshot stays as
    // it was while later updates move the bones.
    static std::vector<m4x4> WorldTransforms(cModelMesh& instance)
    {
        std::vector<m4x4> transforms;
        for (const char* name : kBones)
            transforms.push_back(instance.GetTag(name)->GetTM());
        return transforms;
    }
    // Every driven bone's world transform is its control's pose, with no help from the test.
    static void ExpectBonesOnPieces(cDynaSkeleton& doll)
    {
        for (uint16_t i = 0; i < doll.GetControlCount(); ++i)
        {
            cDynaControl* control = doll.GetControl(i);
            // ASSERT leaves this helper only; the calling test carries on with its next line.
            ASSERT_TRUE(control->IsActive()) << control->GetName();
            m3x3 rotation;
            control->GetRot(rotation);
            // The rotation fills the upper 3x3 and the position goes into row 3, which is why the
            // tests read a height as m[3][1] or Row(3).
            m4x4 piece = Mat3x3ToMat4x4(rotation);
            piece.SetRow(3, control->GetPos(0));
            ExpectSameTransform(control->GetBone()->GetTM(), piece, 1e-5f, control->GetName());
        }
    }
    // The bridge moves the pieces first and Update then carries the bones to them; the other way
    // round the bones would be a frame behind. The bridge is shared, so stepping one instance also
    // advances the pieces of another, whose bones follow at its own Update.
    void Step(cModelMesh& instance, int frames)
    {
        for (int frame = 0; frame < frames; ++frame)
        {
            world.bridge.Update(0.016f);
            instance.Update(0.016f);
        }
    }

    // Outlives the definition, whose instances' ragdolls leave the bridge when they go.
    cDynaWorld world;
    // Declared after world because members are destroyed in reverse order, so the definition and
    // its instances go first.
    test::ModelDefPtr def{cModelDef::Create()};
};

// Goes through one full cycle: idle clone, activation, falling, hand-back. The ragdoll poses are
// checked before and after stepping, and the last pose under physics is what must survive the
// hand-back.
TEST_P(ModelMeshRagdoll, TakeOverMovesTheBonesWithThePiecesAndHandBackKeepsTheirWorldPose)
{
    cModelMesh* instance = NewInstance();
    ASSERT_NE(instance->GetDynaSkel(), nullptr);
    cDynaSkeleton& doll = *instance->GetDynaSkel();
    EXPECT_EQ(doll.GetSource(), def->GetDynaSkel());
    EXPECT_EQ(doll.GetModel(), instance);
    EXPECT_EQ(doll.GetControlCount(), def->GetDynaSkel()->GetControlCount());
    EXPECT_EQ(instance->IsPhysActivated(), 0);
    instance->PhysDeactivate(1); // nothing to give back yet
    // Taken while the animation still drives the bones, as the height the fall is measured from.
    const tVect3 animated = instance->GetTag("Spine")->GetTM().Row(3);

    instance->PhysActivate(1, nullptr, 0, nullptr, nullptr);
    ASSERT_EQ(instance->IsPhysActivated(), 1);
    EXPECT_EQ(def->GetDynaSkel()->IsPhysicsActivated(), 0) << "the definition's ragdoll stays idle";
    // No frame has run yet, so activation alone must put bones and pieces in the same place.
    ExpectBonesOnPieces(doll);
    // 20 frames of 0.016 s are 0.32 s of simulated time, enough to drop more than the 0.05 asked
    // for below.
    Step(*instance, 20);
    ExpectBonesOnPieces(doll);
    const std::vector<m4x4> before = WorldTransforms(*instance);
    // Entry 1 is compared with the height of "Spine" taken above, so this line depends on the
    // order of kBones.
    EXPECT_LT(before[1].m[3][1], animated.y - 0.05f) << "the body falls";

    instance->PhysDeactivate(1);
    EXPECT_EQ(instance->IsPhysActivated(), 0);
    // Updates go on after the hand-back: a bone still tied to a piece would keep falling, and one
    // returned to its animated pose would jump up.
    Step(*instance, 5);
    const std::vector<m4x4> after = WorldTransforms(*instance);
    for (int i = 0; i < kBoneCount; ++i)
    {
        EXPECT_EQ(static_cast<cBone*>(instance->GetTag(kBones[i]))->GetDynaControl(), nullptr);
        ExpectSameTransform(after[size_t(i)], before[size_t(i)], 1e-4f, kBones[i]);
    }
}

// Removes an instance without deactivating it first, then steps the shared bridge again. The
// survivor must still be simulated and keep its bones on its pieces.
TEST_P(ModelMeshRagdoll, AnActiveInstanceLeavesTheSolversWhenRemoved)
{
    cModelMesh* falling = NewInstance();
    cModelMesh* standing = NewInstance();
    ASSERT_TRUE(falling->GetDynaSkel() && standing->GetDynaSkel());
    EXPECT_NE(falling->GetDynaSkel(), standing->GetDynaSkel());
    falling->PhysActivate(1, nullptr, 0, nullptr, nullptr);
    standing->PhysActivate(1, nullptr, 0, nullptr, nullptr);
    Step(*falling, 3);
    def->RemoveInstance(falling);
    Step(*standing, 3);
    ExpectBonesOnPieces(*standing->GetDynaSkel());
}

// The lambdas give both builders the one signature build needs. The last argument turns the kind's
// name into the test's suffix, so it must stay unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, ModelMeshRagdoll,
                         ::testing::Values(tMeshDollKind{"Particles", "DynaSkeleton",
                                                         [](cDynaSkeleton& doll) { BuildComplexDoll(doll); }},
                                           tMeshDollKind{"Bodies", "DynaSkeletonRigid",
                                                         [](cDynaSkeleton& doll) { BuildRigidDoll(doll); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// One entry per callback in both vectors, so their size also tells how often the callback ran.
struct tActivation
{
    std::vector<int> activeAtCallback;
    std::vector<cModelMesh*> models;
};

// user is the last argument given to PhysActivate. The active state is read during the call, as it
// would already be 1 afterwards.
void RecordActivation(cModelMesh* model, void* user)
{
    auto* seen = static_cast<tActivation*>(user);
    seen->models.push_back(model);
    seen->activeAtCallback.push_back(model->IsPhysActivated());
}

TEST(ModelMeshRagdollFlags, FirstPersonAndNoRagdollInstancesHaveNoneAndIgnoreActivation)
{
    // Declared before the definition so that it is destroyed after it.
    cDynaWorld world;
    test::ModelDefPtr def{cModelDef::Create()};
    def->SetBoneSkel(NewDollSkeleton().release());
    BuildComplexDoll(*def->CreateDynaSkel("DynaSkeleton"));
    for (unsigned flags : {MODEL_MESH_FIRST_PERSON, MODEL_MESH_NO_RAGDOLL, 0u})
    {
        SCOPED_TRACE(flags);
        cModelMesh* instance = def->CreateInstance(flags);
        EXPECT_EQ(instance->GetDynaSkel() != nullptr, flags == 0);
        tActivation seen;
        instance->PhysActivate(1, "", 0, &RecordActivation, &seen);
        // A second callback would see the instance active and turn the record from {0} into {0,
        // 1}.
        instance->PhysActivate(1, "", 0, &RecordActivation, &seen); // already active: nothing
        EXPECT_EQ(instance->IsPhysActivated(), flags == 0 ? 1 : 0);
        if (flags)
            EXPECT_TRUE(seen.models.empty()) << "no ragdoll, no callback";
        else
            EXPECT_EQ(seen.activeAtCallback, std::vector<int>{0})
                << "the callback comes before the take-over";
    }
}

// A ragdoll whose physics state outgrows its 16-bit size field is left out of the file, and the
// save says so instead of reporting a complete file; so does the save of a skin embedding it.
TEST(ModelDefRagdollSave, ARefusedRagdollFailsTheSave)
{
    const test::TempDir dir;
    test::ModelDefPtr def{cModelDef::Create()};
    def->SetBoneSkel(NewDollSkeleton().release());
    // The cast relies on "DynaSkeleton" creating a cDynaSkeletonComplex, whose particle model the
    // loop below enlarges.
    auto& doll = static_cast<cDynaSkeletonComplex&>(*def->CreateDynaSkel("DynaSkeleton"));
    BuildComplexDoll(doll);
    // Skins are given back through Destroy and not delete. Being declared after def, the skin goes
    // before the definition it was created for.
    const std::unique_ptr<cModelSkin, void (*)(cModelSkin*)> skin(
        cModelSkin::Create(def.get()), [](cModelSkin* s) { cModelSkin::Destroy(s); });
    const auto saveSkin = [&](const char* name)
    { return skin->Save(dir.File(name).c_str(), "doll.model", name, 1, 2); };
    // Both saves succeed first, so the later refusals can come only from the enlarged ragdoll.
    EXPECT_EQ(def->Save(dir.File("fits.model").c_str(), "fits.model", 0), 1);
    EXPECT_EQ(saveSkin("fits.skin"), 1);
    // Measures the state by saving it to memory and adds 200 models a round until it passes
    // MAX_PHYS_DATA, so the test needs no fixed model count.
    while (true)
    {
        cByteStream state;
        doll.GetParticleModel()->Save(state);
        if (state.GetSize() > cDynaSkeleton::MAX_PHYS_DATA) break;
        for (int i = 0; i < 200; ++i)
            doll.GetParticleModel()->AddModel(PHYS_KIND_BASE | PHYS_KIND_MOV);
    }
    // Starts after the good saves, so the text searched holds messages of the refused one.
    const test::LogCapture log;
    EXPECT_EQ(def->Save(dir.File("big.model").c_str(), "big.model", 0), 0);
    EXPECT_NE(log.Text().find("saved without its ragdoll"), std::string::npos) << log.Text();
    // The ragdoll has grown, so a smaller file shows that it was left out and not cut short.
    EXPECT_LT(test::ReadWholeFile(dir.File("big.model")).size(),
              test::ReadWholeFile(dir.File("fits.model")).size());
    EXPECT_EQ(saveSkin("big.skin"), 0);
}
} // namespace
