// cLanRdpChannel: one connection of the UDP driver. Numbers and resends the reliable segments of
// its segment list until they are acknowledged, acknowledges and orders what arrives, carries
// unreliable packets and keeps the connection alive.
#pragma once

#include "quorblet/lan_driver.h"

#include <cstdint>
#include <deque>
#include <map>
#include <netinet/in.h>
#include <vector>

class cLanUdpDriver;

enum eRdpState
{
    RDP_CLOSED = 1,
    RDP_SYNRECEIVED = 4,
    RDP_CONNECTED = 5,
    RDP_RESET = 6,
    RDP_DISCONNECTING = 7,
};

// Created only by its driver; belongs to the layer above once handed out. Reliable payloads are
// delivered exactly once and in sequence order: Read never hands out a segment beyond a gap, and
// what was acknowledged stays readable after the connection closed.
class cLanRdpChannel : public cLanDataChannel
{
    friend class cLanUdpDriver;

public:
    // Bytes (payloads and their headers) that each receive queue holds at most: an unread
    // reliable segment beyond it is not acknowledged (the sender sends it again later), the
    // oldest unread unreliable packets give way.
    static constexpr int kMaxQueuedBytes = 1 << 20;

    explicit cLanRdpChannel(cLanUdpDriver* driver);
    ~cLanRdpChannel() override;
    cLanRdpChannel(const cLanRdpChannel&) = delete;
    cLanRdpChannel& operator=(const cLanRdpChannel&) = delete;

    int BeginSegment(cDataSegment* segment, int* sequence) override;
    void* Read(int* size) override;
    void* ReadUnreliable(int* size) override;
    int SendUnreliable(uint8_t* packet, unsigned length) override;
    int Disconnect() override;
    int GetStat(int what, int* out, int size) override;
    int IsClosed() override { return m_nState != RDP_CONNECTED; }
    int GetAddress(tLanAddress* address) override;
    int IsLocal() override;

    // Keep-alive packets while idle, and the drop after a long silence; off until set.
    void SetKeepAlive(int enabled) { m_bKeepAlive = enabled; }
    int GetState() const { return m_nState; }
    uint32_t GetResendTimeout() const { return m_nResendTimeout; }

private:
    struct tReceived
    {
        int size;
        uint8_t* payload;
    };
    // The last segment that an acknowledgement byte removed, with its copies that may still be
    // acknowledged, and the acknowledgements of that byte set aside since.
    struct tAckName
    {
        int32_t copies = 0;
        uint32_t lastSend = 0;
        int32_t setAside = 0;
    };

    // What an unread payload counts against its queue's bound: its bytes and its packet header.
    static int QueuedCost(int size);
    int SendToPeer(const uint8_t* bytes, int size);
    // Acknowledgements of one receive loop go out together, one datagram per channel.
    void FlushAcknowledgements();
    // Files a reliable payload (the channel takes it) and acknowledges it.
    void ReceiveData(int32_t sequence, uint8_t* payload, int size);
    void ReceiveUnreliable(int32_t sequence, const uint8_t* payload, int size);
    // Removes the sent segment that the acknowledged low byte names, unless the byte may still be
    // an acknowledgement of an earlier copy.
    void Acknowledge(uint8_t lowByte);
    cDataSegment* FindNamed(uint8_t lowByte);
    void SampleRoundTrip(uint32_t sentAt, uint32_t now);
    // After a resend by time-out: the round trip is longer than thought (no sample tells it).
    void BackOff();
    void FreeQueues();

    int m_bKeepAlive = 0;
    cLanUdpDriver* m_pDriver;
    int32_t m_nSequence = 0;
    int32_t m_nHandshake = 0;
    int32_t m_nLastInOrder = 1;
    sockaddr_in m_peer{};
    char m_szName[128] = "";
    int m_nState = RDP_CLOSED;
    uint32_t m_nResendTimeout = 200;
    uint32_t m_nRoundTripSamples = 0;
    float m_fSmoothedRoundTrip = 0; // milliseconds
    float m_fRoundTripDeviation = 0;
    int32_t m_nLastUnreliable = 0;
    int32_t m_nUnreliableCounter = 0;
    int32_t m_nKeepAliveCounter = 0;
    int m_nDuplicates = 0;
    int m_nResends = 0;
    int m_nNumbered = 0;
    int m_nReceivedSegments = 0;
    int m_nUnreliableSent = 0;
    int m_nUnreliableReceived = 0;
    int m_nStale = 0;
    uint32_t m_nSendTime;
    uint32_t m_nReceiveTime;
    uint32_t m_nDisconnectTime = 0;
    uint32_t m_nSynTime = 0;                 // a half-open channel expires a fixed time after it
    int m_nDatagramLimit = 0;                // bytes of one datagram on the path to the peer
    std::map<int32_t, tReceived> m_received; // by sequence number; delivered up to m_nLastInOrder
    int m_nReceivedBytes = 0;
    int m_nUnreliableBytes = 0;
    tAckName m_ackNames[256];
    int m_nInFlight = 0;
    int32_t m_nPeerAnnounced = 0;
    int m_nRelBytesOut = 0;
    int m_nRelBytesIn = 0;
    int m_nUnrBytesOut = 0;
    int m_nUnrBytesIn = 0;
    std::deque<tReceived> m_unreliable;
    std::vector<uint8_t> m_acknowledgements; // SEG_ACK packets not yet sent
};
