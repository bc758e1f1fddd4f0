// Address words: the owner id table and the checked resolve path (see script_address.h).
#include "quorblet/script_address.h"

#include "quorblet/class_manager.h"
#include "quorblet/debug_system.h"
#include "quorblet/script_export.h"
#include "quorblet/script_object.h"
#include "quorblet/script_state.h"
#include "quorblet/script_types.h"
#include "script/address_space.h"
#include "script/script_words.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

namespace
{
constexpr uint32_t kFirstStackRangeWords = 256;

// A run of one address space that an owner holds: a context's data stack or an engine object.
struct tRange
{
    int kind = -1; // -1: unused
    cState* state = nullptr;
    tScrHandle object = kNullHandle;
    uint32_t first = 0; // first spot
    uint32_t spots = 0;
    uint32_t older = 0; // a context's previous range, which still names its words (0: none)
};

// Ranges of the two spaces and their owners. Range ids are internal: no word holds one.
class cOwnerTable
{
public:
    // The context's current range, taken first when none is (null when the space is full).
    const tScrStackRange& RangeOf(cState* state)
    {
        if (state->m_addressRange.IsNull()) Cover(state);
        return state->m_addressRange;
    }

    // Gives the context a range that covers every attached word, unless it has one already.
    void Cover(cState* state)
    {
        const auto capacity = static_cast<uint32_t>(state->m_data ? state->m_data->GetCapacity() : 0);
        if (!state->m_addressRange.IsNull() && capacity <= state->m_addressRange.words) return;
        const uint32_t words = std::bit_ceil(std::max({capacity, kFirstStackRangeWords, 1u}));
        const auto found = m_stateRanges.find(state);
        const uint32_t older = found != m_stateRanges.end() ? found->second : 0;
        const uint32_t id = Take(m_stack, tRange{SCR_ADDR_STACK, state, kNullHandle, 0, words, older});
        if (!id) return;
        m_stateRanges[state] = id;
        state->m_addressRange = tScrStackRange{MakeStackAddress(m_ranges[id].first), words};
    }

    // The object's range (0 when the space is full).
    uint32_t RangeOf(const cBaseClass* object)
    {
        const tScrHandle handle = object->GetHandle();
        if (auto found = m_objectRanges.find(handle); found != m_objectRanges.end()) return found->second;
        const auto bytes = static_cast<uint32_t>(std::max(object->GetManager()->objectSize, 1));
        const uint32_t id = Take(m_engine, tRange{SCR_ADDR_ENGINE, nullptr, handle, 0, bytes, 0});
        if (id) m_objectRanges[handle] = id;
        return id;
    }

    void Forget(cState* state)
    {
        state->m_addressRange = tScrStackRange{};
        const auto found = m_stateRanges.find(state);
        if (found == m_stateRanges.end()) return;
        for (uint32_t id = found->second; id;)
            id = Kill(m_stack, id);
        m_stateRanges.erase(found);
    }

    // The live range holding the spot of an address of the kind; null for none.
    const tRange* Find(tScrAddress address, int kind) const
    {
        const cAddressSpace& space = kind == SCR_ADDR_STACK ? m_stack : m_engine;
        const uint32_t id = space.RangeAt(AddressSpot(address));
        return id && m_ranges[id].kind == kind ? &m_ranges[id] : nullptr;
    }

    const tRange& Get(uint32_t id) const { return m_ranges[id]; }

    int Live() const { return static_cast<int>(m_stateRanges.size() + m_objectRanges.size()); }

    void LimitStackSpace(uint32_t words) { m_stack.Limit(words); }

private:
    cAddressSpace m_stack{kStackAddressWords};
    cAddressSpace m_engine{kEngineAddressBytes};
    std::vector<tRange> m_ranges{1}; // id 0 is none
    std::vector<uint32_t> m_freeIds;
    std::unordered_map<cState*, uint32_t> m_stateRanges;     // newest range
    std::unordered_map<tScrHandle, uint32_t> m_objectRanges; // by the object's handle

