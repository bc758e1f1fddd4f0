/*
 * Exercises the queue that loads blocks of files over several updates, and the streaming reader
 * beneath it, against files written into a test folder. Blocks are requested through BspLoad,
 * Update moves the work on, and a recording callback notes finished blocks together with the
 * update they arrived on. The callback, the statistics and the reader's owner are static state, so
 * the fixture sets and clears the callback around each test, and tests that take the reader give
 * it back. Later tests drive a reader directly, one of them through a subclass that feeds it from
 * memory.
 */
#include "quorblet/async_data_manager.h"
#include "quorblet/clock.h"
#include "quorblet/file_manager.h"
#include "quorblet/pak.h"

#include "support/vfs_arc_writer.h"
#include "support/vfs_fixture.h"
#include "support/vfs_mtp_writer.h"
#include "support/vfs_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Which user values the level-block callback saw, and on which Update.
std::vector<std::pair<int, int>> g_calls;
// Stays 0 until RunQueue makes an update, so a recorded 0 means the callback ran outside RunQueue,
// for example inside BspLoad itself. Direct calls to Update leave it unchanged.
int g_update = 0;

void RecordCall(void* user)
{
    // The pointer is read when the block finishes, not when it is requested, so the int passed to
    // BspLoad has to outlive its job.
    g_calls.emplace_back(*static_cast<int*>(user), g_update);
}

class AsyncTest : public test::VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        g_calls.clear();
        g_update = 0;
        cAsyncDataManager::SetBspLoadCallBack(RecordCall);
        test::WriteTree(dir.Path(), {{"maps/level.bsp", test::PatternBytes(100000, 4)},
                                     {"maps/huge.bsp", test::PatternBytes(524289, 5)}});
        Mount(dir.Path());
        manager = new cAsyncDataManager;
    }
    void TearDown() override
    {
        delete manager;
        cAsyncDataManager::SetBspLoadCallBack(nullptr);
        VfsTest::TearDown();
    }

    // Updates until the queue is empty (at most limit times); the number of updates made.
    int RunQueue(int limit = 100)
    {
        int updates = 0;
        while (manager->IsBusy() && updates < limit)
        {
            g_update = ++updates;
            manager->Update();
        }
        return updates;
    }

    cAsyncDataManager* manager = nullptr;
};

