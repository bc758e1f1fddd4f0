// cPingManager: ICMP echo requests carrying their send time, and the replies that bring it back.
#include "quorblet/ping_manager.h"

#include "net/lan_socket.h"
#include "net/lan_time.h"
#include "net/ping_time.h"
#include "quorblet/debug_system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Pings hosts over one ICMP socket without blocking the caller. StartPing only registers a host;
// each PollPing then moves every entry of m_pings through its states and reads at most one reply.
// The request carries the counter value at sending, so the round trip comes from the reply itself
// and not from the stored send time, which serves the timeout alone. GetPing shows the text that
// these steps leave in the entry.
constexpr int kEchoSize = 24;
constexpr int kReplyBufferSize = 1024;
constexpr int kMinIpHeaderSize = 20;
constexpr int kStampOffset = 8;
// The 24 bytes of a request are the 8-byte ICMP header, the 8-byte send stamp and 8 bytes of
// payload.
constexpr int kPayloadOffset = 16;
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kEchoReply = 0;
constexpr uint32_t kRepingAfterMs = 5000;
// A reply claiming a longer round trip than this is not one of ours.
constexpr double kMaxRoundTripUs = 60.0 * 1000000.0;
constexpr char kPayload[] = "12345678";

// The high-resolution counter: nanoseconds of the monotonic clock.
uint64_t PerformanceCounter()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}
constexpr double kCounterFrequency = 1e9;

uint16_t ProcessIdentifier()
{
    return static_cast<uint16_t>(getpid() & 0xFFFF);
}

// Tries the ICMP datagram socket first, since a raw one needs special rights. The flag records
// which kind was opened, because DecodeResponse finds an IP header only on raw replies.
int OpenIcmpSocket(int& datagram)
{
    datagram = 1;
    int s = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (s < 0)
    {
        datagram = 0;
        s = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    }
    // The system stamps each reply as it arrives: a reply read a frame later still shows its own time.
    const int one = 1;
    if (s >= 0) setsockopt(s, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
    return s;
}

uint64_t Nanoseconds(const timespec& t)
{
    return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec);
}

// The counter's value when the system received the message: its stamp is on the wall clock, so
// the age it gives is taken off the counter now. Now, when the message carries no stamp.
uint64_t ArrivalCounter(msghdr& message)
{
    const uint64_t now = PerformanceCounter();
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
    {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec stamp{};
        std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
        timespec wall{};
        clock_gettime(CLOCK_REALTIME, &wall);
        const uint64_t wallNow = Nanoseconds(wall), received = Nanoseconds(stamp);
        // If the wall clock was set back after the stamp, the age counts as zero and does not wrap
        // around. With the counter at 5,000,000,000 and a reply that waited 16 ms, the result is
        // 4,984,000,000.
        const uint64_t age = wallNow > received ? wallNow - received : 0;
        return age < now ? now - age : now;
    }
    return now;
}
} // namespace

cPingManager::cPingManager()
{
    m_socket = OpenIcmpSocket(m_bDatagram);
    if (m_socket >= 0) return;
    // The error is kept at once, before another call can change errno. It comes from the raw
    // attempt, the last one made.
    m_nSocketError = errno;
    cDebugSystem::SendToLog(LOG_CHANNEL_NET, "cPingManager: no ICMP socket (%s): pings are off\n",
                            std::strerror(m_nSocketError));
}

// Each copy gets its own descriptor, so each destructor closes its own. The duplicates refer to
// the same socket, so a reply read through one is gone for the other.
cPingManager::cPingManager(const cPingManager& other)
    : m_nNextId(other.m_nNextId), m_socket(other.m_socket >= 0 ? dup(other.m_socket) : -1),
      m_bDatagram(other.m_bDatagram), m_nSocketError(other.m_nSocketError), m_pings(other.m_pings)
{
}