    // A range id for the new range placed in the space; 0 (logged) when even a sweep leaves no room.
    uint32_t Take(cAddressSpace& space, tRange range)
    {
        const uint32_t id = NewId();
        int64_t first = space.Take(range.spots, id);
        if (first < 0)
        {
            Sweep();
            first = space.Take(range.spots, id);
        }
        if (first < 0)
        {
            m_freeIds.push_back(id);
            cDebugSystem::SendToLog(kScriptChannel, "No script address space left\n");
            return 0;
        }
        range.first = static_cast<uint32_t>(first);
        m_ranges[id] = range;
        return id;
    }

    uint32_t NewId()
    {
        if (m_freeIds.empty())
        {
            m_ranges.emplace_back();
            return static_cast<uint32_t>(m_ranges.size() - 1);
        }
        const uint32_t id = m_freeIds.back();
        m_freeIds.pop_back();
        return id;
    }

    // The range dies; returns the older range it kept alive (0: none).
    uint32_t Kill(cAddressSpace& space, uint32_t id)
    {
        tRange& range = m_ranges[id];
        const uint32_t older = range.older;
        space.Kill(range.first, range.spots);
        range = tRange{};
        m_freeIds.push_back(id);
        return older;
    }

    // Ranges of engine objects that have gone die; dead pages that no word of script memory
    // names become free.
    void Sweep()
    {
        for (auto it = m_objectRanges.begin(); it != m_objectRanges.end();)
        {
            if (cBaseClass::FromHandle(it->first))
            {
                ++it;
                continue;
            }
            Kill(m_engine, it->second);
            it = m_objectRanges.erase(it);
        }
        m_stack.BeginSweep();
        m_engine.BeginSweep();
        ScrVisitScriptWords(
            [this](uint32_t word)
            {
                if (!IsAddressWord(word)) return;
                const int kind = AddressKind(word);
                if (kind == SCR_ADDR_STACK) m_stack.Pin(AddressSpot(word));
                if (kind == SCR_ADDR_ENGINE) m_engine.Pin(AddressSpot(word));
            });
        m_stack.EndSweep();
        m_engine.EndSweep();
    }
};

cOwnerTable& Owners()
{
    // Constructed on first use, so that it outlives every context made after it.
    static cOwnerTable table;
    return table;
}

// A place that an address names, checked: a run of stack words or of plain bytes.
struct tPlace
{
    cVMStack* stack = nullptr; // stack words from `word` on
    int word = 0;
    unsigned char* bytes = nullptr; // otherwise plain bytes
    bool readOnly = false;
};

bool InRange(uint32_t offset, int bytes, int extent)
{
    return bytes >= 0 && static_cast<int64_t>(offset) + bytes <= extent;
}

eScrAddressFault FindStackPlace(tScrAddress address, int bytes, tPlace& place)
{
    const tRange* range = Owners().Find(address, SCR_ADDR_STACK);
    if (!range || !range->state->m_data) return SCR_ADDR_STALE;
    cVMStack* stack = range->state->m_data;
    const uint32_t word = AddressSpot(address) - range->first;
    if (!InRange(word * 4, bytes, stack->GetCapacity() * 4)) return SCR_ADDR_OUT_OF_RANGE;
    place.stack = stack;
    place.word = static_cast<int>(word);
    return SCR_ADDR_OK;
}

// Whether the bytes lie inside one exported variable of the object's class or its bases: the
// rest of an engine object (its function table pointer above all) is not script memory.
bool InExportedVariable(const cBaseClass* object, uint32_t offset, int bytes)
{
    return ScrVisitExportedVariables(object, [&](uint32_t start, int extent)
                                     { return offset >= start && InRange(offset - start, bytes, extent); });
}

eScrAddressFault FindEnginePlace(tScrAddress address, int bytes, tPlace& place)
{
    const tRange* range = Owners().Find(address, SCR_ADDR_ENGINE);
    cBaseClass* object = range ? cBaseClass::FromHandle(range->object) : nullptr;
    if (!object) return SCR_ADDR_STALE;
    const uint32_t offset = AddressSpot(address) - range->first;
    if (!InRange(offset, bytes, object->GetManager()->objectSize) ||
        !InExportedVariable(object, offset, bytes))
        return SCR_ADDR_OUT_OF_RANGE;
    place.bytes = reinterpret_cast<unsigned char*>(object) + offset;
    return SCR_ADDR_OK;
}

eScrAddressFault FindStaticPlace(tScrAddress address, int bytes, tPlace& place)
{
    const cList<cExportKey*>* statics = cClassManager::m_stVar;
    const int index = static_cast<int>(address >> kAddressStaticShift & kAddressStaticMask);
    const cExportKey* key = statics && index < statics->Count() ? (*statics)[index] : nullptr;
    if (!key) return SCR_ADDR_STALE;
    // A constant keeps its value words in its list; a variable lives at its address.
    const bool constant = !key->m_address;
    const int extent = constant ? std::max(key->m_count, 0) * 4 : ScrVariableExtent(key);
    unsigned char* base =
        static_cast<unsigned char*>(constant ? static_cast<void*>(key->m_list) : key->m_address);
    const uint32_t offset = address & kAddressStaticOffsetMask;
    if (!base || !InRange(offset, bytes, extent)) return SCR_ADDR_OUT_OF_RANGE;
    place.bytes = base + offset;
    place.readOnly = constant;
    return SCR_ADDR_OK;
}

eScrAddressFault FindPlace(tScrAddress address, int bytes, tPlace& place)
{
    if (address == kNullAddress) return SCR_ADDR_NULL;
    if (!IsAddressWord(address)) return SCR_ADDR_MALFORMED;
    switch (AddressKind(address))
    {
    case SCR_ADDR_STACK:
        return FindStackPlace(address, bytes, place);
    case SCR_ADDR_ENGINE:
        return FindEnginePlace(address, bytes, place);
    case SCR_ADDR_STATIC:
        return FindStaticPlace(address, bytes, place);
    default:
        return SCR_ADDR_MALFORMED;
    }
}

// Copies between a run of stack words and plain bytes, one word at a time: consecutive stack words
// need not be consecutive in memory.
void CopyStackWords(cVMStack* stack, int word, unsigned char* plain, int bytes, bool toStack)
{
    if (bytes == 4) // the common case: one word
    {
        uint32_t* target = stack->WordIfAttached(word);
        if (toStack)
            std::memcpy(target, plain, 4);
        else
            std::memcpy(plain, target, 4);
        return;
    }
    for (int done = 0; done < bytes; done += 4, ++word)
    {
        auto* target = reinterpret_cast<unsigned char*>(stack->WordIfAttached(word));
        const size_t count = static_cast<size_t>(std::min(4, bytes - done));
        if (toStack)
            std::memcpy(target, plain + done, count);
        else
            std::memcpy(plain + done, target, count);
    }
}

bool FitsOffset(int64_t offset, uint32_t limit)
{
    return offset >= 0 && offset < static_cast<int64_t>(limit);
}

tScrAddress EngineAddressAt(const tRange& range, int64_t offset)
{
    return FitsOffset(offset, range.spots) ? MakeEngineAddress(range.first + static_cast<uint32_t>(offset))
                                           : kNullAddress;
}
} // namespace

