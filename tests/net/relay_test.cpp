// Two UDP drivers talking through a relay on loopback that drops, duplicates, reorders and delays
// datagrams with a fixed seed: every reliable segment arrives exactly once and in order;
// unreliable ones may be lost but arrive intact.
#include "lan_test_peers.h"
#include "quorblet/lan_udp_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>

namespace
{
struct tRelayCase
{
    // Becomes the suffix of the generated test name, so it must be unique among the cases and hold
    // only letters, digits and underscores.
    const char* name;
    test::tFaults faults;
    unsigned seed;
};

class FaultyRelay : public ::testing::TestWithParam<tRelayCase>
{
};

// The client connects to the relay's port instead of the server's, so the handshake, the data and
// the acknowledgements all cross the faulty path. Both sides run on this one thread, moved along
// by step.
TEST_P(FaultyRelay, ReliableSegmentsArriveExactlyOnceInOrder)
{
    const int port = test::FreeUdpPort();
    cLanUdpDriver server(33554432), client(33554432);
    ASSERT_EQ(server.Listen(port, 4), nullptr);
    test::LoopbackRelay relay(port, GetParam().faults, GetParam().seed);
    ASSERT_EQ(client.Open("127.0.0.1", relay.Port()), 1);

    cLanDataChannel* clientChannel = nullptr;
    cLanDataChannel* serverChannel = nullptr;
    test::TestSegmentList clientList, serverList;
    std::vector<std::string> toServer, toClient, unreliableSent;
    std::vector<std::string> atServer, atClient, unreliableAtServer;
    constexpr int kToServer = 300, kToClient = 100, kUnreliable = 200;
    int unreliableCount = 0;

    // One round of the whole system, repeated by the pump. It has to return void, because
    // ASSERT_EQ leaves its enclosing function with a bare return.
    auto step = [&]
    {
        if (!clientChannel)
        {
            cLanDataChannel* polled = nullptr;
            // PollConnect returns 1 while the handshake is still under way as well, so only a
            // non-null polled means connected. From then on this block is skipped and its segments
            // are queued just once.
            ASSERT_EQ(client.PollConnect(&polled), 1);
            if (polled)
            {
                clientChannel = polled;
                clientChannel->SetSegmentList(&clientList);
                for (int i = 0; i < kToServer; ++i)
                {
                    // Payload lengths vary with i % 50: segment 49 gets 49 extra letters and
                    // segment 50 none, so a mix-up of sizes or buffers shows in the comparison.
                    toServer.push_back("to server " + std::to_string(i) +
                                       std::string(static_cast<size_t>(i % 50), 's'));
                    clientList.Queue(toServer.back());
                }
            }
        }
        // A turn before each driver's update lets that driver see what the other side sent last,
        // so one step can carry a request and its answer.
        relay.Turn();
        server.Update();
        // Listen also hands out accepted channels: it returns null until a handshake has
        // completed, so it is polled in each step after the update.
        if (cLanDataChannel* accepted = server.Listen(port, 4))
        {
            serverChannel = accepted;
            serverChannel->SetSegmentList(&serverList);
            for (int i = 0; i < kToClient; ++i)
            {
                toClient.push_back("to client " + std::to_string(i));
                serverList.Queue(toClient.back());
            }
        }
        relay.Turn();
        client.Update();
        // One unreliable packet per step, at most 200, mixes them with the reliable traffic
        // instead of sending them in a burst.
        if (clientChannel && unreliableCount < kUnreliable)
        {
            unreliableSent.push_back("state " + std::to_string(unreliableCount++));
            std::vector<uint8_t> packet = test::DataPacket(SEG_UNRELIABLE, unreliableSent.back());
            clientChannel->SendUnreliable(packet.data(), static_cast<unsigned>(packet.size()));
        }
        if (serverChannel)
        {
            for (const std::string& s : test::ReadAll(serverChannel))
                atServer.push_back(s);
            for (const std::string& s : test::ReadAll(serverChannel, false))
                unreliableAtServer.push_back(s);
        }
        if (clientChannel)
            for (const std::string& s : test::ReadAll(clientChannel))
                atClient.push_back(s);
    };
    const bool done = test::PumpUntil(
        step,
        [&]
        {
            // Empty lists mean that the acknowledgements came back too, not just that the data
            // arrived. The sizes are compared with >= so that a segment delivered twice ends the
            // pump and fails the equality checks below, instead of running into the time limit.
            return atServer.size() >= static_cast<size_t>(kToServer) &&
                   atClient.size() >= static_cast<size_t>(kToClient) && clientList.Size() == 0 &&
                   serverList.Size() == 0;
        },
        std::chrono::seconds(30));
    ASSERT_TRUE(done) << atServer.size() << " of " << kToServer << " at the server, " << atClient.size()
                      << " of " << kToClient << " at the client";
    EXPECT_EQ(atServer, toServer);
    EXPECT_EQ(atClient, toClient);

    // Unreliable: a subset of what was sent, never corrupted, never older than one already read.
    const std::set<std::string> sentSet(unreliableSent.begin(), unreliableSent.end());
    // Without this, losing every unreliable packet would let the loop below pass with nothing
    // checked.
    EXPECT_FALSE(unreliableAtServer.empty());
    size_t lastIndex = 0;
    for (const std::string& s : unreliableAtServer)
    {
        ASSERT_TRUE(sentSet.count(s)) << "corrupted unreliable payload: " << s;
        // The prefix "state " is six characters long, so "state 17" yields 17.
        const size_t index = std::stoul(s.substr(6));
        // Equal numbers are allowed because the relay may duplicate a packet: 5, 5, 7 passes,
        // while 5, 3 fails.
        EXPECT_GE(index, lastIndex);
        lastIndex = index;
    }
    delete clientChannel;
    delete serverChannel;
}

// The four leading fault values are, in order, drop, duplicate, reorder and delay, as the
// single-fault cases show. The last two cases share their faults and differ only in the seed,
// which gives another sequence of events.
INSTANTIATE_TEST_SUITE_P(Faults, FaultyRelay,
                         ::testing::Values(tRelayCase{"clean", {}, 1}, tRelayCase{"drop", {0.2, 0, 0, 0}, 2},
                                           tRelayCase{"duplicate", {0, 0.3, 0, 0}, 3},
                                           tRelayCase{"reorder", {0, 0, 0.3, 0}, 4},
                                           tRelayCase{"delay", {0, 0, 0, 0.3}, 5},
                                           tRelayCase{"everything", {0.1, 0.1, 0.1, 0.1}, 6},
                                           tRelayCase{"everything_other_seed", {0.1, 0.1, 0.1, 0.1}, 7}),
                         [](const ::testing::TestParamInfo<tRelayCase>& info)
                         { return std::string(info.param.name); });
} // namespace

