// The common part of the mesh record fuzz targets: the input read as a class name
// and a record in the byte order of its first byte, the mesh made by the name when it is of the
// kind, and what a skin and its users do with a mesh that was read.
#pragma once

#include "quorblet/bone_skeleton.h"
#include "quorblet/mesh.h"
#include "quorblet/model_file.h"

#include "support/fuzz_model_stream.h"

#include <cstddef>
#include <cstdint>

namespace mesh_fuzz
{
// The bone table against the skeleton, bounds, a ray and a segment through the mesh, a clone and
// a save into nothing. False when the table could not be built.
inline bool UseMesh(cMesh& mesh, cBoneSkeleton& skeleton)
{
    mesh.SetBoneSkel(&skeleton, "fuzz");
    if (!mesh.InitBoneLUT()) return false;
    cBoneStatic* const* bones = skeleton.GetBoneArray();
    mesh.GenerateBoundingBoxes();
    mesh.InitBoundingBoxes(bones);
    mesh.UpdateBoundingBoxes(bones);
    tVect3 point, normal;
    mesh.RayHit({0.3f, 2, 0.2f}, {0.3f, -2, 0.2f}, point, normal, bones);
    mesh.RayHit({0.1f, 0.05f, -1.0f}, {0.1f, 0.05f, 2.0f}, point, normal, bones);
    mesh.Point2Point({-1, 0.5f, 0.2f}, {2, 0.5f, 0.2f}, bones);
    if (cMesh* clone = mesh.Clone(nullptr)) clone->Release();
    cModelFileSave* sink = cModelFileSave::Create();
    mesh.Save(sink);
    sink->Destroy();
    return true;
}

// Reads the class name; a mesh of the Kind made by it and filled by read(mesh, stream) goes to
// use(mesh).
template <class Kind, class Read, class Use>
void RunRecord(const uint8_t* data, size_t size, Read&& read, Use&& use)
{
    if (size < 1) return;
    const test::cFuzzModelStream input(data, size);
    char className[MODEL_STRING_MAX + 2];
    if (input.Stream()->ReadStaticString(className))
    {
        Kind* mesh = CreateModelFromReplicator<Kind>(cModelReplicator::Find(className));
        if (mesh && read(*mesh, input.Stream())) use(*mesh);
        if (mesh) mesh->Release();
    }
    cModelFileSave::SetBigEndian(0);
}
} // namespace mesh_fuzz
