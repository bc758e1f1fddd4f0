// Importing an exporter's skeleton text: a bone count, then per bone its class, parent index,
// name, position, rotation, scale and, for the biped body, the pelvis.
#include "quorblet/data_item_file_model.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Whether the first row of the item holds exactly these values.
bool AllFieldsAre(const cDataItem& item, int fields, const float* values)
{
    // The comparison is exact, so a value that differs only by rounding keeps its item in the
    // file.
    for (int field = 0; field < fields; ++field)
        if (DataItemFloat(&item, field, 0) != values[field]) return false;
    return true;
}
} // namespace

int cDataItemFile_Model::ReadSkel()
{
    if (!StartImport(EXPORT_SKEL, "skeleton")) return 0;
    const int count = ScanInt();
    if (!CheckCount("bone", count, 1)) return 0;
    // Both arrays are indexed by bone order and let a later bone find its parent. The node
    // pointers do not own anything; the tree does.
    std::vector<cDataItemNode*> nodes(static_cast<size_t>(count));
    std::vector<int> depths(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        if (!ReadBone(i, nodes.data(), depths.data())) return 0;
    return 1;
}

int cDataItemFile_Model::ReadBone(int index, cDataItemNode** nodes, int* depths)
{
    static const float ZERO[4] = {0, 0, 0, 0};
    static const float IDENTITY[4] = {0, 0, 0, 1};
    static const float ONE[3] = {1, 1, 1};
    auto node = Make<cDataItemNode>("node");
    const char* token = ScanName("bone class", 1);
    if (!token) return 0;
    const std::string boneClass = token;
    // A plain "Bone" is the default and stored without a class item.
    if (boneClass != "Bone")
    {
        auto item = Make<cDataItemLiteral>("class");
        item->Set(boneClass.c_str(), 0);
        node->Add(item.release());
    }
    const int parent = ScanInt();
    const char* name = Failed() ? nullptr : ScanName("bone name", 0);
    if (!name) return 0;
    node->SetUserName(name);
    const struct
    {
        const char* key;
        int fields;
        const float* omitted;
    } transforms[] = {{"position", 3, ZERO}, {"rotation", 4, IDENTITY}, {"scale", 3, ONE}};
    for (const auto& transform : transforms)
    {
        std::unique_ptr<cDataItem> item(LoadCustomFloat(transform.key, 1, transform.fields));
        if (!item) return 0;
        // A transform equal to its neutral value is read but left out: position 0 0 0, rotation 0
        // 0 0 1 or scale 1 1 1.
        if (!AllFieldsAre(*item, transform.fields, transform.omitted)) node->Add(item.release());
    }
    if (boneClass == "BoneBipBody")
    {
        cDataItemFloat* pelvis = LoadFloat("pelvis", 1);
        if (!pelvis) return 0;
        node->Add(pelvis);
    }
    // A parent has to come earlier in the list. With index 3, parents 0 to 2 are used, while -1, 3
    // or 7 put the bone under the data root.
    const bool underBone = parent >= 0 && parent < index;
    depths[index] = underBone ? depths[parent] + 1 : 1;
    // Bones under the root have depth 1, so the deepest accepted bone is at MAX_DEPTH - 1.
    if (depths[index] >= MAX_DEPTH)
        return Trace(TRACE_ERROR, "bone '%s' nested deeper than %d", node->GetUserName(), MAX_DEPTH), 0;
    // Noted before release() empties the local pointer; the node then lives on in the tree for its
    // children to attach to.
    nodes[index] = node.get();
    (underBone ? nodes[parent] : GetDataRoot())->Add(node.release());
    return 1;
}
