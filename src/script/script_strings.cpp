// The string store: tracked blocks with a capacity, named by checked handles.
#include "quorblet/script_strings.h"

#include "quorblet/debug_system.h"
#include "script/script_memory.h"
#include "script/script_words.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace
{
constexpr int kConstantFlag = 1;
// The text was handed out for a change in place: its length is read from the text from now on.
constexpr int kUntrackedLengthFlag = 2;

// The header in front of every block's text. The length is kept so that appends and len() do not
// scan the text; every write of the text goes through this file and sets it.
struct tStringBlock
{
    int capacity;
    int flags;
    int length;

    char* Text() { return reinterpret_cast<char*>(this + 1); }
    int TextLength() { return flags & kUntrackedLengthFlag ? static_cast<int>(std::strlen(Text())) : length; }
};

// Constructed on first use, so that it outlives every user that came after it.
cHandleTable<tStringBlock>& Table()
{
    static cHandleTable<tStringBlock> table(ScrVisitScriptWords);
    return table;
}

tStringBlock* NewBlock(int capacity, int flags)
{
    auto* block = static_cast<tStringBlock*>(
        cDebugSystem::SafeMalloc(static_cast<int>(sizeof(tStringBlock)) + capacity));
    block->capacity = capacity;
    block->flags = flags;
    block->length = 0;
    std::memset(block->Text(), 0, static_cast<size_t>(capacity));
    return block;
}

tScrHandle Add(tStringBlock* block)
{
    const tScrHandle handle = Table().Add(block);
    if (handle == kNullHandle) FreeIfSet(block);
    return handle;
}

bool IsWritable(const tStringBlock* block)
{
    return block && !(block->flags & kConstantFlag);
}

tStringBlock* Writable(tScrHandle handle)
{
    tStringBlock* block = Table().Get(handle);
    return IsWritable(block) ? block : nullptr;
}

int CStringLength(const char* text)
{
    return text ? static_cast<int>(std::strlen(text)) : 0;
}

// Moves the target's text into a new zeroed block of `capacity` bytes, keeping the handle. The
// old block is freed last, so text that lies in it can still be read by the caller until then.
tStringBlock* Regrow(tScrHandle target, tStringBlock* block, int capacity, int keep)
{
    tStringBlock* grown = NewBlock(capacity, block->flags & kUntrackedLengthFlag);
    std::memcpy(grown->Text(), block->Text(), static_cast<size_t>(keep));
    Table().Replace(target, grown);
    return grown;
}

// A new handle for `keep` bytes of the target's text followed by `text` (constants, null and dead
// targets are never written).
tScrHandle StoreJoined(tScrHandle target, int keep, const char* text)
{
    const char* old = cScrStrings::Get(target);
    return cScrStrings::Store((std::string(old ? old : "", static_cast<size_t>(keep)) + text).c_str());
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
    const int length = CStringLength(text);
    tStringBlock* block = NewBlock(length + 1, 0);
    std::memcpy(block->Text(), text, static_cast<size_t>(length));
    block->length = length;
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
    if (!block) return nullptr;
    block->flags |= kUntrackedLengthFlag;
    return block->Text();
}

int cScrStrings::Length(tScrHandle handle)
{
    tStringBlock* block = Table().Get(handle);
    return block ? block->TextLength() : 0;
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
    tStringBlock* block = Writable(target);
    if (!block) return Store(text);
    const int length = CStringLength(text);
    tStringBlock* old = nullptr;
    // The text may lie in the old block: it goes once the copy is made.
    if (length + 1 > block->capacity)
    {
        old = block;
        block = Regrow(target, block, length + 1, 0);
    }
    std::memmove(block->Text(), text, static_cast<size_t>(length));
    std::memset(block->Text() + length, 0, static_cast<size_t>(block->capacity - length));
    block->length = length;
    FreeIfSet(old);
    return target;
}

tScrHandle cScrStrings::Append(tScrHandle target, const char* text)
{
    if (!text) return target;
    tStringBlock* block = Table().Get(target);
    const int keep = block ? block->TextLength() : 0;
    if (!IsWritable(block)) return StoreJoined(target, keep, text);
    const int length = CStringLength(text);
    const int needed = keep + length + 1;
    tStringBlock* old = nullptr;
    if (needed > block->capacity)
    {
        // Doubling makes a run of appends cost linear time in the final length.
        old = block;
        const int doubled = block->capacity < INT_MAX / 2 ? 2 * block->capacity : needed;
        block = Regrow(target, block, std::max(needed, doubled), keep);
    }
    // Text from the block itself ends where the copy starts: the two never overlap.
    std::memcpy(block->Text() + keep, text, static_cast<size_t>(length));
    block->Text()[keep + length] = 0;
    block->length = keep + length;
    FreeIfSet(old);
    return target;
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
    block->length = std::max(length, 0);
    return block->length;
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

void cScrStrings::ReleaseAllVariables()
{
    for (tScrHandle handle : Table().GetLiveHandles())
        Release(handle);
}

int cScrStrings::GetLiveCount()
{
    return Table().GetLiveCount();
}
