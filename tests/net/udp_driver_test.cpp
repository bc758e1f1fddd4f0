// Two UDP drivers in one process on 127.0.0.1, and hand-written packets against one of them.
#include "lan_raw_peer.h"
#include "lan_test_peers.h"
#include "quorblet/lan_rdp_channel.h"
#include "quorblet/lan_udp_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace
{
constexpr int kBandwidth = 33554432;

// Runs both drivers for a tenth of a second, long enough for a search and its answer on loopback.
void LetTheAnswerArrive(cLanUdpDriver& server, cLanUdpDriver& searcher)
{
    test::PumpUntil(
        [&]
        {
            server.Update();
            searcher.Update();
        },
        [] { return false; }, std::chrono::milliseconds(100));
}

int DriverStat(cLanDriver& driver, int what)
{
    int value = -1;
    driver.GetStat(what, &value, sizeof value);
    return value;
}

// A server and a client driver on loopback, connected through the polled connect.
class UdpPair : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(server.Listen(port, 4), nullptr); }

    bool ConnectClient()
    {
        if (!client.Open("127.0.0.1", port)) return false;
        cLanDataChannel* polled = nullptr;
        const bool done = test::PumpUntil(
            [&]
            {
                if (!clientChannel && !client.PollConnect(&polled)) return;
                if (polled) clientChannel = polled;
                server.Update();
                if (cLanDataChannel* accepted = server.Listen(port, 4)) serverChannel = accepted;
            },
            [&] { return clientChannel && serverChannel; });
        if (!done) return false;
        clientChannel->SetSegmentList(&clientList);
        serverChannel->SetSegmentList(&serverList);
        return true;
    }

    void UpdateBoth()
    {
        server.Update();
        client.Update();
    }

    int port = test::FreeUdpPort();
    cLanUdpDriver server{kBandwidth};
    cLanUdpDriver client{kBandwidth};
    cLanDataChannel* serverChannel = nullptr;
    cLanDataChannel* clientChannel = nullptr;
    test::TestSegmentList serverList;
    test::TestSegmentList clientList;

    void TearDown() override
    {
        delete clientChannel;
        delete serverChannel;
    }
};

