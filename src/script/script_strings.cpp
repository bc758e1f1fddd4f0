// The string store: tracked blocks with a capacity, named by checked handles.
#include "quorblet/script_strings.h"

#include "quorblet/debug_system.h"
#include "script/script_memory.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
constexpr int kConstantFlag = 1;

// The header in front of every block's text.
struct tStringBlock
{
    int capacity;
    int flags;

    char* Text() { return reinterpret_cast<char*>(this + 1); }
};

// Constructed on first use, so that it outlives every user that came after it.
cHandleTable<tStringBlock>& Table()
{
    static cHandleTable<tStringBlock> table;
    return table;
}

tStringBlock* NewBlock(int capacity, int flags)
{
    auto* block = static_cast<tStringBlock*>(
        cDebugSystem::SafeMalloc(static_cast<int>(sizeof(tStringBlock)) + capacity));
    block->capacity = capacity;
    block->flags = flags;
    std::memset(block->Text(), 0, static_cast<size_t>(capacity));
    return block;
}

tScrHandle Add(tStringBlock* block)
{
    const tScrHandle handle = Table().Add(block);
    if (handle == kNullHandle) FreeIfSet(block);
    return handle;
}

tStringBlock* Writable(tScrHandle handle)
{
    tStringBlock* block = Table().Get(handle);
    return block && !(block->flags & kConstantFlag) ? block : nullptr;
}

int Length(const char* text)
{
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

// Puts `text` (which may lie in the target's own block) into the target with `keep` bytes of its
// old text in front; grows the block, keeping the handle, when it does not fit.
tScrHandle Compose(tScrHandle target, int keep, const char* text)
{
    const std::string copy =
        std::string(cScrStrings::Get(target) ? cScrStrings::Get(target) : "", static_cast<size_t>(keep)) +
        (text ? text : "");
    const int needed = static_cast<int>(copy.size()) + 1;
    tStringBlock* block = Writable(target);
    if (!block) return cScrStrings::Store(copy.c_str());
    if (needed > block->capacity)
    {
        tStringBlock* grown = NewBlock(needed, 0);
        Table().Replace(target, grown);
        FreeIfSet(block);
        block = grown;
    }
    std::memset(block->Text(), 0, static_cast<size_t>(block->capacity));
    std::memcpy(block->Text(), copy.data(), copy.size());
    return target;
}
} // namespace

const char* cScrStrings::Get(tScrHandle handle)
{
    tStringBlock* block = Table().Get(handle);
    return block ? block->Text() : nullptr;
}

tScrHandle cScrStrings::Store(const char* text)
{
    if (!text) return kNullHandle;
    const int length = Length(text);
    tStringBlock* block = NewBlock(length + 1, 0);
    std::memcpy(block->Text(), text, static_cast<size_t>(length));
    return Add(block);
}

tScrHandle cScrStrings::StoreBlock(int bytes)
{
    return Add(NewBlock(std::max(bytes, 1), 0));
}

tScrHandle cScrStrings::StoreConstant(const char* text)
{
    const tScrHandle handle = Store(text ? text : "");
    if (tStringBlock* block = Table().Get(handle)) block->flags |= kConstantFlag;
    return handle;
}

char* cScrStrings::GetMutable(tScrHandle handle)
{
    tStringBlock* block = Writable(handle);
    return block ? block->Text() : nullptr;
}

int cScrStrings::Capacity(tScrHandle handle)
{
    const tStringBlock* block = Table().Get(handle);
    return block ? block->capacity : 0;
}

bool cScrStrings::IsConstant(tScrHandle handle)
{
    const tStringBlock* block = Table().Get(handle);
    return block && (block->flags & kConstantFlag);
}

tScrHandle cScrStrings::Assign(tScrHandle target, const char* text)
{
    if (!text)
    {
        Release(target);
        return kNullHandle;
    }
    return Compose(target, 0, text);
}

tScrHandle cScrStrings::Append(tScrHandle target, const char* text)
{
    if (!text) return target;
    return Compose(target, Length(Get(target)), text);
}

tScrHandle cScrStrings::Reserve(tScrHandle target, int count)
{
    Release(target);
    return StoreBlock(std::max(count, 0) + 1);
}

int cScrStrings::WriteCut(tScrHandle target, const char* text)
{
    tStringBlock* block = Writable(target);
    if (!block) return 0;
    const std::string copy = text ? text : "";
    const int length = std::min(static_cast<int>(copy.size()), block->capacity - 1);
    std::memset(block->Text(), 0, static_cast<size_t>(block->capacity));
    std::memcpy(block->Text(), copy.data(), static_cast<size_t>(std::max(length, 0)));
    return std::max(length, 0);
}

void cScrStrings::Release(tScrHandle handle)
{
    tStringBlock* block = Writable(handle);
    if (!block) return;
    Table().Remove(handle);
    FreeIfSet(block);
}

void cScrStrings::ReleaseConstant(tScrHandle handle)
{
    tStringBlock* block = Table().Get(handle);
    if (!block) return;
    Table().Remove(handle);
    FreeIfSet(block);
}

int cScrStrings::GetLiveCount()
{
    return Table().GetLiveCount();
}
