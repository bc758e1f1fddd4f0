// The LAN transport's abstract driver and channel, the segment queue that the layer above lends a
// channel, and the records of addresses and found servers. No thread is started: every driver and
// channel does its work inside the caller's calls.
#pragma once

#include <cstdint>
#include <deque>

class cLanDataChannel;

// Statistics selectors of cLanDriver::GetStat (1 to 7), cLanDataChannel::GetStat (8 to 20) and
// the driver's count of dropped packets (21).
enum
{
    LANSTAT_CHANNELS = 1,
    LANSTAT_REQUESTS = 2,
    LANSTAT_REFUSED = 3,
    LANSTAT_ACCEPTED = 4,
    LANSTAT_RATE = 5,
    LANSTAT_BANDWIDTH = 6,
    LANSTAT_MAXCLIENTS = 7,
    LANSTAT_PING = 8,
    LANSTAT_DUPLICATES = 9,
    LANSTAT_RESENDS = 10,
    LANSTAT_BYTESIN = 11,
    LANSTAT_BYTESOUT = 12,
    LANSTAT_PACKETSOUT = 13,
    LANSTAT_PACKETSIN = 14,
    LANSTAT_RELBYTESIN = 15,
    LANSTAT_UNRBYTESIN = 16,
    LANSTAT_RELBYTESOUT = 17,
    LANSTAT_UNRBYTESOUT = 18,
    LANSTAT_INFLIGHT = 19,
    LANSTAT_STALE = 20,
    LANSTAT_DROPPED = 21, // malformed, truncated, unknown or out-of-window packets dropped
};

// One outgoing reliable segment: a complete SEG_DATA packet whose sequence number the owner writes
// from BeginSegment. The transport sends the bytes unchanged; segments due together share a
// datagram.
class cDataSegment
{
public:
    virtual ~cDataSegment() = default;
    virtual int GetSize() { return 0; }
    virtual const uint8_t* GetData() { return nullptr; }

    int32_t m_nSequence = -1;
    int32_t m_nSendCount = 0;
    uint32_t m_nLastSendTime = 0xFFFFFFFFu;
    uint32_t m_nFirstTime = 0xFFFFFFFFu;
};

// The queue of outgoing reliable segments, walked through an internal cursor. The layer above
// implements it; a channel acknowledges (removes) segments as their acknowledgements arrive.
class cSegmentList
{
public:
    virtual ~cSegmentList() = default;
    virtual void* Begin() { return nullptr; }
    virtual void* End() { return nullptr; }
    virtual cDataSegment* Get() { return nullptr; }
    virtual void* Next() { return nullptr; }
    virtual void Clear() {}
    virtual int Size() { return 0; }
    virtual void* Acknowleadge() { return nullptr; }

    void SetChannel(cLanDataChannel* channel) { m_pChannel = channel; }
    cLanDataChannel* GetChannel() const { return m_pChannel; }

protected:
    cLanDataChannel* m_pChannel = nullptr;
};

// Filled by cLanDataChannel::GetAddress.
struct tLanAddress
{
    char name[128];
    uint32_t address; // network byte order
    int port;         // host byte order
};

// One server found by a search; the record owns its blob (ClearServerInfo frees it).
struct tServerInfo
{
    char name[64];
    uint32_t address; // network byte order
    int32_t port;     // host byte order
    uint8_t* blob;
    int32_t blobLength;
};
void ClearServerInfo(tServerInfo* info);

// One connection. Payloads returned by Read and ReadUnreliable belong to the caller, who frees
// them with cDebugSystem::SafeFree.
class cLanDataChannel
{
public:
    virtual ~cLanDataChannel() = default;
    virtual int BeginSegment(cDataSegment*, int*) { return 0; }
    virtual void* Read(int*) { return nullptr; }
    virtual void* ReadUnreliable(int*) { return nullptr; }
    virtual int SendUnreliable(uint8_t*, unsigned) { return 0; }
    virtual int Disconnect() { return 0; }
    virtual int GetStat(int, int*, int) { return 0; }
    virtual int IsClosed() { return 0; }
    virtual int GetAddress(tLanAddress*) { return 0; }
    virtual int IsLocal() { return 0; }

    // Binds the list to this channel both ways; returns the list.
    cSegmentList* SetSegmentList(cSegmentList* list);
    cSegmentList* GetSegmentList() const { return m_pSegmentList; }

protected:
    // Gives the segment the counter's number (also through the out argument), send count 0 and
    // both times now, and advances the counter.
    static void NumberSegment(cDataSegment& segment, int32_t& counter, int* sequence);

    cSegmentList* m_pSegmentList = nullptr;
};

// One client or server end of the transport. A driver must outlive the channels it hands out.
class cLanDriver
{
public:
    cLanDriver() = default;
    virtual ~cLanDriver();
    cLanDriver(const cLanDriver&) = delete;
    cLanDriver& operator=(const cLanDriver&) = delete;

    virtual int Reserved(int) { return 0; }
    virtual cLanDataChannel* Listen(int, int) { return nullptr; }
    virtual void Close() {}
    virtual cLanDataChannel* Connect(const char*, int) { return nullptr; }
    virtual int Update() { return 0; }
    // Takes in what has arrived, sending nothing: a frame reads its messages right after.
    virtual void Receive() {}
    virtual int Open(const char*, int) { return 0; }
    virtual int PollConnect(cLanDataChannel**) { return 0; }
    virtual int SetServerInfo(const uint8_t* bytes, unsigned length);
    virtual int GetServerInfo(tServerInfo* out);
    virtual void AddServerInfo(const tServerInfo* info);
    virtual int RequestServerInfo(int, const char*) { return 0; }
    virtual void ClearServerList();
    virtual int GetStat(int, int*, int) { return 0; }

    // Called with no arguments whenever a server-info request arrives.
    void SetServerInfoCallback(void (*callback)()) { m_pServerInfoCallback = callback; }

protected:
    uint8_t* m_pServerInfoPacket = nullptr; // ready SEG_SERVERINFO packet, or null
    int m_nServerInfoLength = 0;
    std::deque<tServerInfo> m_servers; // oldest first, at most one per address
    void (*m_pServerInfoCallback)() = nullptr;
};
