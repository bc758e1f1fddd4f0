// The in-process loopback transport: connect, exchange, disconnect, searches through UDP.
#include "lan_test_peers.h"
#include "quorblet/lan_local_driver.h"
#include "quorblet/lan_udp_driver.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Two drivers in one process, joined by Connect, with a segment list for each end. Tests queue
// payloads on a list and call Update on the drivers to move them.
class LocalPair : public ::testing::Test
{
protected:
    // Server listens and client polls once a frame, as the game does.
    bool Connect()
    {
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(client.Open("127.0.0.1", 5000), 1);
        for (int frame = 0; frame < 10 && !(serverChannel && clientChannel); ++frame)
        {
            // The caller owns the channel that Listen or PollConnect hands out, so it goes
            // straight into a unique_ptr.
            if (cLanDataChannel* accepted = server.Listen(5000, 4)) serverChannel.reset(accepted);
            cLanDataChannel* polled = nullptr;
            client.PollConnect(&polled);
            if (polled) clientChannel.reset(polled);
        }
        if (!serverChannel || !clientChannel) return false;
        // Binding has to come before the first Queue, which numbers a segment through the bound
        // channel and returns 0 without one.
        serverChannel->SetSegmentList(&serverList);
        clientChannel->SetSegmentList(&clientList);
        return true;
    }

    void UpdateBoth()
    {
        // What one side sends is read by the other side's next Update. The second server turn is
        // there to pick up what the client's turn has just handed over.
        server.Update();
        client.Update();
        server.Update();
    }

    cLanLocalDriver server;
    cLanLocalDriver client;
    // Declared after the drivers and so destroyed before them. The opposite order has a test of
    // its own below.
    std::unique_ptr<cLanDataChannel> serverChannel;
    std::unique_ptr<cLanDataChannel> clientChannel;
    test::TestSegmentList serverList;
    test::TestSegmentList clientList;
};

TEST_F(LocalPair, ConnectsAndExchangesReliableAndUnreliablePacketsBothWays)
{
    ASSERT_TRUE(Connect());
    EXPECT_EQ(serverChannel->IsClosed(), 0);
    EXPECT_EQ(clientChannel->IsLocal(), 1);
    for (const char* text : {"one", "two", "three"})
        ASSERT_EQ(clientList.Queue(text), 1);
    serverList.Queue("reply");
    std::vector<uint8_t> unreliable = test::DataPacket(SEG_UNRELIABLE, "fast");
    ASSERT_EQ(serverChannel->SendUnreliable(unreliable.data(), static_cast<unsigned>(unreliable.size())), 1);

    // This first round only hands data over: both lists empty, but each side needs one more Update
    // before its channel has anything to read.
    server.Update();
    client.Update();
    // A reliable segment leaves its list as soon as it was copied.
    EXPECT_EQ(clientList.Size(), 0);
    EXPECT_EQ(serverList.Size(), 0);
    server.Update();
    EXPECT_EQ(test::ReadAll(serverChannel.get()), (std::vector<std::string>{"one", "two", "three"}));
    client.Update();
    EXPECT_EQ(test::ReadAll(clientChannel.get()), std::vector<std::string>{"reply"});
    EXPECT_EQ(test::ReadAll(clientChannel.get(), false), std::vector<std::string>{"fast"});

    tLanAddress address{};
    // The return value is 0 even though the address is filled in, so 0 can't be taken here to mean
    // that nothing was written.
    EXPECT_EQ(clientChannel->GetAddress(&address), 0);
    EXPECT_STREQ(address.name, "127.0.0.1");
    EXPECT_EQ(address.address, 65535u);
    EXPECT_EQ(address.port, 65535);
}

TEST_F(LocalPair, DisconnectClosesTheChannelAndClearsItsList)
{
    ASSERT_TRUE(Connect());
    // Queued but never followed by an Update, so it is still in the list when Disconnect clears
    // it, and the server must read nothing.
    clientList.Queue("late");
    EXPECT_EQ(clientChannel->Disconnect(), 1);
    EXPECT_NE(clientChannel->IsClosed(), 0);
    EXPECT_EQ(clientList.Clears(), 1);
    cDataSegment segment;
    EXPECT_EQ(clientChannel->BeginSegment(&segment, nullptr), 0);
    UpdateBoth();
    EXPECT_TRUE(test::ReadAll(serverChannel.get()).empty());
}

TEST_F(LocalPair, DeletingAnotherDriverLeavesTheConnectionAlone)
{
    ASSERT_TRUE(Connect());
    auto other = std::make_unique<cLanLocalDriver>();
    // A second client-side driver can open while the first is connected. Its destruction must
    // release only what is its own, not the side that the first one is using.
    ASSERT_EQ(other->Open("127.0.0.1", 5000), 1); // the same side as the client
    other.reset();
    EXPECT_EQ(clientChannel->IsClosed(), 0);
    clientList.Queue("still here");
    UpdateBoth();
    EXPECT_EQ(test::ReadAll(serverChannel.get()), std::vector<std::string>{"still here"});
}

TEST(LocalDriver, DeletingTheDriverFirstLeavesItsChannelClosedAndSafeToDelete)
{
    cLanLocalDriver server;
    auto client = std::make_unique<cLanLocalDriver>();
    ASSERT_EQ(client->Open("127.0.0.1", 5000), 1);
    // The server has to accept before the client polls. With Open already done, one Listen and one
    // PollConnect are enough, without the frame loop of the fixture.
    std::unique_ptr<cLanDataChannel> serverChannel(server.Listen(5000, 4));
    cLanDataChannel* polled = nullptr;
    client->PollConnect(&polled);
    ASSERT_NE(polled, nullptr);
    std::unique_ptr<cLanDataChannel> clientChannel(polled);
    // The channel outlives its driver from here on. It must report itself closed, and its own
    // deletion at the end of the test must not need the driver.
    client.reset();
    EXPECT_NE(clientChannel->IsClosed(), 0);
    server.Update(); // no client side any more: nothing moves
}

