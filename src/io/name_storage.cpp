#include "io/name_storage.h"

#include "quorblet/mem_frame_allocator.h"

#include <cstring>
#include <string_view>
#include <unordered_set>

namespace io
{
namespace
{
constexpr unsigned int kTableBlockSize = 4096;

cMemFrameAllocator& FileSystemTable()
{
    static cMemFrameAllocator table("FileSystemTable", kTableBlockSize, 1);
    return table;
}

// Interned folder parts; the views point into table storage. A hash set: a tree of many
// folders must not cost a search and a shift per new folder.
std::unordered_set<std::string_view>* g_pFolders = nullptr;
} // namespace

void* TableAlloc(size_t size, size_t alignment)
{
    if (size < 1 || size >= kTableBlockSize) return nullptr;
    return FileSystemTable().Alloc(size, alignment);
}

char* TableCopy(const char* text, size_t length)
{
    auto* copy = static_cast<char*>(TableAlloc(length + 1, 1));
    if (copy)
    {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

void CreateFolderNames()
{
    if (!g_pFolders) g_pFolders = new std::unordered_set<std::string_view>;
}

void DestroyFolderNames()
{
    delete g_pFolders;
    g_pFolders = nullptr;
    FileSystemTable().Clear();
}

const char* InternFolder(const char* folder, size_t length)
{
    static const char kFallback[] = "\\";
    if (!g_pFolders) return kFallback;
    const auto found = g_pFolders->find(std::string_view(folder, length));
    if (found != g_pFolders->end()) return found->data();
    const char* copy = TableCopy(folder, length);
    if (!copy) return kFallback;
    g_pFolders->insert(std::string_view(copy, length));
    return copy;
}
} // namespace io
