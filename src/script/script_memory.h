// Release of tracked blocks that may not have been allocated.
#pragma once

#include "quorblet/debug_system.h"

// The tracked heap reports a null block as an error; many script blocks are optional.
inline void FreeIfSet(void* block)
{
    if (block) cDebugSystem::SafeFree(block);
}