tScrAddress ScrStackAddress(cState* state, int wordIndex)
{
    if (!state || wordIndex < 0) return kNullAddress;
    return Owners().RangeOf(state).At(static_cast<uint32_t>(wordIndex));
}

tScrAddress ScrStackAddress(const cVMStackAcc& position)
{
    if (position.IsNull()) return kNullAddress;
    return ScrStackAddress(position.stack->GetOwner(), position.AbsoluteIndex());
}

tScrAddress ScrEngineAddress(cBaseClass* object, int byteOffset)
{
    if (!object || byteOffset < 0) return kNullAddress;
    const uint32_t id = Owners().RangeOf(object);
    return id ? EngineAddressAt(Owners().Get(id), byteOffset) : kNullAddress;
}

tScrAddress ScrStaticAddress(int staticIndex, int byteOffset)
{
    if (staticIndex < 0 || staticIndex > static_cast<int>(kAddressStaticMask) ||
        !FitsOffset(byteOffset, kAddressStaticOffsetMask + 1))
        return kNullAddress;
    return MakeStaticAddress(static_cast<uint32_t>(staticIndex), static_cast<uint32_t>(byteOffset));
}

tScrAddress ScrAddressAdvance(tScrAddress address, int words)
{
    if (!IsAddressWord(address)) return kNullAddress;
    const int kind = AddressKind(address);
    if (kind == SCR_ADDR_STATIC)
    {
        const int64_t offset = int64_t{address & kAddressStaticOffsetMask} + int64_t{words} * 4;
        if (!FitsOffset(offset, kAddressStaticOffsetMask + 1)) return kNullAddress;
        return (address & ~kAddressStaticOffsetMask) | static_cast<uint32_t>(offset);
    }
    const tRange* range = kind == SCR_ADDR_UNUSED ? nullptr : Owners().Find(address, kind);
    // A stale word stays itself, so that it still reads as stale.
    if (!range) return kind == SCR_ADDR_UNUSED ? kNullAddress : address;
    const int64_t spot = int64_t{AddressSpot(address) - range->first};
    if (kind == SCR_ADDR_ENGINE) return EngineAddressAt(*range, spot + int64_t{words} * 4);
    // Through the context's current range, which names every word an older one does.
    const int64_t index = spot + words;
    return FitsOffset(index, kVMStackMaxWords) ? ScrStackAddress(range->state, static_cast<int>(index))
                                               : kNullAddress;
}

