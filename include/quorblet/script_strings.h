// cScrStrings: the string store. Script words hold strings as checked handles (script_handle.h);
// the store owns a tracked block for each string until its handle is released.
//
// A block has a capacity (its size in bytes); every byte after the text's terminating zero is
// kept at zero. Assigning to a string reuses its block when the text fits and keeps the handle,
// so every word holding the handle sees the new text; a block that must grow moves, but the
// handle stays. Constants (the string tables of loaded projects) are read-only: they are never
// changed in place, and Release leaves them alone (ReleaseConstant frees them).
// The substring results that point into an argument's text become copies with handles of their
// own, so a result never outlives or aliases its argument.
#pragma once

#include "quorblet/script_handle.h"

class cScrStrings
{
public:
    // A handle for a copy of the text (capacity length + 1); null text gives the null handle.
    static tScrHandle Store(const char* text);
    // A handle for a new zeroed block of `bytes` bytes (at least 1).
    static tScrHandle StoreBlock(int bytes);
    // A read-only copy of the text.
    static tScrHandle StoreConstant(const char* text);
    // The text, or null for the null handle and for a released handle.
    static const char* Get(tScrHandle handle);
    // The text for a change in place; null for constants and dead handles.
    static char* GetMutable(tScrHandle handle);
    // The text's length in bytes; 0 for null and dead handles.
    static int Length(tScrHandle handle);
    // Block size in bytes; 0 for null and dead handles.
    static int Capacity(tScrHandle handle);
    static bool IsConstant(tScrHandle handle);

    // String assignment: the value to store in the variable that held `target`. Null text
    // releases the target and gives null; a writable target whose block holds the text keeps its
    // block (cleared, then the text copied); a larger text moves the block, same handle; a null,
    // dead or constant target gets a new handle.
    static tScrHandle Assign(tScrHandle target, const char* text);
    // Appends the text (null changes nothing); the same rules for the result.
    static tScrHandle Append(tScrHandle target, const char* text);
    // Releases the target and gives a new zeroed block of count + 1 bytes (a negative count: 0).
    static tScrHandle Reserve(tScrHandle target, int count);
    // Writes the text into the target's block as it is, cut to its capacity with its zero byte;
    // nothing for a null, dead or constant target. Returns the bytes written without the zero.
    static int WriteCut(tScrHandle target, const char* text);

    // Frees the block; the handle and all its copies read as null from now on. Constants stay.
    static void Release(tScrHandle handle);
    static void ReleaseConstant(tScrHandle handle);
    // Frees every string but the constants: for a machine reset after code that may have written
    // handles where no scope tracks them.
    static void ReleaseAllVariables();
    static int GetLiveCount();
};
