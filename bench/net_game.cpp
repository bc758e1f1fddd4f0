// Game messages of 64 bytes between a network client and server over UDP on loopback, against
// ENet (a peer only) moving the same messages with the same reliability: throughput of reliable
// and of unreliable messages sent a frame's worth at a time, and the round trip of one message
// echoed by the server. Both sides check what arrives: every reliable message once and in order,
// every unreliable one intact. The summary lines give the engine's speed as a multiple of ENet's.
#include "net/lan_test_peers.h"
#include "quorblet/net_client.h"
#include "quorblet/net_server.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr int kMessageSize = 64;
constexpr int kMessages = 10000;
constexpr int kReliablePerFrame = 100;
constexpr int kUnreliablePerFrame = 32;
constexpr int kRoundTrips = 200;
constexpr auto kLimit = std::chrono::seconds(60);
constexpr auto kUnreliableDrain = std::chrono::milliseconds(20);
// The game's budget of 32 MB a second would be the figure measured (ENet runs unpaced): the
// engine is given room, as in the transport's own benchmark.
constexpr int kBenchBandwidth = 1 << 30;

// Message i: its index, then a letter.
std::vector<uint8_t> Message(int index)
{
    std::vector<uint8_t> m(kMessageSize, static_cast<uint8_t>('a' + index % 26));
    std::memcpy(m.data(), &index, sizeof index);
    return m;
}

int IndexOf(const uint8_t* bytes)
{
    int index = -1;
    std::memcpy(&index, bytes, sizeof index);
    return index;
}

// Counts received messages; reliable ones must come in order, unreliable ones only intact and
// newer than the last.
class Check
{
public:
    explicit Check(bool ordered) : m_bOrdered(ordered) {}
    void Take(const uint8_t* bytes, int size)
    {
        const int index = IndexOf(bytes);
        const bool intact = size == kMessageSize && bytes[kMessageSize - 1] == 'a' + index % 26;
        m_bGood = m_bGood && intact && (m_bOrdered ? index == m_nReceived : index > m_nLast);
        m_nLast = index;
        ++m_nReceived;
    }
    int Received() const { return m_nReceived; }
    bool Good() const { return m_bGood; }

private:
    bool m_bOrdered;
    int m_nReceived = 0;
    int m_nLast = -1;
    bool m_bGood = true;
};

// The two ends of one game, client and server in this process, each driven as a game frame.
class cGameLink
{
public:
    virtual ~cGameLink() = default;
    virtual bool Ready() const = 0;
    virtual void ClientSend(const std::vector<uint8_t>& message, bool reliable) = 0;
    // One client frame: the client's received messages go to the callback.
    virtual void ClientFrame(const std::function<void(const uint8_t*, int)>& received) = 0;
    // One server frame; with echo every message goes back to the client as it came.
    virtual void ServerFrame(const std::function<void(const uint8_t*, int)>& received, bool echo,
                             bool reliable) = 0;
};

// --- the engine ---
class BenchServer : public cNetServer
{
public:
    void Frame(const std::function<void(const uint8_t*, int)>& received, bool echo, bool reliable)
    {
        CheckNewClients();
        ReceiveClientMessages();
        for (int n = 0; n < GetClientCount(); ++n)
        {
            const int id = GetClientId(n);
            int length = 0;
            while (unsigned char* m = GetClientById(id)->m_state.ReadCustomMessage(&length))
            {
                if (received) received(m, length);
                if (echo)
                    SendMessageToClient(m, length, reliable ? NET_SEND_RELIABLE : NET_SEND_UNRELIABLE, id);
                cNetGameState::ReleaseBuffer(m);
            }
        }
        DispatchMessages();
    }
};

class EngineLink : public cGameLink
{
public:
    EngineLink()
    {
        cObjManager::SetDriverType(1);
        SetNetBandwidth(kBenchBandwidth);
        const int port = test::FreeUdpPort();
        m_server.Create(0, port, 4);
        m_client.Init(0, "127.0.0.1", port);
        test::PumpUntil(
            [&]
            {
                if (!m_client.ConnectionSucceeded()) m_client.TryConnect();
                m_server.Frame(nullptr, false, false);
            },
            [&] { return m_client.IsConnected() && m_server.GetClientCount() == 1; });
    }
    bool Ready() const override { return m_server.GetClientCount() == 1; }
    void ClientSend(const std::vector<uint8_t>& message, bool reliable) override
    {
        m_client.SendCustomSegment(message.data(), kMessageSize,
                                   reliable ? NET_SEND_RELIABLE : NET_SEND_UNRELIABLE);
    }
    void ClientFrame(const std::function<void(const uint8_t*, int)>& received) override
    {
        m_client.ReceiveServerMessages(-1);
        int length = 0;
        while (unsigned char* m = m_client.ReadCustomMessage(&length))
        {
            received(m, length);
            cNetGameState::ReleaseBuffer(m);
        }
        m_client.SendMessages();
    }
    void ServerFrame(const std::function<void(const uint8_t*, int)>& received, bool echo,
                     bool reliable) override
    {
        m_server.Frame(received, echo, reliable);
    }

private:
    BenchServer m_server;
    cNetClient m_client;
};

