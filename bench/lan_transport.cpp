// Reliable throughput of the UDP transport: 1 MB in 1 KB segments from a client driver to a server
// driver on loopback, against plain blocking UDP send and receive of the same datagrams in the same
// process, and through a relay that drops 5 % of the datagrams. The summary lines give the
// transport's speed as a fraction of plain UDP; a run that loses or reorders a segment fails.
#include "net/lan_test_peers.h"
#include "quorblet/lan_udp_driver.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kSegmentBytes = 1024;
constexpr int kSegments = 1024; // 1 MB
// The game's budget of 32 MB a second would be the figure measured: the transport is given room.
constexpr int kBenchBandwidth = 1 << 30;

std::string Payload(int index)
{
    std::string payload(kSegmentBytes, static_cast<char>('a' + index % 26));
    std::memcpy(payload.data(), &index, sizeof index);
    return payload;
}

// A connected client and server, optionally through a lossy relay; one Send moves the megabyte.
class Connection
{
public:
    explicit Connection(double loss) : m_port(test::FreeUdpPort())
    {
        m_server.Listen(m_port, 4);
        int target = m_port;
        if (loss > 0)
        {
            test::tFaults faults;
            faults.drop = loss;
            m_relay = std::make_unique<test::LoopbackRelay>(m_port, faults, 5);
            target = m_relay->Port();
        }
        m_client.Open("127.0.0.1", target);
        test::PumpUntil(
            [&]
            {
                cLanDataChannel* polled = nullptr;
                if (!m_clientChannel && m_client.PollConnect(&polled) && polled)
                    m_clientChannel.reset(polled);
                Turn();
                if (cLanDataChannel* accepted = m_server.Listen(m_port, 4)) m_serverChannel.reset(accepted);
            },
            [&] { return m_clientChannel && m_serverChannel; });
        if (m_clientChannel) m_clientChannel->SetSegmentList(&m_list);
    }

    bool Ready() const { return m_clientChannel && m_serverChannel; }

    // Queues the megabyte, pumps until all of it was read at the server; false on loss or disorder.
    bool Send()
    {
        for (int i = 0; i < kSegments; ++i)
            m_list.Queue(Payload(i));
        int received = 0;
        bool inOrder = true;
        const bool done = test::PumpUntil(
            [&]
            {
                m_client.Update();
                Turn();
                int size = 0;
                while (void* payload = m_serverChannel->Read(&size))
                {
                    int index = -1;
                    std::memcpy(&index, payload, sizeof index);
                    inOrder = inOrder && index == received && size == kSegmentBytes;
                    ++received;
                    cDebugSystem::SafeFree(payload);
                }
            },
            [&] { return received == kSegments && m_list.Size() == 0; }, std::chrono::seconds(60));
        return done && inOrder;
    }

private:
    void Turn()
    {
        if (m_relay) m_relay->Turn();
        m_server.Update();
        if (m_relay) m_relay->Turn();
    }

    int m_port;
    cLanUdpDriver m_server{kBenchBandwidth};
    cLanUdpDriver m_client{kBenchBandwidth};
    std::unique_ptr<test::LoopbackRelay> m_relay;
    std::unique_ptr<cLanDataChannel> m_clientChannel;
    std::unique_ptr<cLanDataChannel> m_serverChannel;
    test::TestSegmentList m_list;
};

void RunTransport(benchmark::State& state, double loss)
{
    Connection connection(loss);
    if (!connection.Ready())
    {
        state.SkipWithError("no connection on loopback");
        return;
    }
    for (auto _ : state)
        if (!connection.Send())
        {
            state.SkipWithError("a segment was lost or came out of order");
            return;
        }
    state.SetBytesProcessed(state.iterations() * kSegments * kSegmentBytes);
}

void LanReliable(benchmark::State& state)
{
    RunTransport(state, 0);
}

void LanReliableFivePercentLoss(benchmark::State& state)
{
    RunTransport(state, 0.05);
}

// The reference: each datagram sent with a blocking send and taken with a blocking receive.
void PlainUdp(benchmark::State& state)
{
    int sender = socket(AF_INET, SOCK_DGRAM, 0);
    int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    BindAnyAddress(receiver, 0);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<std::string> payloads;
    for (int i = 0; i < kSegments; ++i)
        payloads.push_back(Payload(i));
    std::vector<char> buffer(kSegmentBytes);
    for (auto _ : state)
        for (const std::string& payload : payloads)
        {
            sendto(sender, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                   sizeof address);
            if (recv(receiver, buffer.data(), buffer.size(), 0) != kSegmentBytes)
            {
                state.SkipWithError("plain UDP lost a datagram");
                break;
            }
        }
    state.SetBytesProcessed(state.iterations() * kSegments * kSegmentBytes);
    CloseSocket(sender);
    CloseSocket(receiver);
}

BENCHMARK(LanReliable)->Apply(bench::Repeated);
BENCHMARK(LanReliableFivePercentLoss)->Apply(bench::Repeated);
BENCHMARK(PlainUdp)->Apply(bench::Repeated);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"LanReliable", "PlainUdp", "1 MB reliable in 1 KB segments, transport vs plain UDP"},
         {"LanReliableFivePercentLoss", "PlainUdp", "the same with 5 % of the datagrams dropped"}});
}
