// Skeletons: the block in both byte orders (the generated test character, 64 and 65 bones,
// damaged blocks), edits that keep parents first and rebuild the masks, clones, snapshots,
// sizes and pelvis heights.
#include "skeleton_fixtures.h"

#include "quorblet/bone_kinds.h"
#include "quorblet/byte_stream.h"
#include "quorblet/model.h"

#include "support/math_expect.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using test::AddBone;
using test::NewSkeleton;

// Bone i has index i, its parent a lower index, and its offspring mask the bones below it.
void ExpectConsistent(const cBoneSkeleton& skeleton)
{
    const int count = static_cast<int>(skeleton.GetBoneCount());
    for (int i = 0; i < count; ++i)
    {
        const cBoneStatic* bone = skeleton.GetBone(i);
        EXPECT_EQ(bone->GetIndexInModel(), i);
        EXPECT_EQ(bone->GetBoneSkel(), &skeleton);
        // The root of a cloned skeleton has the model as its parent. That is no bone of this
        // skeleton, so its index says nothing about the order here.
        if (bone->GetParent() && bone->GetParent()->GetBoneSkel() == &skeleton)
        {
            EXPECT_LT(bone->GetParent()->GetIndexInModel(), i) << bone->GetName();
        }
        // The expected mask is worked out the slow way, by walking up from each bone j, so it does
        // not lean on the skeleton's own masks. In a chain b0, b1, b2 the mask of b0 gets bits 1
        // and 2. A bone is not in its own mask, because the walk starts at the parent.
        cBoneMask below;
        for (int j = 0; j < count; ++j)
            for (const cBoneStatic* up = skeleton.GetBone(j)->GetParent(); up; up = up->GetParent())
                if (up == bone) below.Set(j);
        EXPECT_EQ(bone->GetOffspring().GetBits(), below.GetBits()) << bone->GetName();
    }
}

// Rotations pass the record as angles: a little is lost on the way.
void ExpectSameBones(const cBoneSkeleton& a, const cBoneSkeleton& b, float tolerance = 1e-5f)
{
    // A failed ASSERT leaves only this helper, not the calling test. It keeps the loop from asking
    // the shorter skeleton for bones it does not have.
    ASSERT_EQ(a.GetBoneCount(), b.GetBoneCount());
    for (int i = 0; i < static_cast<int>(a.GetBoneCount()); ++i)
    {
        cBoneStatic* x = a.GetBone(i);
        cBoneStatic* y = b.GetBone(i);
        SCOPED_TRACE(x->GetName());
        EXPECT_STREQ(x->GetName(), y->GetName());
        EXPECT_STREQ(x->GetClassType(), y->GetClassType());
        // The parents belong to two different skeletons, so their indices are compared instead of
        // their addresses, with -1 for no parent.
        EXPECT_EQ(x->GetParent() ? x->GetParent()->GetIndexInModel() : -1,
                  y->GetParent() ? y->GetParent()->GetIndexInModel() : -1);
        EXPECT_EQ(x->GetFlags(), y->GetFlags());
        EXPECT_TRUE(test::Near(x->GetTM(), y->GetTM(), tolerance));
    }
}

TEST(SkeletonBlock, TheGeneratedSkeletonRoundTripsInBothByteOrders)
{
    auto built = test::BuildTestCharacterSkeleton();
    ASSERT_EQ(built->GetBoneCount(), testchar::Bones().size());
    ExpectConsistent(*built);
    auto* body = static_cast<cBoneBipBody*>(built->GetBone("Bip01"));
    ASSERT_TRUE(body->IsKindOf("BoneBipBody"));
    EXPECT_FLOAT_EQ(body->GetPelvisHeight(), 0.5f);
    EXPECT_TRUE(built->GetBone("Bip01_Spine")->IsKindOf("BoneSpine"));
    for (int bigEndian : {0, 1})
    {
        SCOPED_TRACE(bigEndian);
        const std::string bytes = test::SkeletonBlockBytes(*built, bigEndian);
        auto loaded = test::ReadSkeletonBlock(bytes);
        ASSERT_TRUE(loaded);
        // The first trip turns the built rotations into angles and gets the wider tolerance. From
        // then on the values have been through the record once, so the next trip must agree within
        // 1e-5.
        ExpectSameBones(*built, *loaded, 1e-3f);
        ExpectConsistent(*loaded);
        EXPECT_FLOAT_EQ(static_cast<cBoneBipBody*>(loaded->GetBone("Bip01"))->GetPelvisHeight(), 0.5f);
        const std::string again = test::SkeletonBlockBytes(*loaded, bigEndian);
        auto reloaded = test::ReadSkeletonBlock(again);
        ASSERT_TRUE(reloaded);
        ExpectSameBones(*loaded, *reloaded);
        // After one trip the record must be stable: the skeleton read from the second block writes
        // that block again, byte for byte.
        EXPECT_EQ(test::SkeletonBlockBytes(*reloaded, bigEndian), again);
    }
}

