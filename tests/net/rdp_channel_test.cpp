// The reliable channel seen from a hand-driven peer: filing and delivery order, acknowledgements,
// the flight window, resends and the resend timeout.
#include "lan_raw_peer.h"
#include "lan_test_peers.h"
#include "quorblet/lan_rdp_channel.h"
#include "quorblet/lan_udp_driver.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
int Stat(cLanDataChannel* channel, int what)
{
    int value = -1;
    channel->GetStat(what, &value, sizeof value);
    return value;
}

std::vector<int32_t> DataNumbers(const std::vector<std::vector<uint8_t>>& datagrams)
{
    std::vector<int32_t> numbers;
    for (const std::vector<uint8_t>& d : datagrams)
        if (d.size() >= kDataHeaderSize && d[0] == SEG_DATA) numbers.push_back(GetI32(d.data() + 1));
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
    EXPECT_EQ(Stat(channel.get(), LANSTAT_DUPLICATES), 2);
    EXPECT_EQ(test::ReadAll(channel.get()), (std::vector<std::string>{"two", "three"}));
    Deliver({test::SequencedData(2, "two")}); // after reading: still a duplicate
    EXPECT_TRUE(test::ReadAll(channel.get()).empty());
    EXPECT_EQ(Stat(channel.get(), LANSTAT_DUPLICATES), 3);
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
    EXPECT_EQ(Stat(channel.get(), LANSTAT_STALE), 2);
    EXPECT_EQ(Stat(channel.get(), LANSTAT_UNRBYTESIN), 3 * kDataHeaderSize + 4 + 5 + 4);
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
    EXPECT_EQ(Stat(channel.get(), LANSTAT_INFLIGHT), 12);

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
    clock.Advance(100);
    server.Update();
    EXPECT_TRUE(peer.Drain().empty()); // the timeout counts again from the resend
    EXPECT_EQ(Stat(channel.get(), LANSTAT_RESENDS), 1);
    AcknowledgeAfter(3, 2);
    EXPECT_EQ(list.Size(), 0);
    EXPECT_EQ(channel->GetResendTimeout(), 103u); // measured from the resend
}

TEST_F(RdpChannelTiming, FirstRoundTripSetsTheTimeoutLaterOnesAreAveragedAndAtLeastTen)
{
    list.Queue("first");
    AcknowledgeAfter(3, 2);
    EXPECT_EQ(channel->GetResendTimeout(), 3u);
    list.Queue("second");
    AcknowledgeAfter(1, 3);
    EXPECT_EQ(channel->GetResendTimeout(), 10u); // (3 + 1) / 2, raised
}
} // namespace
