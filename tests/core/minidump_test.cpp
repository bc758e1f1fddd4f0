/*
 * Dumps the running test process, reads the file back with ReadMinidump and compares it with what
 * the process knows about itself. Marker strings are placed on the stack, in static data, on the
 * heap and in a mapped page before the dump is written, then searched for in the result. Checks
 * common to both kinds of dump sit in ExpectCallingThread. A LogCapture has to exist before the
 * dump call, since the tests also check the message that reports the saved file.
 */
#include "minidump_reader.h"
#include "quorblet/debug_system.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
constexpr uint32_t kDumpRequested = 0xFFFFFFFF;
constexpr uint32_t kContextAmd64Full = 0x0010000F; // control, integer, segments, floating point

// A writable array, so it lives in the data of the process. sizeof counts the terminating zero,
// which the lookup leaves out.
char g_dataMarker[] = "vorz-data-marker-0123456789";
// The pointer is volatile, not the characters: the store to it must happen, which forces the array
// it points to into memory.
char* volatile g_stackMarker;

// ASSERT macros need a function returning void, so a failed parse is reported but still returns a
// partly filled dump. Callers have to check sizes before indexing.
test::tMinidump ParseDump(const std::string& bytes)
{
    test::tMinidump dump;
    std::string error;
    EXPECT_TRUE(test::ReadMinidump(bytes, dump, error)) << error;
    return dump;
}

// What every dump of the calling thread holds, whatever its kind.
void ExpectCallingThread(const test::tMinidump& dump)
{
    EXPECT_EQ(dump.signature, 0x504D444Du); // "MDMP"
    // The low half of the version identifies the format; the high half is left to the writer and
    // is masked out.
    EXPECT_EQ(dump.version & 0xFFFF, 0xA793u);
    EXPECT_EQ(dump.architecture, 9);   // AMD64
    EXPECT_EQ(dump.platform, 0x8201u); // Linux
    EXPECT_EQ(dump.processId, static_cast<uint32_t>(getpid()));
    // A failed ASSERT leaves this helper but not the test that called it, so a test that indexes
    // threads afterwards needs its own size check.
    ASSERT_EQ(dump.threads.size(), 1u);
    const test::tDumpThread& thread = dump.threads[0];
    EXPECT_EQ(thread.id, static_cast<uint32_t>(gettid()));
    EXPECT_EQ(thread.context.size, 1232u);
    EXPECT_EQ(thread.context.flags, kContextAmd64Full);
    // The saved stack pointer must fall inside the dumped stack; otherwise the bytes would not
    // hold the live frames.
    EXPECT_LE(thread.stackStart, thread.context.rsp);
    EXPECT_LT(thread.context.rsp, thread.stackStart + thread.stack.size());
    EXPECT_EQ(dump.exception.threadId, thread.id);
    EXPECT_EQ(dump.exception.code, kDumpRequested);
    EXPECT_EQ(dump.exception.context.rip, thread.context.rip);
    // The registers are captured while the dump is being written, so rip points into the library
    // and not into the test program.
    const test::tDumpModule* module = dump.ModuleAt(thread.context.rip);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(module->name.find("libquorblet7.so"), std::string::npos) << module->name;
    bool hasExecutable = false;
    for (const test::tDumpModule& each : dump.modules)
        hasExecutable = hasExecutable || each.name == test::ExecutablePath();
    EXPECT_TRUE(hasExecutable);
}

// Without noinline the marker could be merged into the caller's frame; here it has a frame of its
// own that is live during the call.
__attribute__((noinline)) int DumpWithStackMarker(const std::string& path, int kind)
{
    char marker[] = "vorz-stack-marker";
    g_stackMarker = marker; // in memory, on this frame, while the dump is written
    const int result = DhWriteMiniDump(path.c_str(), kind, nullptr);
    // Reading the marker after the call keeps the array in use until the dump is written. The
    // caller therefore expects 1 + 'v' for success.
    return result + marker[0];
}

TEST(Minidump, StackDumpHoldsTheCallingThreadItsStackAndTheModules)
{
    test::TempDir folder;
    test::LogCapture log;
    const std::string path = folder.File("stack.dmp");
    ASSERT_EQ(DumpWithStackMarker(path, DH_MINIDUMP_STACK), 1 + 'v');
    EXPECT_NE(log.Text().find("Stack dump was saved in '" + path + "'\n"), std::string::npos);

    const std::string bytes = test::ReadWholeFile(path);
    const test::tMinidump dump = ParseDump(bytes);
    ExpectCallingThread(dump);
    EXPECT_EQ(dump.flags, 0u);
    // The order of the streams is checked too. A full dump differs in the last entry, with the
    // 64-bit memory list 9 in place of 5.
    EXPECT_EQ(dump.streamTypes, (std::vector<uint32_t>{7, 15, 3, 6, 4, 5}));
    ASSERT_EQ(dump.threads.size(), 1u);
    EXPECT_NE(dump.threads[0].stack.find("vorz-stack-marker"), std::string::npos);
    ASSERT_EQ(dump.memory.size(), 1u);
    EXPECT_EQ(dump.memory[0].start, dump.threads[0].stackStart);
}

