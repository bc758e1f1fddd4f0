// Strip generation of meshes: every method covers exactly the input triangles (with their winding
// where it is kept), and the cases that leave a mesh unchanged.
#include "mesh_fixtures.h"

#include "model/strips_meshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace
{
using namespace test;

// A one-bone mesh of the indices over enough vertices.
MeshPtr MeshOf(cBoneSkeleton& skeleton, const std::vector<uint16_t>& indices)
{
    // The highest index sets the vertex count, and 1u keeps the sum unsigned, so index 65535 gives
    // 65536 vertices instead of wrapping. The list must not be empty, since max_element would then
    // return end().
    std::vector<tVect3> positions(*std::max_element(indices.begin(), indices.end()) + 1u);
    for (size_t v = 0; v < positions.size(); ++v)
        positions[v] = {float(v % 16), float(v / 16), 0};
    // Vertex 35 lies at (3, 2, 0): rows of 16 give each vertex a position of its own.
    return MakeMesh(MODEL_REPLICATOR(cMeshRigid), skeleton, {"Bip01_Head"}, positions,
                    RENDER_PRIMITIVE_TRILIST, indices);
}

std::vector<strips::tTriangle> Triangles(const cMesh& mesh)
{
    std::vector<strips::tTriangle> triangles;
    for (const auto& t : FacingTriangles(mesh))
        triangles.push_back(t);
    return triangles;
}

TEST(MeshStrips, EveryMethodCoversTheInputTriangles)
{
    SkeletonPtr skeleton = BuildTestCharacterSkeleton();
    std::vector<std::pair<std::string, std::function<MeshPtr()>>> shapes;
    // The closure copies the indices and builds a new mesh at each call, because GenerateStrips
    // changes the mesh in place and each method has to start from a list.
    for (const strips::tShape& shape : strips::Shapes())
        shapes.push_back({shape.name, [&, indices = shape.indices] { return MeshOf(*skeleton, indices); }});
    shapes.push_back({"character body", [&] { return MakeCharacterMesh(BODY, *skeleton); }});
    for (int method = 1; method <= 4; ++method)
        for (const auto& [name, make] : shapes)
        {
            MeshPtr mesh = make();
            // Method 4 is compared without regard to winding, methods 1 to 3 with it.
            const bool keepWinding = method != 4;
            // Taken before GenerateStrips, as the list is gone afterwards.
            const auto before = strips::Canonical(Triangles(*mesh), keepWinding);
            ASSERT_EQ(mesh->GenerateStrips(method), 1) << method << " " << name;
            for (uint16_t g = 0; g < mesh->GetPrimGroupCount(); ++g)
                EXPECT_EQ(mesh->GetPrimGroupRenderType(g), RENDER_PRIMITIVE_TRISTRIP);
            EXPECT_EQ(mesh->GetIndCount(), mesh->GetUsedIndCount());
            EXPECT_EQ(strips::Canonical(Triangles(*mesh), keepWinding), before) << method << " " << name;
        }
}

TEST(MeshStrips, MeshesOfMoreThanTwoBonesAndMethodNoneKeepTheirLists)
{
    SkeletonPtr skeleton = BuildTestCharacterSkeleton();
    MeshPtr three =
        MakeMesh(MODEL_REPLICATOR(cMeshBlended), *skeleton, {"Bip01_Spine", "Bip01_Spine1", "Bip01_Neck"},
                 {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, RENDER_PRIMITIVE_TRILIST, {0, 1, 2});
    // Three bones are refused with 0, and the group stays a list.
    EXPECT_EQ(three->GenerateStrips(3), 0);
    EXPECT_EQ(three->GetPrimGroupRenderType(0), RENDER_PRIMITIVE_TRILIST);
    MeshPtr grid = MeshOf(*skeleton, strips::Grid(10, 5));
    // Method 0 reports success, yet converts nothing.
    EXPECT_EQ(grid->GenerateStrips(0), 1);
    EXPECT_EQ(grid->GetPrimGroupCount(), 1);
    EXPECT_EQ(grid->GetPrimGroupRenderType(0), RENDER_PRIMITIVE_TRILIST);
    // 10 * 5 cells of two triangles with three indices each make 300.
    EXPECT_EQ(grid->GetIndCount(), 300u);
    // Strips are made from lists only.
    ASSERT_EQ(grid->GenerateStrips(1), 1);
    // The call before left strips in the mesh, so this one is refused; the order of the two
    // matters.
    EXPECT_EQ(grid->GenerateStrips(2), 0);
}
} // namespace
