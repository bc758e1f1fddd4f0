// The test character in the plain text an art tool's exporter writes: the skeleton, mesh lists
// and clips that cDataItemFile_Model imports.
#pragma once

#include "character_description.h"

#include <cstdio>
#include <string>

namespace testchar
{
// Floats exactly as they are (every one is a multiple of 1/4096 below 8).
inline std::string Num(float value)
{
    char text[32];
    // A multiple of 1/4096 has at most 12 decimals, and one digit before the point makes 13:
    // 7.999755859375 prints in full. The smallest step, 0.000244140625, is still just large enough
    // for %g to avoid an exponent.
    std::snprintf(text, sizeof(text), "%.13g", static_cast<double>(value));
    return text;
}

template <size_t N> std::string Row(const std::array<float, N>& values)
{
    std::string row;
    for (float value : values)
        row += (row.empty() ? "" : " ") + Num(value);
    return row;
}

inline std::string SkeletonExport()
{
    const std::vector<tBone> bones = Bones();
    // The bone count comes first, then one line per bone in list order, so the parent index also
    // counts lines. The first bone reads: BoneBipBody -1 Bip01  0 1 0  0 0 0 1  1 1 1  0.5
    std::string text = std::to_string(bones.size()) + "\n";
    for (const tBone& bone : bones)
    {
        text += std::string(bone.boneClass) + " " + std::to_string(bone.parent) + " " + bone.name + "  " +
                Row(bone.position) + "  " + Row(bone.rotation) + "  " + Row(bone.scale);
        // The pelvis column exists for this class alone. The limb fields are not written for any
        // class; BuildSkeleton adds them on request.
        if (std::string(bone.boneClass) == "BoneBipBody") text += "  " + Num(bone.pelvis);
        text += "\n";
    }
    return text;
}

inline std::string MeshExport(const std::vector<tMesh>& meshes)
{
    // Indexed by tMesh::eKind, so both lists must keep the same order.
    static const char* const TYPES[] = {"MeshRigid", "MeshRigidPrelit", "MeshBlended"};
    std::string text = std::to_string(meshes.size()) + "\n";
    for (const tMesh& mesh : meshes)
    {
        const std::string counts =
            std::to_string(mesh.vertices.size()) + " " + std::to_string(mesh.triangles.size());
        text += std::string(TYPES[mesh.kind]) + " " + mesh.shader + " ";
        // Rigid kinds leave out the bone count, as they have one bone. The head's line is
        // "MeshRigid hero_head 24 12", the body's "MeshBlended hero_body 2 12 16".
        if (mesh.kind == tMesh::BLENDED) text += std::to_string(mesh.bones.size()) + " ";
        text += counts + "\n";
        for (const std::string& bone : mesh.bones)
            text += bone + " ";
        text += "\n";
        // Two links per vertex: the first weight and bone, then the second bone, which takes the rest.
        for (size_t v = 0; mesh.kind == tMesh::BLENDED && v < mesh.vertices.size(); ++v)
            text += Num(mesh.vertices[v].firstWeight) + " 0 1\n";
        for (const tVertex& vertex : mesh.vertices)
        {
            text += Row(vertex.position) + "  " + Row(vertex.normal) + "  " + Row(vertex.uv);
            if (mesh.kind == tMesh::RIGID_PRELIT)
                for (int channel : vertex.color)
                    text += " " + std::to_string(channel);
            text += "\n";
        }
        for (const std::array<int, 3>& triangle : mesh.triangles)
            text += std::to_string(triangle[0]) + " " + std::to_string(triangle[1]) + " " +
                    std::to_string(triangle[2]) + "\n";
    }
    return text;
}

inline std::string ClipExport(const tClip& clip)
{
    std::string text = Num(clip.duration) + "  " + Row(clip.speed) + "  0\n";
    for (const tControl& control : clip.controls)
    {
        const size_t counts[] = {control.positions.size(), control.rotations.size(), control.scales.size(),
                                 control.visibility.size()};
        int flags = 0;
        std::string countText;
        for (int kind = 0; kind < 4; ++kind)
            if (counts[kind])
            {
                // Bits 1, 2, 4 and 8 stand for position, rotation, scale and visibility, and the
                // counts follow in that order for the kinds present. The walk's body control is
                // "AnimKeyframe Bip01 1 11", the blinking hand's ends in "8 5".
                flags |= 1 << kind;
                countText += " " + std::to_string(counts[kind]);
            }
        text += "AnimKeyframe " + control.bone + " " + std::to_string(flags) + countText + "\n";
        // The rows carry no label, so the kinds must come in the order of their flag bits.
        for (const auto& key : control.positions)
            text += Row(key) + "\n";
        for (const auto& key : control.rotations)
            text += Row(key) + "\n";
        for (const auto& key : control.scales)
            text += Row(key) + "\n";
        for (int key : control.visibility)
            text += std::to_string(key) + "\n";
    }
    return text;
}
} // namespace testchar
