// The part of a saved object that the first save layout had no room for: its name, its place in
// the container tree, its engine part (the wait, its target, the life time) and, when its script
// waits, the suspended routine. It travels in the call-word area of the object's state block,
// which older readers read and skip, behind a magic word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A word of a suspended routine: a plain value, an address of the object's own data stack (kept
// as the word index it names) or an address of anything else (which cannot outlive the save).
enum eScrTailWord : uint32_t
{
    TAIL_VALUE = 0,
    TAIL_OWN_ADDRESS = 1,
    TAIL_FOREIGN_ADDRESS = 2,
};

struct tScrTailWord
{
    uint32_t kind = TAIL_VALUE;
    uint32_t value = 0;
};

// A string variable of the suspended routine, by its word index and text.
struct tScrTailString
{
    int index = 0;
    std::string text;
};

struct tScrSaveTail
{
    static constexpr int kNoParent = -2;
    static constexpr int kGlobals = -1;

    bool named = false;
    std::string name;
    bool container = false;      // listed among the class manager's containers
    int parent = kNoParent;      // saved sequence number of the owning container, or kGlobals
    std::vector<uint8_t> engine; // the engine object's own save data (script classes only)
    // The suspended routine: resume point, saved positions as word indices, the data words above
    // the object's own and the whole call stack.
    bool suspended = false;
    uint32_t resume = 0;
    int objectPos = -1;
    int framePos = -1;
    std::vector<tScrTailWord> data;
    std::vector<tScrTailWord> call;
    std::vector<tScrTailString> strings;
};

constexpr uint32_t kScrSaveTailMagic = 0x31544F51; // "QOT1"
// Longest object name a save carries.
constexpr int kScrSaveTailMaxName = 1023;

std::vector<uint32_t> ScrEncodeSaveTail(const tScrSaveTail& tail);
// Words of a call-word area: not a tail (no magic) gives false with `found` false; a tail that
// does not parse exactly gives false with `found` true.
bool ScrDecodeSaveTail(const std::vector<uint32_t>& words, tScrSaveTail& tail, bool& found);
