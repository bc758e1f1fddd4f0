// Test helpers for the LAN transport, shared by the tests, the fuzz targets and the benchmark: a
// segment list that owns its segments, reliable and unreliable packets, free loopback ports, and
// a relay on loopback that drops, duplicates, reorders and delays datagrams with a fixed seed.
#pragma once

#include "net/lan_socket.h"
#include "net/lan_wire.h"
#include "quorblet/debug_system.h"
#include "quorblet/lan_driver.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <random>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace test
{
// One SEG_DATA or SEG_UNRELIABLE packet with the payload's bytes.
inline std::vector<uint8_t> DataPacket(uint8_t type, const std::string& payload)
{
    std::vector<uint8_t> packet(kDataHeaderSize + payload.size());
    WriteDataHeader(packet.data(), type, 0, static_cast<uint16_t>(payload.size()));
    std::memcpy(packet.data() + kDataHeaderSize, payload.data(), payload.size());
    return packet;
}

class TestSegment : public cDataSegment
{
public:
    explicit TestSegment(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    int GetSize() override { return static_cast<int>(m_bytes.size()); }
    const uint8_t* GetData() override { return m_bytes.data(); }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// The layer above's queue of reliable segments: the cursor is the current segment, null at the end.
class TestSegmentList : public cSegmentList
{
public:
    void* Begin() override { return Cursor(m_cursor = m_items.begin()); }
    void* End() override { return nullptr; }
    cDataSegment* Get() override { return m_cursor == m_items.end() ? nullptr : m_cursor->get(); }
    void* Next() override
    {
        if (m_cursor != m_items.end()) ++m_cursor;
        return Cursor(m_cursor);
    }
    void Clear() override
    {
        m_items.clear();
        m_cursor = m_items.end();
        ++m_nClears;
    }
    int Size() override { return static_cast<int>(m_items.size()); }
    void* Acknowleadge() override
    {
        if (m_cursor == m_items.end()) return nullptr;
        m_cursor = m_items.erase(m_cursor);
        return Cursor(m_cursor);
    }

    // Queues a reliable payload and numbers it through the bound channel; 0 when not numbered.
    int Queue(const std::string& payload)
    {
        auto segment = std::make_unique<TestSegment>(DataPacket(SEG_DATA, payload));
        int sequence = -1;
        if (!m_pChannel || !m_pChannel->BeginSegment(segment.get(), &sequence)) return 0;
        PutI32(segment->Bytes().data() + 1, sequence);
        m_items.push_back(std::move(segment));
        return 1;
    }
    int Clears() const { return m_nClears; }

private:
    using tItems = std::list<std::unique_ptr<TestSegment>>;
    void* Cursor(tItems::iterator at) { return at == m_items.end() ? nullptr : at->get(); }

    tItems m_items;
    tItems::iterator m_cursor = m_items.end();
    int m_nClears = 0;
};

// Every reliable (or unreliable) payload waiting on the channel, in the order read.
inline std::vector<std::string> ReadAll(cLanDataChannel* channel, bool reliable = true)
{
    std::vector<std::string> payloads;
    int size = 0;
    while (void* payload = reliable ? channel->Read(&size) : channel->ReadUnreliable(&size))
    {
        payloads.emplace_back(static_cast<const char*>(payload), static_cast<size_t>(size));
        cDebugSystem::SafeFree(payload);
    }
    return payloads;
}

// A channel statistic, -1 when the channel has none.
inline int ChannelStat(cLanDataChannel* channel, int what)
{
    int value = -1;
    channel->GetStat(what, &value, sizeof value);
    return value;
}

// A host name that no lookup can find, refused by the resolver itself (empty labels): a ".invalid"
// name would still be sent to the system's name server, off loopback and as slow as it answers.
inline constexpr char kUnresolvableHost[] = "no..such..host";

// A loopback UDP port that was free a moment ago.
inline int FreeUdpPort()
{
    int s = OpenUdpSocket(false);
    BindAnyAddress(s, 0);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    CloseSocket(s);
    return ntohs(address.sin_port);
}

// Calls step until done returns true or the time runs out; true when done.
inline bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
    {
        step();
        if (done()) return true;
    }
    return false;
}

// Shares of datagrams that the relay treats badly, each drawn independently.
struct tFaults
{
    double drop = 0;
    double duplicate = 0;
    double reorder = 0; // held back until the next datagram in that direction has passed
    double delay = 0;   // held back for a few turns of the relay
    int latencyMs = 0;  // every datagram held back this long, each way
};

// Sits between one client and a server on loopback: the client talks to the relay's port, the
// relay talks to the server from a socket of its own. Call Turn as often as the drivers' Update.
class LoopbackRelay
{
public:
    LoopbackRelay(int serverPort, tFaults faults, unsigned seed)
        : m_faults(faults), m_random(seed), m_server(MakeAddress(htonl(INADDR_LOOPBACK), serverPort))
    {
        m_front = OpenUdpSocket(false);
        m_back = OpenUdpSocket(false);
        BindAnyAddress(m_front, 0);
        BindAnyAddress(m_back, 0);
    }
    ~LoopbackRelay()
    {
        CloseSocket(m_front);
        CloseSocket(m_back);
    }
    LoopbackRelay(const LoopbackRelay&) = delete;
    LoopbackRelay& operator=(const LoopbackRelay&) = delete;

    int Port() const
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        getsockname(m_front, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }

    void Turn()
    {
        ++m_turn;
        Forward(m_front, true);
        Forward(m_back, false);
        ReleaseDelayed();
    }

    int Dropped() const { return m_dropped; }

private:
    using tClock = std::chrono::steady_clock;
    struct tHeld
    {
        std::vector<uint8_t> bytes;
        bool towardServer;
        int releaseTurn;
        tClock::time_point releaseAt;
    };

    bool Chance(double share)
    {
        return share > 0 && std::uniform_real_distribution<double>(0, 1)(m_random) < share;
    }

    void Send(const std::vector<uint8_t>& bytes, bool towardServer)
    {
        if (towardServer)
            SendDatagram(m_back, bytes.data(), static_cast<int>(bytes.size()), m_server);
        else if (m_haveClient)
            SendDatagram(m_front, bytes.data(), static_cast<int>(bytes.size()), m_client);
    }

    void Forward(int from, bool towardServer)
    {
        uint8_t buffer[kMaxDatagram];
        sockaddr_in sender{};
        while (WaitReadable(from, 0))
        {
            const int got = ReceiveDatagram(from, buffer, sizeof buffer, sender);
            if (got < 0) break;
            if (towardServer)
            {
                m_client = sender;
                m_haveClient = true;
            }
            std::vector<uint8_t> bytes(buffer, buffer + got);
            Pass(bytes, towardServer);
        }
    }

    void Pass(const std::vector<uint8_t>& bytes, bool towardServer)
    {
        if (Chance(m_faults.drop))
        {
            ++m_dropped;
            return;
        }
        if (m_faults.latencyMs > 0)
        {
            m_held.push_back(
                {bytes, towardServer, 0, tClock::now() + std::chrono::milliseconds(m_faults.latencyMs)});
            return;
        }
        if (Chance(m_faults.delay))
        {
            m_held.push_back({bytes, towardServer, m_turn + 1 + static_cast<int>(m_random() % 3), {}});
            return;
        }
        std::vector<uint8_t>& reordered = towardServer ? m_reorderToServer : m_reorderToClient;
        if (reordered.empty() && Chance(m_faults.reorder))
        {
            reordered = bytes;
            (towardServer ? m_reorderTurnToServer : m_reorderTurnToClient) = m_turn;
            return;
        }
        Send(bytes, towardServer);
        if (Chance(m_faults.duplicate)) Send(bytes, towardServer);
        if (!reordered.empty())
        {
            Send(reordered, towardServer);
            reordered.clear();
        }
    }

    void ReleaseDelayed()
    {
        // A datagram held for reordering goes out at the latest one turn later.
        for (bool towardServer : {true, false})
        {
            std::vector<uint8_t>& reordered = towardServer ? m_reorderToServer : m_reorderToClient;
            if (!reordered.empty() && m_turn > (towardServer ? m_reorderTurnToServer : m_reorderTurnToClient))
            {
                Send(reordered, towardServer);
                reordered.clear();
            }
        }
        const tClock::time_point now = tClock::now();
        for (auto it = m_held.begin(); it != m_held.end();)
        {
            if (it->releaseTurn > m_turn || it->releaseAt > now)
            {
                ++it;
                continue;
            }
            Send(it->bytes, it->towardServer);
            it = m_held.erase(it);
        }
    }

    tFaults m_faults;
    std::mt19937 m_random;
    sockaddr_in m_server;
    sockaddr_in m_client{};
    bool m_haveClient = false;
    int m_front = -1;
    int m_back = -1;
    int m_turn = 0;
    int m_dropped = 0;
    std::vector<uint8_t> m_reorderToServer;
    std::vector<uint8_t> m_reorderToClient;
    int m_reorderTurnToServer = 0;
    int m_reorderTurnToClient = 0;
    std::deque<tHeld> m_held;
};
} // namespace test