TEST_F(UdpPair, PolledConnectCompletesTheHandshake)
{
    ASSERT_TRUE(ConnectClient());
    EXPECT_EQ(clientChannel->IsClosed(), 0);
    EXPECT_EQ(serverChannel->IsClosed(), 0);
    EXPECT_EQ(DriverStat(server, LANSTAT_CHANNELS), 1);
    EXPECT_EQ(DriverStat(server, LANSTAT_REQUESTS), 1);
    EXPECT_EQ(DriverStat(server, LANSTAT_ACCEPTED), 1);
    EXPECT_EQ(DriverStat(server, LANSTAT_MAXCLIENTS), 4);
    EXPECT_EQ(DriverStat(server, LANSTAT_BANDWIDTH), kBandwidth);
    tLanAddress address{};
    EXPECT_EQ(clientChannel->GetAddress(&address), 0);
    EXPECT_EQ(address.address, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(address.port, port);
    EXPECT_EQ(clientChannel->IsLocal(), 1);
    EXPECT_EQ(server.Listen(port, 4), nullptr); // one channel per completed handshake
}

TEST_F(UdpPair, ReliableSegmentsArriveInOrderBothWaysAndUnreliableOnesToo)
{
    ASSERT_TRUE(ConnectClient());
    std::vector<std::string> sent;
    for (int i = 0; i < 40; ++i)
    {
        sent.push_back("segment " + std::to_string(i));
        ASSERT_EQ(clientList.Queue(sent.back()), 1);
    }
    ASSERT_EQ(serverList.Queue("answer"), 1);
    std::vector<uint8_t> unreliable = test::DataPacket(SEG_UNRELIABLE, "now");
    ASSERT_EQ(clientChannel->SendUnreliable(unreliable.data(), static_cast<unsigned>(unreliable.size())), 1);

    std::vector<std::string> atServer, atClient;
    ASSERT_TRUE(test::PumpUntil(
        [&]
        {
            UpdateBoth();
            for (const std::string& s : test::ReadAll(serverChannel))
                atServer.push_back(s);
            for (const std::string& s : test::ReadAll(clientChannel))
                atClient.push_back(s);
        },
        [&] { return atServer.size() == sent.size() && clientList.Size() == 0 && serverList.Size() == 0; }));
    EXPECT_EQ(atServer, sent);
    EXPECT_EQ(atClient, std::vector<std::string>{"answer"});
    EXPECT_EQ(test::ReadAll(serverChannel, false), std::vector<std::string>{"now"});
    EXPECT_EQ(test::ChannelStat(clientChannel, LANSTAT_PACKETSOUT), 41);
    EXPECT_EQ(test::ChannelStat(serverChannel, LANSTAT_PACKETSIN), 41);
    EXPECT_EQ(test::ChannelStat(clientChannel, LANSTAT_INFLIGHT), 0);
}

TEST_F(UdpPair, UnreliablePacketWithAWrongLengthIsRefused)
{
    ASSERT_TRUE(ConnectClient());
    std::vector<uint8_t> packet = test::DataPacket(SEG_UNRELIABLE, "0123456789");
    EXPECT_EQ(clientChannel->SendUnreliable(packet.data(), 16), 0);
    EXPECT_EQ(clientChannel->SendUnreliable(packet.data(), 7), 0);
}

TEST_F(UdpPair, DisconnectResetsThePeerAndClearsTheList)
{
    ASSERT_TRUE(ConnectClient());
    clientList.Queue("never acknowledged");
    EXPECT_EQ(clientChannel->Disconnect(), 1);
    EXPECT_EQ(clientList.Clears(), 1);
    EXPECT_NE(clientChannel->IsClosed(), 0);
    ASSERT_TRUE(test::PumpUntil([&] { UpdateBoth(); }, [&] { return serverChannel->IsClosed() != 0; }));
    server.Update(); // the pump takes the reset channel off the list
    EXPECT_EQ(DriverStat(server, LANSTAT_CHANNELS), 0);
    int size = 0;
    EXPECT_EQ(serverChannel->Read(&size), nullptr);
}

TEST_F(UdpPair, NotConnectedChannelNumbersNothing)
{
    ASSERT_TRUE(ConnectClient());
    clientChannel->Disconnect();
    cDataSegment segment;
    EXPECT_EQ(clientChannel->BeginSegment(&segment, nullptr), 0);
    EXPECT_EQ(segment.m_nSequence, -1);
}

TEST(UdpDriver, BlockingConnectWhileTheServerRunsOnItsOwnThread)
{
    const int port = test::FreeUdpPort();
    cLanUdpDriver server(kBandwidth);
    ASSERT_EQ(server.Listen(port, 2), nullptr);
    std::atomic<bool> stop = false;
    cLanDataChannel* accepted = nullptr;
    std::thread serving(
        [&]
        {
            while (!stop)
            {
                server.Update();
                if (cLanDataChannel* c = server.Listen(port, 2)) accepted = c;
            }
        });
    cLanUdpDriver client(kBandwidth);
    cLanDataChannel* channel = nullptr;
    // Each Connect waits at most ten times 500 microseconds; a busy machine may need a few.
    for (int attempt = 0; attempt < 50 && !channel; ++attempt)
        channel = client.Connect("127.0.0.1", port);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    serving.join();
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->IsClosed(), 0);
    EXPECT_NE(accepted, nullptr);
    delete channel;
    delete accepted;
}

TEST(UdpDriver, ConnectToAnUnresolvableHostFails)
{
    cLanUdpDriver client(kBandwidth);
    EXPECT_EQ(client.Connect(test::kUnresolvableHost, 5000), nullptr);
    EXPECT_EQ(client.Open(test::kUnresolvableHost, 5000), 0);
}

