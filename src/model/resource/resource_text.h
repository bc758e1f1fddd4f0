// Owned strings of the model resources: heap copies through the debug system, null for empty.
#pragma once

#include "quorblet/debug_system.h"

inline void SetResourceText(char*& text, const char* value)
{
    if (text) cDebugSystem::SafeFree(text);
    text = value && *value ? cDebugSystem::sstrdup_dbg(value) : nullptr;
}
