// cLanRdpChannel: what arrives on one UDP connection: reliable segments filed in sequence order,
// unreliable packets, and the acknowledgements of what it sent.
#include "net/lan_time.h"
#include "net/lan_wire.h"
#include "quorblet/debug_system.h"
#include "quorblet/lan_rdp_channel.h"
#include "quorblet/lan_udp_driver.h"

#include <cstring>

namespace
{
// Reliable segments accepted ahead of the last in-order one. The sender has at most 12 in
// flight, so this leaves room for its resends while bounding what a peer can make us hold; it
// also keeps every acknowledged number within reach of its low byte.
constexpr int64_t kReceiveWindow = 64;
// Unreliable numbers accepted ahead of the last accepted one; a far jump is a forged or broken
// packet that would otherwise shut out the real ones.
constexpr int64_t kUnreliableWindow = 65536;
// Segments beyond a gap may fill only this share of the reliable queue, so that the missing one
// always finds room once the reader has read what came in order.
constexpr int kOutOfOrderBytes = cLanRdpChannel::kMaxQueuedBytes / 2;
constexpr uint32_t kMinResendTimeout = 10;
constexpr uint32_t kMaxResendTimeout = 2000;
// Weights of a new round-trip sample in the smoothed value and in its mean deviation.
constexpr float kRoundTripGain = 0.125f;
constexpr float kDeviationGain = 0.25f;
// The least room left above the smoothed round trip, however steady the samples were: a quarter
// of it (a long path stalls now and then for longer than a short one) and two ticks of the
// millisecond clock that both a sample and a resend check read twice.
constexpr float kMinMarginShare = 0.25f;
constexpr float kMinMarginTicks = 2;
} // namespace

int cLanRdpChannel::QueuedCost(int size)
{
    return size + kDataHeaderSize;
}

void cLanRdpChannel::ReceiveData(int32_t sequence, uint8_t* payload, int size)
{
    const int64_t b = sequence;
    const bool duplicate = b <= m_nLastInOrder || m_received.count(sequence);
    const int room = b == m_nLastInOrder + 1 ? kMaxQueuedBytes : kOutOfOrderBytes;
    if (b > m_nLastInOrder + kReceiveWindow || (!duplicate && m_nReceivedBytes + QueuedCost(size) > room))
    {
        // Beyond the window or the queue's bytes: not acknowledged, so the sender sends it again.
        cDebugSystem::SafeFree(payload);
        ++m_pDriver->m_nDropped;
        return;
    }
    if (duplicate)
    {
        ++m_nDuplicates;
        cDebugSystem::SafeFree(payload);
    }
    else
    {
        m_received[sequence] = tReceived{size, payload};
        m_nReceivedBytes += QueuedCost(size);
        ++m_nReceivedSegments;
        m_nRelBytesIn += size + kDataHeaderSize;
        while (m_received.count(m_nLastInOrder + 1))
            ++m_nLastInOrder;
    }
    m_nReceiveTime = m_pDriver->m_nReceivedAt;
    // Duplicates are acknowledged again: the first acknowledgement may have been lost.
    uint8_t ack[kAckSize];
    m_acknowledgements.insert(m_acknowledgements.end(), ack, ack + WriteByteAck(ack, SEG_ACK, sequence));
}

void cLanRdpChannel::FlushAcknowledgements()
{
    if (m_acknowledgements.empty()) return;
    if (SendToPeer(m_acknowledgements.data(), static_cast<int>(m_acknowledgements.size())))
        m_nSendTime = LanTimeMs();
    m_acknowledgements.clear();
}

