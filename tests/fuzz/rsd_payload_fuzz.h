// The common part of the Direct3D stream-data payload fuzz targets: seeds saved by geometry
// built from mesh data items here, and a load of the input that, when the payload is accepted,
// checks every mesh against the arrays and runs the ray test and (skinned) the processor skinning
// over it. No device exists, so Load reports 0 even for a sound payload and keeps what it read.
#pragma once

#include "anim/skeleton_fixtures.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/data_item.h"
#include "quorblet/data_item_file_model.h"
#include "quorblet/model_file.h"
#include "quorblet/rsd_manager.h"
#include "render/dx/stream/rsd_blended_dx.h"
#include "render/dx/stream/rsd_rigid_dx.h"
#include "support/fuzz_model_stream.h"
#include "support/vfs_fuzz_harness.h"

#include <functional>
#include <string>
#include <vector>

namespace rsd_fuzz
{
// A strip of quads along x over two bones, weighted from the first to the second, or (rigid) on
// the first bone only, with a triangle list mesh besides.
inline void AddArm(cDataItemFile_Model& file, bool skinned)
{
    auto& mesh = static_cast<cDataItemNode&>(*file.GetDataRoot()->Add(file.GetDefPool().CreateItem("mesh")));
    const int vertices = 8;
    const auto add = [&](const char* key, int rows, int width)
    {
        cDataItem* item = mesh.Add(file.GetDefPool().CreateItem(key));
        if (width > 1) item->SetWidth(width);
        item->SetItemCount(rows);
        return static_cast<cDataItemCustom*>(item);
    };
    cDataItem* bones = mesh.Add(file.GetDefPool().CreateItem("bone"));
    bones->SetItemCount(skinned ? 2 : 1);
    static_cast<cDataItemLiteral*>(bones)->Set("Upper", 0);
    if (skinned) static_cast<cDataItemLiteral*>(bones)->Set("Lower", 1);
    cDataItemCustom* positions = add("vertex_pos", vertices, 1);
    cDataItemCustom* uvs = add("vertex_uv", vertices, 1);
    cDataItemCustom* normals = add("vertex_nor", vertices, 1);
    cDataItemCustom* links = skinned ? add("vertex_weight_indexed", vertices, 2) : nullptr;
    auto* strip =
        static_cast<cDataItemInt*>(mesh.Add(file.GetDefPool().CreateItem("triangle_strip_indexed")));
    strip->SetItemCount(vertices);
    for (int v = 0; v < vertices; ++v)
    {
        const float x = float(v / 2) * 0.5f - 0.75f, y = v % 2 ? 0.2f : -0.2f, t = float(v / 2) / 3.0f;
        const float position[3] = {x, y, 0.5f}, normal[3] = {0, 0, -1}, uv[2] = {t, float(v % 2)};
        for (int f = 0; f < 3; ++f)
        {
            static_cast<cDataItemFloat*>(positions->GetSubItem(f))->Set(position[f], v);
            static_cast<cDataItemFloat*>(normals->GetSubItem(f))->Set(normal[f], v);
        }
        for (int f = 0; f < 2; ++f)
            static_cast<cDataItemFloat*>(uvs->GetSubItem(f))->Set(uv[f], v);
        if (links)
        {
            static_cast<cDataItemFloat*>(links->GetSubItem(0))->Set(1.0f - t, v);
            static_cast<cDataItemInt*>(links->GetSubItem(1))->Set(0, v);
            static_cast<cDataItemFloat*>(links->GetSubItem(2))->Set(t, v);
            static_cast<cDataItemInt*>(links->GetSubItem(3))->Set(1, v);
        }
        strip->Set(v, v);
    }
}

// The payload a geometry of the class saves once instanced (with the skeleton, may be null) from
// two meshes that addMesh puts into a model file, after the byte-order byte of the fuzz input;
// that byte alone when it does not instance.
inline std::string SavedPayload(const char* className, bool bigEndian,
                                const std::function<void(cDataItemFile_Model&)>& addMesh,
                                cBoneSkeleton* skeleton)
{
    cDataItemFile_Model file;
    file.LoadHeader("", "", "Root");
    file.DeclareMesh();
    addMesh(file);
    addMesh(file);
    auto* geometry = static_cast<cRSDGeometry*>(rsdManager->InstanceStreamData(className));
    std::string out(1, bigEndian ? '\1' : '\0');
    if (!geometry) return out;
    if (geometry->Instance(file.GetDataRoot(), skeleton))
        out = test::WriteModelBytes(bigEndian, [&](cModelFileSave* save) { geometry->Save(save); });
    rsdManager->DeleteStreamData(geometry);
    return out;
}

// The payload the class saves for the arm.
template <class Geometry> std::string Seed(const char* className, bool bigEndian)
{
    constexpr bool skinned = std::is_same_v<Geometry, cRSDBlendedDX>;
    cBoneSkeleton skeleton;
    for (const char* name : {"Upper", "Lower"})
    {
        auto* bone = static_cast<cBoneStatic*>(cBoneStatic::CreateModel());
        skeleton.AddBone(bone);
        bone->SetName(name);
    }
    return SavedPayload(
        className, bigEndian, [](cDataItemFile_Model& file) { AddArm(file, skinned); }, &skeleton);
}

template <class Geometry> void Initialize(const char* className)
{
    rsdManager = new cRSDManager;
    test::FuzzInitialize({Seed<Geometry>(className, false), Seed<Geometry>(className, true)});
}

// Every mesh inside the arrays and every index inside its mesh: what Load promises.
inline void CheckMeshes(const cRSDMeshDX& geometry)
{
    for (int m = 0; m < geometry.GetNumMeshes(); ++m)
    {
        const tRSDMeshRange& range = *geometry.GetMesh(m);
        if (range.firstIndex + range.indexCount > geometry.GetNumIndexes()) __builtin_trap();
        for (int i = 0; i < range.indexCount; ++i)
        {
            const int index = geometry.GetIndexes()[range.firstIndex + i];
            if (index < range.firstVertex || index >= range.firstVertex + range.vertexCount) __builtin_trap();
        }
        if (range.firstVertex + range.vertexCount > geometry.GetNumVertexes()) __builtin_trap();
    }
}

template <class Geometry> void Run(const char* className, const uint8_t* data, size_t size)
{
    if (size < 2) return;
    const test::cFuzzModelStream payload(data, size);
    auto* geometry = static_cast<Geometry*>(rsdManager->InstanceStreamData(className));
    geometry->Load(payload.Stream());
    cModelFileSave::SetBigEndian(0);
    if (geometry->GetNumVertexes())
    {
        CheckMeshes(*geometry);
        std::vector<m4x4> matrices(geometry->GetNumBones(), i4x4);
        std::vector<m4x4*> pointers;
        for (m4x4& matrix : matrices)
            pointers.push_back(&matrix);
        std::vector<unsigned> mask((geometry->GetNumBones() + 31) / 32 + 1, ~0u);
        tVect3 hit, normal;
        geometry->RayHit({0.1f, 0.05f, -1.0f}, {0.1f, 0.05f, 2.0f}, hit, normal, pointers.data(),
                         pointers.data(), mask.data());
    }
    rsdManager->DeleteStreamData(geometry);
}
} // namespace rsd_fuzz
