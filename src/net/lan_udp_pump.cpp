// cLanUdpDriver: the send pump of every Update: keep-alive, the silence and stall drops, first
// sends of queued reliable segments within the flight window and resends after the channel's
// timeout, gathered into datagrams of up to the path's size and paced by the bandwidth budget.
#include "net/lan_socket.h"
#include "net/lan_time.h"
#include "net/lan_wire.h"
#include "quorblet/debug_system.h"
#include "quorblet/lan_rdp_channel.h"
#include "quorblet/lan_udp_driver.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr int kMaxInFlight = 12;
// A new segment is sent only this close to the oldest unacknowledged one, so that an
// acknowledgement's low byte can name a single segment.
constexpr int64_t kMaxSequenceSpan = 128;
constexpr int32_t kKeepAliveMs = 10001;
constexpr int32_t kSilenceDropMs = 200001;
constexpr int32_t kDisconnectMs = 15000;
// A half-open channel lives this long after its SYN, whatever it receives meanwhile.
constexpr int32_t kHalfOpenMs = 10000;
constexpr uint32_t kPacingWindowMs = 1000;
constexpr int kMinAllowance = 1024;

// The pacing window is shared by every driver of the process.
struct tPacingWindow
{
    uint32_t start = 0;
    int bytes = 0;
};
tPacingWindow g_pacing;

bool Pumped(const cLanRdpChannel* channel)
{
    const int state = channel->GetState();
    return (state == RDP_CONNECTED || state == RDP_SYNRECEIVED) && channel->GetSegmentList();
}
} // namespace

// One channel's walk through its segment list during a pump.
struct cLanUdpDriver::tPumpCursor
{
    cLanRdpChannel* channel;
    cSegmentList* list;
    void* cursor;
    int64_t oldestUnacknowledged; // -1 until the walk meets a sent segment
    bool resent;
    bool done;
};

// Bytes the current window still allows, or -1 once they are spent (the datagram that passes the
// allowance still goes).
int cLanUdpDriver::PacingRoom() const
{
    const uint32_t now = LanTimeMs();
    if (now - g_pacing.start >= kPacingWindowMs)
    {
        g_pacing.start = now;
        g_pacing.bytes = 0;
    }
    int allowance = m_connected.empty() ? 0 : m_nBandwidth / static_cast<int>(m_connected.size());
    if (allowance <= 0) allowance = kMinAllowance;
    return g_pacing.bytes > allowance ? -1 : allowance - g_pacing.bytes;
}

int cLanUdpDriver::SendPaced(const uint8_t* bytes, int size, const sockaddr_in& to) const
{
    if (PacingRoom() < 0 || !SendDatagram(m_socket, bytes, size, to)) return 0;
    g_pacing.bytes += size;
    return 1;
}

// 0 when the channel is to be dropped.
bool cLanUdpDriver::KeepAlive(cLanRdpChannel* channel, uint32_t now)
{
    cSegmentList* list = channel->GetSegmentList();
    if (!channel->m_bKeepAlive || !list || list->Size() != 0) return true;
    if (LanTimeSince(now, channel->m_nSendTime) >= kKeepAliveMs)
    {
        uint8_t nul[kNulSize];
        if (!SendTo(nul, WriteNul(nul, channel->m_nKeepAliveCounter++), channel->m_peer)) return false;
        channel->m_nSendTime = now;
        return true;
    }
    return LanTimeSince(channel->m_nSendTime, channel->m_nReceiveTime) < kSilenceDropMs;
}

// True when the oldest segment in flight has gone unacknowledged for the drop time: the peer no
// longer takes what it is sent, and resending for ever would hide that.
bool cLanUdpDriver::Stalled(cLanRdpChannel* channel, uint32_t now)
{
    cSegmentList* list = channel->GetSegmentList();
    if (!list || list->Begin() == list->End()) return false;
    const cDataSegment* oldest = list->Get();
    if (!oldest || oldest->m_nSendCount == 0 || LanTimeSince(now, oldest->m_nFirstTime) < kSilenceDropMs)
        return false;
    char peer[32];
    AddressText(channel->m_peer, peer, sizeof peer);
    cDebugSystem::SendToLog(LOG_CHANNEL_NET, "Channel to %s dropped: segment %d unacknowledged for %d ms\n",
                            peer, oldest->m_nSequence, LanTimeSince(now, oldest->m_nFirstTime));
    return true;
}

void cLanUdpDriver::ExpirePending(uint32_t now)
{
    const std::vector<cLanRdpChannel*> pending = m_pending;
    for (cLanRdpChannel* channel : pending)
        if (channel->m_nState != RDP_CONNECTED && LanTimeSince(now, channel->m_nSynTime) > kHalfOpenMs)
            delete channel;
}

