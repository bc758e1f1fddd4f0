// Address words: the owner id table and the checked resolve path (see script_address.h).
#include "quorblet/script_address.h"

#include "quorblet/class_manager.h"
#include "quorblet/debug_system.h"
#include "quorblet/script_export.h"
#include "quorblet/script_object.h"
#include "quorblet/script_state.h"
#include "quorblet/script_types.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

namespace
{
// One address id: the context or the engine object (by handle) it belongs to.
struct tOwner
{
    int kind = -1; // -1: free
    cState* state = nullptr;
    tScrHandle object = kNullHandle;
};

// Ids 1 .. kAddressMaxIds, handed out round-robin.
class cOwnerTable
{
public:
    uint32_t IdOf(cState* state)
    {
        if (state->m_addressId) return state->m_addressId;
        const uint32_t id = Take(tOwner{SCR_ADDR_STACK, state, kNullHandle});
        state->m_addressId = static_cast<uint16_t>(id);
        return id;
    }

    uint32_t IdOf(const cBaseClass* object)
    {
        const tScrHandle handle = object->GetHandle();
        if (auto found = m_objectIds.find(handle); found != m_objectIds.end()) return found->second;
        const uint32_t id = Take(tOwner{SCR_ADDR_ENGINE, nullptr, handle});
        if (id) m_objectIds[handle] = id;
        return id;
    }

    void Forget(cState* state)
    {
        if (!state->m_addressId) return;
        m_owners[state->m_addressId] = tOwner{};
        state->m_addressId = 0;
    }

    const tOwner& Get(uint32_t id) const { return m_owners[id]; }

    int InUse() const
    {
        return static_cast<int>(std::count_if(m_owners.begin() + 1, m_owners.end(),
                                              [](const tOwner& owner) { return owner.kind >= 0; }));
    }

private:
    // A free id, reclaiming the ids of engine objects that have gone; 0 when none is left.
    uint32_t Take(const tOwner& owner)
    {
        for (int tried = 0; tried < kAddressMaxIds; ++tried)
        {
            m_cursor = m_cursor % kAddressMaxIds + 1;
            tOwner& slot = m_owners[m_cursor];
            if (slot.kind == SCR_ADDR_ENGINE && !cBaseClass::FromHandle(slot.object))
            {
                m_objectIds.erase(slot.object);
                slot = tOwner{};
            }
            if (slot.kind < 0)
            {
                slot = owner;
                return m_cursor;
            }
        }
        cDebugSystem::SendToLog(kScriptChannel, "No script address id left\n");
        return 0;
    }

