// Limits and sizes of the call-stack, minidump and crash services, gathered in one place.
#pragma once

#include <cstddef>
#include <cstdint>

// Symbol handler.
constexpr int kSearchPathSize = 4096;  // module folders separated by ";"
constexpr int kModulePathSize = 260;   // a module's file path as registered
constexpr int kSymbolNameLength = 936; // longest symbol name kept, without terminator
constexpr int kSourceTextSize = 1024;  // "file(line)" of one frame

// Call-stack text.
constexpr int kMaxCallStackFrames = 100; // frames written from the starting frame on
constexpr int kMaxCapturedFrames = 256;  // the walk also holds the reporting frames above the start

// Crash reports.
constexpr int kAssertionMessageLength = 1599; // longest assertion text kept in the report
constexpr int kAssertionReportSize = 4096;
constexpr int kFatalReportSize = 8096;
constexpr int kExceptionReportSize = 16384;
constexpr int kDialogTextLength = 8095;
constexpr int kDumpPathSize = 1024;
// A SIGSEGV this close to the stack pointer ran off the end of the stack.
constexpr uint64_t kStackOverflowReach = 64 * 1024;
// Each thread that installs the handler gets this much alternate stack for its crash report
// (symbol lookups and the dialog run on it), plus one guard page below.
constexpr size_t kAltStackSize = 1024 * 1024;

// Minidumps.
constexpr uint64_t kStackRedZone = 128;               // bytes below the stack pointer a leaf may use
constexpr uint64_t kMaxDumpedStack = 1024 * 1024;     // stack bytes kept from the stack pointer up
constexpr uint64_t kMaxFullMemoryRegion = 4ull << 30; // larger regions are reservations, not data
constexpr size_t kMemoryCopyChunk = 1024 * 1024;
