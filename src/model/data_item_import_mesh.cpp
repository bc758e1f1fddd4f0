// Importing an exporter's mesh list: a mesh count, then per mesh its type word and the layout of
// that type (shader, counts, bone names, vertex links, vertices, triangles).
#include "quorblet/data_item_file_model.h"

#include <cstring>
#include <string>

namespace
{
// Lighter links are stored with weight 0, which also covers a slightly negative remainder left by
// rounding.
constexpr float MIN_LINK_WEIGHT = 0.0001f;
constexpr float COLOR_SCALE = 0.003921569f; // 1/255

struct tLink
{
    float weight;
    int bone;
};

// The cast is unchecked: the caller must pass a column that the key declares as a float. SetInt
// expects an integer column in the same way.
void SetFloat(cDataItemCustom& item, int field, int row, float value)
{
    static_cast<cDataItemFloat*>(item.GetSubItem(field))->Set(value, row);
}

void SetInt(cDataItemCustom& item, int field, int row, int value)
{
    static_cast<cDataItemInt*>(item.GetSubItem(field))->Set(value, row);
}
} // namespace

int cDataItemFile_Model::ReadMesh()
{
    if (!StartImport(EXPORT_MESH, "lod")) return 0;
    const int count = ScanInt();
    if (!CheckCount("mesh", count, 1)) return 0;
    for (int i = 0; i < count; ++i)
    {
        const char* token = ScanToken();
        if (!token)
        {
            if (!Failed()) Trace(TRACE_ERROR, "premature EOF while expecting mesh %d of %d", i + 1, count);
            return 0;
        }
        const std::string type = token;
        Trace(TRACE_INFO, "mesh %d/%d type %s", i + 1, count, type.c_str());
        auto mesh = Make<cDataItemNode>("mesh");
        if (!ReadMeshOfType(*mesh, type.c_str())) return 0;
        // Each mesh is added once it is complete, so when a later one fails the earlier ones are
        // already in the tree.
        GetDataRoot()->Add(mesh.release());
    }
    return 1;
}

// Reads the numbers in the order in which the text holds them, with some present only for certain
// types. The scans must stay in this sequence, because each one takes whatever value comes next.
int cDataItemFile_Model::ReadMeshOfType(cDataItemNode& mesh, const char* type)
{
    const bool ps2 = std::strstr(type, "PS2") != nullptr;
    const bool blended = std::strncmp(type, "MeshBlended", 11) == 0;
    const bool known = std::strcmp(type, "MeshRigid") == 0 || std::strcmp(type, "MeshRigidPrelit") == 0 ||
                       std::strcmp(type, "MeshBlended") == 0 || std::strcmp(type, "MeshBlendedPrelit") == 0 ||
                       std::strcmp(type, "MeshRigidPS2") == 0 || std::strcmp(type, "MeshBlendedPS2") == 0;
    if (!known) return Trace(TRACE_ERROR, "invalid mesh type : '%s'", type), 0;
    int prelit = std::strstr(type, "Prelit") != nullptr;
    // PS2 types state in the text whether colours follow; the other types say so by "Prelit" in
    // their name.
    if (ps2) prelit = ScanInt() != 0;
    if (!LoadMeshShaderList(mesh, ps2 ? ScanInt() : 1)) return 0;
    // "MeshRigid" reads only the vertex and triangle counts, "MeshBlended" reads a bone count
    // before them and assumes 2 links, and "MeshBlendedPS2" reads the link count as well.
    const int links = ps2 && blended ? ScanInt() : 2;
    const int bones = blended ? ScanInt() : 1;
    const int vertices = ScanInt();
    const int triangles = ScanInt();
    // The chain follows the order of the lists in the text and stops at the first that fails.
    // Failed() covers the counts scanned just above.
    return !Failed() && LoadMeshBoneList(mesh, bones) &&
           (!blended || LoadMeshVertexLinkList(mesh, vertices, links)) &&
           LoadMeshVertexList(mesh, vertices, prelit) && LoadMeshTriangleList(mesh, triangles, ps2);
}

int cDataItemFile_Model::LoadMeshShaderList(cDataItemNode& mesh, int shaderCount)
{
    if (Failed()) return 0;
    // One shader is the only accepted count, so the single name read below completes the list.
    if (shaderCount != 1) return Trace(TRACE_ERROR, "invalid shader count %d", shaderCount), 0;
    const char* name = ScanName("shader", 1);
    if (!name) return 0;
    auto shader = Make<cDataItemLiteral>("shader");
    shader->Set(name, 0);
    mesh.Add(shader.release());
    return 1;
}

int cDataItemFile_Model::LoadMeshBoneList(cDataItemNode& mesh, int count)
{
    if (!CheckCount("bone", count, 1)) return 0;
    auto bones = Make<cDataItemLiteral>("bone");
    bones->SetItemCount(count);
    for (int i = 0; i < count; ++i)
    {
        const char* name = ScanName("bone name", 1);
        if (!name) return 0;
        bones->Set(name, i);
    }
    mesh.Add(bones.release());
    return 1;
}

