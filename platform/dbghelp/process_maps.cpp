// Reading /proc/self/smaps: per region a "start-end perms offset dev inode [path]" line, then
// "Name: value" lines, among them "VmFlags:" with two-letter flags ("dd": do not dump).
#include "dbghelp/process_maps.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace
{
bool ParseMapping(const char* line, tMapping& mapping)
{
    char perms[5] = "";
    unsigned long long start = 0, end = 0, offset = 0, inode = 0;
    int pathStart = 0;
    // %n does not add to the count, so a full match returns 5, and pathStart stays 0 if the scan
    // never got that far. Detail lines fail early: "Rss:" matches nothing, "AnonHugePages:" stops
    // after the hex digit A.
    if (std::sscanf(line, "%llx-%llx %4s %llx %*x:%*x %llu %n", &start, &end, perms, &offset, &inode,
                    &pathStart) < 5 ||
        pathStart == 0 || end <= start)
        return false;
    mapping.start = start;
    mapping.end = end;
    mapping.offset = offset;
    mapping.inode = inode;
    mapping.readable = perms[0] == 'r';
    mapping.writable = perms[1] == 'w';
    mapping.executable = perms[2] == 'x';
    mapping.dontDump = false;
    mapping.path = line + pathStart;
    while (!mapping.path.empty() && mapping.path.back() == '\n')
        mapping.path.pop_back();
    return true;
}
} // namespace

std::vector<tMapping> ReadProcessMaps()
{
    std::vector<tMapping> maps;
    FILE* file = std::fopen("/proc/self/smaps", "r");
    if (!file) return maps;
    char* line = nullptr;
    size_t capacity = 0;
    // A VmFlags line belongs to the region line last seen, hence maps.back().
    while (getline(&line, &capacity, file) > 0)
    {
        tMapping mapping;
        if (ParseMapping(line, mapping))
            maps.push_back(std::move(mapping));
        else if (!maps.empty() && std::strncmp(line, "VmFlags:", 8) == 0)
            maps.back().dontDump = std::strstr(line + 8, " dd") != nullptr;
    }
    std::free(line);
    std::fclose(file);
    return maps;
}

std::vector<tMemoryRange> TouchedRuns(const tMapping& mapping)
{
    constexpr uint64_t kPresent = 1ull << 63, kSwapped = 1ull << 62;
    constexpr size_t kEntriesPerRead = 4096;
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    std::vector<tMemoryRange> runs;
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    // Without the page map, too much is kept rather than data lost.
    if (pagemap < 0) return {{mapping.start, mapping.end - mapping.start}};
    std::vector<uint64_t> entries(kEntriesPerRead);
    for (uint64_t address = mapping.start; address < mapping.end;)
    {
        const size_t wanted =
            static_cast<size_t>(std::min<uint64_t>((mapping.end - address) / page, kEntriesPerRead));
        // The page map has one 8-byte entry per page: address 0x5000 with 4 KiB pages is page 5,
        // at offset 40. A short read is fine, as the next round resumes at the advanced address.
        const ssize_t got =
            pread(pagemap, entries.data(), wanted * 8, static_cast<off_t>(address / page * 8));
        // On an error or end of file the rest of the region counts as touched.
        if (got < 8)
        {
            runs.push_back({address, mapping.end - address});
            break;
        }
        for (size_t i = 0; i < static_cast<size_t>(got) / 8; ++i, address += page)
        {
            if (!(entries[i] & (kPresent | kSwapped))) continue;
            // Joins neighbouring pages: 0x1000, 0x2000 and 0x5000 become {0x1000, 0x2000} and
            // {0x5000, 0x1000}.
            if (!runs.empty() && runs.back().start + runs.back().size == address)
                runs.back().size += page;
            else
                runs.push_back({address, page});
        }
    }
    close(pagemap);
    return runs;
}

size_t ReadOwnMemory(void* to, uint64_t address, size_t length)
{
    if (length == 0) return 0;
    iovec local{to, length};
    iovec remote{reinterpret_cast<void*>(address), length};
    // The kernel does the copying, so an unreadable address yields a short count or -1 instead of
    // a signal; -1 is returned as 0.
    const ssize_t copied = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    return copied > 0 ? static_cast<size_t>(copied) : 0;
}
