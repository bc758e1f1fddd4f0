// cNetGameState: packing game messages into net segments, the reliable queue the bound channel
// walks, and splitting received payloads into messages.
#include "quorblet/net_game_state.h"

#include "net/lan_wire.h"
#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Turns game messages into channel packets and received payloads back into messages. Outgoing
// messages become typed, length-prefixed segments: reliable ones join m_outgoing, which the
// channel walks with Begin, Get, Next and Acknowleadge over the shared m_cursor, while unreliable
// ones collect in m_immediate until FlushImmediate. Incoming payloads go through ParseNetSegment
// into m_incoming, and ReadCustomMessage hands them out as buffers that the caller gives back
// through ReleaseBuffer. Exceeding the queue's message or byte limit sets m_bFlooded, which stays
// set until EmptyState.
uint32_t SequenceOf(const std::unique_ptr<cNetDataSegment>& segment)
{
    return static_cast<uint32_t>(GetI32(segment->GetData() + 1));
}

// Segments whose packets are too short to carry a sequence number count as equal to any other.
bool SequenceBefore(const std::unique_ptr<cNetDataSegment>& a, const std::unique_ptr<cNetDataSegment>& b)
{
    if (a->GetSize() < 8 || b->GetSize() < 8) return false;
    return SequenceOf(a) < SequenceOf(b);
}

// Adds one segment behind what out already holds: the type byte, a 16-bit length, then the
// payload. Several messages can so follow one packet header; the caller must rewrite the packet's
// own length afterwards.
void AppendNetSegment(std::vector<uint8_t>& out, const unsigned char* data, int length)
{
    const size_t at = out.size();
    out.resize(at + NET_SEGMENT_HEADER + static_cast<size_t>(length));
    out[at] = NET_SEGMENT_TYPE;
    PutU16(out.data() + at + 1, static_cast<uint16_t>(length));
    // An empty message may come with a null pointer, which memcpy must not be given.
    if (length > 0) std::memcpy(out.data() + at + NET_SEGMENT_HEADER, data, static_cast<size_t>(length));
}
} // namespace

cNetGameState::~cNetGameState()
{
    EmptyState();
}

void* cNetGameState::Begin()
{
    // The channel may number segments out of queue order; it walks them in sequence order.
    if (m_outgoing.size() >= 2 && !std::is_sorted(m_outgoing.begin(), m_outgoing.end(), SequenceBefore))
        m_outgoing.sort(SequenceBefore);
    m_cursor = m_outgoing.begin();
    return Cursor();
}

cDataSegment* cNetGameState::Get()
{
    return m_cursor == m_outgoing.end() ? nullptr : m_cursor->get();
}

void* cNetGameState::Next()
{
    if (m_cursor != m_outgoing.end()) ++m_cursor;
    return Cursor();
}

// Destroys the segment under the cursor and leaves the cursor on the one behind it. A walk must
// not call Next after this, or it would skip a segment. At the end of the queue nothing is erased.
void* cNetGameState::Acknowleadge()
{
    if (m_cursor == m_outgoing.end()) return End();
    m_cursor = m_outgoing.erase(m_cursor);
    return Cursor();
}

int cNetGameState::SendCustomSegment(const unsigned char* data, int length, int mode)
{
    if (length < 0 || (!data && length > 0)) return 0;
    // A longer message is cut, not refused: ParseCustomSegment rejects any segment above this same
    // limit.
    length = std::min(length, NET_MAX_MESSAGE);
    if (!m_pChannel) return 0;
    if (mode == NET_SEND_RELIABLE) return SendReliable(data, length);
    if (mode == NET_SEND_UNRELIABLE) return SendImmediate(data, length);
    return 1;
}

int cNetGameState::SendReliable(const unsigned char* data, int length)
{
    // Messages of one frame share a packet while it waits for its first send: each packet costs
    // the channel a place in its flight window and an acknowledgement.
    if (!m_outgoing.empty() && m_outgoing.back()->m_nSendCount == 0 &&
        m_outgoing.back()->GetSize() + NET_SEGMENT_HEADER + length <= kDataHeaderSize + kSharedPacketBytes)
    {
        // The packet keeps the sequence number it was begun with and only its payload grows, so
        // the length at byte 5 is rewritten after the append. With 20 payload bytes present, a
        // 10-byte message makes it 30 + NET_SEGMENT_HEADER.
        std::vector<uint8_t>& bytes = m_outgoing.back()->Bytes();
        AppendNetSegment(bytes, data, length);
        PutU16(bytes.data() + 5, static_cast<uint16_t>(bytes.size() - kDataHeaderSize));
        return 1;
    }
    auto segment = std::make_unique<cNetDataSegment>();
    int sequence = 0;
    // The channel supplies the sequence number. If it refuses, the new segment is freed on return
    // and the queue stays as it was.
    if (!m_pChannel->BeginSegment(segment.get(), &sequence)) return 0;
    std::vector<uint8_t>& bytes = segment->Bytes();
    bytes.resize(kDataHeaderSize);
    bytes[0] = SEG_DATA;
    // The packet header holds the type at byte 0, the sequence number in bytes 1 to 4, where
    // SequenceOf reads it, and the payload length in bytes 5 and 6.
    PutI32(bytes.data() + 1, sequence);
    PutU16(bytes.data() + 5, static_cast<uint16_t>(length + NET_SEGMENT_HEADER));
    AppendNetSegment(bytes, data, length);
    m_outgoing.push_back(std::move(segment));
    return 1;
}

