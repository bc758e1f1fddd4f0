// The reliable channel seen from a hand-driven peer: filing and delivery order, acknowledgements,
// the flight window, resends and the resend timeout.
#include "lan_raw_peer.h"
#include "lan_test_peers.h"
#include "quorblet/lan_rdp_channel.h"
#include "quorblet/lan_udp_driver.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

namespace
{
// The numbers of the SEG_DATA packets in the datagrams, several of which may share one.
std::vector<int32_t> DataNumbers(const std::vector<std::vector<uint8_t>>& datagrams)
{
    std::vector<int32_t> numbers;
    for (const std::vector<uint8_t>& p : test::Packets(datagrams))
        if (p[0] == SEG_DATA) numbers.push_back(GetI32(p.data() + 1));
    return numbers;
}

class RdpChannel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(server.Listen(port, 2), nullptr);
        channel.reset(static_cast<cLanRdpChannel*>(test::RawHandshake(server, port, peer)));
        ASSERT_NE(channel, nullptr);
        channel->SetSegmentList(&list);
        peer.Drain();
    }

    // Sends the datagrams, lets the server take them in, and returns the packets the peer got back.
    std::vector<std::vector<uint8_t>> Deliver(const std::vector<std::vector<uint8_t>>& datagrams)
    {
        for (const std::vector<uint8_t>& d : datagrams)
            peer.Send(d);
        test::PumpUntil([&] { server.Update(); }, [] { return false; }, std::chrono::milliseconds(20));
        return test::Packets(peer.Drain());
    }

    int port = test::FreeUdpPort();
    cLanUdpDriver server{33554432};
    test::RawPeer peer{port};
    std::unique_ptr<cLanRdpChannel> channel;
    test::TestSegmentList list;
};

TEST_F(RdpChannel, SegmentsArrivingOutOfOrderAreReadInOrder)
{
    const auto acks = Deliver(
        {test::SequencedData(2, "two"), test::SequencedData(4, "four"), test::SequencedData(3, "three")});
    EXPECT_EQ(acks, (std::vector<std::vector<uint8_t>>{{SEG_ACK, 2}, {SEG_ACK, 4}, {SEG_ACK, 3}}));
    EXPECT_EQ(test::ReadAll(channel.get()), (std::vector<std::string>{"two", "three", "four"}));
}

// A segment beyond a gap waits, even when earlier ones were read in between.
TEST_F(RdpChannel, ReadNeverPassesAGap)
{
    Deliver({test::SequencedData(2, "two"), test::SequencedData(4, "four")});
    EXPECT_EQ(test::ReadAll(channel.get()), std::vector<std::string>{"two"});
    Deliver({test::SequencedData(5, "five")});
    EXPECT_TRUE(test::ReadAll(channel.get()).empty());
    Deliver({test::SequencedData(3, "three")});
    EXPECT_EQ(test::ReadAll(channel.get()), (std::vector<std::string>{"three", "four", "five"}));
}

TEST_F(RdpChannel, DuplicatesAreAcknowledgedAgainCountedAndDeliveredOnce)
{
    const auto acks = Deliver({test::SequencedData(2, "two"), test::SequencedData(2, "two"),
                               test::SequencedData(3, "three"), test::SequencedData(3, "three")});
    EXPECT_EQ(acks.size(), 4u);
    EXPECT_EQ(acks.back(), (std::vector<uint8_t>{SEG_ACK, 3}));
    EXPECT_EQ(test::ChannelStat(channel.get(), LANSTAT_DUPLICATES), 2);
    EXPECT_EQ(test::ReadAll(channel.get()), (std::vector<std::string>{"two", "three"}));
    Deliver({test::SequencedData(2, "two")}); // after reading: still a duplicate
    EXPECT_TRUE(test::ReadAll(channel.get()).empty());
    EXPECT_EQ(test::ChannelStat(channel.get(), LANSTAT_DUPLICATES), 3);
}

TEST_F(RdpChannel, SegmentsFarAheadAreDroppedUnacknowledged)
{
    int dropped = 0;
    const auto acks = Deliver({test::SequencedData(1000, "far"), test::SequencedData(-5, "old")});
    EXPECT_EQ(acks.size(), 1u); // only the old one, as a duplicate
    server.GetStat(LANSTAT_DROPPED, &dropped, sizeof dropped);
    EXPECT_EQ(dropped, 1);
    EXPECT_TRUE(test::ReadAll(channel.get()).empty());
}

TEST_F(RdpChannel, UnreliablePacketsOlderOrFarAheadAreStale)
{
    auto unreliable = [](int32_t sequence, const std::string& payload)
    {
        std::vector<uint8_t> packet = test::DataPacket(SEG_UNRELIABLE, payload);
        PutI32(packet.data() + 1, sequence);
        return packet;
    };
    Deliver({unreliable(5, "five"), unreliable(3, "three"), unreliable(5, "again"),
             unreliable(0x40000000, "far"), unreliable(9, "nine")});
    EXPECT_EQ(test::ReadAll(channel.get(), false), (std::vector<std::string>{"five", "again", "nine"}));
    EXPECT_EQ(test::ChannelStat(channel.get(), LANSTAT_STALE), 2);
    EXPECT_EQ(test::ChannelStat(channel.get(), LANSTAT_UNRBYTESIN), 3 * kDataHeaderSize + 4 + 5 + 4);
}

