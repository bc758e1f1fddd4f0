#include "support/vfs_fixture.h"

#include "quorblet/debug_system.h"

#include <algorithm>
#include <filesystem>

namespace test
{
namespace
{
constexpr int kFileSystemChannels[] = {4, 32};
} // namespace

void VfsTest::SetUp()
{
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

void VfsTest::MountAndReadEverything(const std::string& fileName, const std::string& bytes,
                                     const std::vector<std::string>& names)
{
    const std::string folder = dir.File("damaged");
    std::filesystem::create_directories(folder);
    WriteWholeFile(folder + "/" + fileName, bytes); // rewritten in place: no new file each time
    Mount(folder);
    for (const std::string& name : names)
    {
        cFile* file = fileManager->Open(name.c_str(), FILE_MODE_READ);
        if (!file) continue;
        ReadAll(file);
        file->Seek(0, 0);
        ReadAll(file);
        file->Seek(file->GetSize() / 2, 0);
        ReadAll(file);
        fileManager->Close(file);
    }
    fileManager->Release();
}

std::string VfsTest::ReadAll(cFile* file, int64_t limit)
{
    // In pieces: a damaged pack may claim gigabytes it does not have.
    std::string bytes;
    char piece[65536];
    while (static_cast<int64_t>(bytes.size()) < limit)
    {
        const int64_t got = file->Read(piece, std::min<int64_t>(sizeof piece, limit - bytes.size()));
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
    for (size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + 1))
        ++count;
    return count;
}
} // namespace test