cPingManager& cPingManager::operator=(const cPingManager& other)
{
    // Without this test, self-assignment would close the socket and then try to duplicate it.
    if (this == &other) return *this;
    CloseSocket(m_socket);
    m_nNextId = other.m_nNextId;
    m_socket = other.m_socket >= 0 ? dup(other.m_socket) : -1;
    m_bDatagram = other.m_bDatagram;
    m_nSocketError = other.m_nSocketError;
    m_pings = other.m_pings;
    return *this;
}

cPingManager::~cPingManager()
{
    CloseSocket(m_socket);
}

// Returns -1 when there is no socket or the host does not resolve. A host already listed keeps its
// entry, id and timeout; replies are matched by address, so two entries for one address could not
// be told apart. Nothing is sent until PollPing.
int cPingManager::StartPing(const char* host, int timeoutMs, uint8_t byte)
{
    uint32_t address = 0;
    if (m_socket < 0 || !ResolveHost(host, address)) return -1;
    if (const tPingInfo* existing = GetByAddr(address)) return existing->id;
    tPingInfo ping{};
    ping.id = m_nNextId;
    ping.target = MakeAddress(address, 0);
    ping.byte = byte;
    ping.timeout = timeoutMs;
    std::snprintf(ping.text, sizeof ping.text, "Pinging");
    m_pings[ping.id] = ping;
    return m_nNextId++;
}

// The text belongs to the entry and PollPing rewrites it in place, so the caller sees later
// results through the same pointer.
const char* cPingManager::GetPing(int id) const
{
    const auto found = m_pings.find(id);
    return found == m_pings.end() ? "Error" : found->second.text;
}

tPingInfo* cPingManager::GetByAddr(uint32_t address)
{
    for (auto& [id, ping] : m_pings)
        if (ping.target.sin_addr.s_addr == address) return &ping;
    return nullptr;
}

// The ones' complement sum of 16-bit words. Carries are folded back in until none are left: 0xFFFF
// + 0x0003 gives 0x10002, which folds to 0x0003, and the result is its complement 0xFFFC. An odd
// last byte is added alone.
uint16_t cPingManager::CheckSum(const uint8_t* bytes, int length)
{
    uint32_t sum = 0;
    for (int i = 0; i + 1 < length; i += 2)
        sum += static_cast<uint32_t>(bytes[i] | (bytes[i + 1] << 8));
    if (length & 1) sum += bytes[length - 1];
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

void cPingManager::FillIcmpData(uint8_t* buffer, int length, const uint8_t* payload, int payloadLength) const
{
    // The checksum field must be zero while the sum is taken, and this clears it along with the
    // sequence number.
    std::memset(buffer, 0, static_cast<size_t>(length));
    buffer[0] = kEchoRequest;
    const uint16_t identifier = ProcessIdentifier();
    std::memcpy(buffer + 4, &identifier, 2); // as the host holds it: compared the same way on return
    const uint64_t stamp = PerformanceCounter();
    std::memcpy(buffer + kStampOffset, &stamp, sizeof stamp);
    // The filler shows only where the payload is shorter than its space; length must be at least
    // kPayloadOffset.
    std::memset(buffer + kPayloadOffset, 'E', static_cast<size_t>(length - kPayloadOffset));
    const int copied = payloadLength < length - kPayloadOffset ? payloadLength : length - kPayloadOffset;
    if (copied > 0) std::memcpy(buffer + kPayloadOffset, payload, static_cast<size_t>(copied));
    // The sum covers the whole message, stamp and payload included, so it is taken last.
    const uint16_t sum = CheckSum(buffer, length);
    std::memcpy(buffer + 2, &sum, 2); // the sum of host-order words, stored the same way
}

// Returns the round trip in microseconds, or -1 for anything that is not a usable reply. A stamp
// 2,500,000 ns before the arrival gives 2500, which FormatRoundTrip shows as "2.50 ms".
double cPingManager::DecodeResponse(const uint8_t* packet, int length, uint64_t arrival) const
{
    int offset = 0; // a datagram socket delivers the ICMP message alone
    if (!m_bDatagram)
    {
        if (length < 1) return -1;
        // The low four bits of the first byte give the IP header length in 4-byte words: 0x45
        // means 5 words, so the ICMP message starts at byte 20.
        offset = (packet[0] & 0x0F) * 4;
        if (offset < kMinIpHeaderSize) return -1;
    }
    if (length - offset < kPayloadOffset) return -1;
    const uint8_t* icmp = packet + offset;
    if (icmp[0] != kEchoReply) return -1;
    // A datagram socket gets only its own replies, with an identifier the system chose.
    uint16_t identifier = 0;
    std::memcpy(&identifier, icmp + 4, 2);
    // A raw socket also receives replies meant for other processes, which the identifier sorts
    // out.
    if (!m_bDatagram && identifier != ProcessIdentifier()) return -1;
    uint64_t stamp = 0;
    std::memcpy(&stamp, icmp + kStampOffset, sizeof stamp);
    // The difference is unsigned, so a stamp later than the arrival would wrap to a huge round
    // trip.
    if (stamp > arrival) return -1;
    const double roundTrip = static_cast<double>(arrival - stamp) / (kCounterFrequency * 0.000001);
    return roundTrip > kMaxRoundTripUs ? -1 : roundTrip;
}

void cPingManager::Send(tPingInfo& ping)
{
    uint8_t request[kEchoSize];
    FillIcmpData(request, kEchoSize, reinterpret_cast<const uint8_t*>(kPayload), kEchoSize - kPayloadOffset);
    sendto(m_socket, request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&ping.target),
           sizeof ping.target);
    // State 1 waits for an answer until the timeout. The result of sendto is not looked at, so a
    // failed send ends in the same timeout as a lost reply.
    ping.state = 1;
    ping.sendTime = LanTimeMs();
}

