/*
 * Points the network log at a scratch file, writes through NetLog or a driver's statistics dump,
 * then reads the file, the captured debug log or standard output to see what arrived. File,
 * threshold and output mask are process-wide settings, so the fixture's TearDown puts them back
 * for the next test. The first test relies on this: it expects threshold 10 without setting it.
 */
#include "quorblet/lan_udp_driver.h"
#include "quorblet/net_log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class NetLogTest : public ::testing::Test
{
protected:
    void SetUp() override { SetNetLogFile(dir.File("NET.log").c_str()); }
    void TearDown() override
    {
        SetNetLogFile(nullptr);
        SetNetLogThreshold(10);
        SetNetLogOutputs(NETLOG_FILE | NETLOG_DEBUG_LOG);
    }

    test::TempDir dir;
};

TEST_F(NetLogTest, LevelsAboveTheThresholdAreDroppedLevelZeroNever)
{
    test::LogCapture log;
    NetLog(11, "too detailed %d\n", 1);
    NetLog(10, "kept %d\n", 2);
    // Level 0 is above -1 too, so a plain comparison would drop the next message; it has to get
    // through regardless.
    SetNetLogThreshold(-1);
    NetLog(0, "always %s\n", "shown");
    const std::string file = test::ReadWholeFile(dir.File("NET.log"));
    EXPECT_EQ(file.find("too detailed"), std::string::npos);
    EXPECT_NE(file.find("] kept 2\n"), std::string::npos);
    EXPECT_EQ(file[0], '['); // each line starts with the thread id
    EXPECT_NE(file.find("] always shown\n"), std::string::npos);
    EXPECT_NE(log.Text().find("kept 2\n"), std::string::npos);
}

TEST_F(NetLogTest, OutputMaskChoosesTheOutputs)
{
    test::LogCapture log;
    SetNetLogOutputs(NETLOG_STDOUT);
    testing::internal::CaptureStdout();
    NetLog(1, "to standard output\n");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("] to standard output\n"), std::string::npos);
    EXPECT_TRUE(test::ReadWholeFile(dir.File("NET.log")).empty());
    EXPECT_EQ(log.Text().find("to standard output"), std::string::npos);
}

TEST_F(NetLogTest, DriverStatisticsDump)
{
    SetNetLogOutputs(NETLOG_FILE);
    // This driver is never opened or updated, so the counters must read zero, while the bandwidth
    // line repeats the constructor argument.
    cLanUdpDriver driver(33554432);
    driver.DumpStatistics();
    const std::string file = test::ReadWholeFile(dir.File("NET.log"));
    for (const char* line : {"STATISTICS ---\n", "Resends count: 0\n", "Sent packets: 0 (0 with resends)\n",
                             "Received packets: 0\n", "Read requests: 0\n", "Bandwidth 33554432 bytes/sec\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line;
}
} // namespace
