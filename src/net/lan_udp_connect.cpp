// cLanUdpDriver: the client's side of the handshake, blocking (Connect) or polled once a frame
// (Open, then PollConnect).
#include "net/lan_socket.h"
#include "net/lan_time.h"
#include "net/lan_wire.h"
#include "quorblet/lan_rdp_channel.h"
#include "quorblet/lan_udp_driver.h"

#include <arpa/inet.h>
#include <cstdio>

namespace
{
// Repeats a SYN to one server until a SYN_ACK arrives, then acknowledges it and makes the
// connected channel. Both ways in begin with PrepareClient and end in CompleteConnect; Connect
// loops in between, while PollConnect takes one step per call and keeps its progress in
// m_bSynOutstanding, m_nSynTime and m_nTries. If the driver's receive loop takes the SYN_ACK off
// the socket first, KeepSynAck stores it and ReadSynAck hands it out later. Bit 0 of the answer's
// byte tells acceptance from refusal.
constexpr int kConnectTries = 10;
constexpr int kConnectWaitMicroseconds = 500;
constexpr int32_t kSynResendMs = 500;
// Agrees with the server's side, whose channel starts at 1 and is raised to 2 by
// CompleteHandshake.
constexpr int32_t kClientHandshakeCounter = 2;
} // namespace

// Socket, name and address of the server; 1 on success.
int cLanUdpDriver::PrepareClient(const char* host, int port)
{
    // KeepSynAck stores answers only in mode 0, and with listening off DispatchSyn opens no
    // channels for strangers.
    m_nMode = 0;
    m_bListening = 0;
    CloseSocket(m_socket);
    m_socket = OpenUdpSocket(false);
    if (m_socket < 0) return 0;
    uint32_t address = 0;
    if (!ResolveHost(host, address))
    {
        CloseSocket(m_socket);
        return 0;
    }
    in_addr parsed{};
    // A dotted host is turned into a name where the reverse look-up finds one; a host given by
    // name is kept as typed.
    if (inet_pton(AF_INET, host, &parsed) == 1)
        HostNameOf(address, m_szServerName, sizeof m_szServerName);
    else
        std::snprintf(m_szServerName, sizeof m_szServerName, "%s", host);
    m_nPort = port;
    m_serverAddress = MakeAddress(address, port);
    m_bSynOutstanding = 0;
    // Drops an answer kept from an earlier attempt, which would otherwise complete this one.
    m_bSynAckKept = 0;
    m_nTries = 0;
    return 1;
}

int cLanUdpDriver::SendSyn()
{
    uint8_t syn[kSynSize];
    return SendTo(syn, WriteSyn(syn, 0), m_serverAddress);
}

// Reads one waiting datagram; 1 when it came from the server and begins with a SEG_SYN_ACK.
// A SYN_ACK that an Update took in meanwhile counts as that datagram.
int cLanUdpDriver::ReadSynAck(tPacket& packet)
{
    if (m_bSynAckKept)
    {
        m_bSynAckKept = 0;
        packet = tPacket{};
        packet.type = SEG_SYN_ACK;
        packet.byte = m_nKeptAccepted;
        packet.first = m_nKeptHandshake;
        packet.second = m_nKeptAnnounced;
        return 1;
    }
    if (m_receiveBuffer.size() < static_cast<size_t>(kMaxDatagram)) m_receiveBuffer.resize(kMaxDatagram);
    sockaddr_in from{};
    const int got = ReceiveDatagram(m_socket, m_receiveBuffer.data(), kMaxDatagram, from);
    if (got < 0) return 0;
    if (!SameAddress(from, m_serverAddress)) return 0; // nobody else may answer for the server
    return ParsePacket(m_receiveBuffer.data(), got, packet) > 0 && packet.type == SEG_SYN_ACK;
}

