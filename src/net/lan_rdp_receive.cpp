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
// Unread unreliable packets kept; older ones give way, as the newest state matters most.
constexpr size_t kMaxUnreliableQueued = 1024;
constexpr uint32_t kMinResendTimeout = 10;
} // namespace

void cLanRdpChannel::ReceiveData(int32_t sequence, uint8_t* payload, int size)
{
    const int64_t b = sequence;
    if (b > m_nLastInOrder + kReceiveWindow)
    {
        // Beyond the window: not acknowledged, so the sender sends it again later.
        cDebugSystem::SafeFree(payload);
        ++m_pDriver->m_nDropped;
        return;
    }
    if (b <= m_nLastInOrder || m_received.count(sequence))
    {
        ++m_nDuplicates;
        cDebugSystem::SafeFree(payload);
    }
    else
    {
        m_received[sequence] = tReceived{size, payload};
        ++m_nReceivedSegments;
        m_nRelBytesIn += size + kDataHeaderSize;
        while (m_received.count(m_nLastInOrder + 1))
            ++m_nLastInOrder;
    }
    m_nReceiveTime = LanTimeMs();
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
    if (m_unreliable.size() >= kMaxUnreliableQueued)
    {
        cDebugSystem::SafeFree(m_unreliable.front().payload);
        m_unreliable.pop_front();
    }
    m_unreliable.push_back(tReceived{size, copy});
    ++m_nUnreliableReceived;
    m_nUnrBytesIn += size + kDataHeaderSize;
    m_nLastUnreliable = sequence;
}

void cLanRdpChannel::SampleRoundTrip(uint32_t sentAt)
{
    const uint32_t sample = LanTimeMs() - sentAt;
    if (m_nRoundTripSamples == 0)
    {
        m_nResendTimeout = sample;
    }
    else
    {
        // The running mean of every sample, in 64 bits so that a long connection cannot overflow it.
        const uint64_t total = static_cast<uint64_t>(m_nResendTimeout) * m_nRoundTripSamples + sample;
        m_nResendTimeout = static_cast<uint32_t>(total / (m_nRoundTripSamples + 1));
        if (m_nResendTimeout < kMinResendTimeout) m_nResendTimeout = kMinResendTimeout;
    }
    ++m_nRoundTripSamples;
}

void cLanRdpChannel::Acknowledge(uint8_t lowByte)
{
    if (!m_pSegmentList) return;
    cSegmentList& list = *m_pSegmentList;
    for (void* cursor = list.Begin(); cursor != list.End();)
    {
        cDataSegment* segment = list.Get();
        if (segment && segment->m_nSendCount == 0) break; // sends go in queue order: none sent beyond
        if (segment && (segment->m_nSequence & 0xFF) == lowByte)
        {
            SampleRoundTrip(segment->m_nLastSendTime);
            // Only a removed segment leaves the flight: a repeated acknowledgement must not open the
            // window beyond 12 segments.
            if (m_nInFlight > 0) --m_nInFlight;
            cursor = list.Acknowleadge();
        }
        else
        {
            cursor = list.Next();
        }
    }
}
