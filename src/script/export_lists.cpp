// Pooled lists of export keys.
#include "script/export_lists.h"

#include "quorblet/mem_pool.h"
#include "quorblet/script_export.h"
#include "script/script_constants.h"

namespace
{
// Makes and destroys lists of export keys out of one shared pool. A list owns its keys, so
// destroying it destroys them too.
QB_POOL_INIT_PRIORITY cMemFreeListAllocator g_keyListPool("cList<cExportKey *>", sizeof(cList<cExportKey*>),
                                                          32, 4);
} // namespace

cList<cExportKey*>* CreateExportKeyList()
{
    return PoolNew<cList<cExportKey*>>(g_keyListPool, script::kExportListCapacity, script::kExportListGrow);
}

void DestroyExportKeyList(cList<cExportKey*>*& keys)
{
    if (!keys) return;
    // The keys go first, while the list that holds their pointers is still there.
    for (int i = 0; i < keys->Count(); ++i)
        cExportKey::Destroy((*keys)[i]);
    PoolDelete(g_keyListPool, keys);
    // Clearing the caller's pointer makes a second call harmless.
    keys = nullptr;
}