// No answer: a SYN every 500 milliseconds, and the call after the tenth try gives up.
TEST(UdpDriver, PolledConnectGivesUpAfterTenUnansweredSyns)
{
    test::ManualLanClock clock;
    const int port = test::FreeUdpPort();
    int silent = OpenUdpSocket(false);
    ASSERT_EQ(BindAnyAddress(silent, port), 1);
    cLanUdpDriver client(kBandwidth);
    ASSERT_EQ(client.Open("127.0.0.1", port), 1);
    cLanDataChannel* out = reinterpret_cast<cLanDataChannel*>(&client);
    int result = 1;
    int polls = 0;
    for (; polls < 100 && result == 1; ++polls)
    {
        result = client.PollConnect(&out);
        clock.Advance(250);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, nullptr);
    int syns = 0;
    uint8_t buffer[64];
    sockaddr_in from{};
    while (WaitReadable(silent, 0) && ReceiveDatagram(silent, buffer, sizeof buffer, from) == kSynSize)
        ++syns;
    EXPECT_EQ(syns, 10);
    EXPECT_EQ(polls, 10 * 4 + 1); // send, two waits, give up the try: four polls at 250 ms steps
    CloseSocket(silent);
}

class UdpServer : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(server.Listen(port, 2), nullptr); }

    cLanDataChannel* Handshake(test::RawPeer& peer) { return test::RawHandshake(server, port, peer); }

    // A connected channel with its list and keep-alive on; null when the handshake failed.
    cLanRdpChannel* KeepAliveChannel(test::RawPeer& peer, test::TestSegmentList& list)
    {
        auto* channel = static_cast<cLanRdpChannel*>(Handshake(peer));
        if (!channel) return nullptr;
        channel->SetSegmentList(&list);
        channel->SetKeepAlive(1);
        return channel;
    }

    int port = test::FreeUdpPort();
    cLanUdpDriver server{kBandwidth};
};

TEST_F(UdpServer, RefusesAPeerAtTheClientLimitAndCountsOnlyConnectedChannels)
{
    test::RawPeer a(port), b(port), c(port), d(port);
    // A pending handshake does not count toward the limit.
    d.Send(test::SynPacket());
    server.Update();
    ASSERT_EQ(d.Receive().size(), static_cast<size_t>(kSynAckSize));
    cLanDataChannel* first = Handshake(a);
    cLanDataChannel* second = Handshake(b);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);

    c.Send(test::SynPacket());
    server.Update();
    const std::vector<uint8_t> refusal = c.Receive();
    ASSERT_EQ(refusal.size(), static_cast<size_t>(kSynAckSize));
    EXPECT_EQ(refusal[0], SEG_SYN_ACK);
    EXPECT_EQ(refusal[1], 0);
    EXPECT_EQ(DriverStat(server, LANSTAT_REFUSED), 1);
    EXPECT_EQ(DriverStat(server, LANSTAT_REQUESTS), 4);
    EXPECT_EQ(DriverStat(server, LANSTAT_CHANNELS), 2);
    delete first;
    delete second;
}

