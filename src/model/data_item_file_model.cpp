// The keys of the mesh, skeleton and animation formats of data-item files.
#include "quorblet/data_item_file_model.h"

#include <cstring>

namespace
{
constexpr cDataItem::Type F = cDataItem::FLOAT;
constexpr cDataItem::Type I = cDataItem::INT;
constexpr cDataItem::Type S = cDataItem::STRING;
constexpr cDataItem::Type L = cDataItem::LITERAL;
constexpr cDataItem::Type N = cDataItem::NODE;
// Closes the type list of each AddItemDef call below.
constexpr cDataItem::Type END = cDataItem::UNKNOWN;
} // namespace

void cDataItemFile_Model::DeclareMesh()
{
    DeclareHeader();
    cDataItemDefPool& pool = GetDefPool();
    pool.AddItemDef("mesh", N, END);
    pool.AddItemDef("shader", L, END);
    pool.AddItemDef("bone", L, END);
    pool.AddItemDef("vertex_pos", F, F, F, END);
    pool.AddItemDef("vertex_nor", F, F, F, END);
    pool.AddItemDef("vertex_uv", F, F, END);
    pool.AddItemDef("color_rgb", F, F, F, END);
    pool.AddItemDef("color_rgba", F, F, F, F, END);
    pool.AddItemDef("triangle_indexed", I, I, I, END);
    pool.AddItemDef("triangle_strip_indexed", I, END);
    // Declares a single weight and index pair. LoadMeshVertexLinkList widens the item to one pair
    // per link.
    pool.AddItemDef("vertex_weight_indexed", F, I, END);
    pool.AddItemDef("triangle_smgroup", I, END);
    pool.AddItemDef("morvane_verts_corr", I, END);
    pool.AddItemDef("morvane_tex_verts_corr", I, END);
    pool.AddItemDef("morvane_col_verts_corr", I, END);
    // Has to remain the last mesh key, because StartImport looks it up to learn whether the whole
    // set found room.
    pool.AddItemDef("morvane_edge_visibility", I, END);
}

void cDataItemFile_Model::DeclareSkel()
{
    DeclareHeader();
    cDataItemDefPool& pool = GetDefPool();
    pool.AddItemDef("skeleton", N, END);
    pool.AddItemDef("node", N, END);
    pool.AddItemDef("class", L, END);
    pool.AddItemDef("position", F, F, F, END);
    pool.AddItemDef("roteuler", F, F, F, END);
    pool.AddItemDef("rotation", F, F, F, F, END);
    pool.AddItemDef("scale", F, F, F, END);
    pool.AddItemDef("scale_uni", F, END);
    pool.AddItemDef("pelvis", F, END);
    pool.AddItemDef("ref_makers", S, END);
    pool.AddItemDef("limb_info", S, S, S, F, F, F, F, END);
    pool.AddItemDef("bone_length", F, END);
    pool.AddItemDef("bone_parent", S, END);
    // Has to remain the last skeleton key, for the lookup in StartImport.
    pool.AddItemDef("bone_object_type", L, END);
}