TEST_F(AsyncTest, QueuedBlocksFinishOnePerUpdateInOrder)
{
    const std::string level = test::PatternBytes(100000, 4);
    std::string blocks[3] = {std::string(1000, '\0'), std::string(5000, '\0'), std::string(10, '\0')};
    int users[3] = {1, 2, 3};
    // The ranges cover the start, an inner stretch and the very end of the 100000-byte file: 99990
    // + 10 stops exactly at its size.
    const int offsets[3] = {0, 90000, 99990};
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(manager->BspLoad("MAPS\\LEVEL.BSP", 0, blocks[i].data(), offsets[i],
                                   static_cast<int>(blocks[i].size()), &users[i]),
                  nullptr);
    EXPECT_EQ(manager->IsBusy(), 1);
    EXPECT_EQ(cAsyncDataManager::GetStats().dataJobsAlive, 3);
    // Three jobs take four updates: the first delivers nothing, and updates 2, 3 and 4 finish one
    // block each, so no update is lost between two jobs.
    EXPECT_EQ(RunQueue(), 4);
    EXPECT_EQ(g_calls, (std::vector<std::pair<int, int>>{{1, 2}, {2, 3}, {3, 4}}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(blocks[i], level.substr(offsets[i], blocks[i].size())) << i;
    EXPECT_EQ(cAsyncDataManager::GetStats().filesTotal, 3u);
    EXPECT_EQ(cAsyncDataManager::GetStats().bytesTotal, 6010u);
    EXPECT_EQ(cAsyncDataManager::GetStats().dataJobsAlive, 0);
}

TEST_F(AsyncTest, ImmediateLoadsCallBackBeforeReturning)
{
    std::string block(100, '\0');
    int user = 7;
    EXPECT_EQ(manager->BspLoad("maps/level.bsp", 1, block.data(), 500, 100, &user), nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::pair<int, int>>{{7, 0}}));
    EXPECT_EQ(block, test::PatternBytes(100000, 4).substr(500, 100));
    EXPECT_EQ(manager->BspLoad("maps/missing.bsp", 1, block.data(), 0, 100, &user), nullptr);
    // 99950 + 100 ends 50 bytes past the file, and a partly filled block counts as a failure.
    EXPECT_EQ(manager->BspLoad("maps/level.bsp", 1, block.data(), 99950, 100, &user), nullptr);
    EXPECT_EQ(g_calls.size(), 1u) << "no callback for a missing file or a short block";
    EXPECT_EQ(manager->IsBusy(), 0);
}

TEST_F(AsyncTest, FailedReadsEndTheirJobsWithoutACallback)
{
    std::vector<char> block(524289);
    int user = 1;
    // The file and the request are both 524289 bytes, one more than 512 KiB, and the job has to
    // fail although the file exists and the range fits it.
    manager->BspLoad("maps/huge.bsp", 0, block.data(), 0, 524289, &user);
    manager->BspLoad("maps/missing.bsp", 0, block.data(), 0, 10, &user);
    manager->BspLoad("maps/level.bsp", 0, block.data(), 99000, 2000, &user);
    const std::string longName(300, 'x');
    EXPECT_EQ(manager->BspLoad(longName.c_str(), 0, block.data(), 0, 10, &user), nullptr);
    RunQueue();
    EXPECT_TRUE(g_calls.empty());
    // A failed job must hand the reader back too, since a leftover owner would keep it from the
    // next holder.
    EXPECT_EQ(cAsyncDataManager::m_pAsyncReaderOwner, nullptr);
}

TEST_F(AsyncTest, CancelledJobsNeverCallBack)
{
    std::string block(10, '\0');
    int first = 1, second = 2;
    void* running = manager->BspLoad("maps/level.bsp", 0, block.data(), 0, 10, &first);
    void* queued = manager->BspLoad("maps/level.bsp", 0, block.data(), 0, 10, &second);
    manager->Update(); // the first job starts and holds the reader
    manager->CancelAsync(queued);
    manager->CancelAsync(running);
    manager->CancelAsync(nullptr);
    EXPECT_EQ(manager->IsBusy(), 0);
    RunQueue();
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(cAsyncDataManager::m_pAsyncReaderOwner, nullptr) << "a cancelled job lets the reader go";
}

TEST_F(AsyncTest, IdleSecondsCarryTheirTimeIntoTheNextPeriod)
{
    tAsyncDataStats& stats = cAsyncDataManager::GetEditStats();
    // Moving the last roll two seconds back makes the period look over, so the next Update rolls
    // the counters without any waiting. With no file finished, the 500 ms are reported as 0.5 s
    // and also kept for the next period.
    stats.lastRollMs = SystemTimeMs() - 2000;
    stats.updateMs = 500;
    manager->Update();
    EXPECT_NEAR(stats.updateSecondsLastPeriod, 0.5f, 0.05f);
    EXPECT_GE(stats.updateMs, 500u) << "nothing completed: the time stays";

    stats.lastRollMs = SystemTimeMs() - 2000;
    stats.filesSinceRoll = 2;
    stats.bytesSinceRoll = 300;
    manager->Update();
    EXPECT_EQ(stats.filesLastPeriod, 2u);
    EXPECT_EQ(stats.bytesLastPeriod, 300u);
    EXPECT_EQ(stats.filesSinceRoll, 0u);
    EXPECT_EQ(stats.updateMs, 0u);
}

// A file that hands out at most 1000 bytes per read and is "not ready" every other time.
class ChunkyFile : public cMemFile
{
    QB_POOLED_CLASS()

public:
    ChunkyFile() : cMemFile(0) {}
    int64_t LowRead(void* buffer, int64_t size) override
    {
        // The flag flips before it is tested: starting from true, the first call delivers bytes,
        // the second answers -1 and the third delivers again.
        if ((m_bReady = !m_bReady)) return -1;
        return cMemFile::LowRead(buffer, std::min<int64_t>(size, 1000));
    }

private:
    bool m_bReady = true;
};
QB_DEFINE_CLASS_POOL(ChunkyFile, 4, 64);

class ChunkyReader : public cAsyncReader
{
public:
    // The string is held by reference and the opened file reads straight from its buffer, so it
    // has to outlive the reader and must not be resized meanwhile.
    ChunkyReader(std::string& bytes) : cAsyncReader(65536), m_bytes(bytes) {}

protected:
    cFile* OpenFile(const char*) override
    {
        auto* file = new ChunkyFile;
        file->Open(m_bytes.data(), static_cast<int64_t>(m_bytes.size()));
        return file;
    }

private:
    std::string& m_bytes;
};

TEST(AsyncReader, ShortReadsContinueWhereTheyStopped)
{
    std::string bytes = test::PatternBytes(5500, 2);
    ChunkyReader reader(bytes);
    // The first 1000 bytes arrive within this call. The remaining 4500 need five chunks, four of
    // 1000 and one of 500, each after one refusal, which makes the ten updates counted below.
    reader.StartRead("chunky");
    int updates = 0;
    while (reader.GetState() == READ_ASYNC_READING && updates < 100)
    {
        ++updates;
        reader.Update();
    }
    ASSERT_EQ(reader.GetState(), READ_ASYNC_DONE);
    EXPECT_EQ(updates, 10); // five "not ready" answers, five more chunks after the first
    EXPECT_EQ(cAsyncReader::bReading, 0);
    cMemFile* view = reader.GetMemFile();
    ASSERT_NE(view, nullptr);
    std::string read(5500, '\0');
    EXPECT_EQ(view->Read(read.data(), 5500), 5500);
    EXPECT_EQ(read, bytes);
    view->Destroy();
    reader.Stop();
    EXPECT_EQ(reader.GetState(), READ_ASYNC_DONE) << "a done read stays done";
}

TEST_F(AsyncTest, AReadThatMeetsTheEndEarlyFails)
{
    // The member claims more bytes than its stream holds.
    test::WriteTree(dir.Path(), {{"short.arc", test::WriteArc({{"liar.bin", "only this", true, 50000}})}});
    // The folder was mounted before the archive existed, so it is released and mounted again to
    // bring the archive's member within reach.
    fileManager->Release();
    Mount(dir.Path());
    cAsyncReader* reader = cAsyncDataManager::GetAsyncReader(this);
    ASSERT_NE(reader, nullptr);
    reader->StartRead("liar.bin");
    for (int i = 0; i < 10 && reader->GetState() == READ_ASYNC_READING; ++i)
        reader->Update();
    EXPECT_EQ(reader->GetState(), READ_ASYNC_FAILED);
    EXPECT_EQ(reader->GetMemFile(), nullptr);
    EXPECT_NE(log.Text().find("async read ended after 9 of 50000 bytes\n"), std::string::npos);
    cAsyncDataManager::ReleaseAsyncReader(this);
}

TEST_F(AsyncTest, TheReaderShowsADoneReadAsAMultiFile)
{
    test::WriteTree(dir.Path(), {{"pack.mtp", test::WriteMtp({{"a", "alpha"}, {"b", "beta"}})}});
    cAsyncReader* reader = cAsyncDataManager::GetAsyncReader(this);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(cAsyncDataManager::GetAsyncReader(manager), nullptr) << "one holder at a time";
    PakEnableLog(1);
    PakBeginLog();
    reader->StartRead("PACK.MTP");
    PakEndLog(dir.File("opened.log").c_str());
    PakEnableLog(0);
    EXPECT_EQ(test::ReadWholeFile(dir.File("opened.log")),
              "; log file generater for '" + dir.File("opened.log") + "'\n")
        << "streaming opens are not recorded";
    // No Update has run: this small pack is complete when StartRead returns.
    ASSERT_EQ(reader->GetState(), READ_ASYNC_DONE);
    cMultiFile* view = reader->GetMultiFile();
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view->LoadNext(), "a");
    EXPECT_EQ(ReadAll(view), "alpha");
    EXPECT_STREQ(view->LoadNext(), "b");
    EXPECT_EQ(ReadAll(view), "beta");
    view->Destroy();
    reader->Stop();
    cAsyncDataManager::ReleaseAsyncReader(this);
}
} // namespace
