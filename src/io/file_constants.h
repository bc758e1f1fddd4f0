// Sizes, channels and limits shared by the file system's sources and kinds.
#pragma once

#include "quorblet/log_channels.h"

#include <cstddef>
#include <cstdint>

namespace io
{
constexpr int kPakChannel = LOG_CHANNEL_PAK; // "PAK": everything the file system reports
constexpr int kAppChannel = LOG_CHANNEL_APP; // "APP": mount messages

constexpr int kCacheSize = 131072;    // one read-ahead cache, and one archive input buffer
constexpr int kStaticBufferCount = 4; // static caches and input buffers before the heap is used
constexpr int kPutbackSize = 1024;    // push-back stack of a file
constexpr int kTextTokenSize = 1024;  // ReadString, ReadInt and ReadFloat buffers
constexpr int64_t kSectorSize = 2048; // ".ARC" sector, and the sector stream's step

constexpr size_t kMaxNameLength = 259; // engine names, terminator excluded
constexpr size_t kMaxRootLength = 255; // mounted roots and search patterns
constexpr size_t kMaxExistsLength = 253;
constexpr size_t kPathBufferSize = 4096; // joined disk paths
} // namespace io
