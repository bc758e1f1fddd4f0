// Build-dependency files: groups and file items, the source CRC, verification of recorded times,
// and a saved file read back under a time zone with summer time.
#include "quorblet/data_item_file_dep.h"

#include "support/test_support.h"
#include "time_zone.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include <sys/stat.h>
#include <utime.h>

namespace
{
// The CRC as the format states it, computed here on its own.
uint32_t ReferenceCrc(const std::string& name, time_t time, int size, uint32_t crc)
{
    // The text is in UTC, so the CRC does not depend on the time zone, and asctime's trailing
    // newline is part of it. For hero.max it reads "date(Sat Jul 22 10:00:00 2006", a newline,
    // then ") name(hero.max) size(8)".
    const std::string text = std::string("date(") + std::asctime(std::gmtime(&time)) + ") name(" + name +
                             ") size(" + std::to_string(size) + ")";
    for (unsigned char c : text)
    {
        // This is the bitwise reflected CRC-32. The byte is unsigned because a negative char would
        // be sign-extended and disturb the upper bits.
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    // There is no final inversion, so the result can be passed in as the start value for the next
    // file.
    return crc;
}

void SetFileTime(const std::string& path, time_t time)
{
    const utimbuf times{time, time};
    // ASSERT_EQ needs a function returning void, and a failure leaves only this helper, not the
    // calling test.
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

class DataItemDep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_file.LoadHeader("", "", "dependencies");
        for (const char* name : {"hero.max", "skin.tga", "hero.model"})
        {
            // Each file contains its own name, so its size is the name's length: 8 bytes for
            // hero.max. The time is set after writing, since the write would replace it.
            test::WriteWholeFile(Path(name), name);
            SetFileTime(Path(name), 1153562400); // a summer day
        }
    }
    std::string Path(const char* name) const { return m_dir.File(name); }
    cDataItemNode& Root() { return *m_file.GetDataRoot(); }

    test::TempDir m_dir;
    test::LogCapture m_log;
    cDataItemFile_Dep m_file;
};

TEST_F(DataItemDep, TheFileCrcFoldsNameTimeAndSize)
{
    // A start value of 0 stands for all ones, and an empty name folds nothing into it. The next
    // line shows that any other start value comes back unchanged for a null name.
    EXPECT_EQ(cDataItemFile_Dep::GetFileCrc("", 0), 0xFFFFFFFFu);
    EXPECT_EQ(cDataItemFile_Dep::GetFileCrc(nullptr, 0x12345678), 0x12345678u);
    const uint32_t crc = cDataItemFile_Dep::GetFileCrc(Path("hero.max").c_str(), 0);
    EXPECT_EQ(crc, ReferenceCrc("hero.max", 1153562400, 8, 0xFFFFFFFFu));
    EXPECT_EQ(cDataItemFile_Dep::GetFileCrc(Path("skin.tga").c_str(), crc),
              ReferenceCrc("skin.tga", 1153562400, 8, crc));

    // The folder and the contents do not count.
    test::TempDir other;
    // The contents differ but are also 8 bytes long, so name, size and time all match and the CRC
    // must too. Moving the time by one second below is enough to change it.
    test::WriteWholeFile(other.File("hero.max"), "HERO.MAX");
    SetFileTime(other.File("hero.max"), 1153562400);
    EXPECT_EQ(cDataItemFile_Dep::GetFileCrc(other.File("hero.max").c_str(), 0), crc);
    SetFileTime(other.File("hero.max"), 1153562401);
    EXPECT_NE(cDataItemFile_Dep::GetFileCrc(other.File("hero.max").c_str(), 0), crc);
    // A missing file is no error here: it is folded with time 0 and size 0.
    EXPECT_EQ(cDataItemFile_Dep::GetFileCrc(m_dir.File("missing").c_str(), 0),
              ReferenceCrc("missing", 0, 0, 0xFFFFFFFFu));
}

TEST_F(DataItemDep, SourcesAreRecordedOnceAndTheirCrcFoldsEachTimeItIsAsked)
{
    cDataItemNode* group = m_file.CreateGroup(Root());
    m_file.CreateSourceRoot(*group, Path("hero.max").c_str());
    const uint32_t root = m_file.GetSourceCRC();
    EXPECT_EQ(root, cDataItemFile_Dep::GetFileCrc(Path("hero.max").c_str(), 0));
    m_file.CreateSource(*group, Path("skin.tga").c_str(), 1);
    m_file.CreateSource(*group, Path("skin.tga").c_str(), 1);
    const std::string skin = Path("skin.tga");
    // The second CreateSource adds no item but still folds the file again, so the CRC runs from
    // the root through skin.tga twice.
    EXPECT_EQ(m_file.GetSourceCRC(),
              cDataItemFile_Dep::GetFileCrc(skin.c_str(), cDataItemFile_Dep::GetFileCrc(skin.c_str(), root)));
    EXPECT_EQ(group->GetItemCount(), 2); // one root, one source
    EXPECT_TRUE(cDataItemFile_Dep::IsSource(cDataItemFile_Dep::GetFileItem(*group, skin.c_str())));
    // The reset goes back to the CRC of the root file, not to the empty start value.
    m_file.ResetSourceCRC();
    EXPECT_EQ(m_file.GetSourceCRC(), root);
    EXPECT_EQ(m_file.CreateFileItem(*group, "dep_group", "x"), nullptr);
}

TEST_F(DataItemDep, ASavedGroupVerifiesUnderSummerTimeUntilAFileChanges)
{
    // The zone is set before anything is saved, so times are written and parsed under the same
    // rules.
    const test::TimeZone zone(test::SUMMER_TIME_ZONE);

    cDataItemNode* group = m_file.CreateGroup(Root());
    m_file.CreateSourceRoot(*group, Path("hero.max").c_str());
    m_file.CreateSource(*group, Path("skin.tga").c_str(), 1);
    cDataItemNode* nested = m_file.CreateGroup(*group);
    m_file.CreateTarget(*nested, Path("hero.model").c_str());
    // An item that names no file is put among the file items, to show that verification passes
    // over it.
    static_cast<cDataItemInt*>(group->Add(m_file.GetDefPool().CreateItem("dep_version")))->Set(3, 0);
    ASSERT_EQ(m_file.Save(Path("hero.dep").c_str()), 1);
    const std::string text = test::ReadWholeFile(Path("hero.dep"));
    // 10:00 UTC is written as 11:00 local time. If reading back handled summer time differently,
    // the recorded time would shift and VerifyGroup below would fail on untouched files.
    EXPECT_NE(text.find("\t\troot_file\t{\t2006/07/22 11:00:00\t\"" + Path("hero.max") + "\" }\n"),
              std::string::npos)
        << text;

    cDataItemFile_Dep reread;
    ASSERT_EQ(reread.Load(Path("hero.dep").c_str()), 1);
    const cDataItemNode* found = cDataItemFile_Dep::GetGroup(*reread.GetDataRoot(), Path("hero.max").c_str());
    ASSERT_NE(found, nullptr);
    // A group is found by its root file only; skin.tga is in it as a source and does not match.
    EXPECT_EQ(cDataItemFile_Dep::GetGroup(*reread.GetDataRoot(), Path("skin.tga").c_str()), nullptr);
    EXPECT_EQ(cDataItemFile_Dep::VerifyGroup(*found), 1) << m_log.Text(); // dep_version is no file

    // Sixty seconds later than recorded, hence 11:01:00 in the message. The outer group is the one
    // verified, so the check has to descend into the nested one.
    SetFileTime(Path("hero.model"), 1153562460); // the target, in the nested group
    m_log.Clear();
    EXPECT_EQ(cDataItemFile_Dep::VerifyGroup(*found), 0);
    EXPECT_NE(
        m_log.Text().find("2006/07/22 11:00:00 " + Path("hero.model") + " changed at 2006/07/22 11:01:00"),
        std::string::npos)
        << m_log.Text();

    std::remove(Path("skin.tga").c_str());
    m_log.Clear();
    EXPECT_EQ(cDataItemFile_Dep::VerifyGroup(*found), 0); // stops at the source, before the nested group
    EXPECT_NE(m_log.Text().find(Path("skin.tga") + " doesn't exist"), std::string::npos) << m_log.Text();
    // hero.model still has its changed time, so a check that went on past the missing source would
    // have logged it.
    EXPECT_EQ(m_log.Text().find("changed at"), std::string::npos);
}
} // namespace
