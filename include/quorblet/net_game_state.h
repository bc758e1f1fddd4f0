// cNetGameState: the message layer of one connection. Outgoing game messages become net segments
// ([4][uint16 n][n bytes]) sent at once as an unreliable packet or queued as reliable packets that
// the bound channel numbers, sends, resends and acknowledges through the cSegmentList operations;
// incoming payloads are split into their net segments, whose messages wait in arrival order until
// the game reads them.
#pragma once

#include "quorblet/lan_driver.h"

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <vector>

class cObjManager;

constexpr uint8_t NET_SEGMENT_TYPE = 4;
constexpr int NET_SEGMENT_HEADER = 3;
constexpr int NET_MAX_MESSAGE = 32768;

enum eNetSendMode
{
    NET_SEND_UNRELIABLE = 1, // at once, in a packet of its own
    NET_SEND_RELIABLE = 2,   // queued for the bound channel
};

// One queued reliable packet: a SEG_DATA header and one net segment, owned.
class cNetDataSegment : public cDataSegment
{
public:
    int GetSize() override { return static_cast<int>(m_bytes.size()); }
    const uint8_t* GetData() override { return m_bytes.data(); }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

class cNetGameState : public cSegmentList
{
public:
    // What the incoming queue holds at most. A peer whose messages would pass it floods: the
    // state refuses the payload and reports it through Flooded, and the owner drops the peer.
    static constexpr int kMaxQueuedMessages = 16384;
    static constexpr int kMaxQueuedBytes = 4 << 20;
    // Reliable messages queued before their packet is first sent, and the unreliable messages of
    // a frame, share a packet up to this many bytes of net segments, so that it fits an Ethernet
    // datagram.
    static constexpr int kSharedPacketBytes = 1200;

    cNetGameState() = default;
    ~cNetGameState() override;
    // Both queues own their contents.
    cNetGameState(const cNetGameState&) = delete;
    cNetGameState& operator=(const cNetGameState&) = delete;

    // cSegmentList: the outgoing queue in sequence order, walked through the cursor.
    void* Begin() override;
    void* End() override { return nullptr; }
    cDataSegment* Get() override;
    void* Next() override;
    void Clear() override {}
    int Size() override { return static_cast<int>(m_outgoing.size()); }
    void* Acknowleadge() override;

    // Mode 1 sends unreliably with the frame's other such messages (see SendUnreliableMessages),
    // mode 2 queues reliably; a message over 32768 bytes is cut. 0 without a channel, when the
    // channel refuses to number the segment, or for a negative length.
    int SendCustomSegment(const unsigned char* data, int length, int mode);
    // Splits a received payload into its net segments and queues their messages; 0 at the first
    // malformed segment (those before it stay queued) or when the queue would overflow.
    int ParseNetSegment(cObjManager* manager, const unsigned char* data, int length);
    // The oldest message, which the caller owns and frees with ReleaseBuffer; null when none.
    unsigned char* ReadCustomMessage(int* length);
    static void ReleaseBuffer(unsigned char*& buffer);
    // Sends the frame's unreliable messages; 0 (nothing more waits).
    int SendUnreliableMessages(cLanDataChannel*);
    void EmptyState();
    // Appends the queued packets to the file "trafic" and lists them on standard output.
    void DumpNetSegs();

    int GetQueuedMessageCount() const { return static_cast<int>(m_incoming.size()); }
    // Set once a payload was refused because the incoming queue was full.
    bool Flooded() const { return m_bFlooded; }
    int GetMalformedCount() const { return m_nMalformed; }

private:
    struct tMessage
    {
        int length;
        unsigned char* payload; // SafeMalloc'd
    };
    using tOutgoing = std::list<std::unique_ptr<cNetDataSegment>>;

    int SendReliable(const unsigned char* data, int length);
    int SendImmediate(const unsigned char* data, int length);
    void FlushImmediate();
    // The bytes of the net segment at p, or -1 when it is cut short or too long.
    int ParseCustomSegment(const unsigned char* p, int length);
    void* Cursor() { return m_cursor == m_outgoing.end() ? nullptr : m_cursor->get(); }

    tOutgoing m_outgoing;
    tOutgoing::iterator m_cursor = m_outgoing.end();
    std::vector<uint8_t> m_immediate;
    std::deque<tMessage> m_incoming;
    int m_nIncomingBytes = 0;
    bool m_bFlooded = false;
    int m_nMalformed = 0;
};