    std::array<tOwner, kAddressMaxIds + 1> m_owners{};
    std::unordered_map<tScrHandle, uint32_t> m_objectIds;
    uint32_t m_cursor = 0;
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
    const tOwner& owner = Owners().Get(AddressOwner(address));
    if (owner.kind != SCR_ADDR_STACK || !owner.state->m_data) return SCR_ADDR_STALE;
    cVMStack* stack = owner.state->m_data;
    if (!InRange(AddressOffset(address) * 4, bytes, stack->GetCapacity() * 4)) return SCR_ADDR_OUT_OF_RANGE;
    place.stack = stack;
    place.word = static_cast<int>(AddressOffset(address));
    return SCR_ADDR_OK;
}

// Bytes a variable of the key's type holds.
int VariableExtent(const cExportKey* key)
{
    if (key->m_type == SCR_TYPE_SHORT) return 2;
    const int words = ScrTypeWords(key->m_type);
    return words > 0 ? words * 4 : 4;
}

// Whether the bytes lie inside one exported variable of the object's class or its bases: the
// rest of an engine object (its function table pointer above all) is not script memory.
bool InExportedVariable(const cBaseClass* object, uint32_t offset, int bytes)
{
    for (const cClassReplicator* record = object->GetManager(); record; record = record->base)
    {
        const cList<cExportKey*>* variables = record->exportInf ? record->exportInf->m_variables : nullptr;
        for (int i = 0; variables && i < variables->Count(); ++i)
        {
            const cExportKey* key = (*variables)[i];
            if (key->m_index >= 0 && offset >= static_cast<uint32_t>(key->m_index) &&
                InRange(offset - static_cast<uint32_t>(key->m_index), bytes, VariableExtent(key)))
                return true;
        }
    }
    return false;
}

eScrAddressFault FindEnginePlace(tScrAddress address, int bytes, tPlace& place)
{
    const tOwner& owner = Owners().Get(AddressOwner(address));
    cBaseClass* object = owner.kind == SCR_ADDR_ENGINE ? cBaseClass::FromHandle(owner.object) : nullptr;
    if (!object) return SCR_ADDR_STALE;
    if (!InRange(AddressOffset(address), bytes, object->GetManager()->objectSize) ||
        !InExportedVariable(object, AddressOffset(address), bytes))
        return SCR_ADDR_OUT_OF_RANGE;
    place.bytes = reinterpret_cast<unsigned char*>(object) + AddressOffset(address);
    return SCR_ADDR_OK;
}

eScrAddressFault FindStaticPlace(tScrAddress address, int bytes, tPlace& place)
{
    const cList<cExportKey*>* statics = cClassManager::m_stVar;
    const int index = static_cast<int>(AddressOwner(address));
    const cExportKey* key = statics && index < statics->Count() ? (*statics)[index] : nullptr;
    if (!key) return SCR_ADDR_STALE;
    // A constant keeps its value words in its list; a variable lives at its address.
    const bool constant = !key->m_address;
    const int extent = constant ? std::max(key->m_count, 0) * 4 : VariableExtent(key);
    unsigned char* base =
        static_cast<unsigned char*>(constant ? static_cast<void*>(key->m_list) : key->m_address);
    if (!base || !InRange(AddressOffset(address), bytes, extent)) return SCR_ADDR_OUT_OF_RANGE;
    place.bytes = base + AddressOffset(address);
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

bool FitsOffset(int64_t offset)
{
    return offset >= 0 && offset <= static_cast<int64_t>(kAddressOffsetMask);
}
} // namespace

tScrAddress ScrStackAddress(cState* state, int wordIndex)
{
    if (!state || !FitsOffset(wordIndex)) return kNullAddress;
    const uint32_t id = Owners().IdOf(state);
    return id ? MakeAddress(SCR_ADDR_STACK, id, static_cast<uint32_t>(wordIndex)) : kNullAddress;
}

tScrAddress ScrStackAddress(const cVMStackAcc& position)
{
    if (position.IsNull()) return kNullAddress;
    return ScrStackAddress(position.stack->GetOwner(), position.AbsoluteIndex());
}

tScrAddress ScrEngineAddress(cBaseClass* object, int byteOffset)
{
    if (!object || !FitsOffset(byteOffset)) return kNullAddress;
    const uint32_t id = Owners().IdOf(object);
    return id ? MakeAddress(SCR_ADDR_ENGINE, id, static_cast<uint32_t>(byteOffset)) : kNullAddress;
}

tScrAddress ScrStaticAddress(int staticIndex, int byteOffset)
{
    if (staticIndex < 0 || staticIndex > static_cast<int>(kAddressOwnerMask) || !FitsOffset(byteOffset))
        return kNullAddress;
    return MakeAddress(SCR_ADDR_STATIC, static_cast<uint32_t>(staticIndex),
                       static_cast<uint32_t>(byteOffset));
}

tScrAddress ScrAddressAdvance(tScrAddress address, int words)
{
    if (!IsAddressWord(address)) return kNullAddress;
    const int unit = AddressKind(address) == SCR_ADDR_STACK ? 1 : 4;
    const int64_t offset = static_cast<int64_t>(AddressOffset(address)) + static_cast<int64_t>(words) * unit;
    if (!FitsOffset(offset)) return kNullAddress;
    return (address & ~kAddressOffsetMask) | static_cast<uint32_t>(offset);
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

int ScrAddressIdsInUse()
{
    return Owners().InUse();
}
