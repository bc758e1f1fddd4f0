// Fuzzes the importers of exporter text; the first byte picks the format (skeleton, animation,
// sound track, mesh list). A text that imports must save as data-item text that reads back to
// the same text.
#include "quorblet/data_item_file_model.h"

#include "data_item_fuzz.h"

#include <cstddef>
#include <cstdint>

namespace
{
std::string Seed(cDataItemFile_Model::eExport kind, const char* text)
{
    return std::string(1, static_cast<char>(kind)) + text;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::DataItemFuzzInitialize({
        Seed(cDataItemFile_Model::EXPORT_SKEL,
             "3 BoneBipBody -1 Bip01 0 0 1 0 0 0 1 1 1 1 0.5 Bone 0 Spine 0 1 0 "
             "0 0 0 1 1 1 1 BoneTarget 1 Hand 1 0 0 0 0.7 0 0.7 2 2 2"),
        Seed(cDataItemFile_Model::EXPORT_ANIM,
             "1.5 1 0 0 30 AnimKeyframe Bip01 15 2 1 1 2 0 0 0 1 0 0 0 0 0 1 1 1 "
             "1 65535 0 AnimLight Lamp 3 Color 1 1 0 0 Radius 1 5 Vis 1 9"),
        Seed(cDataItemFile_Model::EXPORT_SOUND, "2 Step 30 2 0 on 30 off Bell 25 1 4 on"),
        Seed(cDataItemFile_Model::EXPORT_MESH,
             "2 MeshBlended Skin 2 2 1 Spine Head 0.7 0 1 0.2 0 1 0 0 0 0 0 1 0 "
             "0 1 0 0 0 0 1 1 0 0 1 1 MeshRigidPrelit Prop 1 0 Root 1 2 3 0 1 "
             "0 0.5 0.5 255 0 51"),
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const auto kind = static_cast<cDataItemFile_Model::eExport>(data[0] & 3);
    cDataItemFile_Model file;
    const auto* text = reinterpret_cast<const char*>(data + 1);
    if (!file.ImportText(kind, "fuzz.txt", text, static_cast<unsigned>(size - 1))) return 0;
    cDataItemFile_Model again;
    again.Declare(kind);
    test::ExpectSameTextAfterReadingBack(file, again);
    return 0;
}