namespace
{
int Resends(cLanDataChannel* channel)
{
    int value = -1;
    channel->GetStat(LANSTAT_RESENDS, &value, sizeof value);
    return value;
}

// A path of 100 ms round trip that loses nothing: the resend timeout learns it and leaves room
// for its jitter, so that nearly every segment goes out once.
TEST(SlowPath, FiftyMillisecondsEachWayAndNoLossResendsAlmostNothing)
{
    const int port = test::FreeUdpPort();
    cLanUdpDriver server(33554432), client(33554432);
    ASSERT_EQ(server.Listen(port, 4), nullptr);
    test::tFaults faults;
    // Applied in each direction, hence the 100 ms round trip. A new channel starts with a resend
    // timeout of 200 ms, so even the first segments have time to be acknowledged.
    faults.latencyMs = 50;
    test::LoopbackRelay relay(port, faults, 8);
    ASSERT_EQ(client.Open("127.0.0.1", relay.Port()), 1);
    std::unique_ptr<cLanDataChannel> clientChannel, serverChannel;
    // A busy machine can hold this process back for longer than the path's latency: then the path
    // is not the steady 100 ms round trip this test is about, and resends are right.
    using tClock = std::chrono::steady_clock;
    tClock::time_point lastTurn = tClock::now();
    tClock::duration longestGap{};
    // Records the longest time between two calls, which covers connecting as well as the transfer.
    // Both pumps must go through it, or a stall would go unnoticed.
    auto turn = [&]
    {
        const tClock::time_point now = tClock::now();
        longestGap = std::max(longestGap, now - lastTurn);
        lastTurn = now;
        relay.Turn();
        server.Update();
        relay.Turn();
        client.Update();
    };
    ASSERT_TRUE(test::PumpUntil(
        [&]
        {
            cLanDataChannel* polled = nullptr;
            // The test of clientChannel comes first so that PollConnect is no longer called once
            // the connection is made; reset then takes ownership of the channel.
            if (!clientChannel && client.PollConnect(&polled) && polled) clientChannel.reset(polled);
            turn();
            if (cLanDataChannel* accepted = server.Listen(port, 4)) serverChannel.reset(accepted);
        },
        [&] { return clientChannel && serverChannel; }));

    test::TestSegmentList list;
    clientChannel->SetSegmentList(&list);
    // With at most 12 segments in flight, 250 need about 21 round trips, roughly 2.1 seconds, well
    // inside the 30 second limit.
    constexpr int kSegments = 250;
    std::vector<std::string> sent, received;
    for (int i = 0; i < kSegments; ++i)
    {
        sent.push_back("segment " + std::to_string(i));
        list.Queue(sent.back());
    }
    ASSERT_TRUE(test::PumpUntil(
        [&]
        {
            turn();
            for (const std::string& s : test::ReadAll(serverChannel.get()))
                received.push_back(s);
        },
        [&] { return list.Size() == 0 && received.size() == sent.size(); }, std::chrono::seconds(30)));
    // Checked ahead of the skip below, because delivery must be complete and in order however slow
    // the machine is.
    EXPECT_EQ(received, sent);
    const auto stalledMs = std::chrono::duration_cast<std::chrono::milliseconds>(longestGap).count();
    // A pause as long as the one-way latency makes the resend count meaningless. The cast drops
    // fractions, so a gap of 49.9 ms counts as 49 and the check still runs.
    if (stalledMs >= faults.latencyMs)
        GTEST_SKIP() << "the machine held this process back for " << stalledMs << " ms";
    // The bound is 250 * 2 / 100 = 5, so up to four resends pass.
    EXPECT_LT(Resends(clientChannel.get()), kSegments * 2 / 100) << "of " << kSegments << " segments";
}
} // namespace
