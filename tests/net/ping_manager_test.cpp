// ICMP echo to loopback addresses, and the pinger's display arithmetic.
#include "lan_raw_peer.h"
#include "net/ping_time.h"
#include "quorblet/ping_manager.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace
{
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class PingManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (pinger.StartPing("127.0.0.1", 1000, 0) < 0)
            GTEST_SKIP() << "neither an ICMP datagram socket nor a raw socket can be opened here";
    }

    cPingManager pinger;
};

TEST_F(PingManager, PingOfTheLoopbackAddressReportsATime)
{
    const int id = pinger.StartPing("127.0.0.1", 1000, 7);
    EXPECT_EQ(id, 1);
    EXPECT_STREQ(pinger.GetPing(id), "Pinging");
    ASSERT_TRUE(test::PumpUntil([&] { pinger.PollPing(); },
                                [&] { return std::string(pinger.GetPing(id)) != "Pinging"; }));
    const std::string text = pinger.GetPing(id);
    EXPECT_TRUE(EndsWith(text, " us") || EndsWith(text, " ms")) << text;
    EXPECT_GT(std::stod(text), 0.0);
}

// A game polls once a frame: the time shown is the reply's round trip, however long after its
// arrival the poll that reads it comes. A busy machine may itself hold a loopback reply back until
// the process runs again, so the best of three pings counts. (The first exchange gives the system
// the moment it may take to start stamping arrivals for a new socket.) A ping the loaded machine let
// time out shows no time and is passed over.
TEST_F(PingManager, ShownTimeIsTheRoundTripNotTheWaitForThePoll)
{
    const auto answered = [&](int id) { return std::string(pinger.GetPing(id)) != "Pinging"; };
    const int first = pinger.StartPing("127.0.0.1", 1000, 0);
    ASSERT_TRUE(test::PumpUntil([&] { pinger.PollPing(); }, [&] { return answered(first); }));
    double best = 1e9;
    for (const char* host : {"127.0.0.2", "127.0.0.3", "127.0.0.4"})
    {
        const int id = pinger.StartPing(host, 1000, 0);
        pinger.PollPing(); // sends
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        ASSERT_TRUE(test::PumpUntil([&] { pinger.PollPing(); }, [&] { return answered(id); }));
        const std::string text = pinger.GetPing(id);
        const bool microseconds = EndsWith(text, " us");
        if (!microseconds && !EndsWith(text, " ms")) continue;
        best = std::min(best, std::stod(text) / (microseconds ? 1000.0 : 1.0));
    }
    EXPECT_LT(best, 30.0) << "milliseconds";
}

TEST_F(PingManager, SameAddressSameIdAndUnknownHostsFail)
{
    EXPECT_EQ(pinger.StartPing("127.0.0.1", 500, 0), 1);
    EXPECT_EQ(pinger.StartPing("127.0.0.2", 500, 0), 2);
    EXPECT_EQ(pinger.StartPing(test::kUnresolvableHost, 500, 0), -1);
    EXPECT_STREQ(pinger.GetPing(3), "Error");
    EXPECT_STREQ(pinger.GetPing(-1), "Error");
    pinger.RemoveAllPings();
    EXPECT_STREQ(pinger.GetPing(1), "Error");
    EXPECT_EQ(pinger.StartPing("127.0.0.1", 500, 0), 3); // ids keep counting up
}

// One reply is read per poll: of two pings overdue at the same poll, at least one shows the
// time-out.
TEST_F(PingManager, OverduePingShowsTimeout)
{
    test::ManualLanClock clock;
    const int first = pinger.StartPing("127.0.0.2", 100, 0);
    const int second = pinger.StartPing("127.0.0.3", 100, 0);
    pinger.PollPing();
    clock.Advance(101);
    pinger.PollPing();
    const std::string a = pinger.GetPing(first), b = pinger.GetPing(second);
    EXPECT_TRUE(a == "Timeout" || b == "Timeout") << a << ", " << b;
}

TEST_F(PingManager, CopyOwnsItsOwnSocket)
{
    const int id = pinger.StartPing("127.0.0.1", 1000, 0);
    auto copy = std::make_unique<cPingManager>(pinger);
    EXPECT_STREQ(copy->GetPing(id), "Pinging");
    copy.reset(); // closes the copy's socket only
    ASSERT_TRUE(test::PumpUntil([&] { pinger.PollPing(); },
                                [&] { return std::string(pinger.GetPing(id)) != "Pinging"; }));
}

// Without a socket (here: no descriptor left to the process) the pinger says why, once, and the
// caller can read the reason.
TEST(PingManagerWithoutSocket, SaysWhyOnceAndKeepsTheReason)
{
    test::LogCapture log;
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit none = limit;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    cPingManager pinger;
    setrlimit(RLIMIT_NOFILE, &limit);
    EXPECT_EQ(pinger.GetSocketError(), EMFILE);
    EXPECT_EQ(pinger.StartPing("127.0.0.1", 1000, 0), -1);
    pinger.PollPing();
    const cPingManager copy(pinger);
    EXPECT_EQ(copy.GetSocketError(), EMFILE);
    const std::string text = log.Text();
    const std::string line = "cPingManager: no ICMP socket (" + std::string(std::strerror(EMFILE)) + ")";
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(line), text.rfind(line)) << "said once";
}

TEST(PingTime, MeanOfRepliesAndItsText)
{
    char text[32];
    FormatRoundTrip(999.5f, text, sizeof text);
    EXPECT_STREQ(text, "999.50 us");
    FormatRoundTrip(1500.0f, text, sizeof text);
    EXPECT_STREQ(text, "1.50 ms");
    const float mean = AddToMeanRoundTrip(AddToMeanRoundTrip(0, 0, 1000.0f), 1, 3000.0f);
    EXPECT_FLOAT_EQ(mean, 2000.0f);
    FormatRoundTrip(mean, text, sizeof text);
    EXPECT_STREQ(text, "2.00 ms");
}
} // namespace