// Bone i hangs under bone i - 1, and -1 leaves the first without a parent. Each sits 0.5 above its
// parent, so b2 stands at a height of 1.5.
test::SkeletonPtr Chain(int count)
{
    auto skeleton = NewSkeleton();
    for (int i = 0; i < count; ++i)
        AddBone(*skeleton, "Bone", ("b" + std::to_string(i)).c_str(), i - 1, {0, 0.5f, 0});
    // The bones were added directly, so the masks and other derived data are built here, before a
    // test reads them.
    skeleton->Rebuild();
    return skeleton;
}

// A block of count bones (the count is written as given; only the first bone is stored).
std::string BlockClaiming(uint16_t count)
{
    auto one = Chain(1);
    std::string bytes = test::SkeletonBlockBytes(*one, 0);
    // The class name has 12 letters and two bytes stand before it, which puts the count at offset
    // 14. It is stored low byte first, as the block is written with bigEndian 0: 65 becomes 0x41,
    // 0x00.
    const size_t countAt = 1 + 1 + std::string("BoneSkeleton").size();
    bytes[countAt] = static_cast<char>(count & 0xFF);
    bytes[countAt + 1] = static_cast<char>(count >> 8);
    return bytes;
}

TEST(SkeletonBlock, SixtyFourBonesLoadAndSixtyFiveAreFatalAtTheEntryPoint)
{
    // 64 is the largest count allowed, so this checks both sides of the limit: the full skeleton
    // makes the trip, one bone more is refused when added and when loaded.
    auto full = Chain(64);
    EXPECT_EQ(full->AddBone(test::NewBone("Bone")), 0) << "a 65th bone is refused";
    auto loaded = test::ReadSkeletonBlock(test::SkeletonBlockBytes(*full, 1));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetBoneCount(), 64u);
    ExpectConsistent(*loaded);

    const std::string tooMany = BlockClaiming(65);
    {
        test::LogCapture log;
        const test::cFuzzModelStream input(reinterpret_cast<const uint8_t*>(tooMany.data()), tooMany.size());
        char className[256];
        // The class name stands first in the block, and Load starts behind it. Calling Load
        // directly shows the error code, which the entry point below turns into the end of the
        // process.
        input.Stream()->ReadStaticString(className);
        auto skeleton = NewSkeleton();
        EXPECT_EQ(skeleton->Load(input.Stream()), SKELETON_LOAD_TOO_MANY_BONES);
        EXPECT_EQ(skeleton->GetBoneCount(), 0u);
        EXPECT_NE(log.Text().find("Too many bones (65) in skeleton! Max is 64"), std::string::npos);
    }
    // The statement runs in a child process, so the exit does not end the test program. The
    // expected text is looked for in stderr, hence the redirection of stdout inside the child.
    EXPECT_EXIT(
        {
            test::StdoutToStderr();
            test::ReadSkeletonBlock(tooMany);
        },
        ::testing::ExitedWithCode(255), "Fatal error in model subsystem encountered!");
}

TEST(SkeletonBlock, ABlockCutAnywhereGivesNoSkeleton)
{
    auto built = test::BuildTestCharacterSkeleton();
    const std::string bytes = test::SkeletonBlockBytes(*built, 1);
    test::LogCapture log;
    // The lengths tried are 1, 8, 15 and so on, so the cuts fall at changing places in the
    // records. The full length is left out, because that block loads.
    for (size_t size = 1; size < bytes.size(); size += 7)
        EXPECT_FALSE(test::ReadSkeletonBlock(bytes.substr(0, size))) << size;
    // Here the data ends exactly where the second bone should begin, a cut between two records
    // instead of inside one.
    EXPECT_FALSE(test::ReadSkeletonBlock(BlockClaiming(2)));
}