// The peer counts an acknowledged segment as delivered: one that came with its reset (in one
// datagram or two) is still read after the close, once.
TEST_F(RdpChannel, SegmentThatCameWithTheResetIsStillRead)
{
    std::vector<uint8_t> together = test::SequencedData(2, "kicked: reason");
    together.push_back(SEG_RST);
    for (const auto& datagrams :
         {std::vector<std::vector<uint8_t>>{together},
          std::vector<std::vector<uint8_t>>{test::SequencedData(2, "kicked: reason"), {SEG_RST}}})
    {
        test::RawPeer kicked(port);
        std::unique_ptr<cLanDataChannel> closing(test::RawHandshake(server, port, kicked));
        ASSERT_NE(closing, nullptr);
        for (const std::vector<uint8_t>& d : datagrams)
            kicked.Send(d);
        test::PumpUntil([&] { server.Update(); }, [] { return false; }, std::chrono::milliseconds(20));
        EXPECT_EQ(test::Packets(kicked.Drain()), (std::vector<std::vector<uint8_t>>{{SEG_ACK, 2}}));
        EXPECT_NE(closing->IsClosed(), 0);
        EXPECT_EQ(test::ReadAll(closing.get()), std::vector<std::string>{"kicked: reason"});
        EXPECT_TRUE(test::ReadAll(closing.get()).empty());
    }
}

// Unread payloads are bounded in bytes: reliable segments beyond the bound go unacknowledged
// (their sender sends them again once there is room), unreliable ones push out the oldest.
TEST_F(RdpChannel, UnreadPayloadsAreBoundedInBytes)
{
    const std::string big(60000, 'r');
    constexpr int kSegments = 30; // 1.8 MB
    int acknowledged = 0;
    for (int i = 0; i < kSegments; ++i)
        acknowledged += static_cast<int>(Deliver({test::SequencedData(2 + i, big)}).size());
    const int fitting = cLanRdpChannel::kMaxQueuedBytes / (static_cast<int>(big.size()) + kDataHeaderSize);
    EXPECT_EQ(acknowledged, fitting);
    EXPECT_EQ(test::ReadAll(channel.get()).size(), static_cast<size_t>(fitting));
    for (int i = fitting; i < kSegments; ++i) // sent again, now that there is room
        Deliver({test::SequencedData(2 + i, big)});
    EXPECT_EQ(test::ReadAll(channel.get()).size(), static_cast<size_t>(kSegments - fitting));

    for (int i = 0; i < kSegments; ++i)
    {
        std::vector<uint8_t> packet =
            test::DataPacket(SEG_UNRELIABLE, std::string(60000, static_cast<char>('a' + i)));
        PutI32(packet.data() + 1, i);
        Deliver({packet});
    }
    const std::vector<std::string> unreliable = test::ReadAll(channel.get(), false);
    ASSERT_EQ(unreliable.size(), static_cast<size_t>(fitting));
    EXPECT_EQ(unreliable.back()[0], static_cast<char>('a' + kSegments - 1)); // the newest kept
}

// At most 12 first sends unacknowledged; a thirteenth waits for an acknowledgement.
TEST_F(RdpChannel, ThirteenthSegmentWaitsForAnAcknowledgement)
{
    for (int i = 0; i < 14; ++i)
        ASSERT_EQ(list.Queue("segment " + std::to_string(i)), 1);
    server.Update();
    std::vector<int32_t> sent = DataNumbers(peer.Drain());
    ASSERT_EQ(sent.size(), 12u);
    EXPECT_EQ(sent.front(), 2);
    EXPECT_EQ(sent.back(), 13);
    EXPECT_EQ(test::ChannelStat(channel.get(), LANSTAT_INFLIGHT), 12);

    // The same acknowledgement three times removes one segment and frees one place only.
    sent = DataNumbers(Deliver({{SEG_ACK, 2}, {SEG_ACK, 2}, {SEG_ACK, 2}}));
    EXPECT_NE(std::count(sent.begin(), sent.end(), 14), 0); // resent too, by the short timeout learnt
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 15), 0);
    EXPECT_EQ(list.Size(), 13);
}

// The reliable channel on a clock that the test steps.
class RdpChannelTiming : public RdpChannel
{
protected:
    // Lets the server send what is queued, then answers it after the given milliseconds.
    void AcknowledgeAfter(uint32_t ms, uint8_t lowByte)
    {
        server.Update();
        peer.Drain();
        clock.Advance(ms);
        peer.Send({SEG_ACK, lowByte});
        test::PumpUntil([&] { server.Update(); }, [&] { return list.Size() == 0; },
                        std::chrono::milliseconds(1000));
    }

    test::ManualLanClock clock;
};

