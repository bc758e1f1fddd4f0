// The POSIX socket calls of the UDP transport: socket set-up, name look-ups, addresses as text,
// sends and zero-wait polls.
#pragma once

#include <cstdint>
#include <netinet/in.h>

constexpr int kSocketBufferSize = 32768;

// A non-blocking IPv4 UDP socket with 32 KB buffers and broadcast allowed, or -1.
int OpenUdpSocket(bool reuseAddress);
// Binds to any local address on the port (0: a free one); 1 on success.
int BindAnyAddress(int socket, int port);
void CloseSocket(int& socket);

// A dotted address, else a name look-up; address in network byte order. 0 when neither works.
int ResolveHost(const char* host, uint32_t& address);
// The reverse look-up of an address, else its dotted form.
void HostNameOf(uint32_t address, char* name, int size);
void DottedAddress(uint32_t address, char* text, int size);
// "%s:%d": dotted address and port.
void AddressText(const sockaddr_in& address, char* text, int size);
// 127.0.0.1 or the first address of this machine's host name.
bool IsThisMachine(uint32_t address);
// The first address of this machine's host name (network byte order), 0 when it has none.
uint32_t HostFirstAddress();

sockaddr_in MakeAddress(uint32_t address, int port);
bool SameAddress(const sockaddr_in& a, const sockaddr_in& b);

// The largest datagram that reaches the address unfragmented (the route's MTU less the IPv4 and
// UDP headers), at most half a socket buffer; the smallest every IPv4 path carries when the route
// does not tell.
int PathDatagramSize(const sockaddr_in& to);

// 1 when the whole datagram was sent.
int SendDatagram(int socket, const void* bytes, int size, const sockaddr_in& to);
// 1 when a datagram waits, after waiting at most the given microseconds.
int WaitReadable(int socket, int microseconds);
// Up to `count` waiting datagrams in one call, each into its own slot of `slotSize` bytes of the
// buffer: how many were read (their sizes and senders through the arrays), 0 when none waits.
int ReceiveDatagrams(int socket, uint8_t* buffer, int slotSize, int count, int* sizes, sockaddr_in* from);
// One waiting datagram into the buffer: its size, or -1 when none was read.
int ReceiveDatagram(int socket, uint8_t* buffer, int size, sockaddr_in& from);