// Each link but the last gives a weight and a bone; the last gives only a bone and receives what
// is left of 1. Links are sorted by weight before they are stored.
int cDataItemFile_Model::LoadMeshVertexLinkList(cDataItemNode& mesh, int vertexCount, int linksPerVertex)
{
    constexpr int MAX_LINKS = 64;
    if (linksPerVertex < 1 || linksPerVertex > MAX_LINKS)
        return Trace(TRACE_ERROR, "invalid links per vertex %d", linksPerVertex), 0;
    // A vertex with n links holds n bones and n - 1 weights, so 2 links take 3 values.
    if (!CheckCount("vertex link", vertexCount, 2 * linksPerVertex - 1)) return 0;
    auto item = Make<cDataItemCustom>("vertex_weight_indexed");
    // Repeats the declared pair once per link: 2 links give the columns weight, bone, weight,
    // bone.
    item->SetWidth(linksPerVertex);
    item->SetItemCount(vertexCount);
    tLink links[MAX_LINKS];
    for (int v = 0; v < vertexCount; ++v)
    {
        float remaining = 1.0f;
        for (int k = 0; k < linksPerVertex; ++k)
        {
            // Starts with the remainder, which stands only for the last link: after a weight of
            // 0.7 the second of two links gets about 0.3.
            tLink link{remaining, 0};
            if (k < linksPerVertex - 1)
            {
                link.weight = ScanFloat();
                // The weight is subtracted as read, before the cut-off below, so a tiny weight set
                // to 0 is not handed on to the last link.
                remaining -= link.weight;
            }
            if (link.weight < MIN_LINK_WEIGHT) link.weight = 0;
            link.bone = ScanInt();
            if (Failed()) return 0;
            // Heaviest first; a link goes before the first lighter one.
            int at = 0;
            // Equal weights are stepped over and so keep their text order. Weights of 0.2, 0.5 and
            // 0.3 end up as 0.5, 0.3, 0.2.
            while (at < k && links[at].weight >= link.weight)
                ++at;
            // Moves the k - at lighter links up by one. The highest slot written is k, which is
            // below MAX_LINKS.
            std::memmove(&links[at + 1], &links[at], sizeof(tLink) * static_cast<size_t>(k - at));
            links[at] = link;
        }
        // A single link has taken the untouched remainder of 1, so in effect this demands bone 0.
        if (linksPerVertex == 1 && (links[0].weight != 1.0f || links[0].bone != 0))
            return Trace(TRACE_ERROR, "invalid single bone mesh link: %f %d\n", links[0].weight,
                         links[0].bone),
                   0;
        for (int k = 0; k < linksPerVertex; ++k)
        {
            SetFloat(*item, 2 * k, v, links[k].weight);
            SetInt(*item, 2 * k + 1, v, links[k].bone);
        }
    }
    // A single rigid link per vertex says nothing: such meshes carry no weights.
    if (linksPerVertex > 1) mesh.Add(item.release());
    return 1;
}

int cDataItemFile_Model::LoadMeshVertexList(cDataItemNode& mesh, int vertexCount, int prelit)
{
    // A vertex has 3 position, 3 normal and 2 texture values, which makes 8, and 3 colour values
    // more when prelit.
    if (!CheckCount("vertex", vertexCount, prelit ? 11 : 8)) return 0;
    const struct
    {
        const char* key;
        int fields;
    } layout[] = {{"vertex_pos", 3}, {"vertex_nor", 3}, {"vertex_uv", 2}, {"color_rgb", 3}};
    const int itemCount = prelit ? 4 : 3;
    std::unique_ptr<cDataItemCustom> items[4];
    for (int i = 0; i < itemCount; ++i)
    {
        items[i] = Make<cDataItemCustom>(layout[i].key);
        items[i]->SetItemCount(vertexCount);
    }
    // The text keeps all values of one vertex together, while the tree keeps one item per kind, so
    // each vertex is spread over row v of the items.
    for (int v = 0; v < vertexCount; ++v)
        for (int i = 0; i < itemCount; ++i)
            for (int field = 0; field < layout[i].fields; ++field)
            {
                // Only the fourth item, the colour, is written as integers; 255 becomes about 1
                // and 128 about 0.5.
                const float value = i < 3 ? ScanFloat() : static_cast<float>(ScanInt()) * COLOR_SCALE;
                if (Failed()) return 0;
                SetFloat(*items[i], field, v, value);
            }
    for (int i = 0; i < itemCount; ++i)
        mesh.Add(items[i].release());
    return 1;
}

int cDataItemFile_Model::LoadMeshTriangleList(cDataItemNode& mesh, int triangleCount, int extraValue)
{
    if (!CheckCount("triangle", triangleCount, extraValue ? 4 : 3)) return 0;
    auto triangles = Make<cDataItemCustom>("triangle_indexed");
    triangles->SetItemCount(triangleCount);
    for (int t = 0; t < triangleCount; ++t)
    {
        for (int corner = 0; corner < 3; ++corner)
            SetInt(*triangles, corner, t, ScanInt());
        // The fourth number must be consumed, or it would be read as the first corner of the next
        // triangle.
        if (extraValue) ScanInt(); // not used
        if (Failed()) return 0;
    }
    mesh.Add(triangles.release());
    return 1;
}