// Ten peers that start their handshakes at once, with room for two: two are handed out, the
// others are reset when their handshake completes.
TEST_F(UdpServer, SimultaneousHandshakesStayWithinTheClientLimit)
{
    std::vector<std::unique_ptr<test::RawPeer>> peers;
    for (int i = 0; i < 10; ++i)
    {
        peers.push_back(std::make_unique<test::RawPeer>(port));
        peers.back()->Send(test::SynPacket());
    }
    server.Update();
    for (const auto& peer : peers)
    {
        const std::vector<uint8_t> answer = peer->Receive();
        ASSERT_EQ(answer.size(), static_cast<size_t>(kSynAckSize));
        if (answer[1] & 1) peer->Send({SEG_ACK, answer[2]});
    }
    std::vector<std::unique_ptr<cLanDataChannel>> handedOut;
    test::PumpUntil(
        [&]
        {
            server.Update();
            while (cLanDataChannel* channel = server.Listen(port, 2))
                handedOut.emplace_back(channel);
        },
        [] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(handedOut.size(), 2u);
    EXPECT_EQ(DriverStat(server, LANSTAT_CHANNELS), 2);
    int reset = 0;
    for (const auto& peer : peers)
        for (const std::vector<uint8_t>& packet : test::Packets(peer->Drain()))
            reset += packet == std::vector<uint8_t>{SEG_RST};
    EXPECT_EQ(reset, 8);
}

// Peers that send SYNs and never finish the handshake fill the table of half-open channels; the
// oldest gives way to a newcomer, and each expires a fixed time after its SYN however busy the
// peer keeps it.
TEST_F(UdpServer, HalfOpenPeersCannotLockOutARealClient)
{
    test::ManualLanClock clock;
    std::vector<std::unique_ptr<test::RawPeer>> halfOpen;
    for (int i = 0; i < 64; ++i)
    {
        halfOpen.push_back(std::make_unique<test::RawPeer>(port));
        halfOpen.back()->Send(test::SynPacket());
        server.Update();
    }
    test::RawPeer client(port);
    std::unique_ptr<cLanDataChannel> channel(Handshake(client));
    ASSERT_NE(channel, nullptr) << "a full table of half-open channels refused a real client";

    for (int second = 0; second < 30; second += 5)
    {
        clock.Advance(5000);
        for (const auto& peer : halfOpen)
        {
            peer->Send({SEG_NUL, 0, 0, 0, 0});
            peer->Send({SEG_ACK, 0});
        }
        server.Update();
    }
    halfOpen.back()->Send({SEG_ACK, 1}); // the right acknowledgement, long after its SYN
    server.Update();
    EXPECT_EQ(server.Listen(port, 2), nullptr);
    EXPECT_EQ(DriverStat(server, LANSTAT_CHANNELS), 1);
}

// A peer whose SYN_ACK was lost repeats its SYN: the same answer lets its ACK complete the handshake.
TEST_F(UdpServer, HalfOpenPeerRepeatingItsSynCanStillCompleteTheHandshake)
{
    test::RawPeer peer(port);
    peer.Send(test::SynPacket());
    server.Update();
    ASSERT_EQ(peer.Receive().size(), static_cast<size_t>(kSynAckSize)); // taken as lost
    std::unique_ptr<cLanDataChannel> channel(Handshake(peer));
    EXPECT_NE(channel, nullptr);
}

// Payloads for a channel whose handshake is not complete are dropped: nobody could read them.
TEST_F(UdpServer, NothingIsQueuedForAHalfOpenChannel)
{
    test::RawPeer peer(port);
    peer.Send(test::SynPacket());
    server.Update();
    ASSERT_EQ(peer.Receive().size(), static_cast<size_t>(kSynAckSize));
    const int droppedBefore = DriverStat(server, LANSTAT_DROPPED);
    for (int i = 0; i < 4; ++i)
    {
        peer.Send(test::DataPacket(SEG_UNRELIABLE, std::string(60000, 'u')));
        server.Update();
    }
    EXPECT_EQ(DriverStat(server, LANSTAT_DROPPED), droppedBefore + 4);
    peer.Send({SEG_ACK, 1});
    cLanDataChannel* channel = nullptr;
    ASSERT_TRUE(test::PumpUntil([&] { server.Update(); },
                                [&] { return (channel = server.Listen(port, 2)) != nullptr; }));
    EXPECT_TRUE(test::ReadAll(channel, false).empty());
    delete channel;
}

TEST_F(UdpServer, RepeatedSynOfAKnownPeerGetsHandshakeValueZero)
{
    test::RawPeer peer(port);
    cLanDataChannel* channel = Handshake(peer);
    ASSERT_NE(channel, nullptr);
    peer.Send(test::SynPacket());
    server.Update();
    const std::vector<uint8_t> answer = peer.Receive();
    ASSERT_EQ(answer.size(), static_cast<size_t>(kSynAckSize));
    EXPECT_EQ(answer[1] & 1, 1);
    EXPECT_EQ(GetI32(answer.data() + 2), 0);
    EXPECT_EQ(DriverStat(server, LANSTAT_REQUESTS), 1);
    delete channel;
}

TEST_F(UdpServer, AckAndDataInOneDatagramAreProcessedPacketByPacket)
{
    test::RawPeer peer(port);
    peer.Send(test::SynPacket());
    server.Update();
    ASSERT_EQ(peer.Receive().size(), static_cast<size_t>(kSynAckSize));
    std::vector<uint8_t> datagram = {SEG_ACK, 1};
    const std::vector<uint8_t> data = test::SequencedData(2, "together");
    datagram.insert(datagram.end(), data.begin(), data.end());
    peer.Send(datagram);
    cLanDataChannel* channel = nullptr;
    ASSERT_TRUE(test::PumpUntil([&] { server.Update(); },
                                [&] { return (channel = server.Listen(port, 2)) != nullptr; }));
    EXPECT_EQ(test::ReadAll(channel), std::vector<std::string>{"together"});
    const std::vector<uint8_t> ack = peer.Receive();
    EXPECT_EQ(ack, (std::vector<uint8_t>{SEG_ACK, 2}));
    delete channel;
}

// A connected channel with keep-alive on, on a clock that the test steps.
class UdpKeepAlive : public UdpServer
{
protected:
    void SetUp() override
    {
        UdpServer::SetUp();
        channel.reset(KeepAliveChannel(peer, list));
        ASSERT_NE(channel, nullptr);
    }

    test::ManualLanClock clock;
    test::RawPeer peer{port};
    test::TestSegmentList list;
    std::unique_ptr<cLanRdpChannel> channel;
};

TEST_F(UdpKeepAlive, AnsweredKeepsTheChannelSilenceDropsIt)
{
    peer.Drain();

    // Answered keep-alives: still connected long after the silence limit.
    for (int i = 0; i < 30; ++i)
    {
        clock.Advance(10001);
        server.Update();
        const std::vector<uint8_t> nul = peer.Receive();
        ASSERT_EQ(nul.size(), static_cast<size_t>(kNulSize));
        EXPECT_EQ(GetI32(nul.data() + 1), i);
        peer.Send({SEG_NUL_ACK, nul[1]});
        server.Update();
    }
    EXPECT_EQ(channel->IsClosed(), 0);

    // Unanswered: dropped once the last send is 200001 ms after the last receive, checked on the
    // frames between two keep-alives.
    uint32_t silence = 0;
    while (!channel->IsClosed() && silence < 400000)
    {
        clock.Advance(10001);
        server.Update();
        clock.Advance(1);
        server.Update();
        silence += 10002;
    }
    EXPECT_NE(channel->IsClosed(), 0);
    EXPECT_GE(silence, 200001u);
    EXPECT_LT(silence, 200001u + 2 * 10002u);
    EXPECT_EQ(DriverStat(server, LANSTAT_CHANNELS), 0);
}

// Until the drop time, when a stall drops it.
TEST_F(UdpKeepAlive, ChannelWithUnacknowledgedSegmentsIsNeitherKeptAliveNorDroppedForSilence)
{
    list.Queue("waiting");
    for (int i = 0; i < 19; ++i)
    {
        clock.Advance(10001);
        server.Update();
    }
    EXPECT_EQ(channel->IsClosed(), 0);
    for (const std::vector<uint8_t>& datagram : peer.Drain())
        EXPECT_EQ(datagram[0], SEG_DATA); // resends only, no keep-alive
}

TEST_F(UdpServer, PacketsFromAnotherPortCannotTakeOverAChannel)
{
    test::RawPeer peer(port), intruder(port);
    cLanDataChannel* channel = Handshake(peer);
    ASSERT_NE(channel, nullptr);
    intruder.Send({SEG_RST});
    intruder.Send(test::SequencedData(2, "forged"));
    server.Update();
    EXPECT_EQ(channel->IsClosed(), 0);
    int size = 0;
    EXPECT_EQ(channel->Read(&size), nullptr);
    delete channel;
}

// The server keeps serving a well-behaved client after a flood of malformed datagrams from a
// sender on loopback.
TEST_F(UdpServer, SurvivesAMillionMalformedDatagramsAndStillServes)
{
    test::RawPeer flooder(port);
    std::mt19937 random(56);
    const std::vector<std::vector<uint8_t>> shapes = {
        {},                                      // a zero-length datagram
        {SEG_DATA, 9, 0, 0, 0, 0xFF, 0xFF, 1},   // length beyond the datagram
        {SEG_UNRELIABLE, 1},                     // truncated header
        {SEG_SERVERINFO, 0xFF, 0xFF},            // blob length beyond the datagram
        {SEG_SYN, 0, 0},                         // truncated handshake
        {SEG_ACK},                               // no acknowledged byte
        {200, 1, 2, 3},                          // unknown type
        {SEG_RESEND, 1, 2, 3, 4, 5, 6, 7, 8},    // never sent by this program, from nobody
        {SEG_DATA, 0x7F, 0, 0, 0x7F, 1, 0, 'x'}, // far-away number from a peer without a channel
    };
    constexpr int kDatagrams = 1000000;
    constexpr int kBatch = 500;
    std::vector<uint8_t> random_bytes(32);
    for (int sent = 0; sent < kDatagrams; sent += kBatch)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            const size_t pick = random() % (shapes.size() + 1);
            if (pick < shapes.size())
            {
                flooder.Send(shapes[pick]);
                continue;
            }
            // Random packets of every type one after another, none of them a SYN: a valid
            // handshake would be a connection, not a malformed datagram.
            for (uint8_t& b : random_bytes)
                b = static_cast<uint8_t>(random() % 12);
            std::replace(random_bytes.begin(), random_bytes.end(), uint8_t{SEG_SYN}, uint8_t{0});
            flooder.Send(random_bytes);
        }
        server.Update();
    }
    server.Update();
    EXPECT_GT(DriverStat(server, LANSTAT_DROPPED), 0);
    EXPECT_EQ(DriverStat(server, LANSTAT_CHANNELS), 0);

    test::RawPeer client(port);
    cLanDataChannel* channel = Handshake(client);
    ASSERT_NE(channel, nullptr);
    client.Send(test::SequencedData(2, "still served"));
    std::vector<std::string> got;
    ASSERT_TRUE(
        test::PumpUntil([&] { server.Update(); }, [&] { return !(got = test::ReadAll(channel)).empty(); }));
    EXPECT_EQ(got, std::vector<std::string>{"still served"});
    delete channel;
}

