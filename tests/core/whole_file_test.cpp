// Whole-file reads through the opener the file layer installs: the text comes back terminated,
// a file too large for one block is refused with a log line, and every opened file is closed.
#include "core/cmdline/whole_file.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace
{
// The one file OpenStub serves. The stub reads it at the moment of each call, so a test must fill
// it before it constructs the cWholeFile.
struct tStubFile
{
    std::string bytes;
    int64_t claimedSize = -1; // the size reported; the bytes' own size when negative
};
tStubFile g_file;
int g_opened = 0;
int g_closed = 0;

class cStubInput final : public cWholeFileInput
{
public:
    // The constructor and destructor do the counting, so equal counts mean no input was leaked.
    // Copying is deleted because a copy would add a close without an open.
    cStubInput() { ++g_opened; }
    ~cStubInput() override { ++g_closed; }
    cStubInput(const cStubInput&) = delete;
    cStubInput& operator=(const cStubInput&) = delete;

    int64_t GetSize() const override
    {
        return g_file.claimedSize >= 0 ? g_file.claimedSize : int64_t(g_file.bytes.size());
    }
    int64_t Read(void* buffer, int64_t size) override
    {
        // There is no read position: each call starts again at the first byte. The count is capped
        // at the bytes held, so a claimed size of 10 over "abc" copies 3 and returns 3.
        const int64_t count = std::min<int64_t>(size, int64_t(g_file.bytes.size()));
        std::memcpy(buffer, g_file.bytes.data(), size_t(count));
        return count;
    }
};

std::unique_ptr<cWholeFileInput> OpenStub(const char* path)
{
    if (std::strcmp(path, "missing.txt") == 0) return nullptr;
    return std::make_unique<cStubInput>();
}

class WholeFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The opener is global to the program, so the old one is kept here for TearDown to put
        // back, even when a test installs another.
        m_previous = SetWholeFileOpener(&OpenStub);
        g_file = {};
        g_opened = g_closed = 0;
    }
    void TearDown() override { SetWholeFileOpener(m_previous); }

    tWholeFileOpener m_previous = nullptr;
    test::LogCapture m_log;
};

TEST_F(WholeFileTest, ReadsTheWholeTextAndClosesTheFile)
{
    g_file.bytes = "-console\r\n-exp";
    {
        cWholeFile file("args.txt");
        ASSERT_NE(file.Text(), nullptr);
        EXPECT_STREQ(file.Text(), "-console\r\n-exp");
        EXPECT_EQ(file.OutOfMemory(), 0);
        // The file object is still in scope here, so a count of 1 shows the input does not wait
        // for its destructor to be closed.
        EXPECT_EQ(g_closed, 1) << "closed once read, before the text is used";
    }
    g_file.bytes = "abc";
    g_file.claimedSize = 10; // the file ends before its stated size
    cWholeFile cut("args.txt");
    ASSERT_NE(cut.Text(), nullptr);
    EXPECT_STREQ(cut.Text(), "abc");
}

TEST_F(WholeFileTest, NothingIsReadWithoutAFileOrAnOpener)
{
    // OpenStub returns null for this name before it builds a cStubInput, so g_opened stays 0. A
    // null path must be turned away before OpenStub, whose strcmp needs a real string.
    EXPECT_EQ(cWholeFile("missing.txt").Text(), nullptr);
    EXPECT_EQ(cWholeFile(nullptr).Text(), nullptr);
    SetWholeFileOpener(nullptr);
    EXPECT_EQ(cWholeFile("args.txt").Text(), nullptr);
    EXPECT_EQ(g_opened, 0);
    EXPECT_EQ(m_log.Text(), "");
}

TEST_F(WholeFileTest, AFileTooLargeForOneBlockIsRefused)
{
    // INT_MAX leaves no room in an int for a terminator. 1 << 40 has its low 32 bits all zero, so
    // a size cut to 32 bits would pass for an empty file.
    for (const int64_t size : {int64_t(INT_MAX), int64_t(1) << 40})
    {
        m_log.Clear();
        g_file.claimedSize = size;
        cWholeFile file("huge.txt");
        EXPECT_EQ(file.Text(), nullptr);
        EXPECT_EQ(file.OutOfMemory(), 0);
        EXPECT_NE(m_log.Text().find("'huge.txt' is too large to read as one text"), std::string::npos)
            << m_log.Text();
    }
    EXPECT_EQ(g_closed, g_opened);
}
} // namespace