TEST(LocalDriver, OpenAcceptsOnlyTheLoopbackAddressAndConnectIsNotOffered)
{
    cLanLocalDriver client;
    // Even the usual name for loopback is refused: no name is looked up here.
    EXPECT_EQ(client.Open("localhost", 5000), 0);
    EXPECT_EQ(client.Open("127.0.0.2", 5000), 0);
    EXPECT_EQ(client.Open(nullptr, 5000), 0);
    EXPECT_EQ(client.Connect("127.0.0.1", 5000), nullptr);
    // A null output pointer gives 0, even with a plausible size.
    EXPECT_EQ(client.GetStat(LANSTAT_CHANNELS, nullptr, 4), 0);
}

TEST(LocalDriver, PollConnectWithoutAListeningServerGivesUpAfterTenPolls)
{
    cLanLocalDriver client;
    ASSERT_EQ(client.Open("127.0.0.1", 5000), 1);
    // Starts as a non-null dummy that is never dereferenced, so the null at the end proves that
    // PollConnect wrote to it.
    cLanDataChannel* out = reinterpret_cast<cLanDataChannel*>(&client);
    // Polls 1 to 10 report that the attempt is still going on; the eleventh reports failure.
    for (int poll = 0; poll < 10; ++poll)
        EXPECT_EQ(client.PollConnect(&out), 1);
    EXPECT_EQ(client.PollConnect(&out), 0);
    EXPECT_EQ(out, nullptr);
}

TEST(LocalDriver, UnreliablePacketWithAWrongLengthIsLoggedAndRefused)
{
    test::LogCapture log;
    cLanLocalDriver driver;
    cLanLocalChannel channel(&driver);
    std::vector<uint8_t> packet = test::DataPacket(SEG_UNRELIABLE, "0123456789");
    // The header takes 7 bytes and the payload 10, so 17 is the only length that agrees with the
    // packet's own length field; 16 is one short.
    EXPECT_EQ(channel.SendUnreliable(packet.data(), 16), 0);
    EXPECT_NE(log.Text().find("SendUnreliable: Invalid segment size 16 (should be 17)\n"), std::string::npos);
    EXPECT_EQ(channel.SendUnreliable(packet.data(), 7), 0);
    EXPECT_EQ(channel.SendUnreliable(packet.data(), 17), 0); // right size, but not connected
}

// What the other side wrote is read back packet by packet; anything else is logged and skipped,
// and a packet cut short ends the stream without reading past it.
TEST(LocalDriver, SegmentParserReadsDataPacketsAndLogsTheRest)
{
    test::LogCapture log;
    cLanLocalDriver driver;
    cLanLocalChannel channel(&driver);
    DataBuffer stream;
    const std::vector<uint8_t> data = test::DataPacket(SEG_DATA, "abc");
    // The length field claims 50 payload bytes but only one follows.
    const std::vector<uint8_t> cut = {SEG_DATA, 1, 0, 0, 0, 50, 0, 'x'};
    stream.Write(data.data(), static_cast<int>(data.size()));
    // Only the type bytes are written. A SEG_SYN is nine bytes long on the wire, so a parser that
    // skipped a whole one would swallow the eight bytes of the cut packet after it, and the
    // truncation would never be logged.
    const uint8_t others[] = {SEG_RST, 200, SEG_SYN};
    stream.Write(others, sizeof others);
    stream.Write(cut.data(), static_cast<int>(cut.size()));
    // Writing leaves the position at the end of the data, where the parser would find nothing to
    // read.
    stream.Rewind();
    driver.SegmentParser(&channel, stream);
    const std::string text = log.Text();
    EXPECT_NE(text.find("SegmentParser: got SEG_RST (CLIENT)\n"), std::string::npos);
    EXPECT_NE(text.find("Receiver: Invalid packet type 200\n"), std::string::npos);
    EXPECT_NE(text.find("SegmentParser: got SEG_SYN (CLIENT)\n"), std::string::npos);
    EXPECT_NE(text.find("SegmentParser: truncated packet (CLIENT)\n"), std::string::npos);
}

TEST(LocalDriver, SearchesGoThroughAUdpDriver)
{
    const int port = test::FreeUdpPort();
    cLanUdpDriver server(33554432);
    // The first Listen opens the port and returns null, as no client is waiting yet. It comes
    // before the search so that the request has a socket to arrive at.
    ASSERT_EQ(server.Listen(port, 4), nullptr);
    // Length 4 includes the terminating zero, which the string comparison below depends on.
    server.SetServerInfo(reinterpret_cast<const uint8_t*>("abc"), 4);
    cLanLocalDriver searcher;
    tServerInfo found{};
    EXPECT_EQ(searcher.GetServerInfo(&found), 0); // no search yet
    ASSERT_EQ(searcher.RequestServerInfo(port, "127.0.0.1"), 1);
    // The condition is never true, so this pumps for the full 100 ms and its false result is
    // ignored. Both drivers need turns: the server to answer the request, the searcher to collect
    // the answer.
    test::PumpUntil(
        [&]
        {
            server.Update();
            searcher.Update();
        },
        [] { return false; }, std::chrono::milliseconds(100));
    ASSERT_EQ(searcher.GetServerInfo(&found), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(found.blob), "abc");
    // The blob is a copy that belongs to the caller and has to be released here.
    ClearServerInfo(&found);
}
} // namespace