void cLanRdpChannel::ReceiveUnreliable(int32_t sequence, const uint8_t* payload, int size)
{
    const int64_t ahead = static_cast<int64_t>(sequence) - m_nLastUnreliable;
    if (ahead < 0 || ahead > kUnreliableWindow)
    {
        ++m_nStale;
        return;
    }
    auto* copy = static_cast<uint8_t*>(cDebugSystem::SafeMalloc(size > 0 ? size : 1));
    if (!copy) return;
    if (size > 0) std::memcpy(copy, payload, static_cast<size_t>(size));
    // The newest state matters most: the oldest unread packets give way.
    while (!m_unreliable.empty() && m_nUnreliableBytes + QueuedCost(size) > kMaxQueuedBytes)
    {
        m_nUnreliableBytes -= QueuedCost(m_unreliable.front().size);
        cDebugSystem::SafeFree(m_unreliable.front().payload);
        m_unreliable.pop_front();
    }
    m_unreliable.push_back(tReceived{size, copy});
    m_nUnreliableBytes += QueuedCost(size);
    ++m_nUnreliableReceived;
    m_nUnrBytesIn += size + kDataHeaderSize;
    m_nLastUnreliable = sequence;
}

// A smoothed round trip with its mean deviation; the timeout leaves room for four deviations.
void cLanRdpChannel::SampleRoundTrip(uint32_t sentAt, uint32_t now)
{
    const auto sample = static_cast<float>(LanTimeSince(now, sentAt));
    if (m_nRoundTripSamples == 0)
    {
        m_fSmoothedRoundTrip = sample;
        m_fRoundTripDeviation = sample / 2;
    }
    else
    {
        const float error = sample - m_fSmoothedRoundTrip;
        m_fRoundTripDeviation += kDeviationGain * ((error < 0 ? -error : error) - m_fRoundTripDeviation);
        m_fSmoothedRoundTrip += kRoundTripGain * error;
    }
    ++m_nRoundTripSamples;
    const float least = kMinMarginShare * m_fSmoothedRoundTrip + kMinMarginTicks;
    const float margin = 4 * m_fRoundTripDeviation;
    const float timeout = m_fSmoothedRoundTrip + (margin > least ? margin : least);
    m_nResendTimeout = timeout < kMinResendTimeout   ? kMinResendTimeout
                       : timeout > kMaxResendTimeout ? kMaxResendTimeout
                                                     : static_cast<uint32_t>(timeout);
}

void cLanRdpChannel::BackOff()
{
    m_nResendTimeout = m_nResendTimeout * 2 > kMaxResendTimeout ? kMaxResendTimeout : m_nResendTimeout * 2;
}

// The sent segment whose number has the low byte; the list holds them in number order within a
// span shorter than 256, so at most one does. The cursor is left on it.
cDataSegment* cLanRdpChannel::FindNamed(uint8_t lowByte)
{
    cSegmentList& list = *m_pSegmentList;
    for (void* cursor = list.Begin(); cursor != list.End(); cursor = list.Next())
    {
        cDataSegment* segment = list.Get();
        if (segment && segment->m_nSendCount == 0) break; // sends go in queue order: none sent beyond
        if (segment && (segment->m_nSequence & 0xFF) == lowByte) return segment;
    }
    return nullptr;
}

void cLanRdpChannel::Acknowledge(uint8_t lowByte)
{
    if (!m_pSegmentList) return;
    const uint32_t now = m_pDriver->m_nReceivedAt;
    tAckName& name = m_ackNames[lowByte];
    cDataSegment* segment = FindNamed(lowByte);
    // The byte last removed a segment that was sent more than once: until its further copies had
    // time to be answered, the byte may be theirs, and taking it for a newer segment would lose it.
    const bool echo =
        name.copies > 0 && LanTimeSince(now, name.lastSend) < 2 * static_cast<int32_t>(m_nResendTimeout);
    if (echo)
    {
        --name.copies;
        if (segment) ++name.setAside;
        return;
    }
    if (!segment) return;
    // Only a segment sent once gives a round trip: an acknowledgement after a resend may answer
    // either copy.
    if (segment->m_nSendCount == 1) SampleRoundTrip(segment->m_nLastSendTime, now);
    name.copies = segment->m_nSendCount - 1 - name.setAside;
    name.setAside = 0;
    name.lastSend = segment->m_nLastSendTime;
    // Only a removed segment leaves the flight: a repeated acknowledgement must not open the window
    // beyond 12 segments.
    if (m_nInFlight > 0) --m_nInFlight;
    m_pSegmentList->Acknowleadge();
}