void cDataItemFile_Model::DeclareAnim()
{
    DeclareHeader();
    cDataItemDefPool& pool = GetDefPool();
    // The first letter picks the type: "class" and "clavicle" become literals, "movement" and
    // "time_start" strings. A key added to this list is typed by the same rule.
    for (const char* key :
         {"class", "movement", "selection", "clavicle", "time_start", "time_end", "time_step"})
        pool.AddItemDef(key, key[0] == 'c' ? L : S, END);
    pool.AddItemDef("animation", N, END);
    pool.AddItemDef("duration", F, END);
    pool.AddItemDef("position_speed", F, F, F, END);
    pool.AddItemDef("roteuler_speed", F, F, F, END);
    pool.AddItemDef("rotation_speed", F, F, F, F, END);
    pool.AddItemDef("control", N, END);
    pool.AddItemDef("position", F, F, F, END);
    pool.AddItemDef("rotation", F, F, F, F, END);
    pool.AddItemDef("scale", F, F, F, END);
    pool.AddItemDef("color_rgb", F, F, F, END);
    for (const char* key : {"scale_uni", "visibility", "intens", "falloff", "hotspot", "atten_start",
                            "atten_end", "near_atten_start", "near_atten_end"})
        pool.AddItemDef(key, F, END);
    pool.AddItemDef("tcb_position", F, F, F, F, F, F, F, F, F, END);
    pool.AddItemDef("bez_position", F, F, F, F, F, F, F, F, F, F, END);
    pool.AddItemDef("kfps", F, END);
    pool.AddItemDef("onoff", I, I, END);
    pool.AddItemDef("anim_channel_class", S, END);
    for (const char* key : {"anim_channel_pos", "anim_channel_rot", "anim_channel_scale", "anim_channel_vis",
                            "anim_channel_onoff", "anim_channel_bind"})
        pool.AddItemDef(key, N, END);
    pool.AddItemDef("key_time", F, END);
    pool.AddItemDef("key_timemap", I, END);
    pool.AddItemDef("key_data1", F, END);
    pool.AddItemDef("key_data3", F, F, F, END);
    pool.AddItemDef("key_data4", F, F, F, F, END);
    pool.AddItemDef("key_data5", F, F, F, F, F, END);
    pool.AddItemDef("key_data6", F, F, F, F, F, F, END);
    pool.AddItemDef("key_data7", F, F, F, F, F, F, F, END);
    pool.AddItemDef("key_data9", F, F, F, F, F, F, F, F, F, END);
    pool.AddItemDef("anim_channel_tcb", F, F, F, END);
    // Has to remain the last key here. StartImport looks it up for animation and for sound, which
    // share this set.
    pool.AddItemDef("anim_channel_node_list", S, END);
}

// --- importing exporter text ---

cDataItemFile::tReader cDataItemFile_Model::ReaderOf(eExport kind)
{
    // A kind without a case of its own gets the mesh reader. The casts turn the readers into
    // base-class member pointers, which may only be called on an object that really is a
    // cDataItemFile_Model.
    switch (kind)
    {
    case EXPORT_SKEL:
        return static_cast<tReader>(&cDataItemFile_Model::ReadSkel);
    case EXPORT_ANIM:
        return static_cast<tReader>(&cDataItemFile_Model::ReadAnim);
    case EXPORT_SOUND:
        return static_cast<tReader>(&cDataItemFile_Model::ReadSound);
    default:
        return static_cast<tReader>(&cDataItemFile_Model::ReadMesh);
    }
}

int cDataItemFile_Model::LoadSkel(const char* path)
{
    return LoadWith(path, ReaderOf(EXPORT_SKEL));
}

int cDataItemFile_Model::LoadAnim(const char* path)
{
    return LoadWith(path, ReaderOf(EXPORT_ANIM));
}

int cDataItemFile_Model::LoadSound(const char* path)
{
    return LoadWith(path, ReaderOf(EXPORT_SOUND));
}

int cDataItemFile_Model::LoadMesh(const char* path)
{
    return LoadWith(path, ReaderOf(EXPORT_MESH));
}

// Runs the same readers as the Load methods, but on text already in memory, so both routes apply
// the same checks and build the same items.
int cDataItemFile_Model::ImportText(eExport kind, const char* name, const char* text, unsigned size)
{
    return ReadWith(name, text, size, ReaderOf(kind));
}

// Every kind other than skeleton and mesh, sound included, uses the animation keys.
void cDataItemFile_Model::Declare(eExport kind)
{
    if (kind == EXPORT_SKEL)
        DeclareSkel();
    else if (kind == EXPORT_MESH)
        DeclareMesh();
    else
        DeclareAnim();
}

