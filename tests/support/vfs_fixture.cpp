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
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    WriteWholeFile(folder + "/" + fileName, bytes);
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
    const int64_t size = std::min(limit, file->GetSize() - file->GetPos());
    std::string bytes(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
    bytes.resize(static_cast<size_t>(std::max<int64_t>(file->Read(bytes.data(), size), 0)));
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
