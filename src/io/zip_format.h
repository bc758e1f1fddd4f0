// The parts of the zip format that packs are read by. All integers little-endian.
//
// End of central directory record, 22 bytes from its signature "PK\5\6":
//   10 total number of entries (16-bit)   12 size of the central directory (32-bit)
//   16 offset of the central directory (32-bit); disk numbers and the comment are ignored.
// Central directory header, 46 bytes, then the name, the extra field and the comment:
//   0  signature 0x02014b50    8  flags (16)    10 method (16)    20 compressed size (32)
//   24 uncompressed size (32)  28 name length (16)  30 extra length (16)  32 comment length (16)
//   42 offset of the local header (32)
// Local file header, 30 bytes, then the name and the extra field, then the member's data:
//   4  version needed (16)     6  flags (16)    8  method (16)     18 compressed size (32)
//   22 uncompressed size (32)  26 name length (16)  28 extra length (16)
// A member with flag bit 3 has a data descriptor after its data and zero sizes in its local
// header: its sizes come from the central directory.
#pragma once

#include "io/le_bytes.h"

#include <cstdint>

namespace io::zip
{
constexpr unsigned char kEndSignature[4] = {'P', 'K', 5, 6};
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr int kEndRecordSize = 22;
constexpr int kCentralHeaderSize = 46;
constexpr int kLocalHeaderSize = 30;
constexpr int64_t kMaxEndSearch = 65535;          // bytes from the end searched for the end record
constexpr uint32_t kMaxDirectorySize = 64u << 20; // far beyond 65535 entries of any real pack
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint16_t kFlagEncrypted = 1;
constexpr uint16_t kFlagDataDescriptor = 8;

struct tEndRecord
{
    uint16_t entryCount;
    uint32_t directorySize;
    uint32_t directoryOffset;
};

struct tCentralHeader
{
    uint32_t signature;
    uint16_t flags;
    uint16_t method;
    uint32_t compressedSize;
    uint32_t size;
    uint16_t nameLength;
    uint16_t extraLength;
    uint16_t commentLength;
    uint32_t localHeaderOffset;
};

struct tLocalHeader
{
    uint16_t version;
    uint16_t flags;
    uint16_t method;
    uint32_t compressedSize;
    uint32_t size;
    uint16_t nameLength;
    uint16_t extraLength;
};

inline tEndRecord ParseEndRecord(const unsigned char* bytes)
{
    return {ReadLe16(bytes + 10), ReadLe32(bytes + 12), ReadLe32(bytes + 16)};
}

inline tCentralHeader ParseCentralHeader(const unsigned char* bytes)
{
    return {ReadLe32(bytes),      ReadLe16(bytes + 8),  ReadLe16(bytes + 10),
            ReadLe32(bytes + 20), ReadLe32(bytes + 24), ReadLe16(bytes + 28),
            ReadLe16(bytes + 30), ReadLe16(bytes + 32), ReadLe32(bytes + 42)};
}

inline tLocalHeader ParseLocalHeader(const unsigned char* bytes)
{
    return {ReadLe16(bytes + 4),  ReadLe16(bytes + 6),  ReadLe16(bytes + 8), ReadLe32(bytes + 18),
            ReadLe32(bytes + 22), ReadLe16(bytes + 26), ReadLe16(bytes + 28)};
}
} // namespace io::zip

// What a member file needs of its central directory entry.
struct tZipMemberRecord
{
    uint32_t localHeaderOffset;
    uint32_t compressedSize;
    uint32_t size;
};
