// cExportKey: exported functions, variables and constants, and the "ScrExport" allocator that
// holds their names and lists.
#include "quorblet/script_export.h"

#include "quorblet/debug_system.h"
#include "script/script_constants.h"

#include <cstring>
#include <new>

// Creates and destroys export keys, whose names and parameter lists live in one shared allocator.
// The allocator is made at the first AllocMem and stays until ReleaseAllocator. A key owns its
// copied name and its list, so the strings and codes passed in may go away after the call.
cMemFrameAllocator* cExportKey::s_allocator = nullptr;
QB_DEFINE_CLASS_POOL(cExportKey, 128, 4);

void cExportKey::CreateAllocator()
{
    if (!s_allocator)
        s_allocator = new cMemFrameAllocator("ScrExport", script::kExportBlockSize, script::kExportAlignment);
}

void* cExportKey::AllocMem(int size)
{
    CreateAllocator();
    return s_allocator->Alloc(size);
}

void cExportKey::FreeMem(void* block)
{
    // Once ReleaseAllocator has cleared the pointer this does nothing, so a key destroyed later
    // doesn't reach a deleted allocator.
    if (block && s_allocator) s_allocator->Free(block);
}

void cExportKey::ReleaseAllocator()
{
    delete s_allocator;
    s_allocator = nullptr;
}

char* cExportKey::CopyName(const char* name)
{
    if (!name) return nullptr;
    // The extra byte holds the terminating zero, which the memcpy takes along.
    const int size = static_cast<int>(std::strlen(name)) + 1;
    auto* copy = static_cast<char*>(AllocMem(size));
    if (copy) std::memcpy(copy, name, static_cast<size_t>(size));
    return copy;
}

cExportKey* cExportKey::Create()
{
    return new cExportKey;
}

void cExportKey::Destroy(cExportKey*& key)
{
    if (!key) return;
    // Name and list are released first, while the key can still be read.
    FreeMem(key->m_name);
    FreeMem(key->m_list);
    delete key;
    key = nullptr;
}

void cExportKey::DestroyKey()
{
    cExportKey* self = this;
    Destroy(self);
}

cExportKey* cExportKey::ExportFncCodes(const char* name, int latent, int type, int index, const int* codes)
{
    int count = 0;
    // The limit is tested before the code is read, so a full list of kExportMaxParams codes needs
    // no closing -1. A list of two strings and -1 counts 2.
    while (count < kExportMaxParams && codes[count] != -1)
        ++count;

    cExportKey* key = Create();
    key->m_type = type;
    key->m_name = CopyName(name);
    key->m_index = index;
    key->m_latent = latent;
    key->m_count = count;
    if (count == 0) return key;

    // Four bytes for each code, the size of the uint32_t words that ExportFncKey writes out.
    key->m_list = static_cast<uint32_t*>(AllocMem(count * 4));
    int floats = 0;
    for (int i = 0; i < count; ++i)
    {
        key->m_list[i] = static_cast<uint32_t>(codes[i]);
        // The comparison adds 1 for a float and 0 for anything else.
        floats += codes[i] == SCR_TYPE_FLOAT;
    }
    // The flag needs every parameter to be a float. One float and one int give floats = 1 and
    // count = 2, so the key stays unflagged and a warning is logged.
    if (floats == count)
        key->m_flags = kExportFloatOnly;
    else if (floats > 0)
        cDebugSystem::SendToLog(kScriptChannel,
                                "WARNING Exported Function contains float and other type parameters %s\n",
                                name ? name : "");
    return key;
}