// --- ENet ---
class EnetLink : public cGameLink
{
public:
    EnetLink()
    {
        enet_initialize();
        ENetAddress address{};
        address.host = ENET_HOST_ANY;
        address.port = static_cast<enet_uint16>(test::FreeUdpPort());
        m_server = enet_host_create(&address, 4, 1, 0, 0);
        m_client = enet_host_create(nullptr, 1, 1, 0, 0);
        if (!m_server || !m_client) return;
        enet_address_set_host(&address, "127.0.0.1");
        m_peer = enet_host_connect(m_client, &address, 1, 0);
        test::PumpUntil(
            [&]
            {
                Service(m_client, nullptr);
                Service(m_server, nullptr);
            },
            [&] { return m_bClientConnected && m_serverPeer; });
    }
    ~EnetLink() override
    {
        if (m_client) enet_host_destroy(m_client);
        if (m_server) enet_host_destroy(m_server);
        enet_deinitialize();
    }
    EnetLink(const EnetLink&) = delete;
    EnetLink& operator=(const EnetLink&) = delete;

    bool Ready() const override { return m_bClientConnected && m_serverPeer; }
    void ClientSend(const std::vector<uint8_t>& message, bool reliable) override
    {
        Send(m_peer, message.data(), kMessageSize, reliable);
    }
    void ClientFrame(const std::function<void(const uint8_t*, int)>& received) override
    {
        Service(m_client, received);
        enet_host_flush(m_client);
    }
    void ServerFrame(const std::function<void(const uint8_t*, int)>& received, bool echo,
                     bool reliable) override
    {
        Service(m_server,
                [&](const uint8_t* bytes, int size)
                {
                    if (received) received(bytes, size);
                    if (echo) Send(m_serverPeer, bytes, size, reliable);
                });
        enet_host_flush(m_server);
    }

private:
    static void Send(ENetPeer* peer, const uint8_t* bytes, int size, bool reliable)
    {
        ENetPacket* packet =
            enet_packet_create(bytes, static_cast<size_t>(size), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        enet_peer_send(peer, 0, packet);
    }

    // One pass over the socket (as the engine's receive step), then every event it queued: a
    // further service call would read the socket again for each event.
    void Service(ENetHost* host, const std::function<void(const uint8_t*, int)>& received)
    {
        ENetEvent event;
        for (int got = enet_host_service(host, &event, 0); got > 0;
             got = enet_host_check_events(host, &event))
        {
            if (event.type == ENET_EVENT_TYPE_CONNECT)
            {
                if (host == m_client)
                    m_bClientConnected = true;
                else
                    m_serverPeer = event.peer;
            }
            else if (event.type == ENET_EVENT_TYPE_RECEIVE)
            {
                if (received) received(event.packet->data, static_cast<int>(event.packet->dataLength));
                enet_packet_destroy(event.packet);
            }
        }
    }

    ENetHost* m_server = nullptr;
    ENetHost* m_client = nullptr;
    ENetPeer* m_peer = nullptr;
    ENetPeer* m_serverPeer = nullptr;
    bool m_bClientConnected = false;
};

// --- the runs, the same for both ---
const std::vector<std::vector<uint8_t>>& Messages()
{
    static const std::vector<std::vector<uint8_t>> messages = []
    {
        std::vector<std::vector<uint8_t>> all;
        for (int i = 0; i < kMessages; ++i)
            all.push_back(Message(i));
        return all;
    }();
    return messages;
}

// kMessages from the client to the server, a frame's worth at a time; reliable ones until all
// have arrived, unreliable ones until a short quiet time after the last was sent.
bool Stream(cGameLink& link, bool reliable, int& delivered)
{
    Check check(reliable);
    const int perFrame = reliable ? kReliablePerFrame : kUnreliablePerFrame;
    int sent = 0;
    auto frame = [&]
    {
        for (int i = 0; i < perFrame && sent < kMessages; ++i)
            link.ClientSend(Messages()[static_cast<size_t>(sent++)], reliable);
        link.ClientFrame([](const uint8_t*, int) {});
        link.ServerFrame([&](const uint8_t* bytes, int size) { check.Take(bytes, size); }, false, reliable);
    };
    bool done = test::PumpUntil(
        frame, [&] { return sent == kMessages && (!reliable || check.Received() == kMessages); }, kLimit);
    if (!reliable)
    {
        const auto quietEnd = std::chrono::steady_clock::now() + kUnreliableDrain;
        while (std::chrono::steady_clock::now() < quietEnd && check.Received() < kMessages)
            frame();
    }
    delivered = check.Received();
    return done && check.Good();
}

// kRoundTrips messages, each sent when the echo of the one before came back; an unreliable
// message lost on the way is sent again after a wait.
bool RoundTrips(cGameLink& link, bool reliable)
{
    for (int i = 0; i < kRoundTrips; ++i)
    {
        bool back = false;
        auto start = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        const bool done = test::PumpUntil(
            [&]
            {
                if (!reliable && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(100))
                    start = std::chrono::steady_clock::now(),
                    link.ClientSend(Messages()[static_cast<size_t>(i)], false);
                link.ClientFrame([&](const uint8_t* bytes, int size)
                                 { back = back || (size == kMessageSize && IndexOf(bytes) == i); });
                link.ServerFrame(nullptr, true, reliable);
            },
            [&] { return back; }, kLimit);
        if (!done) return false;
        if (reliable && i + 1 < kRoundTrips) link.ClientSend(Messages()[static_cast<size_t>(i + 1)], true);
    }
    return true;
}

template <class tLink> void RunStream(benchmark::State& state, bool reliable)
{
    tLink link;
    if (!link.Ready())
    {
        state.SkipWithError("no connection on loopback");
        return;
    }
    int delivered = 0;
    double total = 0;
    for (auto _ : state)
    {
        if (!Stream(link, reliable, delivered))
        {
            state.SkipWithError("a message was lost, repeated, damaged or out of order");
            return;
        }
        total += delivered;
    }
    state.counters["messages/s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
    state.counters["delivered"] = total / static_cast<double>(state.iterations());
}

template <class tLink> void RunRoundTrips(benchmark::State& state, bool reliable)
{
    tLink link;
    if (!link.Ready())
    {
        state.SkipWithError("no connection on loopback");
        return;
    }
    if (reliable) link.ClientSend(Messages()[0], true);
    for (auto _ : state)
    {
        if (!RoundTrips(link, reliable))
        {
            state.SkipWithError("an echo never came back");
            return;
        }
        state.PauseTiming();
        if (reliable) link.ClientSend(Messages()[0], true);
        state.ResumeTiming();
    }
    state.counters["round trips"] = kRoundTrips;
}

void EngineReliable(benchmark::State& state)
{
    RunStream<EngineLink>(state, true);
}
void EnetReliable(benchmark::State& state)
{
    RunStream<EnetLink>(state, true);
}
void EngineUnreliable(benchmark::State& state)
{
    RunStream<EngineLink>(state, false);
}
void EnetUnreliable(benchmark::State& state)
{
    RunStream<EnetLink>(state, false);
}
void EngineReliableRoundTrip(benchmark::State& state)
{
    RunRoundTrips<EngineLink>(state, true);
}
void EnetReliableRoundTrip(benchmark::State& state)
{
    RunRoundTrips<EnetLink>(state, true);
}
void EngineUnreliableRoundTrip(benchmark::State& state)
{
    RunRoundTrips<EngineLink>(state, false);
}
void EnetUnreliableRoundTrip(benchmark::State& state)
{
    RunRoundTrips<EnetLink>(state, false);
}

BENCHMARK(EngineReliable)->Apply(bench::Repeated);
BENCHMARK(EnetReliable)->Apply(bench::Repeated);
BENCHMARK(EngineUnreliable)->Apply(bench::Repeated);
BENCHMARK(EnetUnreliable)->Apply(bench::Repeated);
BENCHMARK(EngineReliableRoundTrip)->Apply(bench::Repeated);
BENCHMARK(EnetReliableRoundTrip)->Apply(bench::Repeated);
BENCHMARK(EngineUnreliableRoundTrip)->Apply(bench::Repeated);
BENCHMARK(EnetUnreliableRoundTrip)->Apply(bench::Repeated);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"EngineReliable", "EnetReliable", "10,000 reliable 64-byte messages, client to server, vs ENet"},
         {"EngineUnreliable", "EnetUnreliable", "10,000 unreliable 64-byte messages, vs ENet", "delivered"},
         {"EngineReliableRoundTrip", "EnetReliableRoundTrip",
          "reliable round trip of a 64-byte message, vs ENet"},
         {"EngineUnreliableRoundTrip", "EnetUnreliableRoundTrip",
          "unreliable round trip of a 64-byte message, vs ENet"}});
}
