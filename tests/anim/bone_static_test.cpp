// Bone nodes: masks, lazy world transforms against a plain reference and, to the bit, against the
// float product of local matrices, the scale rule, clones, the bone record in both byte orders,
// snapshots, searches, bounds and creation from data items.
#include "skeleton_fixtures.h"

#include "quorblet/byte_stream.h"
#include "quorblet/data_item.h"

#include "support/math_expect.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
// Counts its world-transform updates.
class cCountingBone : public cBoneStatic
{
    QB_MODEL_CLASS(cCountingBone)

public:
    // Counts the call, then hands over to the base class, so the matrices are those of a plain
    // cBoneStatic and only the tally is added.
    void UpdateTM(int absolute) override
    {
        ++m_nUpdates;
        cBoneStatic::UpdateTM(absolute);
    }
    // Public so that a test can zero it after setup and count only the updates that follow.
    int m_nUpdates = 0;
};
} // namespace

// AddBone creates bones by this registered string. The line stands at global scope between the two
// unnamed namespaces, after the class it names.
QB_REGISTER_MODEL_CLASS(cCountingBone, "TestCountingBone", &MODEL_REPLICATOR(cBoneStatic), 32, 8);

namespace
{
using test::AddBone;
using test::NewSkeleton;

struct tPose
{
    tVect3 position, angles, scale;
    bool absolute;
};

// local = rotation rows and the position; world = local * parent's world, then each row scaled
// by its scale component unless it lies within 0.01 of 1.
void ReferenceWorld(const std::vector<tPose>& poses, const std::vector<int>& parents, int i,
                    double (&out)[4][4])
{
    // The rotation is computed in float and only then widened to double, so this reference checks
    // the product and the scaling, not the conversion of the angles.
    const m3x3 rotation = AnglesToRotation(poses[i].angles);
    double local[4][4] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            local[r][c] = rotation.m[r][c];
    // Vectors are rows here: the translation fills row 3, and a bone's matrix stands to the left
    // of its parent's.
    for (int c = 0; c < 3; ++c)
        local[3][c] = poses[i].position[c];
    local[3][3] = 1;
    if (parents[i] < 0 || poses[i].absolute)
        std::memcpy(out, local, sizeof out);
    else
    {
        // The recursion ends because the caller gives each bone a parent with a lower index. The
        // parent's matrix comes back already scaled, so a parent scale of 2 puts a child at (1, 0,
        // 0) two units away.
        double parent[4][4];
        ReferenceWorld(poses, parents, parents[i], parent);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
            {
                out[r][c] = 0;
                for (int k = 0; k < 4; ++k)
                    out[r][c] += local[r][k] * parent[k][c];
            }
    }
    // Row 3 is left out: a bone's own scale changes its axes but not its position.
    for (int r = 0; r < 3; ++r)
    {
        const double s = poses[i].scale[r];
        // The scale and the limits are all floats widened to double, so a scale of exactly 1.01f
        // equals the upper limit and is left alone.
        if (s >= 0.99f && s <= 1.01f) continue;
        for (int c = 0; c < 3; ++c)
            out[r][c] *= s;
    }
}

// A mask holds 64 bits. Reading past them answers 1 even on an empty mask, while setting wraps
// round: Set(65) lands on 65 - 64 = bit 1.
TEST(BoneMask, IndicesPastTheMaskCountAsSetAndBitsWrap)
{
    cBoneMask mask;
    EXPECT_EQ(mask.IsSet(64), 1);
    EXPECT_EQ(mask.IsSet(63), 0);
    mask.Set(65);
    EXPECT_EQ(mask.IsSet(1), 1);
    cBoneMask other;
    other.Set(1);
    other.Set(5);
    mask.Set(7);
    // Takes bits 1 and 5 out of a mask holding 1 and 7. Bit 5 was not there, which changes
    // nothing, and bit 7 stays.
    mask.Remove(other);
    EXPECT_EQ(mask.IsSet(1), 0);
    EXPECT_EQ(mask.IsSet(7), 1);
    mask.SetAll(1);
    EXPECT_EQ(mask.GetBits(), ~uint64_t{0});
}

// The same in floats, as the engine has always computed it: the local matrix built first, times
// the parent's world, then the rows scaled. Bones must give these very bits (pictures and physics
// depend on them).
m4x4 FloatWorld(cBoneStatic& bone)
{
    // Unlike ReferenceWorld this does not recurse: it starts from the parent's finished transform,
    // so a difference belongs to the single step from parent to child.
    m4x4 world = Mat3x3ToMat4x4(bone.GetRotRel());
    world.SetRow(3, bone.GetPosRel());
    // The result overwrites the left factor, so this relies on Mul4x4 allowing its output to be
    // one of its inputs.
    if (bone.GetParent() && !bone.IsFlagSet(BONE_ABSOLUTE)) Mul4x4(world, bone.GetParent()->GetTM(), world);
    for (int r = 0; r < 3; ++r)
    {
        const float s = bone.GetScaleRel()[r];
        if (s >= 0.99f && s <= 1.01f) continue;
        for (int c = 0; c < 3; ++c)
            world.m[r][c] *= s;
    }
    return world;
}

TEST(BoneWorldTransform, MatchesTheProductOfLocalMatricesForRandomPoses)
{
    // With a fixed seed the generator gives the same sequence on each run, so a reported round and
    // bone can be reproduced.
    std::mt19937 random(40);
    std::uniform_real_distribution<float> coordinate(-2, 2), angle(-170, 170), pick(0, 1);
    const float scales[] = {1.0f, 1.005f, 0.98f, 1.5f, 0.5f, 1.01f};
    for (int round = 0; round < 20; ++round)
    {
        auto skeleton = NewSkeleton();
        std::vector<tPose> poses;
        std::vector<int> parents;
        for (int i = 0; i < 10; ++i)
        {
            // Picks an earlier bone by cutting off the fraction: for i = 4 a draw of 0.8 gives
            // 3.2, hence bone 3.
            const int parent = i == 0 ? -1 : static_cast<int>(pick(random) * i);
            // Braced lists are evaluated from left to right, so the draws reach the fields in a
            // fixed order. The first angle is halved to stay within 85 degrees, and about one bone
            // in five is absolute.
            tPose pose{{coordinate(random), coordinate(random), coordinate(random)},
                       {angle(random) / 2, angle(random), angle(random)},
                       {scales[random() % 6], scales[random() % 6], scales[random() % 6]},
                       pick(random) < 0.2f};
            cBoneStatic* bone = AddBone(*skeleton, "BoneStatic", nullptr, parent, pose.position);
            bone->SetRotRel(pose.angles);
            bone->SetScaleRel(pose.scale);
            bone->SetFlag(BONE_ABSOLUTE, pose.absolute);
            poses.push_back(pose);
            parents.push_back(parent);
        }
        skeleton->Rebuild();
        for (int i = 9; i >= 0; --i)
        {
            double expected[4][4];
            ReferenceWorld(poses, parents, i, expected);
            m4x4 reference;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    reference.m[r][c] = static_cast<float>(expected[r][c]);
            EXPECT_TRUE(test::Near(skeleton->GetBone(i)->GetTM(), reference, 2e-4f))
                << "round " << round << " bone " << i;
            // memcmp is stricter than comparing floats, as it even tells 0 from -0. A reordered
            // sum could pass the tolerance above and still fail here.
            const m4x4 bits = FloatWorld(*skeleton->GetBone(i));
            EXPECT_EQ(std::memcmp(&bits, &skeleton->GetBone(i)->GetTM(), sizeof bits), 0)
                << "round " << round << " bone " << i;
        }
    }
}

TEST(BoneWorldTransform, OneChangeRecomputesExactlyTheBoneAndItsDescendantsOnDemand)
{
    auto skeleton = NewSkeleton();
    // 0 -> 1 -> 2, and 0 -> 3
    std::vector<cCountingBone*> bones;
    const int parents[] = {-1, 0, 1, 0};
    for (int parent : parents)
        bones.push_back(
            static_cast<cCountingBone*>(AddBone(*skeleton, "TestCountingBone", nullptr, parent, {0, 1, 0})));
    // Rebuild leaves the transforms current. Once the counters are zeroed, a first round of GetTM
    // must therefore cost no update.
    skeleton->Rebuild();
    for (cCountingBone* bone : bones)
        bone->m_nUpdates = 0;
    for (cCountingBone* bone : bones)
        bone->GetTM();
    for (cCountingBone* bone : bones)
        EXPECT_EQ(bone->m_nUpdates, 0);

    // Heights add up along the chain: bone 0 stays at 1, bone 1 goes to 1 + 2 = 3 and bone 2 to 3
    // + 1 = 4.
    bones[1]->SetPosRel({0, 2, 0});
    EXPECT_FLOAT_EQ(bones[2]->GetTM().m[3][1], 4.0f); // the child asked first brings its parent up first
    EXPECT_FLOAT_EQ(bones[1]->GetTM().m[3][1], 3.0f);
    bones[3]->GetTM();
    bones[0]->GetTM();
    const int expected[] = {0, 1, 1, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bones[i]->m_nUpdates, expected[i]) << "bone " << i;
}

// Whether a transform is current is remembered by the skeleton under the bone's index. A node
// without a skeleton has no such place, so two calls mean two updates.
TEST(BoneWorldTransform, ANodeOutsideASkeletonRecomputesOnEveryCall)
{
    auto* node = static_cast<cCountingBone*>(cCountingBone::CreateModel());
    node->GetTM();
    node->GetTM();
    EXPECT_EQ(node->m_nUpdates, 2);
    node->Destroy();
}

TEST(BoneWorldTransform, ScalesWithinOneHundredthOfOneAreTakenAsOne)
{
    const struct
    {
        float scale;
        float row0;
    } cases[] = {{1.005f, 1.0f}, {0.99f, 1.0f}, {1.01f, 1.0f}, {0.98f, 0.98f}, {1.02f, 1.02f}};
    for (const auto& c : cases)
    {
        // With no parent and no rotation set, the diagonal of the world matrix shows the scales
        // directly. Both limits, 0.99 and 1.01, still count as one.
        cBoneStatic node;
        node.SetScaleRel({c.scale, 1, 1});
        EXPECT_FLOAT_EQ(node.GetTM().m[0][0], c.row0) << c.scale;
        EXPECT_FLOAT_EQ(node.GetTM().m[1][1], 1.0f);
    }
}

TEST(BoneWorldTransform, AnAbsoluteBoneIgnoresItsParent)
{
    auto skeleton = NewSkeleton();
    AddBone(*skeleton, "BoneStatic", "root", -1, {5, 0, 0});
    cBoneStatic* child = AddBone(*skeleton, "BoneStatic", "child", 0, {0, 1, 0});
    child->SetFlag(BONE_ABSOLUTE);
    skeleton->Rebuild();
    // If the parent counted, the child would be at (5, 1, 0) here and at (7, 8, 7) after the move
    // below.
    EXPECT_TRUE(test::Near(child->GetTM().Row(3), tVect3(0, 1, 0)));
    skeleton->GetBone(0)->SetPosRel({7, 7, 7});
    EXPECT_TRUE(test::Near(child->GetTM().Row(3), tVect3(0, 1, 0)));
}

TEST(BoneClone, AClonedNameIsBorrowedUntilTheCloneIsRenamed)
{
    auto skeleton = NewSkeleton();
    cBoneStatic* source = AddBone(*skeleton, "BoneStatic", "Bip01", -1, {1, 2, 3});
    source->SetPartIndex(3);
    // The second argument decides about the name: 0 shares the source's string and sets the
    // borrowed flag, 1 makes a copy. A source must outlive the clones that share its string.
    cBoneStatic* clone = source->Clone(skeleton.get(), 0);
    // Compares pointers, not text, since equal text would not prove that the string is shared.
    EXPECT_EQ(clone->GetName(), source->GetName());
    EXPECT_TRUE(clone->IsFlagSet(BONE_BORROWED_NAME));
    EXPECT_EQ(clone->GetPartIndex(), 3);
    EXPECT_EQ(clone->GetPosRel(), tVect3(1, 2, 3));
    EXPECT_EQ(clone->GetParent(), nullptr);
    clone->Destroy();
    EXPECT_STREQ(source->GetName(), "Bip01");

    cBoneStatic* renamed = source->Clone(nullptr, 0);
    // The old string belongs to the source, so SetName must drop the pointer without freeing it
    // and clear the flag for the new string.
    renamed->SetName("Other");
    EXPECT_FALSE(renamed->IsFlagSet(BONE_BORROWED_NAME));
    EXPECT_STREQ(source->GetName(), "Bip01");
    renamed->Destroy();
    cBoneStatic* copied = source->Clone(nullptr, 1);
    EXPECT_NE(copied->GetName(), source->GetName());
    EXPECT_STREQ(copied->GetName(), "Bip01");
    copied->Destroy();
}

TEST(BoneClone, FollowingAnotherNodeKeepsWhoOwnsTheName)
{
    auto skeleton = NewSkeleton();
    cBoneStatic* source = AddBone(*skeleton, "BoneStatic", "Bip01", -1, {1, 2, 3});
    source->SetFlag(BONE_IK_ACTIVE);
    cBoneStatic* borrower = source->Clone(nullptr, 0);
    cBoneStatic* owner = source->Clone(nullptr, 1);
    // Copying the flag word whole would mark the owner as a borrower, and its own string would
    // then leak.
    owner->SyncWith(borrower);
    EXPECT_FALSE(owner->IsFlagSet(BONE_BORROWED_NAME));
    EXPECT_TRUE(owner->IsFlagSet(BONE_IK_ACTIVE));
    // In this direction a lost flag would make the Destroy below free the source's string.
    borrower->SyncWith(owner);
    EXPECT_TRUE(borrower->IsFlagSet(BONE_BORROWED_NAME));
    borrower->Destroy(); // frees nothing of the source's
    owner->Destroy();    // frees its own copy
    EXPECT_STREQ(source->GetName(), "Bip01");
}

// Reads a record the way the skeleton loader does: the class name, then the bone's Load.
int LoadRecord(const std::string& bytes, cBoneStatic& bone)
{
    const test::cFuzzModelStream input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    char className[256];
    // The class name comes first and must be consumed before Load. If reading it fails, Load is
    // not run and the result is 0.
    const int loaded = input.Stream()->ReadStaticString(className) && bone.Load(input.Stream());
    // The byte order is static state that outlives the stream, so it is put back after a failed
    // load as well, before the next record is handled.
    cModelFileSave::SetBigEndian(0);
    return loaded;
}

TEST(BoneRecord, RoundTripsInBothByteOrdersWithTheFlagsInTheFileOrder)
{
    cBoneStatic saved;
    saved.SetName("Bip01_Spine");
    saved.SetPartIndex(2);
    saved.SetFlag(BONE_KEPT | BONE_ABSOLUTE);
    saved.SetPosRel({0.25f, -1.5f, 3});
    saved.SetRotRel(tVect3(30, -60, 45));
    saved.SetScaleRel({1, 2, 0.5f});
    for (int bigEndian : {0, 1})
    {
        SCOPED_TRACE(bigEndian);
        const std::string bytes =
            test::WriteModelBytes(bigEndian, [&](cModelFileSave* file) { saved.Save(file); });
        // The flag word starts at byte 25: 10 characters of class name, 11 of bone name and 4
        // further bytes come before it.
        const size_t flagsAt = 1 + 1 + std::strlen("BoneStatic") + 1 + std::strlen("Bip01_Spine") + 1;
        const uint16_t flags = saved.GetFlags();
        // Big-endian puts the high byte first, little-endian the low one. Without the cast a byte
        // above 127 would turn negative where char is signed.
        EXPECT_EQ(static_cast<uint8_t>(bytes[flagsAt]), bigEndian ? flags >> 8 : flags & 0xFF);
        cBoneStatic loaded;
        ASSERT_EQ(LoadRecord(bytes, loaded), 1);
        EXPECT_STREQ(loaded.GetName(), "Bip01_Spine");
        EXPECT_EQ(loaded.GetPartIndex(), 2);
        EXPECT_EQ(loaded.GetFlags(), saved.GetFlags());
        EXPECT_TRUE(test::Near(loaded.GetPosRel(), saved.GetPosRel()));
        EXPECT_TRUE(test::Near(loaded.GetRotRel(), saved.GetRotRel(), 1e-5f));
        EXPECT_TRUE(test::Near(loaded.GetScaleRel(), saved.GetScaleRel()));
        // Only Load and getters have run on this bone, so Load itself must leave the inverse
        // initial transform ready.
        EXPECT_TRUE(test::Near(loaded.GetInvInitTM(), InvMat(loaded.GetTM()), 1e-5f));
    }
}

TEST(BoneRecord, ARecordCutAnywhereFailsAndABorrowedFlagInTheFileIsIgnored)
{
    cBoneStatic saved;
    saved.SetName("Head");
    saved.SetFlag(BONE_BORROWED_NAME); // a clone's flag word as it would be saved
    const std::string bytes = test::WriteModelBytes(0, [&](cModelFileSave* file) { saved.Save(file); });
    // The name really belongs to this bone, so the flag must go again before the destructor runs,
    // or the string would not be freed.
    saved.ResetFlag(BONE_BORROWED_NAME);
    // Each length from one byte up to one short of the whole is tried, so the cut falls inside the
    // class name and inside the later fields alike.
    for (size_t size = 1; size < bytes.size(); ++size)
    {
        cBoneStatic loaded;
        EXPECT_EQ(LoadRecord(bytes.substr(0, size), loaded), 0) << size;
    }
    cBoneStatic loaded;
    ASSERT_EQ(LoadRecord(bytes, loaded), 1);
    EXPECT_FALSE(loaded.IsFlagSet(BONE_BORROWED_NAME)); // so the loaded name is freed (leak check)
}

TEST(BoneSnapshot, RestoresThePoseAndRefusesOneCutShort)
{
    cBoneStatic bone;
    bone.SetPosRel({1, 2, 3});
    bone.SetRotRel(tVect3(10, 20, 30));
    bone.GetTM();
    cByteStream stream(64, 0);
    bone.SaveState(&stream);
    const m3x3 rotation = bone.GetRotRel();
    bone.SetPosRel({9, 9, 9});
    bone.SetRotRel(i3x3);
    // Saving leaves the stream behind the written data; without the rewind there would be nothing
    // to read.
    stream.Rewind();
    ASSERT_EQ(bone.RestoreState(&stream), 1);
    EXPECT_EQ(bone.GetPosRel(), tVect3(1, 2, 3));
    EXPECT_TRUE(test::Near(bone.GetRotRel(), rotation));

    cByteStream cut(64, 0);
    cut.Write(stream.GetBuf(), static_cast<int>(stream.GetSize()) - 1);
    cut.Rewind();
    bone.SetPosRel({4, 4, 4});
    EXPECT_EQ(bone.RestoreState(&cut), 0);
    // The shortage must be noticed before the bone is touched. A restore that wrote values as it
    // read them could leave (1, 2, 3) here.
    EXPECT_EQ(bone.GetPosRel(), tVect3(4, 4, 4));
}

TEST(BoneHierarchy, SearchesSkipUnnamedBonesAndRejectEmptyNames)
{
    auto skeleton = NewSkeleton();
    AddBone(*skeleton, "BoneStatic", "Bip01", -1);
    AddBone(*skeleton, "BoneStatic", nullptr, 0);
    AddBone(*skeleton, "BoneStatic", "Arm", 0);
    cBoneStatic* hand = AddBone(*skeleton, "BoneStatic", "Hand", 2);
    // Sits in the branch searched under the root's first child. A comparison by prefix could take
    // it for "Hand".
    AddBone(*skeleton, "BoneStatic", "Hand2", 1);
    cBoneStatic* root = skeleton->GetBone(0);
    EXPECT_EQ(root->FindBone("Hand"), hand);
    // An empty name must not match the unnamed bone 1. The next line shows that letter case
    // counts.
    EXPECT_EQ(root->FindBone(""), nullptr);
    EXPECT_EQ(root->FindBone("hand"), nullptr);
    EXPECT_EQ(hand->FindReversed("Bip01"), root);
    EXPECT_EQ(hand->FindReversed(nullptr), nullptr);
    // Only direct children count, in the order they were added: bones 1 and 2, not the two hands
    // below them.
    EXPECT_EQ(root->GetChildrenCount(), 2);
    EXPECT_EQ(root->GetChild(1), skeleton->GetBone(2));
    EXPECT_EQ(root->GetChild(2), nullptr);
    skeleton->GetBone(1)->SetName("Spine"); // the unnamed bone is skipped in the duplicate check
    EXPECT_STREQ(skeleton->GetBone(1)->GetName(), "Spine");
}

TEST(BoneHierarchy, RecursiveFlagsReachExactlyTheSubTree)
{
    auto skeleton = NewSkeleton();
    AddBone(*skeleton, "BoneStatic", "root", -1);
    AddBone(*skeleton, "BoneStatic", "arm", 0);
    AddBone(*skeleton, "BoneStatic", "hand", 1);
    AddBone(*skeleton, "BoneStatic", "leg", 0);
    skeleton->Rebuild();
    skeleton->GetBone(1)->SetFlagRec(BONE_ANIM_OFF);
    const bool expected[] = {false, true, true, false};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(skeleton->GetBone(i)->IsFlagSet(BONE_ANIM_OFF), expected[i]) << i;
    // Clears two flags in one call, also on bones where one of them was not set.
    skeleton->GetBone(0)->ResetFlagRec(BONE_ANIM_OFF | BONE_VISIBLE);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(skeleton->GetBone(i)->GetFlags() & (BONE_ANIM_OFF | BONE_VISIBLE), 0) << i;
}

TEST(BoneHierarchy, ARepeatedBoneNameIsFatal)
{
    // The check ends the process, so the block runs in a child process. Death tests match the text
    // on stderr only, hence the redirection of stdout.
    EXPECT_EXIT(
        {
            test::StdoutToStderr();
            auto skeleton = NewSkeleton();
            AddBone(*skeleton, "BoneStatic", "Bip01", -1);
            AddBone(*skeleton, "BoneStatic", "Bip01", 0);
        },
        ::testing::ExitedWithCode(255), "A bone with this very name 'Bip01' already exists!");
}

TEST(BoneBounds, ExactBoundUnitesTheVisibleNonDegenerateBoxesBelow)
{
    auto skeleton = NewSkeleton();
    cBoneStatic* root = AddBone(*skeleton, "BoneStatic", "root", -1);
    tAABB box;
    // With no box to unite, the result stays inside out, minimum above maximum, so that the first
    // real box would replace it.
    root->GetExactBound(box);
    EXPECT_EQ(box.min, tVect3(9999999, 9999999, 9999999));
    EXPECT_EQ(box.max, tVect3(-9999999, -9999999, -9999999));

    // In world space this box reaches from (9, -1, -1) to (11, 1, 1).
    AddBone(*skeleton, "BoneStatic", "a", 0, {10, 0, 0})->SetInitBound(tAABB(-1, -1, -1, 1, 1, 1));
    // Without height or depth the box is skipped; counted in, it would stretch x from 5 to 15 and
    // y up to 10.
    AddBone(*skeleton, "BoneStatic", "flat", 1, {0, 10, 0})->SetInitBound(tAABB(-5, 0, 0, 5, 0, 0));
    cBoneStatic* hidden = AddBone(*skeleton, "BoneStatic", "hidden", 1, {0, 0, 50});
    hidden->SetInitBound(tAABB(-1, -1, -1, 1, 1, 1));
    hidden->ResetFlag(BONE_VISIBLE);
    // Placed at (10, -3, 0), so its box runs from (10, -3, 0) to (11, -2, 1) and lowers only the
    // minimum y of the union, to -3.
    AddBone(*skeleton, "BoneStatic", "b", 1, {0, -3, 0})->SetInitBound(tAABB(0, 0, 0, 1, 1, 1));
    skeleton->Rebuild();
    root->GetExactBound(box);
    EXPECT_TRUE(test::Near(box.min, tVect3(9, -3, -1)));
    EXPECT_TRUE(test::Near(box.max, tVect3(11, 1, 1)));
}

// A skeleton of one bone from exporter text: class, parent, name, position, rotation, scale.
test::SkeletonPtr SkeletonFromText(const std::string& text)
{
    cDataItemFile_Model file;
    EXPECT_EQ(file.ImportText(cDataItemFile_Model::EXPORT_SKEL, "t.txt", text.c_str(),
                              static_cast<unsigned>(text.size())),
              1);
    auto skeleton = NewSkeleton();
    test::AddNodeBones(*skeleton, *file.GetDataRoot(), nullptr);
    return skeleton;
}

TEST(BoneCreate, ReadsTheTransformAndHandsAClaviclesPositionToItsPosBone)
{
    auto skeleton =
        SkeletonFromText("3\n"
                         "Bone -1 Bip01  0 1 0  0 0 0 1  1 1 1\n"
                         "Bone 0 Bip01_L_ClaviclePos  0 0 0  0 0 0 1  1 1 1\n"
                         "Bone 1 Bip01_L_Clavicle  0.5 0.25 0  0 0 0.70710678 0.70710678  2 2 2\n");
    cBoneStatic* clavicle = skeleton->GetBone("Bip01_L_Clavicle");
    // The offset moves up to the parent and leaves exact zero behind. As that parent is neither
    // turned nor scaled, the clavicle's place in the world stays the same.
    EXPECT_EQ(clavicle->GetPosRel(), nullVect);
    EXPECT_TRUE(test::Near(skeleton->GetBone("Bip01_L_ClaviclePos")->GetPosRel(), tVect3(0.5f, 0.25f, 0)));
    // The quaternion is a quarter turn about z, which carries the x axis to y. The scale of 2 is
    // kept apart and does not show in this row.
    EXPECT_TRUE(test::Near(clavicle->GetRotRel().Row(0), tVect3(0, 1, 0), 1e-5f));
    EXPECT_EQ(clavicle->GetScaleRel(), tVect3(2, 2, 2));
    EXPECT_TRUE(test::Near(skeleton->GetBone(0)->GetRotRel(), i3x3));
}

TEST(BoneCreate, AZeroRotationAndAnItemWithTooFewValuesAreFatal)
{
    // Four zeros have no length to normalise by and describe no rotation, unlike 0 0 0 1, which is
    // the identity.
    EXPECT_EXIT(
        {
            test::StdoutToStderr();
            SkeletonFromText("1\nBone -1 Bip01  0 0 0  0 0 0 0  1 1 1\n");
        },
        ::testing::ExitedWithCode(255), "Invalid rotation for bone Bip01");
    // Only the first of the three position values is set. The bone is named before Create so that
    // the message can say which bone it was.
    EXPECT_EXIT(
        {
            test::StdoutToStderr();
            cDataItemNode node("node");
            auto* position = new cDataItemFloat("position");
            position->Set(1.0f, 0);
            node.Add(position);
            cBoneStatic bone;
            bone.SetName("Short");
            bone.Create(&node);
        },
        ::testing::ExitedWithCode(255), "Invalid position for bone Short");
}
} // namespace