// One bone chunk written by hand: parent, class name bytes as given, then a base record.
void WriteBoneChunk(cModelFileSave* file, uint16_t parent, const std::string& classBytes, const char* name,
                    uint16_t chunk = MCT_BONE)
{
    // The parent's index stands in front of the chunk, not in it. The order of the writes that
    // follow is the layout of a base record, and the plain bone test below reads the same values
    // back.
    file->Write(parent);
    file->BeginChunk(chunk);
    file->WriteMem(classBytes.data(), static_cast<unsigned>(classBytes.size()));
    file->WriteString(name);
    file->Write(static_cast<unsigned char>(7));
    // The explicit type makes this a 16-bit field. The or of two flags could otherwise be written
    // as a wider integer and shift the fields behind it.
    file->Write(uint16_t{BONE_VISIBLE | BONE_KEPT});
    file->Write(tVect3(1, 2, 3));
    file->Write(tVect3(0, 90, 0));
    file->Write(tVect3(1, 1, 1));
    file->EndChunk();
}

std::string ClassBytes(const std::string& name)
{
    // One length byte, then the letters, built by hand so that a test can state lengths the loader
    // must refuse. A length of 128 becomes the byte 0x80.
    return std::string(1, static_cast<char>(name.size())) + name;
}

std::string TwoBoneBlock(const std::string& secondClass, const char* secondName, uint16_t secondParent = 0,
                         uint16_t secondChunk = MCT_BONE)
{
    return test::WriteModelBytes(0,
                                 [&](cModelFileSave* file)
                                 {
                                     file->WriteString("BoneSkeleton");
                                     file->Write(uint16_t{2});
                                     // The first bone is a sound root, with 0xFFFF for no parent.
                                     // What a test wants to break goes into the second bone, so
                                     // the loader has already accepted one record when it gets
                                     // there.
                                     WriteBoneChunk(file, 0xFFFF, ClassBytes("Bone"), "Bip01");
                                     WriteBoneChunk(file, secondParent, secondClass, secondName, secondChunk);
                                 });
}

