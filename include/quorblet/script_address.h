// Address words: how a 32-bit script word names a place in memory.
//
// A script word never holds a pointer. Where the machine needs an address (a word of any
// context's data stack, an object's script variable, a member of an engine object, an exported
// static, a variable found by name, an "out" parameter) it uses an address word:
//
//     bit  31     1: an address (every other nonzero word with bit 31 clear is malformed)
//     bits 29-30  kind: 0 data-stack word, 1 engine-object byte, 2 static-variable byte, 3 unused
//     bits 16-28  owner: an address id (stack, engine) or the static's position in m_stVar
//     bits 0-15   offset: a word index in the stack, or a byte offset in the object or static
//
// Word 0 is the null address. Instruction pointers stay below bit 31 and the stop value has the
// unused kind, so call-stack words tell addresses from code positions by the top bit alone.
//
// Owners of kinds 0 and 1 (contexts and engine objects) take an address id (1 .. 8191) the first
// time an address into them is made and keep it while they live; ids are handed out round-robin,
// so an id comes back only after every other id was handed out since. A context gives its id back
// when it is destroyed; an engine object's id is reclaimed once its handle has gone stale.
//
// Every use resolves through ScrAddressRead / ScrAddressWrite / ScrAddressPosition: the kind
// must match the owner's, the owner must be alive, and the whole access must lie inside it:
// attached stack words (O(1)); one exported variable of the engine object, never the rest of it
// such as its function table pointer (a walk of the class's short variable lists); the static's
// extent (O(1)). Data-stack words are copied word by word, so an access that straddles two stack
// blocks reaches the right words.
// Constants are read-only. A failed resolve touches nothing and returns why; the caller reports it
// as a run-time error. Addresses survive a latent wait (owners keep their ids). A saved context
// gets a new id when it is loaded: the loader maps old ids to new ones for the machine's own words
// (saved positions and call-stack positions); an address held in a plain data word is not
// translated and reads as stale after a load, never as memory.
#pragma once

#include "quorblet/script_stack.h"

#include <cstdint>

class cBaseClass;
class cState;

using tScrAddress = uint32_t;

constexpr tScrAddress kNullAddress = 0;
constexpr uint32_t kAddressMarker = 0x80000000u;
constexpr int kAddressKindShift = 29;
constexpr int kAddressOwnerShift = 16;
constexpr uint32_t kAddressOwnerMask = 0x1FFF;
constexpr uint32_t kAddressOffsetMask = 0xFFFF;
constexpr int kAddressMaxIds = static_cast<int>(kAddressOwnerMask); // ids 1 .. 8191

enum eScrAddressKind
{
    SCR_ADDR_STACK = 0,
    SCR_ADDR_ENGINE = 1,
    SCR_ADDR_STATIC = 2,
};

// Why an address word could not be used.
enum eScrAddressFault
{
    SCR_ADDR_OK = 0,
    SCR_ADDR_NULL,         // the null address
    SCR_ADDR_MALFORMED,    // not an address word, or an unused kind
    SCR_ADDR_STALE,        // its owner has gone (or the id now names an owner of another kind)
    SCR_ADDR_OUT_OF_RANGE, // the access does not lie inside the owner
    SCR_ADDR_READ_ONLY,    // a write to a constant
};

constexpr tScrAddress MakeAddress(int kind, uint32_t owner, uint32_t offset)
{
    return kAddressMarker | static_cast<uint32_t>(kind) << kAddressKindShift |
           (owner & kAddressOwnerMask) << kAddressOwnerShift | (offset & kAddressOffsetMask);
}
constexpr bool IsAddressWord(uint32_t word)
{
    return (word & kAddressMarker) != 0;
}
constexpr int AddressKind(tScrAddress address)
{
    return static_cast<int>(address >> kAddressKindShift & 3);
}
constexpr uint32_t AddressOwner(tScrAddress address)
{
    return address >> kAddressOwnerShift & kAddressOwnerMask;
}
constexpr uint32_t AddressOffset(tScrAddress address)
{
    return address & kAddressOffsetMask;
}

// Makers; each gives the null address when the place cannot be named (no owner, an offset beyond
// 16 bits, no address id left).
tScrAddress ScrStackAddress(cState* state, int wordIndex);
tScrAddress ScrStackAddress(const cVMStackAcc& position);
tScrAddress ScrEngineAddress(cBaseClass* object, int byteOffset);
tScrAddress ScrStaticAddress(int staticIndex, int byteOffset);
// The address `words` words further (4 bytes each for engine and static kinds); null when the
// offset leaves its 16 bits. Nothing is checked against the owner until the address is used.
tScrAddress ScrAddressAdvance(tScrAddress address, int words);

// The checked path: copies `bytes` bytes from or to the place the address names.
eScrAddressFault ScrAddressRead(tScrAddress address, void* out, int bytes);
eScrAddressFault ScrAddressWrite(tScrAddress address, const void* in, int bytes);
// The word a data-stack address names, checked like a 4-byte read or write; null for any other
// address and for every fault (the caller then takes ScrAddressRead / ScrAddressWrite, which say why).
uint32_t* ScrAddressStackWord(tScrAddress address);
// The stack position a data-stack address names (its word must be attached).
eScrAddressFault ScrAddressPosition(tScrAddress address, cVMStackAcc& position);

const char* ScrAddressFaultText(eScrAddressFault fault);
// Logs "Invalid script address 0x%08X: <why>" on the "SCRIPT" channel.
void ScrReportAddressFault(tScrAddress address, eScrAddressFault fault);

// Called by a context as it is destroyed: its id is free again and its addresses are stale.
void ScrForgetAddressOwner(cState* state);
// Live address ids (contexts and engine objects), for tests and statistics.
int ScrAddressIdsInUse();