eScrAddressFault ScrAddressRead(tScrAddress address, void* out, int bytes)
{
    tPlace place;
    const eScrAddressFault fault = FindPlace(address, bytes, place);
    if (fault != SCR_ADDR_OK) return fault;
    if (place.stack)
        CopyStackWords(place.stack, place.word, static_cast<unsigned char*>(out), bytes, false);
    else
        std::memcpy(out, place.bytes, static_cast<size_t>(bytes));
    return SCR_ADDR_OK;
}

eScrAddressFault ScrAddressWrite(tScrAddress address, const void* in, int bytes)
{
    tPlace place;
    const eScrAddressFault fault = FindPlace(address, bytes, place);
    if (fault != SCR_ADDR_OK) return fault;
    if (place.readOnly) return SCR_ADDR_READ_ONLY;
    auto* source = const_cast<unsigned char*>(static_cast<const unsigned char*>(in));
    if (place.stack)
        CopyStackWords(place.stack, place.word, source, bytes, true);
    else
        std::memcpy(place.bytes, source, static_cast<size_t>(bytes));
    return SCR_ADDR_OK;
}

uint32_t* ScrAddressStackWord(tScrAddress address)
{
    if (!IsAddressWord(address) || AddressKind(address) != SCR_ADDR_STACK) return nullptr;
    tPlace place;
    if (FindStackPlace(address, 4, place) != SCR_ADDR_OK) return nullptr;
    return place.stack->WordIfAttached(place.word);
}

eScrAddressFault ScrAddressPosition(tScrAddress address, cVMStackAcc& position)
{
    tPlace place;
    const eScrAddressFault fault = FindPlace(address, 4, place);
    if (fault != SCR_ADDR_OK) return fault;
    if (!place.stack) return SCR_ADDR_MALFORMED;
    const int size = place.stack->GetBlockSize();
    position.block = place.stack->BlockAt(place.word / size);
    position.index = place.word % size;
    position.stack = place.stack;
    return SCR_ADDR_OK;
}

const char* ScrAddressFaultText(eScrAddressFault fault)
{
    switch (fault)
    {
    case SCR_ADDR_OK:
        return "valid";
    case SCR_ADDR_NULL:
        return "null address";
    case SCR_ADDR_MALFORMED:
        return "not an address";
    case SCR_ADDR_STALE:
        return "its owner has gone";
    case SCR_ADDR_OUT_OF_RANGE:
        return "outside its owner";
    case SCR_ADDR_READ_ONLY:
        return "a constant";
    }
    return "unknown";
}

void ScrReportAddressFault(tScrAddress address, eScrAddressFault fault)
{
    cDebugSystem::SendToLog(kScriptChannel, "Invalid script address 0x%08X: %s\n", address,
                            ScrAddressFaultText(fault));
}

void ScrForgetAddressOwner(cState* state)
{
    Owners().Forget(state);
}

void ScrCoverStack(cState* state)
{
    if (!state->m_addressRange.IsNull()) Owners().Cover(state);
}

int ScrAddressOwnersLive()
{
    return Owners().Live();
}

void ScrLimitStackAddressSpace(uint32_t words)
{
    Owners().LimitStackSpace(words);
}