TEST(Minidump, FullMemoryDumpHoldsTheProcessData)
{
    test::TempDir folder;
    test::LogCapture log;
    const std::string path = folder.File("full.dmp");
    // The 64 extra characters make the string too long for the buffer inside std::string, so its
    // text is on the heap. It must stay alive until the lookup, which goes by its address.
    const std::string heapMarker = "vorz-heap-marker-" + std::to_string(getpid()) + std::string(64, '!');
    ASSERT_EQ(DhWriteMiniDump(path.c_str(), DH_MINIDUMP_FULL_MEMORY, nullptr), 1);
    EXPECT_NE(log.Text().find("Full memory dump was saved in '" + path + "'\n"), std::string::npos);

    const std::string bytes = test::ReadWholeFile(path);
    const test::tMinidump dump = ParseDump(bytes);
    ExpectCallingThread(dump);
    EXPECT_EQ(dump.flags, 2u);
    EXPECT_EQ(dump.streamTypes, (std::vector<uint32_t>{7, 15, 3, 6, 4, 9}));
    EXPECT_EQ(
        test::DumpedMemory(bytes, dump, reinterpret_cast<uint64_t>(g_dataMarker), sizeof g_dataMarker - 1),
        g_dataMarker);
    EXPECT_EQ(
        test::DumpedMemory(bytes, dump, reinterpret_cast<uint64_t>(heapMarker.data()), heapMarker.size()),
        heapMarker);
}

// Pages never touched read as zeros and stay out of the dump: a large mapping with one written
// page adds that page only.
TEST(Minidump, FullMemoryDumpLeavesUntouchedPagesOut)
{
    constexpr size_t kMapped = 256u << 20;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* mapped = mmap(nullptr, kMapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    // Half of 256 MiB is a multiple of the page size, so the 17 characters and their terminator
    // fall within a single page.
    char* touched = static_cast<char*>(mapped) + kMapped / 2;
    std::strcpy(touched, "vorz-touched-page");

    test::TempDir folder;
    test::LogCapture log;
    const std::string path = folder.File("sparse.dmp");
    ASSERT_EQ(DhWriteMiniDump(path.c_str(), DH_MINIDUMP_FULL_MEMORY, nullptr), 1);
    const std::string bytes = test::ReadWholeFile(path);
    const test::tMinidump dump = ParseDump(bytes);
    EXPECT_EQ(test::DumpedMemory(bytes, dump, reinterpret_cast<uint64_t>(touched), 17), "vorz-touched-page");
    const uint64_t start = reinterpret_cast<uint64_t>(mapped);
    uint64_t dumpedFromMapping = 0;
    for (const test::tDumpRange& range : dump.memory)
    {
        // Each range is clipped to the mapping, since it may begin before it or end after it.
        // Ranges outside give from >= to and are skipped; the unsigned difference would wrap for
        // them.
        const uint64_t from = std::max(range.start, start),
                       to = std::min(range.start + range.size, start + kMapped);
        if (from < to) dumpedFromMapping += to - from;
    }
    EXPECT_EQ(dumpedFromMapping, page);
    munmap(mapped, kMapped);
}

TEST(Minidump, ForcedDumpIsNamedAfterTheExecutableAndTheTime)
{
    test::LogCapture log;
    DhForceMiniDump();
    const std::regex saved("Full memory dump was saved in '(" + test::ExecutablePath() +
                           "_full_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\\.dmp)'\n"
                           "\\[UNKNOWN \\] MiniDump exception catched\\.\n");
    std::smatch match;
    // The match keeps iterators into this string, so the text needs a name and has to outlive
    // match.
    const std::string text = log.Text();
    ASSERT_TRUE(std::regex_search(text, match, saved)) << text;
    // DhForceMiniDump returns no path, so the name of the file is taken from the log message by
    // the first group.
    const std::string path = match[1];
    const test::tMinidump dump = ParseDump(test::ReadWholeFile(path));
    // This dump lies beside the executable and not in a TempDir, so it is deleted by hand, before
    // the checks that could end the test early.
    std::filesystem::remove(path);
    ExpectCallingThread(dump);
    EXPECT_EQ(dump.flags, 2u);
}

TEST(Minidump, AFileThatCannotBeOpenedGivesZeroAndNoLogLine)
{
    test::TempDir folder;
    test::LogCapture log;
    // The folders in the path do not exist and are not created, so opening the file fails.
    EXPECT_EQ(DhWriteMiniDump(folder.File("missing/folder/x.dmp").c_str(), DH_MINIDUMP_STACK, nullptr), 0);
    EXPECT_EQ(log.Text().find("saved in"), std::string::npos);
}
} // namespace
