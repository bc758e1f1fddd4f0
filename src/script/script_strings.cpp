// The string store: tracked copies named by checked handles.
#include "quorblet/script_strings.h"

#include "quorblet/debug_system.h"
#include "script/script_memory.h"

namespace
{
// Constructed on first use, so that it outlives every user that came after it.
cHandleTable<char>& Table()
{
    static cHandleTable<char> table;
    return table;
}
} // namespace

tScrHandle cScrStrings::Store(const char* text)
{
    if (!text) return kNullHandle;
    char* copy = cDebugSystem::sstrdup_dbg(text);
    const tScrHandle handle = Table().Add(copy);
    if (handle == kNullHandle) FreeIfSet(copy);
    return handle;
}

const char* cScrStrings::Get(tScrHandle handle)
{
    return Table().Get(handle);
}

void cScrStrings::Release(tScrHandle handle)
{
    char* text = Table().Get(handle);
    if (!text) return;
    Table().Remove(handle);
    FreeIfSet(text);
}

int cScrStrings::GetLiveCount()
{
    return Table().GetLiveCount();
}
