// cLanUdpDriver: the send pump of every Update: keep-alive and the silence drop, first sends of
// queued reliable segments within the flight window, resends after the channel's timeout, all
// paced by the bandwidth budget.
#include "net/lan_socket.h"
#include "net/lan_time.h"
#include "net/lan_wire.h"
#include "quorblet/lan_rdp_channel.h"
#include "quorblet/lan_udp_driver.h"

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
constexpr int32_t kPendingExpiryMs = 10000;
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

struct tPumpCursor
{
    cLanRdpChannel* channel;
    cSegmentList* list;
    void* cursor;
    int64_t oldestUnacknowledged; // -1 until the walk meets a sent segment
    bool done;
};
} // namespace

int cLanUdpDriver::SendPaced(int socket, const uint8_t* bytes, int size, const sockaddr_in& to) const
{
    const uint32_t now = LanTimeMs();
    if (now - g_pacing.start >= kPacingWindowMs)
    {
        g_pacing.start = now;
        g_pacing.bytes = 0;
    }
    int allowance = m_connected.empty() ? 0 : m_nBandwidth / static_cast<int>(m_connected.size());
    if (allowance <= 0) allowance = kMinAllowance;
    if (g_pacing.bytes > allowance) return 0;
    if (!SendDatagram(socket, bytes, size, to)) return 0;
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

void cLanUdpDriver::ExpirePending(uint32_t now)
{
    const std::vector<cLanRdpChannel*> pending = m_pending;
    for (cLanRdpChannel* channel : pending)
        if (channel->m_nState != RDP_CONNECTED &&
            LanTimeSince(now, channel->m_nReceiveTime) > kPendingExpiryMs)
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
        const bool alive = state == RDP_DISCONNECTING || KeepAlive(channel, now);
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
            cursors.push_back(
                {channel, channel->GetSegmentList(), channel->GetSegmentList()->Begin(), -1, false});

    // One segment per channel per pass, until every queue has been offered once.
    for (bool advanced = true; advanced;)
    {
        advanced = false;
        for (tPumpCursor& c : cursors)
        {
            if (c.done || c.cursor == c.list->End()) continue;
            cDataSegment* segment = c.list->Get();
            // Segments go out in queue order: once a first send waits, so do all behind it.
            c.done = segment && !OfferSegment(c.channel, *segment, c.oldestUnacknowledged);
            c.cursor = c.list->Next();
            advanced = true;
        }
    }
}

// False when a segment never sent has to wait (window, span or pacing).
bool cLanUdpDriver::OfferSegment(cLanRdpChannel* channel, cDataSegment& segment,
                                 int64_t& oldestUnacknowledged)
{
    const uint32_t now = LanTimeMs();
    const uint8_t* bytes = segment.GetData();
    const int size = segment.GetSize();
    if (!bytes || size <= 0) return true;
    if (segment.m_nSendCount == 0)
    {
        const bool inWindow =
            oldestUnacknowledged < 0 || segment.m_nSequence - oldestUnacknowledged < kMaxSequenceSpan;
        if (channel->m_nInFlight >= kMaxInFlight || !inWindow) return false;
        if (!SendPaced(m_socket, bytes, size, channel->m_peer)) return false;
        ++channel->m_nInFlight;
        segment.m_nFirstTime = now;
    }
    else
    {
        if (oldestUnacknowledged < 0) oldestUnacknowledged = segment.m_nSequence;
        const int64_t since = LanTimeSince(now, segment.m_nLastSendTime);
        if (since <= static_cast<int64_t>(channel->m_nResendTimeout)) return true;
        ++channel->m_nResends;
        if (!SendPaced(m_socket, bytes, size, channel->m_peer)) return true;
        ++m_nResends;
    }
    ++segment.m_nSendCount;
    segment.m_nLastSendTime = now;
    channel->m_nSendTime = now;
    channel->m_nRelBytesOut += size;
    ++m_nSent;
    if (oldestUnacknowledged < 0) oldestUnacknowledged = segment.m_nSequence;
    return true;
}
