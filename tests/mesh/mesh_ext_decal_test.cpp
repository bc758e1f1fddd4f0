// Decals on blended extended meshes: a decal lands on the source's posed triangles and gives the
// decal mesh the style's shader; bad styles and misses add nothing.
#include "mesh_ext_fixtures.h"

#include "quorblet/bone_static.h"

#include <gtest/gtest.h>

namespace
{
using namespace test;

struct ExtDecalSource : cMeshDecalSource
{
    tDecalStyle styles[2] = {{7, 0, 0, 1, 1, 0.1f, 0.1f, 0}, {-1, 0, 0, 1, 1, 0.1f, 0.1f, 0}};

    const tDecalStyle* GetStyle(int number) override
    {
        return number >= 0 && number < 2 ? &styles[number] : nullptr;
    }
    int AddDecalInBuffer(int, int, int, const tVXMesh*) override { return -1; }
};

class MeshExtDecalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMeshDecalSource(&m_source);
        PoseCharacter(*m_skeleton, 35);
        m_decal->SetDecalSource(Get<cMeshBlendedExt>(m_body));
    }
    void TearDown() override { SetMeshDecalSource(nullptr); }

    // The middle of the source's first triangle and its face normal, in source bone 0's space,
    // from the posed triangle.
    void FirstTriangleInBone0(tVect3& middle, tVect3& normal)
    {
        const auto t = FacingTriangles(*m_body)[0];
        tVect3 p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = m_body->GetVertPos(m_skeleton->GetBoneArray(), t[k]);
        const m4x4 toBone0 = InvMat(m_skeleton->GetBone(m_body->GetBone(0))->GetTM());
        middle = (p[0] + p[1] + p[2]) * (1.0f / 3) * toBone0;
        VectRot4x4(Cross(p[1] - p[0], p[2] - p[0]), toBone0, normal);
        VectNor(normal);
    }

    ExtDecalSource m_source;
    SkeletonPtr m_skeleton = BuildTestCharacterSkeleton();
    MeshPtr m_plain = MakeCharacterMesh(BODY, *m_skeleton);
    MeshPtr m_body = MakeExtMeshOf(*m_plain, *m_skeleton, false);
    cMeshBlendedExtDecals* m_decal =
        static_cast<cMeshBlendedExtDecals*>(cMeshBlendedExtDecals::CreateModel());
    MeshPtr m_decalOwner{m_decal};
};

TEST_F(MeshExtDecalTest, ADecalOnTheSourceTakesTheStylesShader)
{
    tVect3 middle, normal;
    FirstTriangleInBone0(middle, normal);
    EXPECT_EQ(m_decal->GetShaderIndex(), MESH_NO_SHADER);
    EXPECT_EQ(m_decal->AddDecal(middle, normal, 0, m_skeleton->GetBoneArray(), -1), 1);
    EXPECT_EQ(m_decal->GetShaderIndex(), 7);
    // A decal mesh with a shader keeps it.
    m_source.styles[0].shader = 9;
    EXPECT_EQ(m_decal->AddDecal(middle, normal, 0, m_skeleton->GetBoneArray(), -1), 1);
    EXPECT_EQ(m_decal->GetShaderIndex(), 7);
}

TEST_F(MeshExtDecalTest, BadStylesMissesAndMissingSourcesAddNothing)
{
    tVect3 middle, normal;
    FirstTriangleInBone0(middle, normal);
    for (int style : {-1, 2, 1})
        EXPECT_EQ(m_decal->AddDecal(middle, normal, style, m_skeleton->GetBoneArray(), -1), 0) << style;
    EXPECT_EQ(m_decal->AddDecal(middle + normal * 5.0f, normal, 0, m_skeleton->GetBoneArray(), -1), 0);
    EXPECT_EQ(m_decal->GetShaderIndex(), MESH_NO_SHADER);
    MeshPtr orphan(static_cast<cMesh*>(cMeshBlendedExtDecals::CreateModel()));
    EXPECT_EQ(orphan->AddDecal(middle, normal, 0, m_skeleton->GetBoneArray(), -1), 0);
    EXPECT_EQ(m_body->CreateDecalMesh(10, 0), nullptr);
}
} // namespace
