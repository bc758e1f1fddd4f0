// Texts the entity code copies into blocks of the engine's heap (cDebugSystem::SafeFree frees them).
#pragma once

#include "quorblet/debug_system.h"

#include <cstring>

inline char* CopyEntityText(const char* text)
{
    const size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(cDebugSystem::SafeMalloc(int(length)));
    std::memcpy(copy, text, length);
    return copy;
}

// Frees a block of the engine's heap (none is fine) and forgets it.
template <class T> void FreeEntityBlock(T*& block)
{
    if (block) cDebugSystem::SafeFree(block);
    block = nullptr;
}