TEST(UdpSearch, ServerAnswersASearchOnLoopbackAndTheFirstReadEndsIt)
{
    const int port = test::FreeUdpPort();
    cLanUdpDriver server(kBandwidth);
    ASSERT_EQ(server.Listen(port, 4), nullptr);
    static int s_requests = 0;
    s_requests = 0;
    server.SetServerInfoCallback([] { ++s_requests; });
    ASSERT_EQ(server.SetServerInfo(reinterpret_cast<const uint8_t*>("abc"), 4), 1);

    cLanUdpDriver searcher(10240);
    const std::string target = "127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(searcher.RequestServerInfo(9, target.c_str()), 1);
    // The first read ends a search on its own socket: let the answer come in first.
    LetTheAnswerArrive(server, searcher);
    tServerInfo found{};
    ASSERT_EQ(searcher.GetServerInfo(&found), 1);
    EXPECT_EQ(s_requests, 1);
    EXPECT_EQ(found.address, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(found.port, port);
    ASSERT_EQ(found.blobLength, 4);
    EXPECT_STREQ(reinterpret_cast<char*>(found.blob), "abc");
    ClearServerInfo(&found);
    // The search made its own socket: the first read closed it.
    EXPECT_EQ(searcher.GetBoundPort(), -1);
    EXPECT_EQ(searcher.Update(), -1);
    EXPECT_EQ(searcher.GetServerInfo(&found), 0);
}

TEST(UdpSearch, BroadcastOnTheLoopbackNetworkIsAnswered)
{
    const int port = test::FreeUdpPort();
    cLanUdpDriver server(kBandwidth);
    ASSERT_EQ(server.Listen(port, 4), nullptr);
    server.SetServerInfo(reinterpret_cast<const uint8_t*>("abc"), 4);
    cLanUdpDriver searcher(10240);
    if (!searcher.RequestServerInfo(port, "127.255.255.255"))
        GTEST_SKIP() << "this system does not broadcast on the loopback network";
    LetTheAnswerArrive(server, searcher);
    tServerInfo found{};
    if (!searcher.GetServerInfo(&found)) GTEST_SKIP() << "this system does not deliver loopback broadcasts";
    EXPECT_EQ(found.port, port);
    ClearServerInfo(&found);
}

TEST(UdpSearch, MalformedHostTextsFailTheSearch)
{
    cLanUdpDriver searcher(10240);
    EXPECT_EQ(searcher.RequestServerInfo(5000, ":5000"), 0);
    EXPECT_EQ(searcher.RequestServerInfo(5000, "127.0.0.1:port"), 0);
    EXPECT_EQ(searcher.RequestServerInfo(5000, test::kUnresolvableHost), 0);
}
} // namespace

