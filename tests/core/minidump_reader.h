// Reads minidump files back for the tests: the header, the stream directory and the streams our
// writer produces, every field checked against the end of the file before it is used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test
{
struct tDumpContext
{
    uint32_t size = 0; // bytes of the context record
    uint32_t flags = 0;
    uint64_t rsp = 0, rbp = 0, rip = 0;
};

struct tDumpThread
{
    uint32_t id = 0;
    uint64_t stackStart = 0;
    std::string stack;
    tDumpContext context;
};

struct tDumpModule
{
    uint64_t base = 0;
    uint32_t size = 0;
    std::string name;
};

struct tDumpException
{
    uint32_t threadId = 0;
    uint32_t code = 0;
    uint32_t flags = 0;
    uint64_t address = 0;
    tDumpContext context;
};

struct tDumpRange
{
    uint64_t start = 0;
    uint64_t size = 0;
    uint64_t fileOffset = 0;
};

struct tMinidump
{
    uint32_t signature = 0, version = 0;
    uint64_t flags = 0;
    std::vector<uint32_t> streamTypes;
    uint16_t architecture = 0;
    uint32_t platform = 0;
    uint32_t processId = 0;
    std::vector<tDumpThread> threads;
    std::vector<tDumpModule> modules;
    tDumpException exception;
    std::vector<tDumpRange> memory; // from the memory list or the 64-bit memory list

    // The module whose image holds an address, or null.
    const tDumpModule* ModuleAt(uint64_t address) const;
};

// Parses a dump; on failure returns false with the reason in error.
bool ReadMinidump(const std::string& bytes, tMinidump& dump, std::string& error);

// The path of the running test program, after which its dumps are named.
std::string ExecutablePath();

// Bytes of the dumped process at an address, from its memory lists; empty when not dumped.
std::string DumpedMemory(const std::string& bytes, const tMinidump& dump, uint64_t address, size_t length);
} // namespace test
