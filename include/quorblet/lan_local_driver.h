// cLanLocalDriver and cLanLocalChannel: the LAN driver for a client and a server in one process.
// The two sides exchange the packets of the UDP wire format through byte buffers in memory; at
// most one loopback connection exists per process. Server searches go to a UDP driver.
#pragma once

#include "quorblet/data_buffer.h"
#include "quorblet/lan_driver.h"

#include <deque>
#include <memory>

class cLanLocalDriver;
class cLanUdpDriver;

enum eLocalChannelState
{
    LOCAL_CLOSED = 1,
    LOCAL_CONNECTED = 5,
};

// One side of the process's loopback connection. Made by its driver, owned by the layer above;
// deleting it frees its side's slot.
class cLanLocalChannel : public cLanDataChannel
{
    friend class cLanLocalDriver;

public:
    explicit cLanLocalChannel(cLanLocalDriver* driver);
    ~cLanLocalChannel() override;
    cLanLocalChannel(const cLanLocalChannel&) = delete;
    cLanLocalChannel& operator=(const cLanLocalChannel&) = delete;

    int BeginSegment(cDataSegment* segment, int* sequence) override;
    void* Read(int* size) override;
    void* ReadUnreliable(int* size) override;
    int SendUnreliable(uint8_t* packet, unsigned length) override;
    int Disconnect() override;
    int GetStat(int, int*, int) override { return 0; }
    int IsClosed() override { return m_nState != LOCAL_CONNECTED; }
    int GetAddress(tLanAddress* address) override;
    int IsLocal() override { return 1; }

private:
    struct tQueued
    {
        int32_t sequence;
        int size;
        uint8_t* payload;
    };

    void* TakeFirst(std::deque<tQueued>& queue, int* size);

    int m_nState = LOCAL_CLOSED;
    int m_bPeered = 0; // the other side has been seen; its going closes this one
    int32_t m_nSequence = 0;
    DataBuffer m_reliableIn;
    DataBuffer m_unreliableIn;
    DataBuffer m_reliableOut;
    DataBuffer m_unreliableOut;
    cLanLocalDriver* m_pDriver;
    std::deque<tQueued> m_reliable;
    std::deque<tQueued> m_unreliable;
};

class cLanLocalDriver : public cLanDriver
{
    friend class cLanLocalChannel;

public:
    cLanLocalDriver();
    ~cLanLocalDriver() override;

    int Reserved(int) override { return 0; }
    cLanDataChannel* Listen(int port, int maxClients) override;
    void Close() override {}
    cLanDataChannel* Connect(const char*, int) override { return nullptr; }
    int Update() override;
    int Open(const char* host, int port) override;
    int PollConnect(cLanDataChannel** out) override;
    int GetServerInfo(tServerInfo* out) override;
    int RequestServerInfo(int port, const char* host) override;
    int GetStat(int, int*, int) override { return 0; }

    // Reads every packet of a received byte stream into the channel's queues.
    void SegmentParser(cLanLocalChannel* channel, DataBuffer& buffer);

private:
    cLanLocalChannel* OwnChannel() const;
    void SendQueued(cLanLocalChannel* channel);

    int m_bServer = 0;
    int m_nPort = -1;
    int m_nPolls = 0;
    std::unique_ptr<cLanUdpDriver> m_pSearch;
};