TEST(SkeletonBlock, DamagedBlocksAreLoggedAndGiveNoSkeleton)
{
    // Each two-bone case damages one thing and keeps the rest valid, so the logged text tells
    // which check refused the block. The last case ends after the skeleton's class name, before
    // any bones.
    const struct
    {
        const char* what;
        std::string bytes;
        const char* logged;
    } cases[] = {
        {"empty class name", TwoBoneBlock(ClassBytes(""), "b"), "bad bone class name"},
        {"class name of 128", TwoBoneBlock(ClassBytes(std::string(128, 'B')), "b"), "bad bone class name"},
        {"wrong chunk", TwoBoneBlock(ClassBytes("Bone"), "b", 0, MCT_PART), "a bone chunk expected"},
        {"same name twice", TwoBoneBlock(ClassBytes("Bone"), "Bip01"), "Two bones named 'Bip01'"},
        {"unknown skeleton class",
         test::WriteModelBytes(0, [](cModelFileSave* file) { file->WriteString("NoSuchSkeleton"); }),
         "unknown skeleton class"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so a message left by an earlier one cannot satisfy the
        // search.
        test::LogCapture log;
        EXPECT_FALSE(test::ReadSkeletonBlock(c.bytes));
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << log.Text();
    }
}

// A model class is no bone class either: models own a skeleton of their own.
TEST(SkeletonBlock, AnUnregisteredOrModelBoneClassLoadsAsAPlainBoneWithItsRecord)
{
    for (const char* className : {"NoSuchBone", "ModelMesh"})
    {
        SCOPED_TRACE(className);
        test::LogCapture log;
        auto skeleton = test::ReadSkeletonBlock(TwoBoneBlock(ClassBytes(className), "Lost"));
        ASSERT_TRUE(skeleton);
        cBoneStatic* lost = skeleton->GetBone(1);
        EXPECT_STREQ(lost->GetClassType(), "Bone");
        EXPECT_STREQ(lost->GetName(), "Lost");
        // BONE_TM_CHANGED is masked out because it is not among the flags the record was written
        // with. The other bits must be exactly the two written.
        EXPECT_EQ(lost->GetFlags() & ~BONE_TM_CHANGED, BONE_VISIBLE | BONE_KEPT);
        EXPECT_EQ(lost->GetPartIndex(), 7);
        EXPECT_EQ(lost->GetPosRel(), tVect3(1, 2, 3));
        EXPECT_NE(log.Text().find(std::string("Could not instanciate class, replicator '") + className +
                                  "'not found!"),
                  std::string::npos);
        EXPECT_NE(log.Text().find("Missing bone replicator for: Lost"), std::string::npos);
    }
}

TEST(SkeletonBlock, AParentAtOrAboveTheBonesIndexLeavesItWithoutParentAlsoInClones)
{
    // For bone 1 of a two-bone skeleton, 1 is the bone itself, 5 lies past the end and 0xFFFF is
    // what the root is written with. Accepting 1 would make a loop that a walk up the parents
    // never leaves.
    for (uint16_t parent : {uint16_t{1}, uint16_t{5}, uint16_t{0xFFFF}})
    {
        auto skeleton = test::ReadSkeletonBlock(TwoBoneBlock(ClassBytes("Bone"), "Second", parent));
        ASSERT_TRUE(skeleton);
        EXPECT_EQ(skeleton->GetBone(1)->GetParent(), nullptr);
        ExpectConsistent(*skeleton);
        cModel model;
        test::SkeletonPtr clone(skeleton->Clone(&model));
        // Only bone 0 is hung under the model. A bone that lost its parent in loading stays
        // without one in the clone, and its transform must still be computable, which the last
        // call tries out.
        EXPECT_EQ(clone->GetBone(1)->GetParent(), nullptr);
        EXPECT_EQ(clone->GetBone(0)->GetParent(), &model);
        clone->GetBone(1)->GetTM();
    }
}

TEST(SkeletonMasks, DirtyBitsPastTheSkeletonAreSetAndValidatingAMaskClearsOnlyIt)
{
    auto skeleton = NewSkeleton();
    // The masks hold 64 bits, so 64 and 100 lie outside them. Such indices are answered as invalid
    // instead of reading past the mask.
    EXPECT_EQ(skeleton->IsAnimInvalid(64), 1);
    EXPECT_EQ(skeleton->IsTMInvalid(100), 1);
    cBoneMask mask;
    mask.Set(3);
    mask.Set(9);
    // The skeleton has no bones yet: the dirty bits exist without them and start out set. Clearing
    // 3 and 9 must leave their neighbour 4 as it was.
    skeleton->ValidateAnim(mask);
    EXPECT_EQ(skeleton->IsAnimInvalid(3), 0);
    EXPECT_EQ(skeleton->IsAnimInvalid(9), 0);
    EXPECT_EQ(skeleton->IsAnimInvalid(4), 1);
    AddBone(*skeleton, "Bone", "Bip", -1);
    // Names are matched with their case, and an empty name finds nothing.
    EXPECT_EQ(skeleton->GetBoneIndex("bip"), -1);
    EXPECT_EQ(skeleton->GetBoneIndex(""), -1);
    EXPECT_EQ(skeleton->GetBoneIndex("Bip"), 0);
}

TEST(SkeletonEdits, InsertedBonesKeepParentsFirstAndRebuildTheMasks)
{
    auto skeleton = Chain(3); // b0 -> b1 -> b2
    const tVect3 one(1, 1, 1);
    // The new bone takes the index of b1, which moves up by one together with b2. Without the
    // shift b1 would stand before its new parent.
    cBoneStatic* above =
        skeleton->InsertBone(BONE_INSERT_ABOVE, "b1", "BoneSpine", "above", {0, 1, 0}, nullVect, one);
    ASSERT_TRUE(above);
    EXPECT_EQ(skeleton->GetBone(1), above);
    EXPECT_EQ(skeleton->GetBone("b1")->GetParent(), above);
    cBoneStatic* below =
        skeleton->InsertBone(BONE_INSERT_BELOW, "b2", "Bone", "below", {0, 2, 0}, nullVect, one);
    EXPECT_EQ(below->GetParent(), skeleton->GetBone("b2"));
    // Adopting puts the new bone between b1 and its children, so b2 changes its parent. The plain
    // insert below b2 only added a child.
    cBoneStatic* adopting =
        skeleton->InsertBone(BONE_INSERT_BELOW_ADOPTING, "b1", "Bone", "adopting", nullVect, nullVect, one);
    EXPECT_EQ(skeleton->GetBone("b2")->GetParent(), adopting);
    // No bone is called Root here, yet the insert works: the name stands for the top of the
    // skeleton, and the old root b0 becomes the child of the new bone.
    cBoneStatic* root =
        skeleton->InsertBone(BONE_INSERT_BELOW, "Root", "Bone", "newRoot", nullVect, {0, 90, 0}, one);
    EXPECT_EQ(skeleton->GetBone(0), root);
    EXPECT_EQ(skeleton->GetBone("b0")->GetParent(), root);
    EXPECT_EQ(skeleton->GetBoneCount(), 7u);
    ExpectConsistent(*skeleton);
    // The seven bones now form a single chain: newRoot, b0, above, b1, adopting, b2, below. Index
    // 3 is therefore b1, whose stored inverse initial transform must fit the place the inserts
    // gave it.
    EXPECT_TRUE(
        test::Near(InvMat(skeleton->GetBone(3)->GetTM()), skeleton->GetBone(3)->GetInvInitTM(), 1e-5f));

    // An unknown bone name and an unknown kind of insert both give null and must leave the
    // skeleton at seven bones.
    EXPECT_EQ(skeleton->InsertBone(BONE_INSERT_BELOW, "missing", "Bone", "x", nullVect, nullVect, one),
              nullptr);
    EXPECT_EQ(skeleton->InsertBone(7, "b0", "Bone", "x", nullVect, nullVect, one), nullptr);
    EXPECT_EQ(skeleton->GetBoneCount(), 7u);
}

TEST(SkeletonEdits, RemovingChangingTypeAndRerootingKeepTheSkeletonConsistent)
{
    auto skeleton = test::BuildTestCharacterSkeleton();
    const unsigned count = skeleton->GetBoneCount();
    cBoneStatic* neck = skeleton->GetBone("Bip01_Neck");
    // Taken before the edit: changing the neck's type must hang the head under the new bone
    // without moving it. From then on the bone is reached through the returned pointer.
    const m4x4 headWorld = skeleton->GetBone("Bip01_Head")->GetTM();
    cBoneStatic* changed = skeleton->ChangeBoneType(neck, "BoneRefTarget");
    EXPECT_TRUE(changed->IsKindOf("BoneRefTarget"));
    EXPECT_STREQ(changed->GetName(), "Bip01_Neck");
    EXPECT_EQ(skeleton->GetBone("Bip01_Head")->GetParent(), changed);
    EXPECT_TRUE(test::Near(skeleton->GetBone("Bip01_Head")->GetTM(), headWorld, 1e-5f));
    ExpectConsistent(*skeleton);

    skeleton->RemoveBone(skeleton->GetBone("Bip01_L_UpperArm"));
    EXPECT_EQ(skeleton->GetBone("Bip01_L_Hand"), nullptr);
    // Removing the upper arm takes the bones below it along, the hand among them, so at least
    // three must be gone.
    EXPECT_LT(skeleton->GetBoneCount(), count - 2);
    ExpectConsistent(*skeleton);

    cBoneStatic* spine = skeleton->GetBone("Bip01_Spine1");
    m4x4 where = i4x4;
    // Read before the call, because the new root is set to identity by it. The old transform is
    // handed out through the second argument.
    const m4x4 spineWorld = spine->GetTM();
    skeleton->SetRootBone(spine, &where);
    EXPECT_TRUE(test::Near(where, spineWorld, 1e-5f));
    EXPECT_EQ(skeleton->GetBone(0), spine);
    // Bones outside the new root's branch are dropped, the former root included, while the head
    // above the spine stays.
    EXPECT_EQ(skeleton->GetBone("Bip01"), nullptr);
    EXPECT_NE(skeleton->GetBone("Bip01_Head"), nullptr);
    EXPECT_TRUE(test::Near(spine->GetTM(), i4x4));
    ExpectConsistent(*skeleton);

    cModel model;
    test::SkeletonPtr instance(skeleton->Clone(&model));
    const unsigned bones = instance->GetBoneCount();
    // Here the bone is already the first and only its link to the model is cut, so no bone may be
    // lost. A null second argument means the old transform is not wanted.
    instance->SetRootBone(instance->GetBone(0), nullptr); // hangs under the model: kept
    EXPECT_EQ(instance->GetBoneCount(), bones);
    EXPECT_EQ(instance->GetBone(0)->GetParent(), nullptr);
}

TEST(SkeletonClone, SharesNamesHangsUnderTheModelAndSetsTheSourceRootToIdentity)
{
    auto skeleton = test::BuildTestCharacterSkeleton();
    // The root is moved away first, so that finding it at identity afterwards shows the work of
    // Clone. Cloning changes its source here.
    skeleton->GetBone(0)->SetPosRel({3, 3, 3});
    skeleton->GetBone("Bip01_Spine")->ResetFlag(BONE_VISIBLE);
    cModel model;
    model.SetPos({10, 0, 0});
    test::SkeletonPtr clone(skeleton->Clone(&model));
    EXPECT_TRUE(test::Near(skeleton->GetBone(0)->GetTM(), i4x4));
    ASSERT_EQ(clone->GetBoneCount(), skeleton->GetBoneCount());
    EXPECT_EQ(clone->GetModel(), &model);
    for (int i = 0; i < static_cast<int>(clone->GetBoneCount()); ++i)
    {
        // This compares the pointers, not the letters: the clone borrows the names and must not
        // free them. The last check of the test reads a source name after the clone is gone.
        EXPECT_EQ(clone->GetBone(i)->GetName(), skeleton->GetBone(i)->GetName());
        EXPECT_TRUE(clone->GetBone(i)->IsFlagSet(BONE_BORROWED_NAME));
        EXPECT_STREQ(clone->GetBone(i)->GetClassType(), skeleton->GetBone(i)->GetClassType());
    }
    EXPECT_EQ(clone->GetBone(0)->GetParent(), &model);
    EXPECT_TRUE(clone->GetBone("Bip01_Spine")->IsFlagSet(BONE_VISIBLE)) << "compensators switched on";
    const tVect3 head = clone->GetBone("Bip01_Head")->GetPos();
    // The model stands at x = 10. Had the source root's offset of 3 come along, the head would be
    // at 13.
    EXPECT_NEAR(head.x, 10.0f, 1e-5f);
    ExpectConsistent(*clone);
    clone.reset();
    EXPECT_STREQ(skeleton->GetBone(0)->GetName(), "Bip01");
}

TEST(SkeletonSnapshot, RestoresOnceAndRefusesASecondRestore)
{
    auto skeleton = Chain(4);
    skeleton->SaveState();
    const m4x4 before = skeleton->GetBone(3)->GetTM();
    // Only b1 is moved, but b3 hangs below it and moves too. Finding b3 back in place shows that
    // the restore also renews the transforms that depend on the saved ones.
    skeleton->GetBone(1)->SetPosRel({5, 5, 5});
    EXPECT_EQ(skeleton->RestoreState(), 1);
    EXPECT_TRUE(test::Near(skeleton->GetBone(3)->GetTM(), before));
    test::LogCapture log;
    // A restore uses the snapshot up, so the second one has nothing to go back to and reports 0.
    EXPECT_EQ(skeleton->RestoreState(), 0);
    EXPECT_NE(log.Text().find("Skeleton state not previously saved!"), std::string::npos);
}

TEST(SkeletonSize, ScaleCopiedSizesAndRelativePelvisHeight)
{
    auto skeleton = Chain(3);
    skeleton->SetScale({2, 2, 2});
    // Unscaled, b2 stands at 3 times 0.5, which is 1.5, and the scale of two makes it 3.
    EXPECT_TRUE(test::Near(skeleton->GetBone(2)->GetPos(), tVect3(0, 3, 0)));
    EXPECT_TRUE(test::Near(skeleton->GetBone(2)->GetInitTM(), skeleton->GetBone(2)->GetTM(), 1e-5f));

    auto other = Chain(3);
    other->GetBone(2)->SetPosRel(nullVect); // its size goes to the nearest ancestor that has one
    skeleton->GetBone(2)->SetPosRel({0, 4, 0});
    skeleton->CopySkeletonSize(other.get());
    // The argument is the skeleton that receives the sizes. Its b2 has no offset of its own, so
    // the (0, 4, 0) of the source's b2 lands on b1.
    EXPECT_EQ(other->GetBone(1)->GetPosRel(), tVect3(0, 4, 0));

    skeleton->ComputeRelativePelvisHeight(other.get());
    // Neither chain has a BoneBipBody to give a pelvis height, and the ratio falls back to 1.
    EXPECT_FLOAT_EQ(skeleton->GetPelvisHeight(), 1.0f);
    auto tall = NewSkeleton();
    static_cast<cBoneBipBody*>(AddBone(*tall, "BoneBipBody", "Bip", -1))->SetPelvisHeight(1.5f);
    auto small = NewSkeleton();
    static_cast<cBoneBipBody*>(AddBone(*small, "BoneBipBody", "Bip", -1))->SetPelvisHeight(0.5f);
    tall->ComputeRelativePelvisHeight(small.get());
    // The result is this skeleton's height divided by the other's: 1.5 / 0.5 = 3. A null skeleton
    // sets it back to 1 instead of keeping the 3.
    EXPECT_FLOAT_EQ(tall->GetPelvisHeight(), 3.0f);
    tall->ComputeRelativePelvisHeight(nullptr);
    EXPECT_FLOAT_EQ(tall->GetPelvisHeight(), 1.0f);
}
} // namespace
