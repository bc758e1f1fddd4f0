// The skin's collision models: the test character's brush and tree models read back in both byte
// orders and answering as built, one object shared by both chunks, and clones holding references.
#include "mesh_coll_fixtures.h"
#include "model_def_fixtures.h"

#include "quorblet/model_coll.h"

#include <gtest/gtest.h>

namespace
{
using test::CharacterFileBytes;
using test::DefCache;
using test::LoadSkinBytes;

// Random rays around the character answer the same through both models and skeletons.
void ExpectSameRayAnswers(cModelColl& built, const cBoneSkeleton& builtBones, cModelColl& read,
                          const cBoneSkeleton& readBones)
{
    // A fixed seed gives the same rays on each run, so a failure can be repeated.
    std::mt19937 random(7);
    int hits = 0;
    for (int i = 0; i < 300; ++i)
    {
        // Both ends are raised by 1, which centres the rays on that height and not on the ground.
        const tVect3 start = test::RandomPoint(random, 1.5f) + tVect3{0, 1, 0};
        const tVect3 end = test::RandomPoint(random, 1.5f) + tVect3{0, 1, 0};
        // Both points start equal, so the comparison below also holds for a miss that leaves them
        // unwritten.
        tVect3 a{0, 0, 0}, b{0, 0, 0}, na, nb;
        int ma = -1, mb = -1;
        const int result = built.RayHit(start, end, a, na, ma, builtBones.GetBoneArray());
        // Stops at the first differing answer, as the points of a hit and a miss can't be
        // compared.
        ASSERT_EQ(read.RayHit(start, end, b, nb, mb, readBones.GetBoneArray()), result);
        // The skeleton read back differs from the built one by rounding only.
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(a[axis], b[axis], 2e-3f);
        EXPECT_EQ(ma, mb);
        hits += result == 1;
    }
    // Without a single hit, two models that answer nothing would pass as equal.
    EXPECT_GT(hits, 0);
}

class ModelSkinCollOrder : public ::testing::TestWithParam<int>
{
};

// Builds the character in memory, loads the same character's skin from file bytes in the given
// byte order, and asks both the same rays.
TEST_P(ModelSkinCollOrder, TheCharactersBrushAndTreeModelsReadBackAndAnswerAsBuilt)
{
    // Owns the built skin and its collision models, so it has to live through the comparison.
    const test::ModelDefPtr builtDef(testchar::BuildCharacterDef());
    const cModelSkin& built = *builtDef->GetSkin(0);
    ASSERT_NE(built.GetPhysCollModel(), nullptr);
    ASSERT_NE(built.GetMeshCollModel(), nullptr);

    DefCache cache;
    int result = 0;
    cModelSkin* skin = LoadSkinBytes(CharacterFileBytes(testchar::SKIN_FILE, GetParam()), result);
    ASSERT_EQ(result, MODEL_SKIN_OK);
    // The rays need the skeleton that belongs to the loaded skin, which is the one of the
    // definition in the cache. It is fetched after the result check.
    const cBoneSkeleton& bones = *cache.defs[0]->GetBoneSkel();
    const struct
    {
        cModelColl* built;
        cModelColl* read;
        const char* meshClass;
    } models[] = {{built.GetPhysCollModel(), skin->GetPhysCollModel(), testchar::PHYS_COLL_MESH_CLASS},
                  {built.GetMeshCollModel(), skin->GetMeshCollModel(), testchar::MESH_COLL_MESH_CLASS}};
    for (const auto& model : models)
    {
        SCOPED_TRACE(model.meshClass);
        ASSERT_NE(model.read, nullptr);
        // One reference, the skin's own: loading must not keep another.
        EXPECT_EQ(model.read->GetRef(), 1);
        ASSERT_EQ(model.read->GetNumMeshes(), 8);
        EXPECT_STREQ(model.read->GetMesh(0)->GetClassType(), model.meshClass);
        ExpectSameRayAnswers(*model.built, *builtDef->GetBoneSkel(), *model.read, bones);
    }
    EXPECT_NE(skin->GetPhysCollModel(), skin->GetMeshCollModel());
    cache.defs[0]->RemoveSkin(skin);
}

// The parameter is passed on to CharacterFileBytes, which delivers the file in that order.
INSTANTIATE_TEST_SUITE_P(ByteOrders, ModelSkinCollOrder, ::testing::Values(0, 1));

TEST(ModelSkinColl, OneModelInBothChunksIsSharedAfterLoadingAndClonesHoldReferences)
{
    test::TempDir dir;
    {
        const test::ModelDefPtr def(testchar::BuildCharacterDef());
        cModelSkin& skin = *def->GetSkin(0);
        // Puts one model in both places, so it holds two references, one for each.
        skin.SetMeshCollModel(skin.GetPhysCollModel());
        EXPECT_EQ(skin.GetPhysCollModel()->GetRef(), 2);
        ASSERT_EQ(
            skin.Save(dir.File("shared.skin").c_str(), "./hero.model", "shared", 1, testchar::MODEL_CRC), 1);
    }
    DefCache cache;
    int result = 0;
    // string(1, '\0') makes a string of one zero byte; a "\0" literal would end at once and add
    // nothing.
    cModelSkin* skin =
        LoadSkinBytes(std::string(1, '\0') + test::ReadWholeFile(dir.File("shared.skin")), result);
    ASSERT_EQ(result, MODEL_SKIN_OK);
    cModelColl* model = skin->GetPhysCollModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(skin->GetMeshCollModel(), model);
    // The file was read into one object again; two separate copies would have one reference each.
    EXPECT_EQ(model->GetRef(), 2);

    skin->SetMustClone(1);
    cModelSkin* clone = skin->Clone();
    EXPECT_EQ(clone->GetPhysCollModel(), model);
    // The clone shares the model and adds a reference for each of its two places: 2 + 2 = 4.
    // Destroying it takes both back.
    EXPECT_EQ(model->GetRef(), 4);
    cModelSkin::Destroy(clone);
    EXPECT_EQ(model->GetRef(), 2);
    // Setting the model held again keeps it.
    skin->SetPhysCollModel(model);
    EXPECT_EQ(model->GetRef(), 2);
    skin->SetMeshCollModel(nullptr);
    EXPECT_EQ(model->GetRef(), 1);
    cache.defs[0]->RemoveSkin(skin);
}

// The model's box hangs on a bone beyond the end of the definition's skeleton. The skin accepts
// the model with a message, and queries must not reach past the bone array.
TEST(ModelSkinColl, AModelOfBonesTheSkeletonLacksAnswersNothing)
{
    const test::ModelDefPtr def(testchar::BuildCharacterDef());
    // Built against a skeleton with one bone more than the definition's.
    cBoneSkeleton* longer = testchar::BuildCharacterSkeleton();
    auto* tail = static_cast<cBoneStatic*>(cBone::CreateModel());
    longer->AddBone(tail);
    tail->SetName("Bip01_Tail");
    longer->Rebuild();
    test::tCollShape box;
    box.AddBox({0, 0, 0}, {1, 1, 1});
    test::cCollItems items;
    // Ties the box to the added bone, the one the definition's skeleton doesn't have.
    items.AddMesh(box, {"Bip01_Tail"});
    cModelColl* model = static_cast<cModelColl*>(cModelColl::CreateModel());
    ASSERT_EQ(model->Create(items.Root(), *longer, "MeshCollBrush"), 1);
    // The model was created against this skeleton but no longer needs it for what follows.
    longer->Destroy();

    test::LogCapture log;
    cModelSkin& skin = *def->GetSkin(0);
    skin.SetPhysCollModel(model);
    // Drops the test's own reference; the skin has taken one and keeps the model alive for the
    // query below.
    model->Release();
    EXPECT_NE(log.Text().find("beyond the skeleton's bones"), std::string::npos) << log.Text();
    // The box is built at this point, so the 0 comes from the missing bone and not from a point
    // outside.
    EXPECT_EQ(skin.GetPhysCollModel()->PointInSolid({0, 0, 0}, def->GetBoneSkel()->GetBoneArray()), 0);
}
} // namespace
