// cLanLocalChannel: one side of the in-process connection, with its four byte streams and the
// queues of payloads read from them.
#include "net/lan_local_slots.h"
#include "net/lan_time.h"
#include "net/lan_wire.h"
#include "quorblet/debug_system.h"
#include "quorblet/lan_local_driver.h"

#include <cstdio>

namespace
{
// Growth step of the four streams: the first byte written reserves 32768 bytes, and needing 32769
// raises the capacity to 65536.
constexpr int kBufferStep = 32768;
constexpr int kLogChannelNet = LOG_CHANNEL_NET;
constexpr uint32_t kLoopbackAddress = 65535;
} // namespace

cLanLocalChannel::cLanLocalChannel(cLanLocalDriver* driver)
    : m_reliableIn(kBufferStep), m_unreliableIn(kBufferStep), m_reliableOut(kBufferStep),
      m_unreliableOut(kBufferStep), m_pDriver(driver)
{
    cDebugSystem::DumpStack(kLogChannelNet, "create local channel", 0);
}

cLanLocalChannel::~cLanLocalChannel()
{
    cDebugSystem::DumpStack(kLogChannelNet, "destroy local channel", 0);
    // The driver's destructor clears m_pDriver and releases the slot itself, so a channel that
    // outlives its driver skips this.
    if (m_pDriver) LocalSlots().Release(this);
    // Payloads nobody took still belong to the queues; those handed out by TakeFirst belong to
    // whoever received them.
    for (auto* queue : {&m_reliable, &m_unreliable})
        for (tQueued& record : *queue)
            cDebugSystem::SafeFree(record.payload);
}

int cLanLocalChannel::BeginSegment(cDataSegment* segment, int* sequence)
{
    // A refused segment does not use up a sequence number.
    if (m_nState != LOCAL_CONNECTED || !segment) return 0;
    NumberSegment(*segment, m_nSequence, sequence);
    return 1;
}

void* cLanLocalChannel::TakeFirst(std::deque<tQueued>& queue, int* size)
{
    if (m_nState != LOCAL_CONNECTED || queue.empty()) return nullptr;
    // Copied before the pop destroys the queued record; the payload pointer then passes to the
    // caller, who has to free it.
    const tQueued record = queue.front();
    queue.pop_front();
    if (size) *size = record.size;
    return record.payload;
}

void* cLanLocalChannel::Read(int* size)
{
    return TakeFirst(m_reliable, size);
}

void* cLanLocalChannel::ReadUnreliable(int* size)
{
    return TakeFirst(m_unreliable, size);
}

int cLanLocalChannel::SendUnreliable(uint8_t* packet, unsigned length)
{
    if (!packet || length <= static_cast<unsigned>(kDataHeaderSize)) return 0;
    // The payload length sits after the type byte and the four sequence bytes. A 20-byte payload
    // has to arrive as exactly kDataHeaderSize + 20 bytes, or the parser on the other side would
    // lose its place in the stream.
    const unsigned expected = GetU16(packet + 5) + static_cast<unsigned>(kDataHeaderSize);
    if (length != expected)
    {
        cDebugSystem::SendToLog(kLogChannelNet, "SendUnreliable: Invalid segment size %d (should be %d)\n",
                                static_cast<int>(length), static_cast<int>(expected));
        return 0;
    }
    // Unreliable packets carry sequence 0. This writes into the caller's packet, even when the
    // send is then refused because the channel is not connected.
    PutI32(packet + 1, 0);
    if (m_nState != LOCAL_CONNECTED) return 0;
    return m_unreliableOut.Write(packet, static_cast<int>(length));
}

int cLanLocalChannel::Disconnect()
{
    // Nothing is sent to the other side; it notices the closed state in its own driver's next
    // Update.
    m_nState = LOCAL_CLOSED;
    if (m_pSegmentList) m_pSegmentList->Clear();
    return 1;
}

int cLanLocalChannel::GetAddress(tLanAddress* address)
{
    if (!address) return 0;
    std::snprintf(address->name, sizeof address->name, "127.0.0.1");
    address->address = kLoopbackAddress;
    address->port = static_cast<int>(kLoopbackAddress);
    return 0;
}