TEST_F(RdpChannelTiming, ResendsAfterTheTimeoutUntilAcknowledged)
{
    EXPECT_EQ(channel->GetResendTimeout(), 200u);
    list.Queue("first");
    server.Update();
    EXPECT_EQ(DataNumbers(peer.Drain()), std::vector<int32_t>{2});
    clock.Advance(200);
    server.Update();
    EXPECT_TRUE(peer.Drain().empty()); // not more than the timeout yet
    clock.Advance(1);
    server.Update();
    EXPECT_EQ(DataNumbers(peer.Drain()), std::vector<int32_t>{2});
    EXPECT_EQ(channel->GetResendTimeout(), 400u); // a resend by time-out backs off
    clock.Advance(400);
    server.Update();
    EXPECT_TRUE(peer.Drain().empty()); // the timeout counts again from the resend
    EXPECT_EQ(test::ChannelStat(channel.get(), LANSTAT_RESENDS), 1);
    Deliver({{SEG_ACK, 2}});
    EXPECT_EQ(list.Size(), 0);
    EXPECT_EQ(channel->GetResendTimeout(), 400u) << "no sample from a segment sent twice";
}

// Smoothed round trip plus four mean deviations, never below 10 ms.
TEST_F(RdpChannelTiming, TimeoutFollowsTheSmoothedRoundTripAndItsDeviation)
{
    const struct
    {
        uint32_t roundTrip;
        uint32_t timeout;
    } samples[] = {{40, 120}, {40, 100}, {80, 130}, {1, 147}, {1, 154}};
    int32_t sequence = 2;
    for (const auto& sample : samples)
    {
        list.Queue("segment");
        AcknowledgeAfter(sample.roundTrip, static_cast<uint8_t>(sequence++));
        EXPECT_EQ(channel->GetResendTimeout(), sample.timeout)
            << "after a round trip of " << sample.roundTrip;
    }
    list.Queue("fast");
    AcknowledgeAfter(0, static_cast<uint8_t>(sequence));
    for (int i = 0; i < 40; ++i)
    {
        list.Queue("fast");
        AcknowledgeAfter(0, static_cast<uint8_t>(++sequence));
    }
    EXPECT_EQ(channel->GetResendTimeout(), 10u);
}

// A byte that last acknowledged a segment sent twice may be the late answer to its second copy:
// it is not taken for the segment 256 numbers on, which goes on being resent until it is
// acknowledged itself.
TEST_F(RdpChannelTiming, LateAcknowledgementOfAResentSegmentRemovesNoNewerOne)
{
    for (int i = 0; i < 300; ++i)
        list.Queue("segment " + std::to_string(i));
    server.Update();
    clock.Advance(201);
    server.Update(); // 2 to 13 sent twice
    std::vector<int32_t> sent = DataNumbers(peer.Drain());
    std::set<int32_t> answered;
    for (int guard = 0; guard < 100 && std::find(sent.begin(), sent.end(), 258) == sent.end(); ++guard)
    {
        std::vector<uint8_t> acks;
        for (int32_t number : sent) // one answer each, so the second copies of 2 to 13 still owe one
            if (answered.insert(number).second)
                acks.insert(acks.end(), {SEG_ACK, static_cast<uint8_t>(number)});
        peer.Send(acks);
        test::PumpUntil([&] { server.Update(); }, [&] { return WaitReadable(peer.Socket(), 0) != 0; },
                        std::chrono::milliseconds(200));
        sent = DataNumbers(peer.Drain());
    }
    ASSERT_NE(std::find(sent.begin(), sent.end(), 258), sent.end());
    const int queued = list.Size();
    Deliver({{SEG_ACK, 2}}); // the second copy of 2 answered late
    EXPECT_EQ(list.Size(), queued) << "258 was taken for acknowledged";
    clock.Advance(channel->GetResendTimeout() + 1);
    server.Update();
    sent = DataNumbers(peer.Drain());
    EXPECT_NE(std::find(sent.begin(), sent.end(), 258), sent.end());
    Deliver({{SEG_ACK, 2}});
    EXPECT_EQ(list.Size(), queued - 1);
}

// A segment that stays unacknowledged (a peer that takes nothing any more) is resent until the
// drop time, and then the channel is dropped and says so: it is never left stalled.
TEST_F(RdpChannelTiming, ChannelWhoseOldestSegmentIsNeverAcknowledgedIsDroppedAtTheDropTime)
{
    test::LogCapture log;
    list.Queue("never answered");
    server.Update();
    uint32_t waited = 0;
    for (; !channel->IsClosed() && waited < 400000; waited += 10000)
    {
        clock.Advance(10000);
        server.Update();
    }
    EXPECT_NE(channel->IsClosed(), 0);
    EXPECT_GE(waited, 200001u);
    EXPECT_LE(waited, 210000u);
    EXPECT_GT(test::ChannelStat(channel.get(), LANSTAT_RESENDS), 0);
    EXPECT_NE(log.Text().find("segment 2 unacknowledged for"), std::string::npos) << log.Text();
}
} // namespace