void cLanUdpDriver::KeepSynAck(const tPacket& packet, const sockaddr_in& from)
{
    // An answer nobody waits for, or from another address, is ignored.
    if (!m_bSynOutstanding || m_nMode != 0 || !SameAddress(from, m_serverAddress)) return;
    m_bSynAckKept = 1;
    m_nKeptAccepted = packet.byte;
    m_nKeptHandshake = packet.first;
    m_nKeptAnnounced = packet.second;
}

// Acknowledges an accepting SYN_ACK and makes the connected channel; null when the ACK failed.
cLanDataChannel* cLanUdpDriver::CompleteConnect(const tPacket& synAck)
{
    uint8_t ack[kAckSize];
    if (!SendTo(ack, WriteByteAck(ack, SEG_ACK, synAck.first), m_serverAddress)) return nullptr;
    // Walks a copy, because each destructor calls Forget on the driver while the loop runs.
    for (cLanRdpChannel* stale : std::vector<cLanRdpChannel*>(m_pending))
        delete stale;
    auto* channel = new cLanRdpChannel(this);
    // The constructor has just put the new channel into m_pending; it must be listed in
    // m_connected alone.
    m_pending.clear();
    channel->m_nState = RDP_CONNECTED;
    channel->m_peer = m_serverAddress;
    channel->m_nDatagramLimit = PathDatagramSize(m_serverAddress);
    channel->m_nSequence = kClientHandshakeCounter;
    channel->m_nHandshake = synAck.first;
    channel->m_nPeerAnnounced = synAck.second;
    std::snprintf(channel->m_szName, sizeof channel->m_szName, "%s", m_szServerName);
    m_connected.push_back(channel);
    return channel;
}

cLanDataChannel* cLanUdpDriver::Connect(const char* host, int port)
{
    if (!PrepareClient(host, port)) return nullptr;
    for (int attempt = 0; attempt < kConnectTries; ++attempt)
    {
        SendSyn();
        if (!WaitReadable(m_socket, kConnectWaitMicroseconds)) continue;
        tPacket packet;
        if (!ReadSynAck(packet)) continue;
        // A refusal ends the attempt at once; only silence or an unusable datagram leads to
        // another SYN.
        if (!(packet.byte & 1))
        {
            CloseSocket(m_socket);
            return nullptr;
        }
        return CompleteConnect(packet);
    }
    return nullptr;
}

int cLanUdpDriver::Open(const char* host, int port)
{
    return PrepareClient(host, port);
}

int cLanUdpDriver::PollConnect(cLanDataChannel** out)
{
    // A result of 0 means the attempt is over. 1 covers both waiting and success, and *out is not
    // written while waiting, so the caller should clear it beforehand and test it after each call.
    if (m_nTries >= kConnectTries || m_socket < 0)
    {
        if (out) *out = nullptr;
        return 0;
    }
    const uint32_t now = LanTimeMs();
    if (!m_bSynOutstanding)
    {
        if (!SendSyn())
        {
            // A failed send counts as a try, so a dead network ends the attempt after 10 calls.
            ++m_nTries;
        }
        else
        {
            m_nSynTime = now;
            m_bSynOutstanding = 1;
        }
        return 1;
    }
    // A kept answer is no longer in the socket, so it has to be looked for before the poll.
    if (!m_bSynAckKept && !WaitReadable(m_socket, 0))
    {
        // Each unanswered SYN is given just over 500 ms, so 10 tries last about 5 seconds.
        if (LanTimeSince(now, m_nSynTime) > kSynResendMs)
        {
            ++m_nTries;
            m_bSynOutstanding = 0;
        }
        return 1;
    }
    tPacket packet;
    if (!ReadSynAck(packet)) return 1;
    if (!(packet.byte & 1))
    {
        CloseSocket(m_socket);
        if (out) *out = nullptr;
        return 0;
    }
    cLanDataChannel* channel = CompleteConnect(packet);
    // If the ACK could not be sent, the SYN stays outstanding; its time-out then leads to a new
    // SYN, which the server answers again.
    if (channel)
    {
        // Another call after success would begin with a new SYN, so polling has to stop once *out
        // is set.
        m_bSynOutstanding = 0;
        if (out) *out = channel;
    }
    return 1;
}