// Each reader calls this before it scans anything. The keys must be declared before items are made
// from them, and LoadHeader receives the root key under which the reader then collects its
// results.
int cDataItemFile_Model::StartImport(eExport kind, const char* rootKey)
{
    // The key each format declares last: when it found room, all of them did.
    const char* lastKey = kind == EXPORT_SKEL   ? "bone_object_type"
                          : kind == EXPORT_MESH ? "morvane_edge_visibility"
                                                : "anim_channel_node_list";
    Declare(kind);
    // Declare reports nothing itself, so a key set that did not fit shows up only through this
    // lookup.
    if (GetDefPool().FindDef(lastKey) < 0)
        return Trace(TRACE_ERROR, "the file's keys leave no room for this format"), 0;
    LoadHeader(GetPath(), GetProcessCommandLine(), rootKey);
    return 1;
}

// Refuses a count before any array is sized by it. valuesEach is the least number of values one
// element takes from the text, and each value needs at least one character: 1000 vertices of 8
// values are refused when only 5000 characters remain. A scan that has already failed gives 0
// without a second message.
int cDataItemFile_Model::CheckCount(const char* what, int count, int valuesEach)
{
    if (Failed()) return 0;
    if (count >= 0 && count <= tDataItemArray<int>::MAX_COUNT &&
        static_cast<long long>(count) * valuesEach <= static_cast<long long>(GetRemaining()))
        return 1;
    Trace(TRACE_ERROR, "invalid %s count %d", what, count);
    return 0;
}

// With asWord set the token must pass CheckLiteral, otherwise CheckString and the length limit for
// user names. Null means that the caller has to give up. ReadBone copies the class word into a
// string before it scans on.
const char* cDataItemFile_Model::ScanName(const char* what, int asWord)
{
    const char* name = ScanToken();
    if (!name)
    {
        // At the end of the text ScanToken gives null without a failure, so the error is raised
        // here. A scan that failed by itself is not reported twice.
        if (!Failed()) Trace(TRACE_ERROR, "premature EOF while expecting the %s", what);
        return nullptr;
    }
    if (asWord ? !CheckLiteral(name) : !CheckString(name)) return nullptr;
    // The limit leaves room for the terminating zero, so the longest accepted name has
    // USER_NAME_SIZE - 1 characters.
    if (!asWord && std::strlen(name) >= cDataItem::USER_NAME_SIZE)
        return Trace(TRACE_ERROR, "%s '%s' too long", what, name), nullptr;
    return name;
}

// Reads a key count and then that many rows. One field gives a plain float item, more fields give
// a custom item with one column each. Null stands for a bad count or a failed load.
std::unique_ptr<cDataItem> cDataItemFile_Model::ScanKeys(const char* key, int fields)
{
    const int count = ScanInt();
    if (!CheckCount(key, count, fields)) return nullptr;
    if (fields == 1) return std::unique_ptr<cDataItem>(LoadFloat(key, count));
    return std::unique_ptr<cDataItem>(LoadCustomFloat(key, count, fields));
}

// The count is a parameter because the key-frame layout lists its counts well ahead of the data,
// while the light layout has the count directly before it.
std::unique_ptr<cDataItem> cDataItemFile_Model::ScanVisibility(int count)
{
    constexpr float VISIBILITY_SCALE = 1.5259022e-05f; // about 1/65535
    if (!CheckCount("visibility", count, 1)) return nullptr;
    auto visibility = Make<cDataItemFloat>("visibility");
    visibility->SetItemCount(count);
    for (int i = 0; i < count; ++i)
    {
        const int key = ScanInt();
        // Returning here drops the partly filled item, which is still owned by the local pointer.
        if (Failed()) return nullptr;
        // Maps integer keys to fractions: 65535 becomes about 1 and 32768 about 0.5.
        visibility->Set(static_cast<float>(key) * VISIBILITY_SCALE, i);
    }
    return visibility;
}
