/*
 * Checks the text of a call stack dump and the lookup of symbol, module and source for a code
 * address. Small helper functions that must not be inlined form a known chain of calls, and
 * constants derived from __LINE__ tell which source line each frame should show. The lookups need
 * DhInit to have run, and the last test restarts the system with DhDone and DhInit to read the
 * search path from the log.
 */
#include "quorblet/debug_system.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace
{
// Opaque to the optimiser, so the helpers below keep their calls and frames.
volatile int g_depth;

// Builds the "file(line)" form that the dump prints, so the path in the debug information has to
// match __FILE__.
std::string LineOf(int line)
{
    return std::string(__FILE__) + "(" + std::to_string(line) + ")";
}

// Counts down to the dump call inside Inner. Adding or removing a line between the two breaks the
// expected text; the same holds for the constant of Outer.
constexpr int kInnerCallLine = __LINE__ + 4;
__attribute__((noinline)) int Inner(char* text, int size)
{
    g_depth = g_depth + 1;
    DhForceDumpCallStack(text, size);
    return g_depth;
}

// A store after each call keeps the calls from becoming jumps or loops.
constexpr int kOuterCallLine = __LINE__ + 3;
__attribute__((noinline)) int Outer(char* text, int size)
{
    const int depth = Inner(text, size);
    g_depth = depth;
    return depth + 1;
}

// Puts depth + 1 frames of itself on the stack before the dump is taken.
__attribute__((noinline)) int Recurse(int depth, char* text, int size)
{
    if (depth == 0)
    {
        DhForceDumpCallStack(text, size);
        return g_depth;
    }
    const int below = Recurse(depth - 1, text, size);
    g_depth = below;
    return below + 1;
}

// On one line, where every compiler puts the function's first instruction.
// clang-format off
constexpr int kKnownFunctionLine = __LINE__ + 1;
__attribute__((noinline)) int KnownFunction(int value) { return value * g_depth + 1; }
// clang-format on

TEST(CallStack, NamesEachCallerWithItsSourceLineFromTheCallerOn)
{
    char text[8192];
    g_depth = Outer(text, sizeof text);
    const std::string expected = "\nCallStack:\n(anonymous namespace)::Inner  :  " + LineOf(kInnerCallLine) +
                                 "\n(anonymous namespace)::Outer  :  " + LineOf(kOuterCallLine) + "\n";
    // Only the beginning is compared, because the frames after Outer belong to the test and its
    // framework.
    EXPECT_EQ(std::string(text).substr(0, expected.size()), expected) << text;
    EXPECT_NE(std::strstr(text, "::TestBody  :  "), nullptr) << text;
    EXPECT_EQ(std::string(text).substr(std::strlen(text) - 6), "done.\n");
}

TEST(CallStack, StopsAfterAHundredFramesAndCutsAtTheDestination)
{
    char text[16384];
    // 151 frames of Recurse, more than the walk covers, so it stops before the outermost caller
    // and the closing "done." is missing.
    g_depth = Recurse(150, text, sizeof text);
    int lines = 0;
    for (const char* at = std::strstr(text, "Recurse  :  "); at; at = std::strstr(at + 1, "Recurse  :  "))
        ++lines;
    EXPECT_EQ(lines, 99); // a hundred frames walked: the dumping function's own, left out, and 99 more
    EXPECT_EQ(std::strstr(text, "done."), nullptr);

    // The 20 bytes hold 19 characters and the terminator: 12 for the heading with its line breaks,
    // then 7 of the first name.
    char small[20];
    std::memset(small, '#', sizeof small);
    g_depth = Outer(small, sizeof small);
    EXPECT_EQ(std::string(small), std::string("\nCallStack:\n(anonym"));

    char untouched[4] = "abc";
    // With room for one byte nothing is written, not even a terminator, and a null destination is
    // accepted.
    DhForceDumpCallStack(untouched, 1);
    DhForceDumpCallStack(nullptr, 100);
    EXPECT_STREQ(untouched, "abc");
}

TEST(SymbolLookup, GivesNameModuleAndSourceOfACodeAddress)
{
    DhInit();
    const struct
    {
        unsigned long address;
        int found;
        const char* symbol;
        const char* module;
        // Searched for as a part of the result. The library entry leaves out the line number, so
        // edits in that source do not break the test; the address 0x10 belongs to no module and
        // comes back as eight hex digits.
        std::string source;
    } cases[] = {
        {reinterpret_cast<unsigned long>(&KnownFunction), 1, "(anonymous namespace)::KnownFunction",
         "test_core", LineOf(kKnownFunctionLine)},
        {reinterpret_cast<unsigned long>(&cDebugSystem::SafeFree), 1, "cDebugSystem::SafeFree",
         "libquorblet7.so.7", "debug_heap.cpp("},
        {0x10, 0, "?", "?", "0x00000010"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.symbol);
        char symbol[1024], module[256], source[1024];
        EXPECT_EQ(DhSymbolFromAddress(c.address, symbol, sizeof symbol), c.found);
        EXPECT_EQ(DhModuleFromAddress(c.address, module, sizeof module), c.found);
        EXPECT_EQ(DhSourceFromAddress(c.address, source, sizeof source), c.found);
        EXPECT_STREQ(symbol, c.symbol);
        EXPECT_STREQ(module, c.module);
        EXPECT_NE(std::string(source).find(c.source), std::string::npos) << source;
    }
}

std::string FolderOf(const void* address)
{
    Dl_info info{};
    char path[PATH_MAX] = "";
    // dladdr has to succeed before dli_fname may be used. realpath resolves links, so two routes
    // to one folder compare equal.
    if (!dladdr(address, &info) || !realpath(info.dli_fname, path)) return "?";
    const std::string whole = path;
    return whole.substr(0, whole.rfind('/') + 1);
}

TEST(SymbolLookup, SearchPathHoldsEachModuleFolderOnce)
{
    // The library registered its own folder when it was loaded.
    DhRegisterModule(reinterpret_cast<const void*>(&KnownFunction));
    DhRegisterModule(reinterpret_cast<const void*>(&KnownFunction));
    DhRegisterModule(reinterpret_cast<const void*>(&DhInit));
    test::LogCapture log;
    // The search path is logged during initialisation, so the system is restarted once the capture
    // is in place.
    DhDone();
    DhInit();
    const std::string libraryFolder = FolderOf(reinterpret_cast<const void*>(&DhInit));
    const std::string testFolder = FolderOf(reinterpret_cast<const void*>(&KnownFunction));
    // When library and test share a folder it must appear once, without a separator.
    const std::string path = libraryFolder == testFolder ? libraryFolder : libraryFolder + ";" + testFolder;
    EXPECT_NE(log.Text().find("[UNKNOWN ] DebugDH: syminit = 1, '" + path + "'\n"), std::string::npos)
        << log.Text();
}
} // namespace
