// POSIX sockets and name look-ups beneath the UDP transport.
#include "net/lan_socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Hides the system calls behind plain results: a closed or failed socket is -1, and failures come
// back as return values. Addresses stay in network byte order throughout, while ports are
// host-order integers that MakeAddress and AddressText convert. To reach a peer, ResolveHost gives
// the address, MakeAddress the endpoint and SendDatagram uses it. Reading relies on the
// non-blocking mode set here, so that an empty socket returns at once.
int OpenUdpSocket(bool reuseAddress)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return -1;
    const int one = 1;
    const int bufferSize = kSocketBufferSize;
    // The results of the options are not checked: if a size is refused, the socket still works
    // with the system's buffers.
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
    // Without this option the system refuses sends to a broadcast address.
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    if (reuseAddress) setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Every read is preceded by a poll, but a datagram dropped in between must not block the game.
    fcntl(s, F_SETFL, fcntl(s, F_GETFL, 0) | O_NONBLOCK);
    return s;
}

int BindAnyAddress(int socket, int port)
{
    const sockaddr_in address = MakeAddress(htonl(INADDR_ANY), port);
    return bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

void CloseSocket(int& socket)
{
    if (socket >= 0) close(socket);
    // Written back through the reference, so a second call does nothing instead of closing a
    // descriptor number that has since been given out again.
    socket = -1;
}

int ResolveHost(const char* host, uint32_t& address)
{
    if (!host || !*host) return 0;
    in_addr parsed{};
    // Dotted text is settled here without the resolver, which may block.
    if (inet_pton(AF_INET, host, &parsed) == 1)
    {
        address = parsed.s_addr;
        return 1;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return 0;
    // The hint restricts results to IPv4, which makes this cast valid; only the first result is
    // used.
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return 1;
}

void DottedAddress(uint32_t address, char* text, int size)
{
    in_addr a{};
    a.s_addr = address;
    char dotted[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a, dotted, sizeof dotted);
    std::snprintf(text, static_cast<size_t>(size), "%s", dotted);
}

void HostNameOf(uint32_t address, char* name, int size)
{
    const sockaddr_in a = MakeAddress(address, 0);
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes the call fail when there is no name, so the fallback below supplies the
    // dotted form.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&a), sizeof a, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) == 0)
        std::snprintf(name, static_cast<size_t>(size), "%s", host);
    else
        DottedAddress(address, name, size);
}

void AddressText(const sockaddr_in& address, char* text, int size)
{
    char dotted[INET_ADDRSTRLEN];
    DottedAddress(address.sin_addr.s_addr, dotted, sizeof dotted);
    std::snprintf(text, static_cast<size_t>(size), "%s:%d", dotted, ntohs(address.sin_port));
}

uint32_t HostFirstAddress()
{
    // Looked up once: the answer does not change while the game runs, and a look-up may be slow.
    static const uint32_t first = []
    {
        char name[256] = "";
        uint32_t address = 0;
        // One byte is held back because a truncated host name need not be terminated; the zeroed
        // array then ends it. A failure is remembered as 0 for good.
        if (gethostname(name, sizeof name - 1) != 0 || !ResolveHost(name, address)) return 0u;
        return address;
    }();
    return first;
}

bool IsThisMachine(uint32_t address)
{
    return address == htonl(INADDR_LOOPBACK) || (address != 0 && address == HostFirstAddress());
}

sockaddr_in MakeAddress(uint32_t address, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = address;
    return a;
}

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

int PathDatagramSize(const sockaddr_in& to)
{
    constexpr int kHeaders = 20 + 8;
    constexpr int kMinimum = 576 - kHeaders;
    constexpr int kMaximum = kSocketBufferSize / 2;
    int mtu = 0;
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s >= 0)
    {
        socklen_t length = sizeof mtu;
        // Connecting a UDP socket sends nothing; it only fixes the route, and IP_MTU can be read
        // only from a connected socket.
        if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 ||
            getsockopt(s, IPPROTO_IP, IP_MTU, &mtu, &length) != 0)
            mtu = 0;
        close(s);
    }
    // An MTU of 1500 gives 1500 - 28 = 1472. A failed query leaves 0 - 28 = -28, raised to 548,
    // and a loopback MTU of 65536 is cut to 16384.
    return std::clamp(mtu - kHeaders, kMinimum, kMaximum);
}

int SendDatagram(int socket, const void* bytes, int size, const sockaddr_in& to)
{
    if (socket < 0 || size <= 0) return 0;
    const ssize_t sent = sendto(socket, bytes, static_cast<size_t>(size), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return sent == size;
}

int WaitReadable(int socket, int microseconds)
{
    if (socket < 0) return 0;
    pollfd p{socket, POLLIN, 0};
    const int wait = microseconds > 0 ? microseconds : 0;
    // Split into seconds and nanoseconds: 1500000 microseconds become 1 s and 500000000 ns. A
    // negative wait was raised to 0 above, since ppoll rejects negative times.
    const timespec timeout{wait / 1000000, static_cast<long>(wait % 1000000) * 1000};
    return ppoll(&p, 1, &timeout, nullptr) > 0 && (p.revents & POLLIN);
}

int ReceiveDatagram(int socket, uint8_t* buffer, int size, sockaddr_in& from)
{
    socklen_t length = sizeof from;
    const ssize_t got =
        recvfrom(socket, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&from), &length);
    // An empty datagram is legal in UDP and gives 0, so only -1 means that nothing was read.
    return got < 0 ? -1 : static_cast<int>(got);
}

int ReceiveDatagrams(int socket, uint8_t* buffer, int slotSize, int count, int* sizes, sockaddr_in* from)
{
    constexpr int kMostAtOnce = 16;
    // The arrays below hold 16 entries. ReceiveAll takes a short batch as the end of the waiting
    // data, so its batch size, now 8, must not exceed this.
    count = std::min(count, kMostAtOnce);
    mmsghdr messages[kMostAtOnce]{};
    iovec slots[kMostAtOnce];
    for (int i = 0; i < count; ++i)
    {
        // Datagram i starts at i * slotSize whatever the sizes of those before it, and the caller
        // finds it by the same step.
        slots[i] = {buffer + static_cast<size_t>(i) * static_cast<size_t>(slotSize),
                    static_cast<size_t>(slotSize)};
        messages[i].msg_hdr.msg_iov = &slots[i];
        messages[i].msg_hdr.msg_iovlen = 1;
        messages[i].msg_hdr.msg_name = &from[i];
        messages[i].msg_hdr.msg_namelen = sizeof from[i];
    }
    const int got = recvmmsg(socket, messages, static_cast<unsigned>(count), 0, nullptr);
    for (int i = 0; i < got; ++i)
        sizes[i] = static_cast<int>(messages[i].msg_len);
    // With nothing waiting the call returns -1, which becomes 0 here.
    return got > 0 ? got : 0;
}
