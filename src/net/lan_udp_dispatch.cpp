// cLanUdpDriver: receiving every waiting datagram and dispatching its packets one by one. A packet
// is checked by the parser before any field is used; what fails a check is dropped and counted.
#include "net/lan_socket.h"
#include "net/lan_time.h"
#include "net/lan_wire.h"
#include "quorblet/debug_system.h"
#include "quorblet/lan_rdp_channel.h"
#include "quorblet/lan_udp_driver.h"

#include <algorithm>
#include <cstring>

namespace
{
// Handshakes not finished, or finished and not yet taken by Listen: a flood of SYNs from many
// ports cannot make more than this many.
constexpr size_t kMaxPending = 64;
constexpr int32_t kServerHandshakeCounter = 1;
// Datagrams read by one call of the receive loop.
constexpr int kReceiveBatch = 8;

bool IsSearchPacket(uint8_t type)
{
    return type == SEG_SERVERINFO_REQUEST || type == SEG_SERVERINFO;
}
} // namespace

void cLanUdpDriver::ReceiveAll()
{
    const size_t bufferSize = static_cast<size_t>(kReceiveBatch) * kMaxDatagram;
    if (m_receiveBuffer.size() < bufferSize) m_receiveBuffer.resize(bufferSize);
    // The socket does not block: reading batches until one comes back short spares a poll, and a
    // call, per datagram.
    for (int got = kReceiveBatch; m_socket >= 0 && got == kReceiveBatch;)
    {
        int sizes[kReceiveBatch];
        sockaddr_in senders[kReceiveBatch];
        got = ReceiveDatagrams(m_socket, m_receiveBuffer.data(), kMaxDatagram, kReceiveBatch, sizes, senders);
        m_nReceivedAt = LanTimeMs();
        for (int i = 0; i < got && m_socket >= 0; ++i)
        {
            ++m_nReceived;
            const uint8_t* datagram = m_receiveBuffer.data() + static_cast<size_t>(i) * kMaxDatagram;
            for (int offset = 0; offset < sizes[i] && m_socket >= 0;)
            {
                const int used = Dispatch(datagram + offset, sizes[i] - offset, senders[i]);
                if (used <= 0) break;
                offset += used;
            }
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
            channel->m_nDisconnectTime = m_nReceivedAt;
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
        if (channel) channel->m_nReceiveTime = m_nReceivedAt;
        break;
    case SEG_UNRELIABLE:
        DispatchUnreliable(channel, packet);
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
        // A half-open peer repeats its SYN when our answer was lost: it gets the same answer, so
        // that its acknowledgement completes the handshake.
        const int32_t handshake = channel->m_nState == RDP_SYNRECEIVED ? kServerHandshakeCounter : 0;
        if (!SendTo(answer, WriteSynAck(answer, true, handshake), from)) channel->m_nState = RDP_RESET;
        return;
    }
    if (!m_bListening) return;
    ++m_nRequests;
    if (AtClientLimit() || !MakeRoomForHalfOpen())
    {
        ++m_nRefused;
        SendTo(answer, WriteSynAck(answer, false, 0), from);
        return;
    }
    ++m_nAccepted;
    auto* created = new cLanRdpChannel(this);
    created->m_nState = RDP_SYNRECEIVED;
    created->m_nSynTime = m_nReceivedAt;
    created->m_peer = from;
    created->m_nSequence = kServerHandshakeCounter;
    created->m_nHandshake = packet.first;
    created->m_nPeerAnnounced = packet.second;
    if (!SendTo(answer, WriteSynAck(answer, true, kServerHandshakeCounter), from)) delete created;
}

// Connected channels and completed handshakes that Listen has yet to hand out.
bool cLanUdpDriver::AtClientLimit() const
{
    const auto completed =
        std::count_if(m_pending.begin(), m_pending.end(),
                      [](const cLanRdpChannel* c) { return c->m_nState == RDP_CONNECTED; });
    return static_cast<int>(m_connected.size() + static_cast<size_t>(completed)) >= m_nMaxClients;
}

// A full table of half-open channels gives up its oldest: peers that never finish their handshake
// cannot lock out one that does. False when every entry has completed its handshake.
bool cLanUdpDriver::MakeRoomForHalfOpen()
{
    if (m_pending.size() < kMaxPending) return true;
    const auto oldest = std::find_if(m_pending.begin(), m_pending.end(),
                                     [](const cLanRdpChannel* c) { return c->m_nState == RDP_SYNRECEIVED; });
    if (oldest == m_pending.end()) return false;
    delete *oldest;
    return true;
}

// False when the client limit was reached meanwhile (simultaneous handshakes): the peer is reset
// and its channel deleted.
bool cLanUdpDriver::CompleteHandshake(cLanRdpChannel* channel)
{
    if (AtClientLimit())
    {
        ++m_nRefused;
        const uint8_t rst = SEG_RST;
        SendTo(&rst, kRstSize, channel->m_peer);
        delete channel;
        return false;
    }
    ++channel->m_nSequence;
    channel->m_nState = RDP_CONNECTED;
    channel->m_nDatagramLimit = PathDatagramSize(channel->m_peer); // not asked for half-open peers
    m_bNewConnection = 1;
    return true;
}

void cLanUdpDriver::DispatchAck(cLanRdpChannel* channel, const tPacket& packet)
{
    if (!channel) return;
    if (channel->m_nState == RDP_SYNRECEIVED)
    {
        if ((channel->m_nSequence & 0xFF) == packet.byte && !CompleteHandshake(channel)) return;
    }
    else
    {
        channel->Acknowledge(packet.byte);
    }
    channel->m_nReceiveTime = m_nReceivedAt;
}

void cLanUdpDriver::DispatchData(cLanRdpChannel* channel, const tPacket& packet)
{
    if (!channel) return;
    if (channel->m_nState == RDP_SYNRECEIVED && !CompleteHandshake(channel)) return;
    auto* copy =
        static_cast<uint8_t*>(cDebugSystem::SafeMalloc(packet.payloadLength > 0 ? packet.payloadLength : 1));
    if (!copy) return;
    if (packet.payloadLength > 0)
        std::memcpy(copy, packet.payload, static_cast<size_t>(packet.payloadLength));
    channel->ReceiveData(packet.first, copy, packet.payloadLength);
}

void cLanUdpDriver::DispatchUnreliable(cLanRdpChannel* channel, const tPacket& packet)
{
    // Nothing waits for a channel before its handshake is complete: nobody could read it yet.
    if (!channel || channel->m_nState != RDP_CONNECTED)
    {
        if (channel) ++m_nDropped;
        return;
    }
    channel->ReceiveUnreliable(packet.first, packet.payload, packet.payloadLength);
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
    channel->m_nReceiveTime = m_nReceivedAt;
    uint8_t answer[kNulAckSize];
    if (SendTo(answer, WriteByteAck(answer, SEG_NUL_ACK, packet.first), channel->m_peer))
        channel->m_nSendTime = m_nReceivedAt;
}
