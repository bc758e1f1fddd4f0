// Strip generation of meshes: every method covers exactly the input triangles (with their winding
// where it is kept), and the cases that leave a mesh unchanged.
#include "mesh_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace
{
using namespace test;

using tTriangles = std::vector<std::array<uint16_t, 3>>;

// Each triangle turned to start at its smallest index (the winding kept), or sorted when the
// winding does not count; then the list sorted.
tTriangles Canonical(tTriangles triangles, bool keepWinding)
{
    for (auto& t : triangles)
    {
        if (keepWinding)
            std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        else
            std::sort(t.begin(), t.end());
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

// A grid of quads, two triangles each, over (columns + 1) x (rows + 1) vertices.
MeshPtr Grid(cBoneSkeleton& skeleton, int columns, int rows)
{
    std::vector<tVect3> positions;
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x)
            positions.push_back({float(x), float(y), 0});
    std::vector<uint16_t> indices;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
        {
            const uint16_t a = uint16_t(y * (columns + 1) + x), b = uint16_t(a + 1),
                           c = uint16_t(a + columns + 1), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, b, c, c, b, d});
        }
    return MakeMesh(MODEL_REPLICATOR(cMeshRigid), skeleton, {"Bip01_Head"}, positions,
                    RENDER_PRIMITIVE_TRILIST, indices);
}

TEST(MeshStrips, EveryMethodCoversTheInputTriangles)
{
    SkeletonPtr skeleton = BuildTestCharacterSkeleton();
    const std::vector<std::function<MeshPtr()>> shapes = {
        [&] { return Grid(*skeleton, 6, 5); },
        [&] { return MakeCharacterMesh(BODY, *skeleton); },
        [&] { return MakeCharacterMesh(HEAD, *skeleton); },
    };
    for (int method = 1; method <= 4; ++method)
        for (size_t shape = 0; shape < shapes.size(); ++shape)
        {
            MeshPtr mesh = shapes[shape]();
            const bool keepWinding = method != 4;
            const tTriangles before = Canonical(FacingTriangles(*mesh), keepWinding);
            ASSERT_EQ(mesh->GenerateStrips(method), 1) << method << " " << shape;
            for (uint16_t g = 0; g < mesh->GetPrimGroupCount(); ++g)
                EXPECT_EQ(mesh->GetPrimGroupRenderType(g), RENDER_PRIMITIVE_TRISTRIP);
            EXPECT_EQ(mesh->GetIndCount(), mesh->GetUsedIndCount());
            EXPECT_EQ(Canonical(FacingTriangles(*mesh), keepWinding), before) << method << " " << shape;
        }
}

TEST(MeshStrips, MeshesOfMoreThanTwoBonesAndMethodNoneKeepTheirLists)
{
    SkeletonPtr skeleton = BuildTestCharacterSkeleton();
    MeshPtr three =
        MakeMesh(MODEL_REPLICATOR(cMeshBlended), *skeleton, {"Bip01_Spine", "Bip01_Spine1", "Bip01_Neck"},
                 {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, RENDER_PRIMITIVE_TRILIST, {0, 1, 2});
    EXPECT_EQ(three->GenerateStrips(3), 0);
    EXPECT_EQ(three->GetPrimGroupRenderType(0), RENDER_PRIMITIVE_TRILIST);
    MeshPtr grid = Grid(*skeleton, 10, 5);
    EXPECT_EQ(grid->GenerateStrips(0), 1);
    EXPECT_EQ(grid->GetPrimGroupCount(), 1);
    EXPECT_EQ(grid->GetPrimGroupRenderType(0), RENDER_PRIMITIVE_TRILIST);
    EXPECT_EQ(grid->GetIndCount(), 300u);
    // Strips are made from lists only.
    ASSERT_EQ(grid->GenerateStrips(1), 1);
    EXPECT_EQ(grid->GenerateStrips(2), 0);
}
} // namespace
