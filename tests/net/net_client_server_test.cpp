// The network client and server: connecting over the loopback driver and over UDP, reliable
// messages through a lossy relay, the client limit, disconnecting and reconnecting, queries with
// callers' buffers, and hostile clients that the server survives.
#include "lan_raw_peer.h"
#include "lan_test_peers.h"
#include "quorblet/net_client.h"
#include "quorblet/net_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Sets the driver kind of every network client and server made while it lives.
class ScopedDriverType
{
public:
    // The old type is saved in the initializer list, before the body replaces it. Each test
    // declares its scope ahead of its servers and clients, so the scope is destroyed after them
    // and the old type returns only once they are gone.
    explicit ScopedDriverType(int type) : m_nOld(cObjManager::GetDriverType())
    {
        cObjManager::SetDriverType(type);
    }
    ~ScopedDriverType() { cObjManager::SetDriverType(m_nOld); }
    // A copy would put the old type back when it died, while the original scope was still meant to
    // hold.
    ScopedDriverType(const ScopedDriverType&) = delete;
    ScopedDriverType& operator=(const ScopedDriverType&) = delete;

private:
    int m_nOld;
};

// A game server: reads every client's messages and remembers who left.
class TestServer : public cNetServer
{
public:
    void ClientDisconnected(int id) override
    {
        cNetServer::ClientDisconnected(id);
        m_left.push_back(id);
    }
    // Moves every waiting message of every client into m_received, by client id.
    void Frame()
    {
        CheckNewClients();
        ReceiveClientMessages();
        // The count is read after receiving, and each id comes from an index below it, so the
        // lookup by id is used without a null check.
        for (int n = 0; n < GetClientCount(); ++n)
        {
            const int id = GetClientId(n);
            int length = 0;
            while (unsigned char* m = GetClientById(id)->m_state.ReadCustomMessage(&length))
            {
                // The bytes are copied with their explicit length before the buffer is released,
                // so empty messages and embedded zeros survive.
                m_received.push_back(
                    {id, std::string(reinterpret_cast<char*>(m), static_cast<size_t>(length))});
                cNetGameState::ReleaseBuffer(m);
            }
        }
        DispatchMessages();
    }
    using cNetServer::GetClientById;

    // Messages of different clients are interleaved by frame and client position, so only the
    // order within one client is meaningful.
    std::vector<std::pair<int, std::string>> m_received;
    std::vector<int> m_left;
};

// A game client: connects, then reads what the server sends.
class TestClient : public cNetClient
{
public:
    void Frame()
    {
        // ConnectionSucceeded stays true after a connection has closed, while IsConnected turns
        // false. A dropped client therefore goes on receiving and does not try to connect again
        // until a test calls Init.
        if (!ConnectionSucceeded())
            TryConnect();
        else
            ReceiveServerMessages(-1);
        int length = 0;
        while (unsigned char* m = ReadCustomMessage(&length))
        {
            m_received.emplace_back(reinterpret_cast<char*>(m), static_cast<size_t>(length));
            cNetGameState::ReleaseBuffer(m);
        }
        // Runs in every frame, connected or not, after reading; whatever Send queued since the
        // last frame leaves here at the latest.
        SendMessages();
    }
    // Returns 1 when the message was taken and 0 when there is no channel to take it.
    int Send(const std::string& text, int mode)
    {
        return SendCustomSegment(reinterpret_cast<const unsigned char*>(text.data()),
                                 static_cast<int>(text.size()), mode);
    }

    std::vector<std::string> m_received;
};

// An id of -1 addresses every connected client.
int SendTo(cNetServer& server, const std::string& text, int mode, int id)
{
    return server.SendMessageToClient(text.data(), static_cast<int>(text.size()), mode, id);
}

