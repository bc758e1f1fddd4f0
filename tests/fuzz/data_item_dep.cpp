// Fuzzes the reading of build-dependency files and their verification: groups are looked up by
// their root path and verified, nested groups included; the tree writes back to the same text.
#include "quorblet/data_item_file_dep.h"

#include "data_item_fuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The inner group holds a target_file and no root_file, so the seed covers nesting as well as
    // a group without a root entry.
    test::DataItemFuzzInitialize({
        "dependencies\n{\n\tdep_version\t{\t3 }\n\tdep_group\n\t{\n"
        "\t\troot_file\t{\t2006/07/22 11:00:00\t\"hero.max\" }\n"
        "\t\tsource_file\t{\t1970/01/01 01:00:00\t\"skin.tga\" }\n"
        "\t\tdep_group\n\t\t{\n\t\t\ttarget_file\t{\t2006/07/22 11:00:00\t\"hero.model\" }\n\t\t}\n\t}\n}\n",
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cDataItemFile_Dep file;
    if (!file.LoadText("fuzz.dep", reinterpret_cast<const char*>(data), static_cast<unsigned>(size)))
        return 0;
    const cDataItemNode& root = *file.GetDataRoot();
    cDataItemFile_Dep::VerifyGroup(root);
    for (int i = 0; i < root.GetItemCount(); ++i)
    {
        const cDataItem* child = root.Get(i);
        // The cast to a node is made only after IsGroup has accepted the child. Other children,
        // such as dep_version in the seed, leave source null and skip both checks below.
        const cDataItem* source =
            cDataItemFile_Dep::IsGroup(child)
                ? cDataItemFile_Dep::GetSourceRoot(*static_cast<const cDataItemNode*>(child))
                : nullptr;
        // Value 1 is the path, since value 0 of a file entry is its date: for the seed's root_file
        // this gives hero.max.
        const char* path = source ? DataItemText(source, 1, 0) : nullptr;
        // Any group found will do, as two groups may name the same root path; the next check asks
        // this very child for the file.
        if (path && cDataItemFile_Dep::GetGroup(root, path) == nullptr) __builtin_trap();
        if (path && !cDataItemFile_Dep::GetFileItem(*static_cast<const cDataItemNode*>(child), path))
            __builtin_trap();
    }
    // The second tree starts empty, so the text it saves can come only from what the first one
    // wrote.
    cDataItemFile_Dep again;
    test::ExpectSameTextAfterReadingBack(file, again);
    return 0;
}
