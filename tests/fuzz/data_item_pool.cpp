// Fuzzes the definition-pool file reader: a pool that reads must declare only keys whose items can
// be made, and save and read back to the same declarations.
#include "quorblet/data_item_def_pool.h"

#include "data_item_fuzz.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::DataItemFuzzInitialize({
        "defpool { type (name:\"vertex_pos\", count:3) { FLOAT FLOAT FLOAT } type (name:\"mesh\") { NODE } "
        "type (name:\"when\") { DATE STRING } type (name:\"none\") { } }",
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cDataItemDefPool pool;
    if (!pool.LoadText("fuzz.pool", reinterpret_cast<const char*>(data), static_cast<unsigned>(size)))
        return 0;
    for (int i = 0; i < pool.GetDefCount(); ++i)
    {
        cDataItem* item = pool.CreateItem(pool.GetDef(i)->szName);
        if (!item && pool.GetDef(i)->nTypes) __builtin_trap();
        delete item;
    }
    const std::string path = test::g_dataItemScratch->File("keys.pool");
    cDataItemDefPool again;
    if (!pool.Save(path.c_str()) || !again.Load(path.c_str()) || again.GetDefCount() != pool.GetDefCount())
        __builtin_trap();
    for (int i = 0; i < pool.GetDefCount(); ++i)
        if (std::memcmp(pool.GetDef(i), again.GetDef(i), sizeof(tDataItemDef)) != 0) __builtin_trap();
    return 0;
}
