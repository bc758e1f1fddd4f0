// cScrStrings: the string store. Script words hold strings as checked handles (script_handle.h);
// the store owns a tracked copy of each string until its handle is released.
#pragma once

#include "quorblet/script_handle.h"

class cScrStrings
{
public:
    // A handle for a copy of the text; null text gives the null handle (the empty string).
    static tScrHandle Store(const char* text);
    // The text, or null for the null handle and for a released handle.
    static const char* Get(tScrHandle handle);
    // Frees the copy; the handle and all its copies read as null from now on.
    static void Release(tScrHandle handle);
    static int GetLiveCount();
};
