/*
 * Runs a pack file manager around each test, with its log going to a private stream, and checks
 * how packs read. The main path is MountAndReadEverything: it writes and mounts a pack, reads its
 * members in three ways, lets BrokenRule compare the results, and last searches the log for signs
 * of damage. Mounting, opening and listing all work on the one global manager, so mounts stay in
 * force until it is released or shut down.
 */
#include "support/vfs_fixture.h"

#include "quorblet/debug_system.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace test
{
namespace
{
constexpr int kFileSystemChannels[] = {4, 32};
} // namespace

void VfsTest::SetUp()
{
    // The channels are opened before the manager starts and closed after it ends, so that what it
    // logs at either time can still reach the capture.
    cDebugSystem::AddChannel(4, "APP");
    cDebugSystem::AddChannel(32, "PAK");
    for (int channel : kFileSystemChannels)
        cDebugSystem::OpenChannel(channel, LOG_TO_FILE);
    InitPakFileManager(".zip", 2);
}

void VfsTest::TearDown()
{
    DonePakFileManager();
    for (int channel : kFileSystemChannels)
        cDebugSystem::CloseChannel(channel);
}

namespace
{
// The rules of MountAndReadEverything for one member; empty when it kept them.
std::string BrokenRule(const std::string& whole, const std::string& again, const std::string& secondHalf,
                       int64_t size, int64_t half, const std::string& written, size_t packSize)
{
    if (static_cast<int64_t>(whole.size()) > size) return "more bytes than its size";
    // A compressed member may rightly be larger than the pack, so this limit applies only when the
    // bytes differ from those written.
    if (whole != written && whole.size() > packSize) return "more bytes than the pack holds";
    if (again != whole) return "other bytes when read again";
    // With size 5 and half 2, a full read leaves three bytes as the expected tail. A read that
    // ended at or before the middle expects an empty one, and the test also keeps substr from
    // throwing on a start past the end.
    const std::string tail = static_cast<int64_t>(whole.size()) > half ? whole.substr(size_t(half)) : "";
    if (secondHalf != tail) return "other bytes from its middle";
    return "";
}

// The log's lines that tell of damage: mounting and names not found are every run's.
bool TellsOfDamage(const std::string& log)
{
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find("Home Path") == std::string::npos && line.find("not found") == std::string::npos)
            return true;
    return false;
}
} // namespace

VfsTest::tDamagedRead VfsTest::MountAndReadEverything(const std::string& fileName, const std::string& bytes,
                                                      const std::vector<tPackMember>& members)
{
    const std::string folder = dir.File("damaged");
    std::filesystem::create_directories(folder);
    WriteWholeFile(folder + "/" + fileName, bytes); // rewritten in place: no new file each time
    // Emptied before mounting, so that the lines judged at the end come from this pack alone.
    log.Clear();
    Mount(folder);
    tDamagedRead read;
    for (const tPackMember& member : members)
    {
        cFile* file = fileManager->Open(member.name.c_str(), FILE_MODE_READ);
        if (!file)
        {
            // A member that does not open counts as changed, not as a fault.
            read.changed = true;
            continue;
        }
        const std::string whole = ReadAll(file);
        file->Seek(0, 0);
        const std::string again = ReadAll(file);
        // The middle comes from the size the file reports, not from the bytes actually read, so
        // with a damaged size it can lie past the end of the data.
        const int64_t half = file->GetSize() / 2;
        file->Seek(half, 0);
        const std::string secondHalf = ReadAll(file);
        const std::string broken =
            BrokenRule(whole, again, secondHalf, file->GetSize(), half, member.bytes, bytes.size());
        // Only the first fault is kept, while changed gathers over all members.
        if (read.fault.empty() && !broken.empty()) read.fault = member.name + ": " + broken;
        read.changed = read.changed || whole != member.bytes;
        fileManager->Close(file);
    }
    fileManager->Release();
    read.refused = TellsOfDamage(log.Text());
    return read;
}

std::string VfsTest::ReadAll(cFile* file, int64_t limit)
{
    // In pieces: a damaged pack may claim gigabytes it does not have.
    std::string bytes;
    char piece[65536];
    while (static_cast<int64_t>(bytes.size()) < limit)
    {
        // The last piece is cut to what remains of the limit; the loop condition keeps that
        // difference above zero.
        const int64_t got = file->Read(piece, std::min<int64_t>(sizeof piece, limit - bytes.size()));
        // Zero and negative counts both end the loop, and pieces read before them are kept.
        if (got <= 0) break;
        bytes.append(piece, static_cast<size_t>(got));
    }
    return bytes;
}

std::string VfsTest::Content(const std::string& name, unsigned short mode)
{
    cFile* file = fileManager->Open(name.c_str(), mode);
    if (!file) return "<none>";
    std::string bytes = ReadAll(file);
    fileManager->Close(file);
    return bytes;
}

std::vector<std::string> VfsTest::Listing(const char* pattern)
{
    std::vector<std::string> names;
    for (char* name = fileManager->FindFirst(pattern); name; name = fileManager->FindNext())
        names.emplace_back(name);
    return names;
}

size_t Occurrences(const std::string& haystack, const std::string& text)
{
    size_t count = 0;
    // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa". An
    // empty text is found at each position and at the end, giving the length plus one.
    for (size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + 1))
        ++count;
    return count;
}
} // namespace test
