// cLanUdpDriver: receiving every waiting datagram and dispatching its packets one by one. A packet
// is checked by the parser before any field is used; what fails a check is dropped and counted.
#include "net/lan_socket.h"
#include "net/lan_time.h"
#include "net/lan_wire.h"
#include "quorblet/debug_system.h"
#include "quorblet/lan_rdp_channel.h"
#include "quorblet/lan_udp_driver.h"

#include <cstring>

namespace
{
// Handshakes not finished, or finished and not yet taken by Listen: a flood of SYNs from many
// ports cannot make more than this many.
constexpr size_t kMaxPending = 64;
constexpr int32_t kServerHandshakeCounter = 1;

bool IsSearchPacket(uint8_t type)
{
    return type == SEG_SERVERINFO_REQUEST || type == SEG_SERVERINFO;
}
} // namespace

void cLanUdpDriver::ReceiveAll()
{
    if (m_receiveBuffer.size() < static_cast<size_t>(kMaxDatagram)) m_receiveBuffer.resize(kMaxDatagram);
    // The socket does not block: reading until nothing waits spares a poll per datagram.
    while (m_socket >= 0)
    {
        sockaddr_in from{};
        const int got = ReceiveDatagram(m_socket, m_receiveBuffer.data(), kMaxDatagram, from);
        if (got < 0) break;
        ++m_nReceived;
        for (int offset = 0; offset < got && m_socket >= 0;)
        {
            const int used = Dispatch(m_receiveBuffer.data() + offset, got - offset, from);
            if (used <= 0) break;
            offset += used;
        }
    }
    for (const auto* list : {&m_connected, &m_pending})
        for (cLanRdpChannel* channel : *list)
            channel->FlushAcknowledgements();
}

int cLanUdpDriver::Dispatch(const uint8_t* bytes, int size, const sockaddr_in& from)
{
    if (size <= 0) return 0;
    tPacket packet;
    const int used = ParsePacket(bytes, size, packet);
    if (used <= 0)
    {
        ++m_nDropped; // unknown type or truncated: the rest of the datagram goes with it
        return 0;
    }
    cLanRdpChannel* channel = FindChannel(from);
    if (channel && !IsSearchPacket(packet.type))
    {
        if (channel->m_nState == RDP_CLOSED || channel->m_nState == RDP_RESET) return 0;
        if (channel->m_nState == RDP_DISCONNECTING)
        {
            const uint8_t rst = SEG_RST;
            SendTo(&rst, kRstSize, from);
            channel->m_nDisconnectTime = LanTimeMs();
            return size;
        }
    }
    if (m_bIgnoreRemotes && !IsThisMachine(from.sin_addr.s_addr)) return 0;
    switch (packet.type)
    {
    case SEG_SYN:
        DispatchSyn(channel, packet, from);
        break;
    case SEG_ACK:
        DispatchAck(channel, packet);
        break;
    case SEG_DATA:
        DispatchData(channel, packet);
        break;
    case SEG_RST:
        DispatchRst(from);
        break;
    case SEG_NUL:
        DispatchNul(channel, packet);
        break;
    case SEG_NUL_ACK:
        if (channel) channel->m_nReceiveTime = LanTimeMs();
        break;
    case SEG_UNRELIABLE:
        if (channel) channel->ReceiveUnreliable(packet.first, packet.payload, packet.payloadLength);
        break;
    case SEG_SERVERINFO_REQUEST:
        DispatchServerInfoRequest(from);
        break;
    case SEG_SERVERINFO:
        DispatchServerInfo(packet, from);
        break;
    case SEG_SYN_ACK: // belongs to a polled connect
        KeepSynAck(packet, from);
        break;
    default: // SEG_RESEND is never sent by this program
        break;
    }
    return used;
}

void cLanUdpDriver::DispatchSyn(cLanRdpChannel* channel, const tPacket& packet, const sockaddr_in& from)
{
    uint8_t answer[kSynAckSize];
    if (channel)
    {
        if (!SendTo(answer, WriteSynAck(answer, true, 0), from)) channel->m_nState = RDP_RESET;
        return;
    }
    if (!m_bListening) return;
    ++m_nRequests;
    const bool accept =
        static_cast<int>(m_connected.size()) < m_nMaxClients && m_pending.size() < kMaxPending;
    if (!accept)
    {
        ++m_nRefused;
        SendTo(answer, WriteSynAck(answer, false, 0), from);
        return;
    }
    ++m_nAccepted;
    auto* created = new cLanRdpChannel(this);
    created->m_nState = RDP_SYNRECEIVED;
    created->m_peer = from;
    created->m_nSequence = kServerHandshakeCounter;
    created->m_nHandshake = packet.first;
    created->m_nPeerAnnounced = packet.second;
    if (!SendTo(answer, WriteSynAck(answer, true, kServerHandshakeCounter), from)) delete created;
}

void cLanUdpDriver::CompleteHandshake(cLanRdpChannel* channel)
{
    ++channel->m_nSequence;
    channel->m_nState = RDP_CONNECTED;
    m_bNewConnection = 1;
}

void cLanUdpDriver::DispatchAck(cLanRdpChannel* channel, const tPacket& packet)
{
    if (!channel) return;
    if (channel->m_nState == RDP_SYNRECEIVED)
    {
        if ((channel->m_nSequence & 0xFF) == packet.byte) CompleteHandshake(channel);
    }
    else
    {
        channel->Acknowledge(packet.byte);
    }
    channel->m_nReceiveTime = LanTimeMs();
}

void cLanUdpDriver::DispatchData(cLanRdpChannel* channel, const tPacket& packet)
{
    if (!channel) return;
    if (channel->m_nState == RDP_SYNRECEIVED) CompleteHandshake(channel);
    auto* copy =
        static_cast<uint8_t*>(cDebugSystem::SafeMalloc(packet.payloadLength > 0 ? packet.payloadLength : 1));
    if (!copy) return;
    if (packet.payloadLength > 0)
        std::memcpy(copy, packet.payload, static_cast<size_t>(packet.payloadLength));
    channel->ReceiveData(packet.first, copy, packet.payloadLength);
}

void cLanUdpDriver::DispatchRst(const sockaddr_in& from)
{
    cLanRdpChannel* last = nullptr;
    for (cLanRdpChannel* channel : m_connected)
        if (SameAddress(channel->m_peer, from)) last = channel;
    if (last) last->m_nState = RDP_RESET;
}

void cLanUdpDriver::DispatchNul(cLanRdpChannel* channel, const tPacket& packet)
{
    if (!channel) return;
    channel->m_nReceiveTime = LanTimeMs();
    uint8_t answer[kNulAckSize];
    if (SendTo(answer, WriteByteAck(answer, SEG_NUL_ACK, packet.first), channel->m_peer))
        channel->m_nSendTime = LanTimeMs();
}