namespace
{
// The layer above may delete its channels after the driver: they are closed, not freed, by it.
TEST(UdpDriver, ChannelsOutliveTheirDriverClosedAndSafeToDelete)
{
    const int port = test::FreeUdpPort();
    auto server = std::make_unique<cLanUdpDriver>(kBandwidth);
    ASSERT_EQ(server->Listen(port, 2), nullptr);
    test::RawPeer peer(port);
    std::unique_ptr<cLanDataChannel> channel(test::RawHandshake(*server, port, peer));
    ASSERT_NE(channel, nullptr);
    test::RawPeer pending(port);
    pending.Send(test::SynPacket()); // a handshake left unfinished: the driver's own to free
    server->Update();
    server.reset();
    EXPECT_NE(channel->IsClosed(), 0);
    std::vector<uint8_t> packet = test::DataPacket(SEG_UNRELIABLE, "late");
    EXPECT_EQ(channel->SendUnreliable(packet.data(), static_cast<unsigned>(packet.size())), 0);
}

// Each second of the clock carries no more than the bandwidth the driver was made with: once a
// window's bytes are spent, the channel's segments wait for the next one.
TEST(UdpPacing, EachWindowCarriesNoMoreThanTheBandwidth)
{
    test::ManualLanClock clock;
    clock.Advance(1u << 31); // far from any window an earlier test opened
    constexpr int kPacedBandwidth = 4096;
    constexpr size_t kSegmentBytes = 500;
    constexpr size_t kDatagram = kDataHeaderSize + kSegmentBytes;
    constexpr size_t kMost = kPacedBandwidth + kDatagram; // the datagram that passes the limit still goes
    const int port = test::FreeUdpPort();
    cLanUdpDriver server(kPacedBandwidth);
    ASSERT_EQ(server.Listen(port, 2), nullptr);
    test::RawPeer peer(port);
    std::unique_ptr<cLanDataChannel> channel(test::RawHandshake(server, port, peer));
    ASSERT_NE(channel, nullptr);
    test::TestSegmentList list;
    channel->SetSegmentList(&list);
    for (char c = 'a'; c < 'a' + 12; ++c)
        list.Queue(std::string(kSegmentBytes, c));
    peer.Drain();
    // Everything one update sent: a busy machine may hand loopback datagrams over late, so the
    // count ends only after a quiet spell.
    const auto sentBytes = [&peer]
    {
        size_t bytes = 0;
        for (std::vector<uint8_t> d = peer.Receive(50000); !d.empty(); d = peer.Receive(50000))
            bytes += d.size();
        return bytes;
    };

    server.Update();
    const size_t first = sentBytes();
    EXPECT_GT(first, 0u);
    EXPECT_LE(first, kMost);
    EXPECT_LT(first, 12 * kDatagram) << "twelve segments do not fit one window";
    clock.Advance(999);
    server.Update();
    EXPECT_EQ(sentBytes(), 0u) << "still the same window";
    clock.Advance(1);
    server.Update();
    const size_t second = sentBytes();
    EXPECT_GT(second, 0u) << "a new window";
    EXPECT_LE(second, kMost);
}
} // namespace
