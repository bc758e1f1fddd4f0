// Reading and writing the packets of the LAN wire format; each field is bounded by the bytes
// that hold it.
#include "net/lan_wire.h"

namespace
{
// Size of a fixed-size packet type, or 0 for a type with a length field or an unknown one.
int FixedSize(uint8_t type)
{
    switch (type)
    {
    case SEG_SYN:
        return kSynSize;
    case SEG_SYN_ACK:
        return kSynAckSize;
    case SEG_ACK:
    case SEG_NUL_ACK:
        return kAckSize;
    case SEG_RST:
        return kRstSize;
    case SEG_NUL:
        return kNulSize;
    case SEG_RESEND:
        return kResendSize;
    case SEG_SERVERINFO_REQUEST:
        return kServerInfoRequestSize;
    default:
        return 0;
    }
}

// The header must be complete before its length field is read, and the length is compared with
// what remains after it, so the payload stays inside the received bytes. With a 7-byte header and
// 10 bytes received, a length of 3 returns 10 and a length of 4 returns 0. Length 0 gives an empty
// payload.
int ParseWithLength(const uint8_t* bytes, int size, int header, int lengthOffset, tPacket& out)
{
    if (size < header) return 0;
    const int length = GetU16(bytes + lengthOffset);
    if (length > size - header) return 0;
    out.payload = bytes + header;
    out.payloadLength = length;
    return header + length;
}
} // namespace

// Fields that a type does not carry read as zero. A return of 0 may still leave type or first
// filled in, so use them only after a positive result.
int ParsePacket(const uint8_t* bytes, int size, tPacket& out)
{
    out = tPacket{};
    if (!bytes || size <= 0) return 0;
    out.type = bytes[0];
    switch (out.type)
    {
    case SEG_DATA:
    case SEG_UNRELIABLE:
        // ParseWithLength checks the header size only afterwards, so this read needs its own
        // guard.
        if (size >= kDataHeaderSize) out.first = GetI32(bytes + 1);
        return ParseWithLength(bytes, size, kDataHeaderSize, 5, out);
    case SEG_SERVERINFO:
        return ParseWithLength(bytes, size, kServerInfoHeaderSize, 1, out);
    default:
        break;
    }
    const int fixed = FixedSize(out.type);
    // Bytes beyond the fixed size are no error: they are left for the next packet of the datagram.
    if (fixed == 0 || size < fixed) return 0;
    switch (out.type)
    {
    case SEG_SYN:
    case SEG_RESEND:
        out.first = GetI32(bytes + 1);
        out.second = GetI32(bytes + 5);
        break;
    case SEG_SYN_ACK:
        out.byte = bytes[1];
        out.first = GetI32(bytes + 2);
        out.second = GetI32(bytes + 6);
        break;
    case SEG_ACK:
    case SEG_NUL_ACK:
        out.byte = bytes[1];
        break;
    case SEG_NUL:
        out.first = GetI32(bytes + 1);
        break;
    default:
        break;
    }
    return fixed;
}

int WriteSyn(uint8_t* out, int32_t first)
{
    out[0] = SEG_SYN;
    PutI32(out + 1, first);
    PutI32(out + 5, kAnnouncedValue);
    return kSynSize;
}

int WriteSynAck(uint8_t* out, bool accepted, int32_t handshake)
{
    out[0] = SEG_SYN_ACK;
    out[1] = accepted ? 1 : 0;
    PutI32(out + 2, handshake);
    PutI32(out + 6, kAnnouncedValue);
    return kSynAckSize;
}

int WriteByteAck(uint8_t* out, uint8_t type, int32_t number)
{
    out[0] = type;
    // Number 300 goes out as 44, just as 44 itself would; for data segments the pump's sequence
    // span of 128 keeps the byte unambiguous.
    out[1] = static_cast<uint8_t>(number & 0xFF);
    return kAckSize;
}

int WriteNul(uint8_t* out, int32_t sequence)
{
    out[0] = SEG_NUL;
    PutI32(out + 1, sequence);
    return kNulSize;
}

// Fills only the 7 header bytes; ParsePacket expects the payload directly behind them.
void WriteDataHeader(uint8_t* out, uint8_t type, int32_t sequence, uint16_t length)
{
    out[0] = type;
    PutI32(out + 1, sequence);
    PutU16(out + 5, length);
}
