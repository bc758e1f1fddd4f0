// A hand-driven peer on loopback for the UDP driver's tests: sends exactly the packets a test
// writes and reads back what the driver answers.
#pragma once

#include "lan_test_peers.h"
#include "net/lan_time.h"
#include "quorblet/lan_udp_driver.h"

#include <vector>

namespace test
{
class RawPeer
{
public:
    explicit RawPeer(int serverPort) : m_server(MakeAddress(htonl(INADDR_LOOPBACK), serverPort))
    {
        m_socket = OpenUdpSocket(false);
        BindAnyAddress(m_socket, 0);
    }
    ~RawPeer() { CloseSocket(m_socket); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    void Send(const std::vector<uint8_t>& bytes) const
    {
        SendDatagram(m_socket, bytes.data(), static_cast<int>(bytes.size()), m_server);
    }

    // The next datagram from the driver, waiting a little for it; empty when none came.
    std::vector<uint8_t> Receive(int waitMicroseconds = 200000) const
    {
        if (!WaitReadable(m_socket, waitMicroseconds)) return {};
        std::vector<uint8_t> buffer(kMaxDatagram);
        sockaddr_in from{};
        const int got = ReceiveDatagram(m_socket, buffer.data(), kMaxDatagram, from);
        buffer.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return buffer;
    }

    // Every datagram waiting now.
    std::vector<std::vector<uint8_t>> Drain() const
    {
        std::vector<std::vector<uint8_t>> all;
        for (std::vector<uint8_t> d = Receive(0); !d.empty(); d = Receive(0))
            all.push_back(d);
        return all;
    }

    int Socket() const { return m_socket; }

private:
    int m_socket = -1;
    sockaddr_in m_server;
};

// The packets of the datagrams, each on its own (several may share one datagram).
inline std::vector<std::vector<uint8_t>> Packets(const std::vector<std::vector<uint8_t>>& datagrams)
{
    std::vector<std::vector<uint8_t>> packets;
    for (const std::vector<uint8_t>& d : datagrams)
    {
        tPacket packet;
        for (int offset = 0, used = 0; offset < static_cast<int>(d.size()); offset += used)
        {
            used = ParsePacket(d.data() + offset, static_cast<int>(d.size()) - offset, packet);
            if (used <= 0) break;
            packets.emplace_back(d.begin() + offset, d.begin() + offset + used);
        }
    }
    return packets;
}

inline std::vector<uint8_t> SynPacket()
{
    std::vector<uint8_t> syn(kSynSize);
    WriteSyn(syn.data(), 0);
    return syn;
}

inline std::vector<uint8_t> SequencedData(int32_t sequence, const std::string& payload)
{
    std::vector<uint8_t> packet = DataPacket(SEG_DATA, payload);
    PutI32(packet.data() + 1, sequence);
    return packet;
}

// Handshake of a raw peer with a listening server (client limit 2); the channel the server hands
// out for it, or null.
inline cLanDataChannel* RawHandshake(cLanUdpDriver& server, int port, RawPeer& peer)
{
    peer.Send(SynPacket());
    server.Update();
    const std::vector<uint8_t> answer = peer.Receive();
    if (answer.size() != kSynAckSize || answer[0] != SEG_SYN_ACK || !(answer[1] & 1)) return nullptr;
    peer.Send({SEG_ACK, answer[2]});
    cLanDataChannel* channel = nullptr;
    PumpUntil([&] { server.Update(); }, [&] { return (channel = server.Listen(port, 2)) != nullptr; });
    return channel;
}

// A stand-in clock that tests step by hand; installed for as long as it lives.
class ManualLanClock
{
public:
    ManualLanClock()
    {
        s_now = 1000;
        SetLanTimeSource([] { return s_now; });
    }
    ~ManualLanClock() { SetLanTimeSource(nullptr); }
    ManualLanClock(const ManualLanClock&) = delete;
    ManualLanClock& operator=(const ManualLanClock&) = delete;

    void Advance(uint32_t ms) { s_now += ms; }

private:
    static inline uint32_t s_now = 0;
};
} // namespace test
