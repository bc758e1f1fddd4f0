// The LAN transport's wire format: one-byte packet types, little-endian integers of the stated
// widths, several packets one after another in a datagram. ParsePacket checks each field against
// the bytes received before anything uses it.
#pragma once

#include <cstdint>

enum eSegmentType : uint8_t
{
    SEG_SYN = 1,                 // 0 type; 1 int32 0; 5 int32 announced value
    SEG_SYN_ACK = 2,             // 0 type; 1 uint8 accepted (bit 0); 2 int32 handshake; 6 int32 announced
    SEG_ACK = 3,                 // 0 type; 1 uint8 low byte of the acknowledged number
    SEG_DATA = 4,                // 0 type; 1 int32 sequence; 5 uint16 length n; 7 payload
    SEG_RST = 5,                 // 0 type
    SEG_NUL = 6,                 // 0 type; 1 int32 sequence
    SEG_NUL_ACK = 7,             // 0 type; 1 uint8 low byte of the keep-alive's number
    SEG_RESEND = 8,              // 0 type; 1 int32 sequence; 5 int32
    SEG_UNRELIABLE = 9,          // 0 type; 1 int32 sequence; 5 uint16 length n; 7 payload
    SEG_SERVERINFO_REQUEST = 10, // 0 type
    SEG_SERVERINFO = 11,         // 0 type; 1 uint16 length n; 3 blob
};

constexpr int kSynSize = 9;
constexpr int kSynAckSize = 10;
constexpr int kAckSize = 2;
constexpr int kDataHeaderSize = 7; // SEG_DATA and SEG_UNRELIABLE
constexpr int kRstSize = 1;
constexpr int kNulSize = 5;
constexpr int kNulAckSize = 2;
constexpr int kResendSize = 9;
constexpr int kServerInfoRequestSize = 1;
constexpr int kServerInfoHeaderSize = 3;
constexpr unsigned kMaxPayload = 0xFFFF; // a uint16 length field
constexpr int kMaxDatagram = 65536;      // larger than any UDP payload
constexpr int32_t kAnnouncedValue = 512; // sent in every SYN and SYN_ACK

// One packet as read from the wire; payload points into the received bytes.
struct tPacket
{
    uint8_t type = 0;
    uint8_t byte = 0;   // SYN_ACK accepted flag, ACK and NUL_ACK low byte
    int32_t first = 0;  // sequence number, SYN's first integer, SYN_ACK handshake value
    int32_t second = 0; // announced value, SEG_RESEND's second integer
    const uint8_t* payload = nullptr;
    int payloadLength = 0;
};

inline void PutU16(uint8_t* out, uint16_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

inline void PutI32(uint8_t* out, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

inline uint16_t GetU16(const uint8_t* in)
{
    return static_cast<uint16_t>(in[0] | (in[1] << 8));
}

inline int32_t GetI32(const uint8_t* in)
{
    return static_cast<int32_t>(static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
                                (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24));
}

// Reads the packet at the start of the bytes. Returns the bytes it uses, or 0 when the type is
// unknown or the packet is truncated (the rest of the datagram is then dropped).
int ParsePacket(const uint8_t* bytes, int size, tPacket& out);

// Writers of the fixed-size packets; each returns the packet's size.
int WriteSyn(uint8_t* out, int32_t first);
int WriteSynAck(uint8_t* out, bool accepted, int32_t handshake);
int WriteByteAck(uint8_t* out, uint8_t type, int32_t number); // SEG_ACK, SEG_NUL_ACK
int WriteNul(uint8_t* out, int32_t sequence);
// A SEG_DATA or SEG_UNRELIABLE header before a payload of the given length.
void WriteDataHeader(uint8_t* out, uint8_t type, int32_t sequence, uint16_t length);
