// The ".ARC" archive layout. All integers little-endian, unsigned 32-bit unless stated.
//
// The file is a run of 2048-byte sectors; every member and the table start on a sector.
//
// Header, 24 bytes, at the start of the sector holding the last 24 bytes of the file:
//   0  signature "ARC\0"       4  version (256; not checked)   8  table sector
//   12 table size inflated     16 table size stored            20 number of entries
//
// Table: at table sector * 2048, one zlib stream (with its header) of the stored size that
// inflates to the inflated size, holding the entries back to back, each a 28-byte record
// followed directly by its name:
//   0  signature "ARCH"        4  start sector    8  unused       12 size inflated
//   16 size stored             20 compression (int; 0 stored, anything else one zlib stream)
//   24 name length, terminator included          28 the name (either separator)
//
// Member data: at start sector * 2048, the stored size in bytes.
#pragma once

#include "io/le_bytes.h"

#include <cstdint>

namespace io::arc
{
constexpr uint32_t kHeaderSignature = 0x00435241; // "ARC\0"
constexpr uint32_t kEntrySignature = 0x48435241;  // "ARCH"
constexpr int kHeaderSize = 24;
constexpr int kEntrySize = 28;
constexpr int64_t kSector = 2048;
constexpr int kMaxHandlers = 10;
constexpr int kHandlersAtMount = 4;

// Limits of what a table may claim before anything is allocated for it: no real table comes
// near them, and zlib cannot expand data by more than about a thousand times.
constexpr uint32_t kMaxTableSize = 64u << 20;
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint32_t kMaxNameBytes = 260; // 259 characters and the terminator

struct tHeader
{
    uint32_t signature;
    uint32_t version;
    uint32_t tableSector;
    uint32_t tableSize;
    uint32_t tableStoredSize;
    uint32_t entryCount;
};

struct tEntryRecord
{
    uint32_t signature;
    uint32_t startSector;
    uint32_t size;
    uint32_t storedSize;
    int32_t compression;
    uint32_t nameLength;
};

inline int64_t HeaderOffset(int64_t fileSize)
{
    return (fileSize - kHeaderSize) / kSector * kSector;
}

inline tHeader ParseHeader(const unsigned char* bytes)
{
    return {ReadLe32(bytes),      ReadLe32(bytes + 4),  ReadLe32(bytes + 8),
            ReadLe32(bytes + 12), ReadLe32(bytes + 16), ReadLe32(bytes + 20)};
}

inline tEntryRecord ParseEntry(const unsigned char* bytes)
{
    return {ReadLe32(bytes),
            ReadLe32(bytes + 4),
            ReadLe32(bytes + 12),
            ReadLe32(bytes + 16),
            static_cast<int32_t>(ReadLe32(bytes + 20)),
            ReadLe32(bytes + 24)};
}
} // namespace io::arc

// What a member file needs of its table entry.
struct tArcArchiveFileHeaderInternal
{
    uint32_t startSector = 0;
    uint32_t storedSize = 0;
    int32_t compression = -1;
};
