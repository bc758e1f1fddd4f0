// Reliable throughput of the UDP transport: 1 MB in messages of 100 bytes and of 1 KB from a client
// driver to a server driver on loopback, against a plain TCP socket pair moving the same messages
// in the same process (each message its own send, as a game would write it; the reader takes what
// has arrived and splits it into messages), and through a relay that drops 5 % of the datagrams.
// Both sides check that every message arrives once and in order. The summary lines give the
// transport's speed as a fraction of TCP's.
#include "net/lan_test_peers.h"
#include "quorblet/lan_udp_driver.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <netinet/tcp.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kTotalBytes = 1 << 20;
// The game's budget of 32 MB a second would be the figure measured: the transport is given room.
constexpr int kBenchBandwidth = 1 << 30;

// The messages of one run: each begins with its index, the rest a letter.
std::vector<std::string> Messages(int size)
{
    std::vector<std::string> messages;
    for (int i = 0; i < kTotalBytes / size; ++i)
    {
        std::string message(static_cast<size_t>(size), static_cast<char>('a' + i % 26));
        std::memcpy(message.data(), &i, sizeof i);
        messages.push_back(std::move(message));
    }
    return messages;
}

// Counts messages read in order; false once one is missing, repeated or of the wrong size.
class OrderCheck
{
public:
    void Take(const void* bytes, int size, int expectedSize)
    {
        int index = -1;
        std::memcpy(&index, bytes, sizeof index);
        m_bInOrder = m_bInOrder && index == m_nReceived && size == expectedSize;
        ++m_nReceived;
    }
    int Received() const { return m_nReceived; }
    bool InOrder() const { return m_bInOrder; }

private:
    int m_nReceived = 0;
    bool m_bInOrder = true;
};

// A connected client and server, optionally through a lossy relay; one Send moves the messages.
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

    // Queues the messages, pumps until all of them were read at the server; false on loss or
    // disorder.
    bool Send(const std::vector<std::string>& messages)
    {
        for (const std::string& message : messages)
            m_list.Queue(message);
        const int count = static_cast<int>(messages.size());
        const int size = static_cast<int>(messages.front().size());
        OrderCheck check;
        const bool done = test::PumpUntil(
            [&]
            {
                m_client.Update();
                Turn();
                int got = 0;
                while (void* payload = m_serverChannel->Read(&got))
                {
                    check.Take(payload, got, size);
                    cDebugSystem::SafeFree(payload);
                }
            },
            [&] { return check.Received() == count && m_list.Size() == 0; }, std::chrono::seconds(60));
        return done && check.InOrder();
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

void RunTransport(benchmark::State& state, int size, double loss)
{
    Connection connection(loss);
    if (!connection.Ready())
    {
        state.SkipWithError("no connection on loopback");
        return;
    }
    const std::vector<std::string> messages = Messages(size);
    for (auto _ : state)
        if (!connection.Send(messages))
        {
            state.SkipWithError("a message was lost or came out of order");
            return;
        }
    state.SetBytesProcessed(state.iterations() * kTotalBytes);
}

// A TCP connection on loopback: the sender writes each message with its own send and, whenever
// the socket is full, the reader takes what has arrived; the reader splits the stream into
// messages and checks them.
class TcpPair
{
public:
    TcpPair()
    {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = MakeAddress(htonl(INADDR_LOOPBACK), 0);
        socklen_t length = sizeof address;
        if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            listen(listener, 1) == 0 &&
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        {
            m_sender = socket(AF_INET, SOCK_STREAM, 0);
            if (connect(m_sender, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                m_receiver = accept(listener, nullptr, nullptr);
        }
        close(listener);
        if (m_receiver >= 0)
            for (int s : {m_sender, m_receiver})
                fcntl(s, F_SETFL, fcntl(s, F_GETFL, 0) | O_NONBLOCK);
        m_buffer.resize(1 << 16);
    }
    ~TcpPair()
    {
        CloseSocket(m_sender);
        CloseSocket(m_receiver);
    }
    TcpPair(const TcpPair&) = delete;
    TcpPair& operator=(const TcpPair&) = delete;

    bool Ready() const { return m_receiver >= 0; }

    bool Send(const std::vector<std::string>& messages)
    {
        const int size = static_cast<int>(messages.front().size());
        OrderCheck check;
        m_nHeld = 0;
        for (const std::string& message : messages)
            for (size_t sent = 0; sent < message.size();)
            {
                const ssize_t n = send(m_sender, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
                if (n > 0)
                    sent += static_cast<size_t>(n);
                else if (errno != EAGAIN || !Receive(check, size))
                    return false;
            }
        while (check.Received() < static_cast<int>(messages.size()))
            if (!Receive(check, size)) return false;
        return check.InOrder();
    }

private:
    // Takes what has arrived (waiting for something when nothing has); false on an error.
    bool Receive(OrderCheck& check, int size)
    {
        const ssize_t n = recv(m_receiver, m_buffer.data() + m_nHeld, m_buffer.size() - m_nHeld, 0);
        if (n < 0) return errno == EAGAIN && WaitReadable(m_receiver, 100000);
        if (n == 0) return false;
        const size_t filled = m_nHeld + static_cast<size_t>(n);
        size_t offset = 0;
        for (; filled - offset >= static_cast<size_t>(size); offset += static_cast<size_t>(size))
            check.Take(m_buffer.data() + offset, size, size);
        m_nHeld = filled - offset;
        std::memmove(m_buffer.data(), m_buffer.data() + offset, m_nHeld);
        return true;
    }

    int m_sender = -1;
    int m_receiver = -1;
    std::vector<uint8_t> m_buffer;
    size_t m_nHeld = 0; // the start of a message whose rest has not arrived
};

void RunTcp(benchmark::State& state, int size)
{
    TcpPair pair;
    if (!pair.Ready())
    {
        state.SkipWithError("no TCP connection on loopback");
        return;
    }
    const std::vector<std::string> messages = Messages(size);
    for (auto _ : state)
        if (!pair.Send(messages))
        {
            state.SkipWithError("TCP lost or reordered a message");
            return;
        }
    state.SetBytesProcessed(state.iterations() * kTotalBytes);
}

void LanReliable100(benchmark::State& state)
{
    RunTransport(state, 100, 0);
}

void LanReliable1K(benchmark::State& state)
{
    RunTransport(state, 1024, 0);
}

void LanReliable1KFivePercentLoss(benchmark::State& state)
{
    RunTransport(state, 1024, 0.05);
}

void Tcp100(benchmark::State& state)
{
    RunTcp(state, 100);
}

void Tcp1K(benchmark::State& state)
{
    RunTcp(state, 1024);
}

BENCHMARK(LanReliable100)->Apply(bench::Repeated);
BENCHMARK(LanReliable1K)->Apply(bench::Repeated);
BENCHMARK(LanReliable1KFivePercentLoss)->Apply(bench::Repeated);
BENCHMARK(Tcp100)->Apply(bench::Repeated);
BENCHMARK(Tcp1K)->Apply(bench::Repeated);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(
        argc, argv,
        {{"LanReliable100", "Tcp100", "1 MB reliable in 100-byte messages, transport vs TCP"},
         {"LanReliable1K", "Tcp1K", "1 MB reliable in 1 KB messages, transport vs TCP"},
         {"LanReliable1KFivePercentLoss", "Tcp1K",
          "1 KB messages with 5 % of the datagrams dropped, vs TCP"}});
}
