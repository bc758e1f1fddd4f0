// Model archives: the character's definition and skin concatenated after an archive header in
// either byte order; damaged, cut and hostile archives load nothing.
#include "model_manager_archive_bytes.h"
#include "model_manager_fixtures.h"

#include "quorblet/model_skin.h"

#include "support/fuzz_model_stream.h"

namespace
{
class ModelManagerArchive : public test::ModelManagerTest, public ::testing::WithParamInterface<int>
{
protected:
    // Loads the archive bytes (order byte first): the result, nothing kept on failure.
    int Load(const std::string& bytes)
    {
        const test::cFuzzModelStream input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        const int result = manager->LoadArchive(input.Stream(), "test.arc");
        cModelFileSave::SetBigEndian(0);
        return result;
    }
};

TEST_P(ModelManagerArchive, LoadsEveryEntryInEitherByteOrder)
{
    ASSERT_EQ(Load(test::CharacterArchiveBytes(GetParam())), 1);
    cModelDef* def = manager->FindModelDef("/hero.model");
    ASSERT_NE(def, nullptr);
    cModelSkin* skin = manager->FindModelSkin("/hero_ref.skin");
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetModelDef(), def);
    EXPECT_EQ(skin->GetLODCount(), 2);
    EXPECT_EQ(manager->GetModelDefCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ModelManagerArchive, ::testing::Values(0, 1));

class ModelManagerBadArchive : public ModelManagerArchive
{
};

TEST_F(ModelManagerBadArchive, ACutArchiveLoadsNothing)
{
    const std::string whole = test::CharacterArchiveBytes(0);
    // Inside the header, inside each entry's name and file, and one byte short of the end.
    for (const size_t size : {size_t(6), size_t(30), size_t(40), whole.size() / 3, whole.size() / 2,
                              whole.size() - 200, whole.size() - 1})
    {
        EXPECT_EQ(Load(whole.substr(0, size)), 0) << size;
        EXPECT_EQ(manager->GetModelDefCount(), 0) << size;
    }
}

TEST_F(ModelManagerBadArchive, AWrongHeaderOrARepeatedEntryLoadsNothingAndAnUnknownSignatureEndsIt)
{
    std::string wrongSignature = test::CharacterArchiveBytes(0);
    wrongSignature[1] = 'X';
    EXPECT_EQ(Load(wrongSignature), 0);
    const std::string twice =
        test::ArchiveBytes(0, {{MODEL_DEF_SIGNATURE, "/hero.model", testchar::MODEL_FILE},
                               {MODEL_DEF_SIGNATURE, "/hero.model", testchar::MODEL_FILE}});
    log.Clear();
    EXPECT_EQ(Load(twice), 0);
    EXPECT_NE(log.Text().find("Archive: model /hero.model is loaded already"), std::string::npos);
    EXPECT_EQ(manager->GetModelDefCount(), 0);
    // A skin named as a definition is damage, not a skin.
    EXPECT_EQ(
        Load(test::ArchiveBytes(0, {{MODEL_DEF_SIGNATURE, "/hero.model", testchar::SKIN_BY_REFERENCE_FILE}})),
        0);
    EXPECT_EQ(manager->GetModelDefCount(), 0);

    std::string unknown = test::ArchiveBytes(0, {{MODEL_DEF_SIGNATURE, "/hero.model", testchar::MODEL_FILE}});
    unknown += std::string("ABCD") + std::string(20, '\x7F');
    EXPECT_EQ(Load(unknown), 1);
    EXPECT_EQ(manager->GetModelDefCount(), 1);
}

TEST_F(ModelManagerBadArchive, AMissingFileIsAWarningAndAFileOnDiskLoads)
{
    test::WriteWholeFile(dir.File("hero.arc"), test::CharacterArchiveBytes(0).substr(1));
    log.Clear();
    EXPECT_EQ(manager->PrecacheArchive("./nothing.arc"), 0);
    EXPECT_NE(log.Text().find("WARNING: Archive ./nothing.arc not found!"), std::string::npos);
    EXPECT_EQ(manager->PrecacheArchive("./hero.arc"), 1);
    EXPECT_NE(manager->FindModelSkin("/hero_ref.skin"), nullptr);
}
} // namespace
