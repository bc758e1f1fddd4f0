// The extended mesh test fixtures.
#include "mesh_ext_fixtures.h"

#include "quorblet/bone_static.h"
#include "quorblet/model_file.h"

#include "support/fuzz_model_stream.h"

#include <algorithm>

namespace test
{
namespace
{
// The target's geometry must already exist with the same vertex and triangle counts, and
// withColours must be the flag it was created with.
void CopyExtVertices(cMesh& plain, cMeshRigidExt& ext, bool withColours)
{
    for (uint16_t v = 0; v < plain.GetVertCount(); ++v)
    {
        ext.GetVertPos(v) = plain.GetVertPos(v);
        ext.GetVertNor(v) = plain.GetVertNor(v);
        ext.GetVertTex(v) = plain.GetVertTex(v);
        if (withColours) ext.GetVertCol(v) = plain.GetVertCol(v);
    }
    // The indices are copied as they are and counted in threes, so the plain mesh has to be a
    // triangle list.
    std::copy(plain.GetIndBuffer(), plain.GetIndBuffer() + plain.GetIndCount(), ext.GetIndBuffer());
    for (unsigned t = 0; t < plain.GetIndCount() / 3; ++t)
        ext.GetTriShaders()[t] = uint8_t(t % 5);
}

// Spreads each two-bone link over four weights and four bone bytes: {0.5, 2, 1} becomes weights
// 0.5, 0.5 and bones 0x0102, the first bone in the lowest byte.
void CopyExtLinks(const cMeshBlended& plain, cMeshBlendedExt& ext)
{
    for (uint16_t v = 0; v < plain.GetVertCount(); ++v)
    {
        const tVertLink& link = plain.GetVertLinkBuffer()[v];
        float* weights = ext.GetWeightBuffer() + 4 * v;
        weights[0] = link.weight;
        uint32_t bones = link.bone0;
        // At full weight bone1 may be MESH_NO_BONE, so it must not reach the bone bytes.
        if (link.weight < 1.0f)
        {
            weights[1] = 1.0f - link.weight;
            bones |= uint32_t(link.bone1) << 8;
        }
        ext.GetBoneIndexBuffer()[v] = bones;
    }
}
} // namespace

MeshPtr MakeExtMeshOf(cMesh& plain, cBoneSkeleton& skeleton, bool withColours)
{
    auto* blended = dynamic_cast<cMeshBlended*>(&plain);
    MeshPtr mesh(
        static_cast<cMesh*>(blended ? cMeshBlendedExt::CreateModel() : cMeshRigidExt::CreateModel()));
    // The names are listed in mesh bone order, so bone i keeps its number and the copied links
    // stay valid.
    std::vector<const char*> names;
    for (uint16_t i = 0; i < plain.GetBoneCount(); ++i)
        names.push_back(skeleton.GetBone(plain.GetBone(i))->GetName());
    mesh->SetBoneNames(names.data(), uint16_t(names.size()));
    const auto triangles = uint16_t(plain.GetIndCount() / 3);
    if (blended)
    {
        auto* ext = Get<cMeshBlendedExt>(mesh);
        ext->CreateGeometry(plain.GetVertCount(), triangles, withColours);
        CopyExtLinks(*blended, *ext);
    }
    else
    {
        Get<cMeshRigidExt>(mesh)->CreateGeometry(plain.GetVertCount(), triangles, withColours);
    }
    // Also serves the blended mesh, which is reached here through cMeshRigidExt.
    CopyExtVertices(plain, *Get<cMeshRigidExt>(mesh), withColours);
    mesh->SetBoneSkel(&skeleton, "hero");
    EXPECT_EQ(mesh->InitBoneLUT(), 1);
    // The bounds come last because they depend on the vertices and the bones set above.
    mesh->GenerateBoundingBoxes();
    return mesh;
}

MeshPtr ReadExtRecord(const std::string& bytes)
{
    const cFuzzModelStream input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    char className[MODEL_STRING_MAX + 2];
    MeshPtr mesh;
    // The class name precedes the record in the stream; if it cannot be read, the mesh stays null
    // and ReadRecord is not called.
    if (input.Stream()->ReadStaticString(className))
        mesh.reset(CreateModelFromReplicator<cMeshRigidExt>(cModelReplicator::Find(className)));
    if (mesh && !static_cast<cMeshRigidExt*>(mesh.get())->ReadRecord(input.Stream())) mesh.reset();
    // The byte order is a static setting, reset here for refused records too, so that it does not
    // leak into the next read.
    cModelFileSave::SetBigEndian(0);
    return mesh;
}
} // namespace test