// Tests wait for a condition instead of a number of frames, because handshakes and resends take a
// varying number of turns. The limit turns a condition that is never met into a failed assertion.
bool Frames(const std::function<void()>& frame, const std::function<bool()>& done,
            std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
{
    return test::PumpUntil(frame, done, limit);
}

// Keeps the reading order, so comparing the result with the list of sent texts catches a lost,
// repeated or swapped message at once.
std::vector<std::string> OfClient(const TestServer& server, int id)
{
    std::vector<std::string> texts;
    for (const auto& [from, text] : server.m_received)
        if (from == id) texts.push_back(text);
    return texts;
}

struct tDriverCase
{
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    int driverType;
};

class NetClientServer : public ::testing::TestWithParam<tDriverCase>
{
};

TEST_P(NetClientServer, ClientAndServerExchangeMessagesBothWays)
{
    ScopedDriverType driverType(GetParam().driverType);
    const int port = test::FreeUdpPort();
    TestServer server;
    ASSERT_EQ(server.Create(0, port, 4), 1);
    TestClient client;
    ASSERT_EQ(client.Init(0, "127.0.0.1", port), 1);
    // Both sides must agree before going on: the client's own view does not prove that the server
    // already lists it, and the id is read from that list below.
    ASSERT_TRUE(Frames([&] { server.Frame(), client.Frame(); },
                       [&] { return client.IsConnected() && server.GetClientCount() == 1; }));
    EXPECT_EQ(client.IsLocalConnection(), 1); // a loopback address counts as local too
    EXPECT_STRNE(client.GetRemoteName(), "Not available");
    const int id = server.GetClientId(0);
    EXPECT_EQ(id, 1);

    std::vector<std::string> toServer, toClient;
    // All 100 messages are queued before the next frame runs, so many of them wait together on
    // each side.
    for (int i = 0; i < 50; ++i)
    {
        toServer.push_back("up " + std::to_string(i));
        toClient.push_back("down " + std::to_string(i));
        ASSERT_EQ(client.Send(toServer.back(), NET_SEND_RELIABLE), 1);
        SendTo(server, toClient.back(), NET_SEND_RELIABLE, id);
    }
    // The sizes must equal 50 exactly. A surplus copy read in the same frame would skip past 50,
    // and the wait would run out.
    ASSERT_TRUE(Frames([&] { server.Frame(), client.Frame(); },
                       [&] { return server.m_received.size() == 50 && client.m_received.size() == 50; }));
    EXPECT_EQ(OfClient(server, id), toServer);
    EXPECT_EQ(client.m_received, toClient);

    // Unreliable messages on a clean path arrive too.
    client.m_received.clear();
    server.m_received.clear();
    // Unreliable messages are not resent by the channel, so each turn sends new ones until both
    // ends have heard something. Several copies may arrive, which is why only the first is
    // compared.
    ASSERT_TRUE(Frames(
        [&]
        {
            client.Send("position", NET_SEND_UNRELIABLE);
            SendTo(server, "state", NET_SEND_UNRELIABLE, -1);
            server.Frame(), client.Frame();
        },
        [&] { return !server.m_received.empty() && !client.m_received.empty(); }));
    EXPECT_EQ(server.m_received.front().second, "position");
    EXPECT_EQ(client.m_received.front(), "state");

    // The channel's statistics through both managers; buffers below an int are refused.
    char value[4] = {};
    EXPECT_EQ(client.QueryInfo(NET_QUERY_CHANNEL, LANSTAT_PING, value, 3), 0);
    EXPECT_EQ(server.QueryInfo(NET_QUERY_DRIVER, LANSTAT_PING, value, 2), 0);
    // The buffer is large enough here; it is the query kind 7 that is refused.
    EXPECT_EQ(client.QueryInfo(7, LANSTAT_PING, value, 4), 0);
    // For a channel query the server reads the client's position from the buffer that will also
    // take the answer. These bytes are 5 in little-endian order, while only position 0 is in use.
    std::memcpy(value, "\x05\0\0\0", 4); // a client position that does not exist
    EXPECT_EQ(server.QueryInfo(NET_QUERY_CHANNEL, LANSTAT_PING, value, 4), 0);

    // A server that shuts down tells its clients; their records stay.
    EXPECT_EQ(server.ShutdownServer(), 1);
    EXPECT_EQ(server.GetClientCount(), 1);
    // Only the client is pumped, so it has to learn of the closing from what ShutdownServer itself
    // sent.
    EXPECT_TRUE(Frames([&] { client.Frame(); }, [&] { return !client.IsConnected(); }));
}

INSTANTIATE_TEST_SUITE_P(Drivers, NetClientServer,
                         ::testing::Values(tDriverCase{"loopback", 0}, tDriverCase{"udp", 1}),
                         [](const ::testing::TestParamInfo<tDriverCase>& info)
                         { return std::string(info.param.name); });

struct tRelayCase
{
    const char* name;
    test::tFaults faults;
    // Handed to the relay together with the faults, so each case has its own fixed seed.
    unsigned seed;
};

class NetGameRelay : public ::testing::TestWithParam<tRelayCase>
{
};

TEST_P(NetGameRelay, ReliableMessagesArriveOnceAndInOrder)
{
    ScopedDriverType driverType(1);
    const int port = test::FreeUdpPort();
    TestServer server;
    ASSERT_EQ(server.Create(0, port, 4), 1);
    server.Frame(); // binds the port before the relay forwards to it
    test::LoopbackRelay relay(port, GetParam().faults, GetParam().seed);
    TestClient client;
    // The client dials the relay's port instead of the server's, so traffic in both directions is
    // exposed to the faults.
    ASSERT_EQ(client.Init(0, "127.0.0.1", relay.Port()), 1);
    // The relay turns before each side's frame: the first turn carries what the client sent in the
    // previous round, the second what the server has just sent. With a single turn, one direction
    // would wait a round longer.
    auto frame = [&]
    {
        relay.Turn();
        server.Frame();
        relay.Turn();
        client.Frame();
    };
    // Handshake packets can be lost as well, hence a longer limit than the default.
    ASSERT_TRUE(Frames(
        frame, [&] { return client.IsConnected() && server.GetClientCount() == 1; },
        std::chrono::seconds(20)));
    const int id = server.GetClientId(0);
    std::vector<std::string> toServer, toClient;
    // The server gets 200 messages and the client 100, one for each even i. The padding runs from
    // 0 to 1800 bytes; at i = 4 the text has 1204 bytes, already more than the 1200 a shared
    // packet may hold.
    for (int i = 0; i < 200; ++i)
    {
        // Every few messages two share a frame; some are long enough to need a datagram each.
        toServer.push_back("up " + std::to_string(i) + std::string(static_cast<size_t>(i % 7) * 300, 'u'));
        ASSERT_EQ(client.Send(toServer.back(), NET_SEND_RELIABLE), 1);
        if (i % 2 == 0)
        {
            toClient.push_back("down " + std::to_string(i));
            SendTo(server, toClient.back(), NET_SEND_RELIABLE, id);
        }
    }
    // Here "at least" is enough, since surplus copies then fail the comparisons below with the
    // texts shown. An empty game state means that the server has acknowledged all the client's
    // reliable packets.
    ASSERT_TRUE(Frames(
        frame,
        [&]
        {
            return server.m_received.size() >= toServer.size() &&
                   client.m_received.size() >= toClient.size() && client.GetGameState().Size() == 0;
        },
        std::chrono::seconds(30)))
        << server.m_received.size() << " at the server, " << client.m_received.size() << " at the client";
    EXPECT_EQ(OfClient(server, id), toServer);
    EXPECT_EQ(client.m_received, toClient);
}

INSTANTIATE_TEST_SUITE_P(Faults, NetGameRelay,
                         ::testing::Values(tRelayCase{"drop", {0.2, 0, 0, 0}, 11},
                                           tRelayCase{"duplicate_reorder", {0, 0.3, 0.3, 0}, 12},
                                           tRelayCase{"everything", {0.1, 0.1, 0.1, 0.1}, 13}),
                         [](const ::testing::TestParamInfo<tRelayCase>& info)
                         { return std::string(info.param.name); });

// Three clients compete for two places. Ids are given out in rising order and not reused, so the
// ids at each position show who left and who came in.
TEST(NetServer, ClientLimitDisconnectAndReconnect)
{
    ScopedDriverType driverType(1);
    const int port = test::FreeUdpPort();
    TestServer server;
    ASSERT_EQ(server.Create(0, port, 2), 1);
    // Held by pointer so that one client can be destroyed and replaced later without touching the
    // others.
    std::vector<std::unique_ptr<TestClient>> clients;
    for (int i = 0; i < 3; ++i)
    {
        clients.push_back(std::make_unique<TestClient>());
        ASSERT_EQ(clients.back()->Init(0, "127.0.0.1", port), 1);
    }
    auto frame = [&]
    {
        server.Frame();
        for (auto& c : clients)
            c->Frame();
    };
    ASSERT_TRUE(Frames(frame, [&] { return server.GetClientCount() == 2; }));
    // The wait above ends as soon as two clients are in; these extra frames give the third every
    // chance to be let in by mistake.
    for (int i = 0; i < 20; ++i)
        frame();
    EXPECT_EQ(server.GetClientCount(), 2);
    EXPECT_EQ(server.CheckNewClients(), -1);
    EXPECT_EQ(server.GetClientId(0), 1);
    EXPECT_EQ(server.GetClientId(1), 2);
    EXPECT_EQ(server.GetClientId(2), -1);
    // Disconnecting an id that nobody has still returns 1 and leaves the clients as they are.
    EXPECT_EQ(server.DisconnectClient(99), 1);
    EXPECT_EQ(server.GetClientCount(), 2);

    // Every connected client hears a broadcast.
    SendTo(server, "to all", NET_SEND_RELIABLE, -1);
    ASSERT_TRUE(Frames(frame,
                       [&]
                       {
                           int heard = 0;
                           for (auto& c : clients)
                               heard += !c->m_received.empty();
                           // The refused client has no connection to hear through, so exactly two
                           // of the three can have a message.
                           return heard == 2;
                       }));

    // The server drops client 1: its client sees the connection close (on its next frame); the
    // third, refused while the server was full, gets in when it tries again.
    server.DisconnectClient(1);
    // No frame has run since the call, so DisconnectClient must have reported the departure
    // itself.
    EXPECT_EQ(server.m_left, std::vector<int>{1});
    // This has to happen before the next frame. The dropped client still believes it is connected,
    // so only the refused one is started again; a frame later both would be.
    for (auto& c : clients)
        if (!c->IsConnected()) ASSERT_EQ(c->Init(0, "127.0.0.1", port), 1);
    // With id 1 gone, id 2 moves to position 0 and the newcomer takes position 1 with id 3.
    ASSERT_TRUE(Frames(
        frame, [&] { return server.GetClientCount() == 2 && server.GetClientId(1) == 3; },
        std::chrono::seconds(10)));
    int closed = 0;
    ASSERT_TRUE(Frames(frame,
                       [&]
                       {
                           // The condition is evaluated on every turn, so the count must start
                           // from zero each time. It picks clients that once connected and have
                           // since closed, which leaves out any that never got in.
                           closed = 0;
                           for (auto& c : clients)
                               closed += c->ConnectionSucceeded() && !c->IsConnected();
                           return closed == 1;
                       }));

    // A client that goes away is noticed; when it comes back it gets a new id.
    char ip[8] = "xxxxxxx";
    // The size passed includes the terminator: 4 bytes hold "127" of the address and a zero,
    // though the array is longer. With size 1, as for the name below, only the terminator fits.
    ASSERT_EQ(server.GetClientById(2)->GetRemoteIp(ip, 4), 1);
    EXPECT_STREQ(ip, "127");
    char name[2] = "x";
    ASSERT_EQ(server.GetClientById(2)->GetRemoteName(name, 1), 1);
    EXPECT_STREQ(name, "");
    // Finds the client with id 2. The dropped client also heard the broadcast but is no longer
    // connected, and the late one is connected but heard nothing.
    const int leaving = [&]
    {
        for (size_t i = 0; i < clients.size(); ++i)
            if (clients[i]->IsConnected() && clients[i]->m_received.size() == 1) return static_cast<int>(i);
        return -1;
    }();
    ASSERT_GE(leaving, 0);
    // Assigning destroys the old client, which is how it goes away. Its replacement has no Init
    // until the server has recorded the departure, so the two cannot be confused.
    clients[static_cast<size_t>(leaving)] = std::make_unique<TestClient>();
    ASSERT_TRUE(Frames(frame, [&] { return server.m_left.size() == 2; }));
    ASSERT_EQ(clients[static_cast<size_t>(leaving)]->Init(0, "127.0.0.1", port), 1);
    // Id 3 has moved to position 0, so the returning client shows up at position 1 as id 4.
    ASSERT_TRUE(Frames(
        frame, [&] { return server.GetClientCount() == 2 && server.GetClientId(1) == 4; },
        std::chrono::seconds(10)));
}

TEST(NetClientInfo, WithoutAChannelNamesNoPeerInsideTheCallersBuffer)
{
    cNetClientInfo info;
    char ip[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(info.GetRemoteIp(ip, sizeof ip), 0);
    EXPECT_STREQ(ip, "0.0");
    char name[32];
    EXPECT_EQ(info.GetRemoteName(name, sizeof name), 0);
    EXPECT_STREQ(name, "Not Connected");
    EXPECT_EQ(info.GetRemotePort(), -1);
    char full[16];
    EXPECT_EQ(info.GetRemoteIp(full, sizeof full), 0);
    EXPECT_STREQ(full, "0.0.0.0");

    // This server never had Create called and the client below never had Init, so each call must
    // fail quietly with its neutral value.
    cNetServer server;
    EXPECT_EQ(server.CheckNewClients(), -1);
    EXPECT_EQ(server.ShutdownServer(), 0);
    EXPECT_EQ(server.IgnoreRemotes(1), 0);
    EXPECT_EQ(server.AreRemotesIgnored(), 0);
    char value[4];
    EXPECT_EQ(server.QueryInfo(NET_QUERY_DRIVER, LANSTAT_CHANNELS, value, 4), 0);
    cNetClient client;
    EXPECT_EQ(client.SendCustomSegment(reinterpret_cast<const unsigned char*>("x"), 1, NET_SEND_RELIABLE), 0);
    EXPECT_STREQ(client.GetRemoteName(), "Not available");
    EXPECT_EQ(client.IsServer(), 0);
    EXPECT_EQ(server.IsClient(), 0);
}

// A raw peer completes the handshake and then sends what it likes; a well-behaved client
// connected beside it keeps being served.
class HostileClient : public ::testing::Test
{
protected:
    // The good client joins first and the raw peer second, so the good one is at position 0 and
    // the hostile one at position 1. The tests rely on that order.
    void SetUp() override
    {
        port = test::FreeUdpPort();
        ASSERT_EQ(server.Create(0, port, 4), 1);
        ASSERT_EQ(good.Init(0, "127.0.0.1", port), 1);
        ASSERT_TRUE(
            Frames([&] { server.Frame(), good.Frame(); }, [&] { return server.GetClientCount() == 1; }));
        peer = std::make_unique<test::RawPeer>(port);
        peer->Send(test::SynPacket());
        std::vector<uint8_t> answer;
        // Receive can come back empty, so the answer is fetched again each turn until it is a
        // SYN_ACK. Its third byte is then echoed in the ACK.
        ASSERT_TRUE(Frames(
            [&]
            {
                server.Frame();
                answer = peer->Receive(1000);
            },
            [&] { return !answer.empty() && answer[0] == SEG_SYN_ACK; }));
        peer->Send({SEG_ACK, answer[2]});
        ASSERT_TRUE(Frames([&] { server.Frame(); }, [&] { return server.GetClientCount() == 2; }));
        hostileId = server.GetClientId(1);
    }

    void ExpectGoodClientServed()
    {
        good.m_received.clear();
        // The round number makes each text distinct, so a leftover from an earlier round cannot
        // pass for the new one.
        const std::string before = "still served " + std::to_string(++m_nRound);
        SendTo(server, before, NET_SEND_RELIABLE, good.IsConnected() ? server.GetClientId(0) : -1);
        good.Send("and heard", NET_SEND_RELIABLE);
        // The server's list is not cleared, because tests compare the hostile client's messages in
        // it; growth beyond this size is awaited instead.
        const size_t heard = server.m_received.size();
        ASSERT_TRUE(Frames([&] { server.Frame(), good.Frame(); },
                           [&] { return !good.m_received.empty() && server.m_received.size() > heard; }));
        EXPECT_EQ(good.m_received.front(), before);
    }

    // Must stay the first member: the server and client below are constructed after it and
    // destroyed before it.
    ScopedDriverType driverType{1};
    int port = 0;
    TestServer server;
    TestClient good;
    // A pointer, because the port the peer needs is known only in SetUp.
    std::unique_ptr<test::RawPeer> peer;
    int hostileId = -1;
    int m_nRound = 0;
};

TEST_F(HostileClient, MalformedSegmentsAreDroppedAndTheServerGoesOn)
{
    int32_t sequence = 2;
    // Each payload goes out once reliably and once unreliably. The second announces 0x7FFF, or
    // 32767 bytes, which is within the message limit, so it can be refused only for exceeding what
    // is there.
    const std::vector<std::vector<uint8_t>> payloads = {
        {5, 1, 0, 'a'},                  // not a net segment
        {4, 0xFF, 0x7F, 'a'},            // longer than the payload
        {4, 1},                          // header cut short
        {4, 2, 0, 'o', 'k', 4, 9, 0, 1}, // a good message, then a short one
        {},
    };
    for (const std::vector<uint8_t>& payload : payloads)
    {
        std::vector<uint8_t> reliable =
            test::SequencedData(sequence++, std::string(payload.begin(), payload.end()));
        peer->Send(reliable);
        std::vector<uint8_t> unreliable =
            test::DataPacket(SEG_UNRELIABLE, std::string(payload.begin(), payload.end()));
        // The sequence sits right after the type byte. It was already advanced for the reliable
        // packet, so the first round uses 2 for the reliable and 3 for the unreliable one.
        PutI32(unreliable.data() + 1, sequence);
        peer->Send(unreliable);
        // A datagram whose length fields lie.
        std::vector<uint8_t> lying = reliable;
        // Byte 5 is the low byte of the length field; with a high byte of zero the packet now
        // claims 255 bytes and holds far fewer.
        lying[5] = 0xFF;
        peer->Send(lying);
    }
    // A fixed number of frames, since there is no event to wait for when packets are meant to be
    // dropped.
    for (int i = 0; i < 20; ++i)
        server.Frame();
    // The fourth payload yields "ok" once by each route: a message ahead of a broken segment is
    // kept, and the rest is discarded.
    EXPECT_EQ(OfClient(server, hostileId), (std::vector<std::string>{"ok", "ok"}));
    EXPECT_GT(server.GetClientById(hostileId)->m_state.GetMalformedCount(), 0);
    ExpectGoodClientServed();
}

TEST_F(HostileClient, AFloodingClientIsDropped)
{
    std::string flood;
    // Each empty message costs three bytes, so one packet of 30000 bytes carries 10000 of them.
    // Four packets make 40000, well past the limit on queued messages.
    for (int i = 0; i < 10000; ++i)
        flood.append({4, 0, 0});
    for (int32_t i = 0; i < 4; ++i)
    {
        std::vector<uint8_t> packet = test::DataPacket(SEG_UNRELIABLE, flood);
        // The numbers rise from 1 to 4, so no packet looks older than the one before it.
        PutI32(packet.data() + 1, i + 1);
        peer->Send(packet);
    }
    // The server does not read the hostile client's messages here: only its queue fills.
    ASSERT_TRUE(Frames(
        [&]
        {
            // The same calls as in TestServer::Frame, without its reading loop.
            server.CheckNewClients();
            server.ReceiveClientMessages();
            server.DispatchMessages();
        },
        [&] { return server.GetClientById(hostileId) == nullptr; }));
    EXPECT_EQ(server.m_left, std::vector<int>{hostileId});
    ExpectGoodClientServed();
}
} // namespace
