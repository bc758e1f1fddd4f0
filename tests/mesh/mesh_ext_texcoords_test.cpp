// Texture-coordinate optimisation of extended meshes: each patch of triangles connected through
// shared vertices moves by whole numbers, so every texel keeps its place; wide patches are logged.
#include "mesh_ext_fixtures.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace test;

// A rigid extended mesh of the triangles over vertices with the given texture coordinates.
MeshPtr TexMesh(const std::vector<tVect2>& uvs, const std::vector<uint16_t>& indices)
{
    MeshPtr mesh(static_cast<cMesh*>(cMeshRigidExt::CreateModel()));
    auto* ext = Get<cMeshRigidExt>(mesh);
    ext->CreateGeometry(uint16_t(uvs.size()), uint16_t(indices.size() / 3), false);
    for (uint16_t v = 0; v < uvs.size(); ++v)
        ext->GetVertTex(v) = uvs[v];
    std::copy(indices.begin(), indices.end(), mesh->GetIndBuffer());
    return mesh;
}

TEST(MeshExtTexCoordsTest, APatchMovesByWholeNumbersTowardsZero)
{
    // Two patches: vertices 0 to 2, and 3 to 5 sharing only vertex 4 between their triangles.
    MeshPtr mesh =
        TexMesh({{3.2f, -2.5f}, {5.9f, -1.2f}, {4, -2}, {20.5f, 0}, {21, 1}, {22, 0.5f}, {9, 9}, {7, 7}},
                {0, 1, 2, 3, 4, 7, 4, 5, 6});
    LogCapture log;
    OptimizeExtMeshTexCoords(*mesh);
    EXPECT_EQ(log.Text(), "") << "both patches fit the limit";
    auto* ext = Get<cMeshRigidExt>(mesh);
    const float tolerance = 1e-5f;
    EXPECT_NEAR(ext->GetVertTex(0).x, -0.8f, tolerance);
    EXPECT_NEAR(ext->GetVertTex(0).y, -1.5f, tolerance);
    EXPECT_NEAR(ext->GetVertTex(1).x, 1.9f, tolerance);
    EXPECT_NEAR(ext->GetVertTex(1).y, -0.2f, tolerance);
    // u 7 to 22 from U0 = 7: shifted by trunc(14.5) = 14; v 0 to 9 by trunc(4.5) = 4.
    EXPECT_EQ(ext->GetVertTex(3), (tVect2{6.5f, -4}));
    EXPECT_EQ(ext->GetVertTex(6), (tVect2{-5, 5}));
    EXPECT_EQ(ext->GetVertTex(7), (tVect2{-7, 3}));
}

TEST(MeshExtTexCoordsTest, AWidePatchIsLoggedAndShiftedAllTheSame)
{
    MeshPtr mesh = TexMesh({{0, 0}, {20, 0}, {10, 1}, {40, 40}}, {0, 1, 2});
    LogCapture log;
    Get<cMeshRigidExt>(mesh)->OptimizeTexCoords(tVect2{16, 16});
    const std::string text = log.Text();
    size_t at = 0;
    for (const char* line : {"Tex patch: (0,0) - (20,1) = 20, 1\n",
                             "=============================================================\n",
                             "Warning: Texture square too big (16, 16)!\n",
                             "=============================================================\n"})
    {
        at = text.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << " in\n" << text;
    }
    auto* ext = Get<cMeshRigidExt>(mesh);
    EXPECT_EQ(ext->GetVertTex(0), (tVect2{-10, 0}));
    EXPECT_EQ(ext->GetVertTex(1), (tVect2{10, 0}));
    EXPECT_EQ(ext->GetVertTex(3), (tVect2{40, 40})) << "a vertex no triangle uses stays";
}

TEST(MeshExtTexCoordsTest, EveryTexelKeepsItsPlaceOnTheCharacter)
{
    SkeletonPtr skeleton = BuildTestCharacterSkeleton();
    for (eCharacterMesh which : {HEAD, BODY})
    {
        MeshPtr plain = MakeCharacterMesh(which, *skeleton);
        MeshPtr mesh = MakeExtMeshOf(*plain, *skeleton, false);
        auto* ext = Get<cMeshRigidExt>(mesh);
        // Push the coordinates far out so that the optimisation has work to do.
        for (uint16_t v = 0; v < mesh->GetVertCount(); ++v)
            ext->GetVertTex(v) += tVect2{37.0f, -12.0f};
        std::vector<tVect2> before;
        for (uint16_t v = 0; v < mesh->GetVertCount(); ++v)
            before.push_back(ext->GetVertTex(v));
        OptimizeExtMeshTexCoords(*mesh);
        for (uint16_t v = 0; v < mesh->GetVertCount(); ++v)
        {
            const tVect2 shift = before[v] - ext->GetVertTex(v);
            EXPECT_NEAR(shift.x, std::round(shift.x), 1e-4f) << v;
            EXPECT_NEAR(shift.y, std::round(shift.y), 1e-4f) << v;
            EXPECT_LT(std::fabs(ext->GetVertTex(v).x), 2.0f) << v;
        }
        // The three corners of a triangle move together.
        const uint16_t* indices = mesh->GetIndBuffer();
        for (unsigned i = 0; i < mesh->GetIndCount(); i += 3)
            for (int k = 1; k < 3; ++k)
            {
                const tVect2 a = before[indices[i]] - ext->GetVertTex(indices[i]);
                const tVect2 b = before[indices[i + k]] - ext->GetVertTex(indices[i + k]);
                EXPECT_NEAR(a.x, b.x, 1e-4f);
                EXPECT_NEAR(a.y, b.y, 1e-4f);
            }
    }
}

TEST(MeshExtTexCoordsTest, PlainMeshesAreLeftAlone)
{
    SkeletonPtr skeleton = BuildTestCharacterSkeleton();
    MeshPtr plain = MakeCharacterMesh(HEAD, *skeleton);
    for (uint16_t v = 0; v < plain->GetVertCount(); ++v)
        plain->GetVertTex(v) += tVect2{37.0f, 0};
    const tVect2 before = plain->GetVertTex(0);
    OptimizeExtMeshTexCoords(*plain);
    EXPECT_EQ(plain->GetVertTex(0), before);
}
} // namespace