void cLanUdpDriver::CheckChannels()
{
    const uint32_t now = LanTimeMs();
    const std::vector<cLanRdpChannel*> connected = m_connected;
    for (cLanRdpChannel* channel : connected)
    {
        const int state = channel->m_nState;
        const bool expired =
            state == RDP_DISCONNECTING && LanTimeSince(now, channel->m_nDisconnectTime) > kDisconnectMs;
        const bool broken = state == RDP_CLOSED || state == RDP_RESET;
        const bool alive = state == RDP_DISCONNECTING || (KeepAlive(channel, now) && !Stalled(channel, now));
        if (expired || broken || !alive) Retire(channel);
    }
    ExpirePending(now);
}

void cLanUdpDriver::Pump()
{
    CheckChannels();
    if (m_socket < 0) return;
    std::vector<tPumpCursor> cursors;
    for (cLanRdpChannel* channel : m_connected)
        if (Pumped(channel))
        {
            cSegmentList* list = channel->GetSegmentList();
            cursors.push_back({channel, list, list->Begin(), -1, false, false});
        }

    // One datagram per channel per pass, until every queue has been offered once.
    for (bool sent = true; sent;)
    {
        sent = false;
        for (tPumpCursor& c : cursors)
            if (!c.done && FillDatagram(c))
            {
                // Refused by the pacing: everything in it waits for a later Update.
                if (SendPaced(m_sendBuffer.data(), static_cast<int>(m_sendBuffer.size()), c.channel->m_peer))
                    CommitDatagram(c);
                else
                    c.done = true;
                sent = true;
            }
    }
    for (const tPumpCursor& c : cursors)
        if (c.resent) c.channel->BackOff();
}

// Gathers the channel's segments that are due into the send buffer, up to the path's datagram
// size and the pacing's room (a larger segment goes alone); false when none is. Segments go out
// in queue order: once a first send has to wait (flight window, span), so do all behind it.
bool cLanUdpDriver::FillDatagram(tPumpCursor& c)
{
    const uint32_t now = LanTimeMs();
    cLanRdpChannel& channel = *c.channel;
    const int room = PacingRoom();
    if (room < 0)
    {
        c.done = true;
        return false;
    }
    const size_t limit = static_cast<size_t>(std::min(channel.m_nDatagramLimit, room));
    int inFlight = channel.m_nInFlight;
    m_sendBuffer.clear();
    m_carried.clear();
    for (; c.cursor != c.list->End(); c.cursor = c.list->Next())
    {
        cDataSegment* segment = c.list->Get();
        const uint8_t* bytes = segment ? segment->GetData() : nullptr;
        const int size = segment ? segment->GetSize() : 0;
        if (!bytes || size <= 0) continue;
        bool due = true;
        if (segment->m_nSendCount == 0)
        {
            const bool inWindow = c.oldestUnacknowledged < 0 ||
                                  segment->m_nSequence - c.oldestUnacknowledged < kMaxSequenceSpan;
            if (inFlight >= kMaxInFlight || !inWindow)
            {
                c.done = true;
                break;
            }
            ++inFlight;
        }
        else
        {
            due =
                LanTimeSince(now, segment->m_nLastSendTime) > static_cast<int64_t>(channel.m_nResendTimeout);
        }
        if (c.oldestUnacknowledged < 0) c.oldestUnacknowledged = segment->m_nSequence;
        if (!due) continue;
        if (!m_sendBuffer.empty() && m_sendBuffer.size() + static_cast<size_t>(size) > limit) break;
        m_sendBuffer.insert(m_sendBuffer.end(), bytes, bytes + size);
        m_carried.push_back(segment);
    }
    if (c.cursor == c.list->End()) c.done = true;
    return !m_carried.empty();
}

void cLanUdpDriver::CommitDatagram(tPumpCursor& c)
{
    const uint32_t now = LanTimeMs();
    cLanRdpChannel& channel = *c.channel;
    for (cDataSegment* segment : m_carried)
    {
        if (segment->m_nSendCount == 0)
        {
            ++channel.m_nInFlight;
            segment->m_nFirstTime = now;
        }
        else
        {
            ++channel.m_nResends;
            ++m_nResends;
            c.resent = true;
        }
        ++segment->m_nSendCount;
        segment->m_nLastSendTime = now;
        channel.m_nRelBytesOut += segment->GetSize();
        ++m_nSent;
    }
    channel.m_nSendTime = now;
}
