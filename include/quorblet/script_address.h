// Address words: how a 32-bit script word names a place in memory.
//
// A script word never holds a pointer. Where the machine needs an address (a word of any
// context's data stack, an object's script variable, a member of an engine object, an exported
// static, a variable found by name, an "out" parameter) it uses an address word:
//
//     bits 31-30  10    data-stack word: bits 0-29 a word of the stack address space (2^30 words)
//     bits 31-29  110   engine-object byte: bits 0-28 a byte of the engine address space (2^29)
//     bits 31-28  1110  static-variable byte: bits 15-27 the static's position in m_stVar, bits
//                       0-14 the byte offset in it
//     bits 31-28  1111  unused (the stop value); every nonzero word with bit 31 clear is malformed
//
// Word 0 is the null address. Instruction pointers stay below bit 31, so call-stack words tell
// addresses from code positions by the top bit alone.
//
// Owners of the first two kinds (contexts and engine objects) take a range of their address
// space the first time an address into them is made: word i of a data stack is `base + i`, byte
// b of an engine object `base + b`. Ranges are handed out from the space as needed, so the number
// of owners is bounded only by the space itself (about 4 million contexts with room for 256 words,
// more than the object table holds). A context's range always covers every attached word of its
// data stack: when the stack grows past it, the context takes a larger range and keeps the old
// one, so words made before still name the same words.
//
// Stale words: when a context is destroyed or an engine object's handle goes stale, its ranges
// die at once (every word into them reads as stale) and are not handed out again until a sweep
// has found that no word of script memory names them. A sweep runs only when the space has no
// free run left; it reads every attached word of every script stack, every static variable and
// every exported variable of every live engine object. So a stale word held in script memory
// never resolves into another owner, however many owners come after. The limit: a word kept only
// in native memory (a C++ variable of the game) across a sweep is not seen; such code must not
// keep an address word beyond the owner's life.
//
// Every use resolves through ScrAddressRead / ScrAddressWrite / ScrAddressPosition: the kind
// must match the owner's, the owner must be alive, and the whole access must lie inside it:
// attached stack words (O(1)); one exported variable of the engine object, never the rest of it
// such as its function table pointer (a walk of the class's short variable lists); the static's
// extent (O(1)). Data-stack words are copied word by word, so an access that straddles two stack
// blocks reaches the right words.
// Constants are read-only. A failed resolve touches nothing and returns why; the caller reports it
// as a run-time error. Addresses survive a latent wait (owners keep their ranges). A saved context
// gets a new range when it is loaded: the loader maps old words to new ones for the machine's own
// words (saved positions and call-stack positions); an address held in a plain data word is not
// translated and reads as stale after a load, never as memory.
#pragma once

#include "quorblet/script_stack.h"

#include <cstdint>

class cBaseClass;
class cState;

using tScrAddress = uint32_t;

constexpr tScrAddress kNullAddress = 0;
constexpr uint32_t kAddressMarker = 0x80000000u;
constexpr uint32_t kStackAddressWords = 1u << 30;  // the stack address space, in words
constexpr uint32_t kEngineAddressBytes = 1u << 29; // the engine address space, in bytes
constexpr int kAddressStaticShift = 15;
constexpr uint32_t kAddressStaticMask = 0x1FFF; // static positions 0 .. 8191
constexpr uint32_t kAddressStaticOffsetMask = 0x7FFF;
// Largest byte offset an engine address may have (the objects are far smaller).
constexpr uint32_t kAddressMaxEngineOffset = kEngineAddressBytes - 1;

enum eScrAddressKind
{
    SCR_ADDR_STACK = 0,
    SCR_ADDR_ENGINE = 1,
    SCR_ADDR_STATIC = 2,
    SCR_ADDR_UNUSED = 3,
};

// Why an address word could not be used.
enum eScrAddressFault
{
    SCR_ADDR_OK = 0,
    SCR_ADDR_NULL,         // the null address
    SCR_ADDR_MALFORMED,    // not an address word, or the unused kind
    SCR_ADDR_STALE,        // its owner has gone (or never was)
    SCR_ADDR_OUT_OF_RANGE, // the access does not lie inside the owner
    SCR_ADDR_READ_ONLY,    // a write to a constant
};

constexpr bool IsAddressWord(uint32_t word)
{
    return (word & kAddressMarker) != 0;
}
// The kind of an address word (bit 31 set).
constexpr int AddressKind(tScrAddress address)
{
    if ((address & 0x40000000u) == 0) return SCR_ADDR_STACK;
    if ((address & 0x20000000u) == 0) return SCR_ADDR_ENGINE;
    return (address & 0x10000000u) == 0 ? SCR_ADDR_STATIC : SCR_ADDR_UNUSED;
}
// The word or byte of its kind's address space that a stack or engine address names.
constexpr uint32_t AddressSpot(tScrAddress address)
{
    return address &
           (AddressKind(address) == SCR_ADDR_STACK ? kStackAddressWords - 1 : kEngineAddressBytes - 1);
}
constexpr tScrAddress MakeStackAddress(uint32_t spot)
{
    return kAddressMarker | (spot & (kStackAddressWords - 1));
}
constexpr tScrAddress MakeEngineAddress(uint32_t spot)
{
    return 0xC0000000u | (spot & (kEngineAddressBytes - 1));
}
constexpr tScrAddress MakeStaticAddress(uint32_t staticIndex, uint32_t offset)
{
    return 0xE0000000u | (staticIndex & kAddressStaticMask) << kAddressStaticShift |
           (offset & kAddressStaticOffsetMask);
}

// The address words of a context's data stack: word i is `base + i` for i < words. Null (base 0)
// until an address into the stack is first made. Inline: the run loop makes and reads these.
struct tScrStackRange
{
    uint32_t base = kNullAddress;
    uint32_t words = 0;

    bool IsNull() const { return base == kNullAddress; }
    // The address of word i; null when the range does not name it.
    tScrAddress At(uint32_t i) const { return base && i < words ? base + i : kNullAddress; }
    // The word index an address names in this range; -1 when it names none of its words.
    int IndexOf(tScrAddress address) const
    {
        const uint32_t k = address - base;
        return base && k < words ? static_cast<int>(k) : -1;
    }
};

// Makers; each gives the null address when the place cannot be named (no owner, an offset beyond
// the owner's range or the static's 15 bits, no room left in the address space).
tScrAddress ScrStackAddress(cState* state, int wordIndex);
tScrAddress ScrStackAddress(const cVMStackAcc& position);
tScrAddress ScrEngineAddress(cBaseClass* object, int byteOffset);
tScrAddress ScrStaticAddress(int staticIndex, int byteOffset);
// The address `words` words further (4 bytes each for engine and static kinds); null when it
// leaves the owner's range (the static's 15 bits). Nothing else is checked until it is used.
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

// Called by a context as it is destroyed: its ranges die and its addresses are stale.
void ScrForgetAddressOwner(cState* state);
// Called by a data stack that grew: a context whose range no longer covers every attached word
// takes a larger one (the old range still names its words).
void ScrCoverStack(cState* state);
// Live address owners (contexts and engine objects), for tests and statistics.
int ScrAddressOwnersLive();
// Caps where new stack ranges are placed at the first `words` words of the space (0: the whole
// space), so that tests reach the sweep in bounded time. Ranges already placed stay.
void ScrLimitStackAddressSpace(uint32_t words);
