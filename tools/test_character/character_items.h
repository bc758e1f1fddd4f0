// The test character as data-item trees (skeleton, mesh and animation formats) and the files the
// test_character tool writes: each data-item text file next to the exporter text it comes from.
#pragma once

#include "character_description.h"
#include "character_export.h"

#include "quorblet/data_item_file_model.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace testchar
{
// The values exporter text holds as integers become these floats.
constexpr float COLOR_SCALE = 0.003921569f;
// About 1/65535, so a fully visible key of 65535 becomes about 1.
constexpr float VISIBILITY_SCALE = 1.5259022e-05f;
// VertexLinks sets weights below this to zero and does not scale the other weight up to make good
// the difference.
constexpr float MIN_LINK_WEIGHT = 0.0001f;

// An item of the key holding the rows (one float sub-item per column), or a float item for rows
// of one column.
template <size_t N>
cDataItem* Rows(cDataItemFile_Model& file, const char* key, const std::vector<std::array<float, N>>& rows)
{
    // The casts below are unchecked, so the key must be declared with N float columns before this
    // runs; StartTree does the declaring. The item comes from the file's own pool, which ties it
    // to that file.
    cDataItem* item = file.GetDefPool().CreateItem(key);
    item->SetItemCount(static_cast<int>(rows.size()));
    for (size_t row = 0; row < rows.size(); ++row)
        for (size_t column = 0; column < N; ++column)
        {
            cDataItem* values =
                N == 1 ? item : static_cast<cDataItemCustom*>(item)->GetSubItem(static_cast<int>(column));
            static_cast<cDataItemFloat*>(values)->Set(rows[row][column], static_cast<int>(row));
        }
    return item;
}

inline cDataItem* Words(cDataItemFile_Model& file, const char* key, const std::vector<std::string>& words)
{
    // The order of the words is kept, and for bone names it matters, because vertex links refer to
    // bones by their position here.
    auto* item = static_cast<cDataItemLiteral*>(file.GetDefPool().CreateItem(key));
    for (size_t i = 0; i < words.size(); ++i)
        item->Set(words[i].c_str(), static_cast<int>(i));
    return item;
}

// A root without header items: the trees are the same on every run.
inline cDataItemNode& StartTree(cDataItemFile_Model& file, const char* rootKey,
                                void (cDataItemFile_Model::*declare)())
{
    // The root is set up under its key first, then the format's item keys are declared. The Build
    // functions call this before they create any item.
    file.LoadHeader("", "", rootKey);
    (file.*declare)();
    return *file.GetDataRoot();
}

// With limbInfo, the limb targets carry the "limb_info" the exporter's text cannot hold.
inline void BuildSkeleton(cDataItemFile_Model& file, bool limbInfo)
{
    cDataItemNode& root = StartTree(file, "skeleton", &cDataItemFile_Model::DeclareSkel);
    const std::vector<tBone> bones = Bones();
    // Runs parallel to the bone list, so a parent index finds its node directly. That works
    // because parents precede their children.
    std::vector<cDataItemNode*> nodes;
    for (size_t i = 0; i < bones.size(); ++i)
    {
        const tBone& bone = bones[i];
        auto* node = static_cast<cDataItemNode*>(file.GetDefPool().CreateItem("node"));
        node->SetUserName(bone.name);
        const std::string boneClass = bone.boneClass;
        // Values equal to the default are left out: class "Bone", a zero position, no rotation,
        // unit scale. The body node thus gets class, position and pelvis but no rotation or scale.
        // The comparisons are exact, which suits values written as literals.
        if (boneClass != "Bone") node->Add(Words(file, "class", {boneClass}));
        if (bone.position != std::array<float, 3>{0, 0, 0})
            node->Add(Rows<3>(file, "position", {bone.position}));
        if (bone.rotation != std::array<float, 4>{0, 0, 0, 1})
            node->Add(Rows<4>(file, "rotation", {bone.rotation}));
        if (bone.scale != std::array<float, 3>{1, 1, 1}) node->Add(Rows<3>(file, "scale", {bone.scale}));
        if (boneClass == "BoneBipBody") node->Add(Rows<1>(file, "pelvis", {{bone.pelvis}}));
        if (limbInfo && boneClass == "BoneLimbTarget")
        {
            auto* limb = static_cast<cDataItemCustom*>(file.GetDefPool().CreateItem("limb_info"));
            // Sub-items 0 to 2 take the bone names, 3 to 6 the two lengths and two twists. The
            // names are null on other classes, hence the class check above.
            for (int j = 0; j < 3; ++j)
                static_cast<cDataItemString*>(limb->GetSubItem(j))->Set(bone.limb[j], 0);
            for (int j = 0; j < 4; ++j)
                static_cast<cDataItemFloat*>(limb->GetSubItem(3 + j))->Set(bone.limbInfo[j], 0);
            node->Add(limb);
        }
        (bone.parent >= 0 ? nodes[bone.parent] : &root)->Add(node);
        nodes.push_back(node);
    }
}

// Two links per vertex, the heavier first; the second weight is what the first leaves.
inline cDataItem* VertexLinks(cDataItemFile_Model& file, const tMesh& mesh)
{
    auto* links = static_cast<cDataItemCustom*>(file.GetDefPool().CreateItem("vertex_weight_indexed"));
    // Room for two links per vertex, laid out as weight, bone, weight, bone in sub-items 0 to 3.
    links->SetWidth(2);
    for (size_t v = 0; v < mesh.vertices.size(); ++v)
    {
        const float first = mesh.vertices[v].firstWeight;
        float weights[2] = {first, 1.0f - first};
        int bones[2] = {0, 1};
        for (float& weight : weights)
            if (weight < MIN_LINK_WEIGHT) weight = 0;
        // The strict comparison keeps the first bone in front on a tie. For the body's rings,
        // weights {1, 0} and {0.5, 0.5} stay in order, while {0, 1} puts bone 1 first.
        const int heavy = weights[0] < weights[1] ? 1 : 0;
        for (int k = 0; k < 2; ++k)
        {
            // The weight and its bone number move together. A link of zero weight is still
            // written, with its bone, so every vertex fills both links.
            const int link = k == 0 ? heavy : 1 - heavy;
            static_cast<cDataItemFloat*>(links->GetSubItem(2 * k))->Set(weights[link], static_cast<int>(v));
            static_cast<cDataItemInt*>(links->GetSubItem(2 * k + 1))->Set(bones[link], static_cast<int>(v));
        }
    }
    return links;
}

inline void BuildMeshes(cDataItemFile_Model& file, const std::vector<tMesh>& meshes)
{
    cDataItemNode& root = StartTree(file, "lod", &cDataItemFile_Model::DeclareMesh);
    for (const tMesh& description : meshes)
    {
        // The node is added to the root first and filled afterwards through the pointer Add
        // returns.
        auto* mesh = static_cast<cDataItemNode*>(root.Add(file.GetDefPool().CreateItem("mesh")));
        mesh->Add(Words(file, "shader", {description.shader}));
        mesh->Add(Words(file, "bone", description.bones));
        if (description.kind == tMesh::BLENDED) mesh->Add(VertexLinks(file, description));
        // Vertices are split into one list per attribute, with row i of each belonging to vertex
        // i. Colors are gathered for all kinds but added for pre-lit meshes alone.
        std::vector<std::array<float, 3>> positions, normals, colors;
        std::vector<std::array<float, 2>> uvs;
        for (const tVertex& vertex : description.vertices)
        {
            positions.push_back(vertex.position);
            normals.push_back(vertex.normal);
            uvs.push_back(vertex.uv);
            colors.push_back({static_cast<float>(vertex.color[0]) * COLOR_SCALE,
                              static_cast<float>(vertex.color[1]) * COLOR_SCALE,
                              static_cast<float>(vertex.color[2]) * COLOR_SCALE});
        }
        mesh->Add(Rows<3>(file, "vertex_pos", positions));
        mesh->Add(Rows<3>(file, "vertex_nor", normals));
        mesh->Add(Rows<2>(file, "vertex_uv", uvs));
        if (description.kind == tMesh::RIGID_PRELIT) mesh->Add(Rows<3>(file, "color_rgb", colors));
        auto* triangles =
            static_cast<cDataItemCustom*>(mesh->Add(file.GetDefPool().CreateItem("triangle_indexed")));
        // One sub-item per corner and one row per triangle, with the indices counting from 0
        // within this mesh.
        for (size_t t = 0; t < description.triangles.size(); ++t)
            for (int corner = 0; corner < 3; ++corner)
                static_cast<cDataItemInt*>(triangles->GetSubItem(corner))
                    ->Set(description.triangles[t][corner], static_cast<int>(t));
    }
}

inline void BuildClip(cDataItemFile_Model& file, const tClip& clip)
{
    cDataItemNode& root = StartTree(file, "animation", &cDataItemFile_Model::DeclareAnim);
    // A zero duration or speed is left out, so the arm swing and the blink have no
    // "position_speed".
    if (clip.duration != 0) root.Add(Rows<1>(file, "duration", {{clip.duration}}));
    if (clip.speed != std::array<float, 3>{0, 0, 0}) root.Add(Rows<3>(file, "position_speed", {clip.speed}));
    for (const tControl& keys : clip.controls)
    {
        auto* control = static_cast<cDataItemNode*>(root.Add(file.GetDefPool().CreateItem("control")));
        // The control finds its bone by this name, so it must match one in the skeleton.
        control->SetUserName(keys.bone.c_str());
        if (!keys.positions.empty()) control->Add(Rows<3>(file, "position", keys.positions));
        if (!keys.rotations.empty()) control->Add(Rows<4>(file, "rotation", keys.rotations));
        if (!keys.scales.empty()) control->Add(Rows<3>(file, "scale", keys.scales));
        std::vector<std::array<float, 1>> visibility;
        // The keys are integers in the description, as in the exporter text, and become floats
        // here: 0 stays 0 and 65535 becomes about 1.
        for (int key : keys.visibility)
            visibility.push_back({static_cast<float>(key) * VISIBILITY_SCALE});
        if (!visibility.empty()) control->Add(Rows<1>(file, "visibility", visibility));
    }
}

// One file of the character: the data-item text, and the exporter text it is imported from.
struct tCharacterFile
{
    std::string name;       // the data-item text file
    std::string exportName; // the exporter's text
    cDataItemFile_Model::eExport kind;
    // Differs from buildFull for the skeleton, where it leaves out "limb_info" because
    // SkeletonExport does not write it.
    std::function<void(cDataItemFile_Model&)> build; // the tree, as far as exporter text holds it
    std::function<std::string()> exportText;
    std::function<void(cDataItemFile_Model&)> buildFull; // the tree the data-item file holds
};

inline std::vector<tCharacterFile> CharacterFiles()
{
    std::vector<tCharacterFile> files = {
        {"hero.skeleton", "hero_skeleton.txt", cDataItemFile_Model::EXPORT_SKEL,
         [](cDataItemFile_Model& file) { BuildSkeleton(file, false); }, SkeletonExport,
         [](cDataItemFile_Model& file) { BuildSkeleton(file, true); }},
        {"hero_lod0.mesh", "hero_lod0.txt", cDataItemFile_Model::EXPORT_MESH,
         [](cDataItemFile_Model& file) { BuildMeshes(file, ModelMeshes()); },
         [] { return MeshExport(ModelMeshes()); }, nullptr},
        {"hero_collision.mesh", "hero_collision.txt", cDataItemFile_Model::EXPORT_MESH,
         [](cDataItemFile_Model& file) { BuildMeshes(file, CollisionMeshes()); },
         [] { return MeshExport(CollisionMeshes()); }, nullptr},
    };
    // The lambdas capture the clip by value, since the vector this loop walks is gone once the
    // loop ends, while the functions are called later.
    for (const tClip& clip : Clips())
        files.push_back({clip.name + ".anim", clip.name + ".txt", cDataItemFile_Model::EXPORT_ANIM,
                         [clip](cDataItemFile_Model& file) { BuildClip(file, clip); },
                         [clip] { return ClipExport(clip); }, nullptr});
    // A null buildFull means both trees are the same. Calling an empty std::function would throw,
    // so each entry gets a callable one here.
    for (tCharacterFile& file : files)
        if (!file.buildFull) file.buildFull = file.build;
    return files;
}

// Writes every file of the character into the folder; false when one cannot be written.
inline bool WriteCharacter(const std::string& folder)
{
    // Stops at the first failure and leaves the files already written in place. The folder must
    // exist, as fopen does not create one.
    for (const tCharacterFile& character : CharacterFiles())
    {
        // A fresh file object for each tree, so nothing carries over from the previous one.
        cDataItemFile_Model file;
        character.buildFull(file);
        if (!file.Save((folder + "/" + character.name).c_str())) return false;
        const std::string text = character.exportText();
        // Binary mode keeps each newline a single byte on Windows too, so the text is the same on
        // every platform.
        FILE* out = std::fopen((folder + "/" + character.exportName).c_str(), "wb");
        if (!out) return false;
        const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        // fclose stands first so that the file is closed even after a short write. Its result
        // counts as well, because buffered data may not reach the disk until then.
        if (std::fclose(out) != 0 || !written) return false;
    }
    return true;
}
} // namespace testchar