int cNetGameState::SendImmediate(const unsigned char* data, int length)
{
    // The frame's unreliable messages share a packet, which leaves at the end of the frame (the
    // owner's SendMessages or DispatchMessages) or when the next message would not fit.
    if (m_immediate.size() + NET_SEGMENT_HEADER + static_cast<size_t>(length) >
        kDataHeaderSize + kSharedPacketBytes)
        FlushImmediate();
    // The buffer is empty at the first message and after each flush, so the header is laid down
    // anew. A message above the shared limit still goes out, but opens a packet of its own.
    if (m_immediate.empty())
    {
        m_immediate.assign(kDataHeaderSize, 0);
        m_immediate[0] = SEG_UNRELIABLE;
    }
    AppendNetSegment(m_immediate, data, length);
    PutU16(m_immediate.data() + 5, static_cast<uint16_t>(m_immediate.size() - kDataHeaderSize));
    return 1;
}

// The packet goes to m_pChannel, not to the argument. The zero says that nothing is left to send,
// which ends the loop in cNetServer::DispatchMessages after one pass.
int cNetGameState::SendUnreliableMessages(cLanDataChannel*)
{
    FlushImmediate();
    return 0;
}

void cNetGameState::FlushImmediate()
{
    if (!m_immediate.empty() && m_pChannel)
        m_pChannel->SendUnreliable(m_immediate.data(), static_cast<unsigned>(m_immediate.size()));
    // The buffer is emptied even without a channel, so old messages do not go out on a channel
    // bound later.
    m_immediate.clear();
}

// Each round consumes the type byte and what ParseCustomSegment reports, at least two bytes more,
// so the loop always advances. It stops at the first bad segment, because the start of the next
// one can no longer be found; messages queued before it stay queued.
int cNetGameState::ParseNetSegment(cObjManager*, const unsigned char* data, int length)
{
    if (length < 0 || (!data && length > 0)) return 0;
    for (int offset = 0; offset < length;)
    {
        if (data[offset] != NET_SEGMENT_TYPE)
        {
            // Both parsers share this counter, and only the first malformed segment is logged, so
            // a stream of bad payloads does not fill the log.
            if (m_nMalformed++ == 0)
                cDebugSystem::SendToLog(LOG_CHANNEL_NET,
                                        "ParseNetSegment: segment of type %d at byte %d of %d\n",
                                        data[offset], offset, length);
            return 0;
        }
        const int used = ParseCustomSegment(data + offset + 1, length - offset - 1);
        if (used < 0) return 0;
        offset += 1 + used;
    }
    return 1;
}

// Takes the bytes behind the type byte and returns how many it used, or -1. With length 7 and a
// stored count of 5, the count fits the 5 bytes behind the length field, and the result is 7.
int cNetGameState::ParseCustomSegment(const unsigned char* p, int length)
{
    const int n = length >= 2 ? GetU16(p) : -1;
    if (n < 0 || n > length - 2 || n > NET_MAX_MESSAGE)
    {
        if (m_nMalformed++ == 0)
            cDebugSystem::SendToLog(LOG_CHANNEL_NET, "ParseNetSegment: segment of %d bytes where %d follow\n",
                                    n, length - 2);
        return -1;
    }
    // The room left is compared with n, so the byte total is never raised past its limit, not even
    // for a moment.
    if (m_bFlooded || static_cast<int>(m_incoming.size()) >= kMaxQueuedMessages ||
        m_nIncomingBytes > kMaxQueuedBytes - n)
    {
        m_bFlooded = true;
        return -1;
    }
    // At least one byte is allocated, so an empty message still has a buffer; a null from
    // ReadCustomMessage then means only that the queue is empty.
    auto* payload = static_cast<unsigned char*>(cDebugSystem::SafeMalloc(std::max(n, 1)));
    if (n > 0) std::memcpy(payload, p + 2, static_cast<size_t>(n));
    m_incoming.push_back({n, payload});
    m_nIncomingBytes += n;
    return n + 2;
}

// The buffer passes to the caller, who frees it with ReleaseBuffer. On an empty queue the length
// is left untouched. Reading makes room but does not lift the flooded state.
unsigned char* cNetGameState::ReadCustomMessage(int* length)
{
    if (m_incoming.empty()) return nullptr;
    const tMessage message = m_incoming.front();
    m_incoming.pop_front();
    m_nIncomingBytes -= message.length;
    if (length) *length = message.length;
    return message.payload;
}

void cNetGameState::ReleaseBuffer(unsigned char*& buffer)
{
    if (!buffer) return;
    cDebugSystem::SafeFree(buffer);
    buffer = nullptr;
}

void cNetGameState::EmptyState()
{
    m_immediate.clear();
    m_outgoing.clear();
    m_cursor = m_outgoing.end();
    // The queue holds raw pointers, so the payloads must be freed before the entries are cleared.
    for (tMessage& message : m_incoming)
        cDebugSystem::SafeFree(message.payload);
    m_incoming.clear();
    m_nIncomingBytes = 0;
    m_bFlooded = false;
}

// Prints each queued packet and appends its raw bytes to the file. The queue and cursor stay as
// they are, and the printing goes on when the file cannot be opened.
void cNetGameState::DumpNetSegs()
{
    FILE* file = std::fopen("trafic", "ab");
    for (const std::unique_ptr<cNetDataSegment>& segment : m_outgoing)
    {
        std::printf("NetSeg: size=%d, buf=0x%zx\n", segment->GetSize(),
                    reinterpret_cast<size_t>(segment->GetData()));
        if (file) std::fwrite(segment->GetData(), 1, static_cast<size_t>(segment->GetSize()), file);
    }
    if (file) std::fclose(file);
}
