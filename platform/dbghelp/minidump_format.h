// The minidump file format: the values and record sizes our writer puts on disk. Every record is
// written field by field, little-endian, in the order listed beside it.
#pragma once

#include <cstdint>

namespace minidump
{
constexpr uint32_t kSignature = 0x504D444D; // "MDMP"
constexpr uint32_t kVersion = 0xA793;

// Stream types.
constexpr uint32_t kThreadListStream = 3;
constexpr uint32_t kModuleListStream = 4;
constexpr uint32_t kMemoryListStream = 5;
constexpr uint32_t kExceptionStream = 6;
constexpr uint32_t kSystemInfoStream = 7;
constexpr uint32_t kMemory64ListStream = 9;
constexpr uint32_t kMiscInfoStream = 15;

// Header: signature, version, stream count, directory RVA, checksum, time stamp (32-bit each),
// flags (64-bit: the dump kind).
constexpr uint32_t kHeaderSize = 32;
// Directory entry: stream type, data size, RVA.
constexpr uint32_t kDirectoryEntrySize = 12;
// System info: architecture, level, revision (16-bit), processor count, product type (8-bit),
// major, minor, build, platform id, CSD version RVA (32-bit), suite mask, reserved (16-bit),
// CPU information: vendor id (3 x 32), version, features, AMD features (32-bit).
constexpr uint32_t kSystemInfoSize = 56;
constexpr uint16_t kArchitectureAmd64 = 9;
constexpr uint8_t kProductWorkstation = 1;
constexpr uint32_t kPlatformLinux = 0x8201;
// Misc info: size, flags, process id, creation time, user time, kernel time (32-bit each).
constexpr uint32_t kMiscInfoSize = 24;
constexpr uint32_t kMiscProcessId = 1;
// Thread: id, suspend count, priority class, priority (32-bit), TEB (64-bit), stack memory
// descriptor, context location.
constexpr uint32_t kThreadSize = 48;
// Memory descriptor: start (64-bit), data size, RVA (32-bit). Memory64 descriptor: start, size.
constexpr uint32_t kMemoryDescriptorSize = 16;
// Module: base (64-bit), size, checksum, time stamp, name RVA (32-bit), fixed file version
// information (13 x 32-bit), CodeView and misc record locations, two reserved 64-bit words.
constexpr uint32_t kModuleSize = 108;
constexpr uint32_t kFixedFileInfoWords = 13;
// Exception stream: thread id, alignment (32-bit), exception record (code, flags, nested record
// 64-bit, address 64-bit, parameter count, alignment, 15 parameters 64-bit), context location.
constexpr uint32_t kExceptionStreamSize = 168;
constexpr uint32_t kExceptionParameters = 15;
// Exception code of a dump taken on request rather than by a signal (the signal number otherwise).
constexpr uint32_t kDumpRequested = 0xFFFFFFFF;
// AMD64 CONTEXT record: home words, flags, MxCsr, segments, EFlags, debug, integer and control
// registers, FXSAVE image, vector registers and the branch-record words.
constexpr uint32_t kContextSize = 1232;
constexpr uint32_t kContextHomeWords = 6;
constexpr uint32_t kContextVectorRegisterBytes = 26 * 16;
constexpr uint32_t kContextTrailingWords = 6;

// Kinds written in the header flags.
constexpr uint64_t kNormal = 0;
constexpr uint64_t kWithFullMemory = 2;
} // namespace minidump
