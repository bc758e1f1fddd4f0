// The memory map of this process (/proc/self/smaps) and safe copies out of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One mapped region.
struct tMapping
{
    uint64_t start;
    uint64_t end;
    uint64_t offset;
    uint64_t inode; // 0 for anonymous memory
    bool readable;
    bool writable;
    bool executable;
    bool dontDump;    // marked by its owner as no part of a core dump (sanitizer shadow memory, ...)
    std::string path; // file path, "[stack]"-style name, or empty
};

// A run of addresses.
struct tMemoryRange
{
    uint64_t start;
    uint64_t size;
};

// The regions in address order; empty when the map cannot be read.
std::vector<tMapping> ReadProcessMaps();

// The runs of a region's pages that hold data: in memory or swapped out. Pages never touched are
// left out (they read as zeros). Without the page map the whole region is one run.
std::vector<tMemoryRange> TouchedRuns(const tMapping& mapping);

// Copies bytes of this process without faulting: returns how many leading bytes could be read.
size_t ReadOwnMemory(void* to, uint64_t address, size_t length);