void cPingManager::ReceiveOne()
{
    if (!WaitReadable(m_socket, 0)) return;
    uint8_t reply[kReplyBufferSize];
    sockaddr_in from{};
    iovec bytes{reply, sizeof reply};
    alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(timespec))];
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &bytes;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // WaitReadable has just reported data, and MSG_DONTWAIT keeps the call from blocking if there
    // is none after all.
    const ssize_t got = recvmsg(m_socket, &message, MSG_DONTWAIT);
    if (got <= 0) return;
    tPingInfo* ping = GetByAddr(from.sin_addr.s_addr);
    if (!ping) return;
    const double roundTrip = DecodeResponse(reply, static_cast<int>(got), ArrivalCounter(message));
    if (roundTrip < 0) return;
    // The mean needs the count before this reply, so the increment follows. With a mean of 100
    // over 3 replies, a round trip of 200 gives 125.
    ping->mean = AddToMeanRoundTrip(ping->mean, ping->replies, static_cast<float>(roundTrip));
    ++ping->replies;
    FormatRoundTrip(ping->mean, ping->text, sizeof ping->text);
    ping->answerTime = LanTimeMs();
    ping->state = 2;
}

void cPingManager::PollPing()
{
    if (m_socket < 0) return;
    const uint32_t now = LanTimeMs();
    for (auto& [id, ping] : m_pings)
    {
        // State 0 sends, state 1 waits and state 2 rests. A timeout returns to state 0, so the
        // next poll sends again; an answered ping rests five seconds from its answer and keeps
        // showing its mean meanwhile.
        switch (ping.state)
        {
        case 0:
            Send(ping);
            break;
        case 1:
            if (LanTimeSince(now, ping.sendTime) > ping.timeout)
            {
                std::snprintf(ping.text, sizeof ping.text, "Timeout");
                ping.state = 0;
            }
            break;
        default:
            if (LanTimeSince(now, ping.answerTime) > static_cast<int32_t>(kRepingAfterMs)) ping.state = 0;
            break;
        }
    }
    ReceiveOne();
}
