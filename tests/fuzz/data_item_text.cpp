// Fuzzes the data-item text reader with the keys of the mesh, skeleton and animation formats: a
// text that reads must write back and read again to the very same text.
#include "quorblet/data_item_file_model.h"

#include "data_item_fuzz.h"

#include <cstddef>
#include <cstdint>

namespace
{
void Declare(cDataItemFile_Model& file)
{
    file.DeclareMesh();
    file.DeclareSkel();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::DataItemFuzzInitialize({
        "lod (name:\"hero\", count:2)\n{\n\tauthor\t{\t2006/08/22 10:00:00\t\"host\" }\n\tmesh\n\t{\n"
        "\t\tshader\t{\tHeroSkin }\n\t\tbone (count:2)\t{\tBip01 Bip01_Head }\n"
        "\t\tvertex_weight_indexed (count:2, width:2)\n\t\t{\n\t\t\t0.7\t0\t0.3\t1\n\t\t\t1\t1\t0\t0\n\t\t}\n"
        "\t\tvertex_pos (count:2)\n\t\t{\n\t\t\t0\t1\t2\n\t\t\t-1e2\t0.5\t2.5\n\t\t}\n"
        "\t\ttriangle_indexed\t{\t0\t1\t0x1 }\n\t}\n}\n",
        "skeleton { node (name:\"Bip01\") { class { BoneBipBody } pelvis { 1.5 } /* c */ "
        "node (name:\"Spine\") { limb_info { \"a\" \"b\" \"c\" 1 2 3 4 } } } }",
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cDataItemFile_Model file;
    Declare(file);
    if (!file.LoadText("fuzz.txt", reinterpret_cast<const char*>(data), static_cast<unsigned>(size)))
        return 0;
    cDataItemFile_Model again;
    Declare(again);
    test::ExpectSameTextAfterReadingBack(file, again);
    return 0;
}
