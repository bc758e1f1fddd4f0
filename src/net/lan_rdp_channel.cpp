// cLanRdpChannel: the calls of the layer above on one UDP connection.
#include "quorblet/lan_rdp_channel.h"

#include "net/lan_socket.h"
#include "net/lan_time.h"
#include "net/lan_wire.h"
#include "quorblet/debug_system.h"
#include "quorblet/lan_udp_driver.h"

#include <arpa/inet.h>
#include <cstring>

// Carries data between the caller and one peer through the driver. Reads hand out payload buffers
// that the receive code queued, in whatever state the channel is, while numbering a segment or
// sending an unreliable packet needs RDP_CONNECTED. A new channel enters the driver's pending list
// at once and leaves through Forget in the destructor, which then frees what was never read. The
// byte totals of both queues must follow each insertion and removal, because the receive code
// limits its queues by them.
cLanRdpChannel::cLanRdpChannel(cLanUdpDriver* driver)
    : m_pDriver(driver), m_nSendTime(LanTimeMs()), m_nReceiveTime(m_nSendTime)
{
    if (m_pDriver) m_pDriver->m_pending.push_back(this);
    cDebugSystem::DumpStack(LOG_CHANNEL_NET, "create rdp channel", 0);
}

cLanRdpChannel::~cLanRdpChannel()
{
    cDebugSystem::DumpStack(LOG_CHANNEL_NET, "destroy rdp channel", 0);
    // The driver's lists hold plain pointers to this channel, so it is told before the object
    // goes.
    if (m_pDriver) m_pDriver->Forget(this);
    FreeQueues();
}

void cLanRdpChannel::FreeQueues()
{
    for (auto& [sequence, record] : m_received)
        cDebugSystem::SafeFree(record.payload);
    m_received.clear();
    for (tReceived& record : m_unreliable)
        cDebugSystem::SafeFree(record.payload);
    m_unreliable.clear();
    m_nReceivedBytes = m_nUnreliableBytes = 0;
}

int cLanRdpChannel::SendToPeer(const uint8_t* bytes, int size)
{
    // Without a driver the result is 0, the same as a failed send, so callers count no traffic and
    // leave their send time alone.
    return m_pDriver ? m_pDriver->SendTo(bytes, size, m_peer) : 0;
}

int cLanRdpChannel::BeginSegment(cDataSegment* segment, int* sequence)
{
    // Refused before anything is counted, so a rejected segment takes no sequence number and stays
    // out of LANSTAT_PACKETSOUT.
    if (m_nState != RDP_CONNECTED || !segment) return 0;
    ++m_nNumbered;
    NumberSegment(*segment, m_nSequence, sequence);
    return 1;
}

// Also after the close: the peer counts what was acknowledged as delivered, and its last words
// (a reason for a kick) often come in the same update as its reset.
void* cLanRdpChannel::Read(int* size)
{
    if (m_pDriver) ++m_pDriver->m_nReads;
    // Only what arrived in sequence: a segment beyond a gap waits for the missing one.
    if (m_received.empty() || m_received.begin()->first > m_nLastInOrder) return nullptr;
    const tReceived record = m_received.begin()->second;
    m_received.erase(m_received.begin());
    // Must be the same cost that ReceiveData added, header included; a difference would build up
    // until its room check refused segments for an empty queue.
    m_nReceivedBytes -= QueuedCost(record.size);
    if (size) *size = record.size;
    // The buffer now belongs to the caller: it has left the queue, so FreeQueues no longer reaches
    // it.
    return record.payload;
}

void* cLanRdpChannel::ReadUnreliable(int* size)
{
    if (m_pDriver) ++m_pDriver->m_nReads;
    if (m_unreliable.empty()) return nullptr;
    const tReceived record = m_unreliable.front();
    m_unreliable.pop_front();
    m_nUnreliableBytes -= QueuedCost(record.size);
    if (size) *size = record.size;
    return record.payload;
}

int cLanRdpChannel::SendUnreliable(uint8_t* packet, unsigned length)
{
    if (!packet || length <= static_cast<unsigned>(kDataHeaderSize)) return 0;
    // The length field at offset 5 counts the payload alone, so it must equal the packet's length
    // less the header.
    if (length != GetU16(packet + 5) + static_cast<unsigned>(kDataHeaderSize)) return 0;
    // A number is used up even if the state check or the send then fails. The receiver takes
    // numbers up to 65536 ahead of its last one, so such gaps do not matter.
    PutI32(packet + 1, m_nUnreliableCounter++);
    if (m_nState != RDP_CONNECTED) return 0;
    if (!SendToPeer(packet, static_cast<int>(length))) return 0;
    ++m_nUnreliableSent;
    m_nUnrBytesOut += static_cast<int>(length);
    return 1;
}

int cLanRdpChannel::Disconnect()
{
    // The channel stays alive in this state: Dispatch answers later packets of the peer with
    // another reset, which makes up for a lost one, and renews m_nDisconnectTime each time.
    m_nState = RDP_DISCONNECTING;
    m_nDisconnectTime = LanTimeMs();
    const uint8_t rst = SEG_RST;
    SendToPeer(&rst, kRstSize);
    if (m_pSegmentList) m_pSegmentList->Clear();
    // Goes with the clearing of the list, since the count stands for sent segments still held
    // there.
    m_nInFlight = 0;
    return 1;
}

int cLanRdpChannel::GetStat(int what, int* out, int size)
{
    if (!out || size < 4) return 0;
    switch (what)
    {
    case LANSTAT_PING:
        *out = -1;
        return 1;
    case LANSTAT_DUPLICATES:
        *out = m_nDuplicates;
        return 1;
    case LANSTAT_RESENDS:
        *out = m_nResends;
        return 1;
    case LANSTAT_BYTESIN:
        *out = m_nRelBytesIn + m_nUnrBytesIn;
        return 1;
    case LANSTAT_BYTESOUT:
        *out = m_nRelBytesOut + m_nUnrBytesOut;
        return 1;
    case LANSTAT_PACKETSOUT:
        *out = m_nNumbered + m_nUnreliableSent;
        return 1;
    case LANSTAT_PACKETSIN:
        *out = m_nReceivedSegments + m_nUnreliableReceived;
        return 1;
    case LANSTAT_RELBYTESIN:
        *out = m_nRelBytesIn;
        return 1;
    case LANSTAT_UNRBYTESIN:
        *out = m_nUnrBytesIn;
        return 1;
    case LANSTAT_RELBYTESOUT:
        *out = m_nRelBytesOut;
        return 1;
    case LANSTAT_UNRBYTESOUT:
        *out = m_nUnrBytesOut;
        return 1;
    case LANSTAT_INFLIGHT:
        *out = m_nInFlight;
        return 1;
    case LANSTAT_STALE:
        *out = m_nStale;
        return 1;
    default:
        return 0;
    }
}

int cLanRdpChannel::GetAddress(tLanAddress* address)
{
    if (!address) return 0;
    std::snprintf(address->name, sizeof address->name, "%s", m_szName);
    // The address stays in network byte order, while the port is turned to host order.
    address->address = m_peer.sin_addr.s_addr;
    address->port = ntohs(m_peer.sin_port);
    return 0;
}

int cLanRdpChannel::IsLocal()
{
    return m_nState == RDP_CONNECTED && IsThisMachine(m_peer.sin_addr.s_addr);
}
