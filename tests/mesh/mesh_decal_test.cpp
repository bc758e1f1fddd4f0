// Decals of rigid meshes: the quad lands on the triangles under it, lifted off the surface, in a
// ring of triangle slots; without a style nothing is added.
#include "mesh_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace test;

// One style, and the decal manager's buffers counted.
struct DecalSource : cMeshDecalSource
{
    // The leading 7 is the shader number that a mesh without a shader takes over. The two 0.1f are
    // the decal's extents, so it reaches 0.05 to each side of its centre, which is the bound the
    // ring test checks.
    tDecalStyle style{7, 0, 0, 1, 1, 0.1f, 0.1f, 0};
    int bufferTriangles = 0;

    // Number 0 is the one known style; the null returned for any other number makes AddDecal
    // return 0 in the tests below.
    const tDecalStyle* GetStyle(int number) override { return number == 0 ? &style : nullptr; }
    int AddDecalInBuffer(int buffer, int, int count, const tVXMesh*) override
    {
        // Takes one triangle of three vertices at a time, and only for buffer 2, the number the
        // buffer test passes to AddDecal. Anything else is refused and not counted, so the count
        // also proves the arguments.
        if (buffer != 2 || count != 3) return -1;
        ++bufferTriangles;
        return 0;
    }
};

class MeshDecalTest : public ::testing::Test
{
protected:
    void SetUp() override { SetMeshDecalSource(&m_source); }
    // The registered pointer refers to a member of this fixture, so it has to be cleared before
    // the fixture is destroyed.
    void TearDown() override { SetMeshDecalSource(nullptr); }

    DecalSource m_source;
    SkeletonPtr m_skeleton = BuildTestCharacterSkeleton();
};

TEST_F(MeshDecalTest, ARigidDecalLiesOnTheFaceUnderItInARingOfSlots)
{
    MeshPtr head = MakeCharacterMesh(HEAD, *m_skeleton);
    // Room for 10 decals gives 60 vertices: two triangles for each decal, 20 slots, three vertices
    // of its own per slot.
    MeshPtr decals(head->CreateDecalMesh(10, 3));
    ASSERT_TRUE(decals);
    EXPECT_EQ(decals->GetVertCount(), 60);
    EXPECT_EQ(decals->GetOriginal(), head.get());
    EXPECT_EQ(decals->GetShaderIndex(), 3);
    cBoneStatic* const* bones = m_skeleton->GetBoneArray();
    // The head's +z face is at z = 0.125, x and y within 0.125 of (0, 0.125).
    ASSERT_EQ(decals->AddDecal({0.02f, 0.13f, 0.125f}, zAxis, 0, bones, -1), 1);
    // The count is in triangles and not in indices: slot t owns vertices 3t to 3t + 2, so the loop
    // below covers the written slots.
    const uint16_t written = decals->GetUsedIndCount();
    ASSERT_GE(written, 2);
    for (uint16_t v = 0; v < 3 * written; ++v)
    {
        const tVect3& p = decals->GetVertPos(v);
        // The face at z = 0.125 plus the lift of 0.001 along its normal.
        EXPECT_NEAR(p.z, 0.126f, 1e-5f) << v;
        EXPECT_LE(std::fabs(p.x - 0.02f), 0.05f + 1e-5f) << v;
        EXPECT_LE(std::fabs(p.y - 0.13f), 0.05f + 1e-5f) << v;
    }
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(decals->AddDecal({0.0f, 0.1f, 0.125f}, zAxis, 0, bones, -1), 1);
    EXPECT_EQ(decals->GetUsedIndCount(), 20) << "the ring never grows past its 20 slots";
}

TEST_F(MeshDecalTest, ADecalTouchingNothingOrWithoutStyleAddsNothing)
{
    MeshPtr head = MakeCharacterMesh(HEAD, *m_skeleton);
    MeshPtr decals(head->CreateDecalMesh(10, 3));
    cBoneStatic* const* bones = m_skeleton->GetBoneArray();
    // A known style returns 1 even when no triangle is touched, so the used count is what shows
    // the miss.
    EXPECT_EQ(decals->AddDecal({5, 5, 5}, zAxis, 0, bones, -1), 1);
    EXPECT_EQ(decals->GetUsedIndCount(), 0);
    EXPECT_EQ(decals->AddDecal({0, 0.125f, 0.125f}, zAxis, 9, bones, -1), 0) << "no such style";
    EXPECT_EQ(decals->GetUsedIndCount(), 0);
}

TEST_F(MeshDecalTest, DecalsOnAMeshGoToTheDecalManagersBuffer)
{
    MeshPtr head = MakeCharacterMesh(HEAD, *m_skeleton);
    // The last argument, 2, names the manager's buffer; the other tests pass -1 and find the
    // triangles in the decal mesh itself.
    ASSERT_EQ(head->AddDecal({0, 0.125f, 0.125f}, zAxis, 0, m_skeleton->GetBoneArray(), 2), 1);
    EXPECT_GE(m_source.bufferTriangles, 2);
    EXPECT_EQ(head->GetShaderIndex(), 7) << "a mesh without shader takes the style's";
}

TEST_F(MeshDecalTest, ABlendedDecalKeepsTheSourceTrianglesItCutsAndSkinsLikeThem)
{
    MeshPtr body = MakeCharacterMesh(BODY, *m_skeleton);
    MeshPtr decals(body->CreateDecalMesh(1, 4));
    ASSERT_TRUE(decals);
    EXPECT_STREQ(decals->GetClassType(), "MeshBlendedDecals");
    // The size does not follow the two triangles per decal of a rigid mesh: one decal is asked
    // for, and there is room for 6144 / 3 = 2048 triangles.
    EXPECT_EQ(decals->GetVertCount(), 6144);
    cBoneStatic* const* bones = m_skeleton->GetBoneArray();
    // At the middle of the body's first triangle, facing out of it (the bind pose skins nothing).
    const auto triangles = FacingTriangles(*body);
    const tVect3 p0 = body->GetVertPos(triangles[0][0]), p1 = body->GetVertPos(triangles[0][1]),
                 p2 = body->GetVertPos(triangles[0][2]);
    const tVect3 face = Unit((p0 - p1) ^ (p0 - p2));
    // AddDecal takes the point and the normal in the space of the mesh's first bone, hence the
    // inverse of that bone's matrix.
    const m4x4 toBone = InvMat(bones[body->GetBone(0)]->GetTM());
    tVect3 normal;
    // A direction takes only the rotation; the matrix's translation would spoil it.
    VectRot4x4(face, toBone, normal);
    ASSERT_EQ(decals->AddDecal(((p0 + p1 + p2) / 3.0f) * toBone, normal, 0, bones, -1), 1);
    ASSERT_GE(decals->GetUsedIndCount(), 1);
    const tVertLink* sourceLinks = Get<cMeshBlended>(body)->GetVertLinkBuffer();
    const tVertLink* decalLinks = Get<cMeshBlended>(decals)->GetVertLinkBuffer();
    for (int k = 0; k < 3; ++k)
    {
        // The source triangle is kept whole, each corner lifted 0.001 along its own vertex normal,
        // and not cut to the decal's square.
        EXPECT_EQ(decals->GetVertPos(uint16_t(k)),
                  body->GetVertPos(triangles[0][k]) + body->GetVertNor(triangles[0][k]) * 0.001f);
        EXPECT_EQ(decalLinks[k].weight, sourceLinks[triangles[0][k]].weight);
        EXPECT_EQ(decalLinks[k].bone0, sourceLinks[triangles[0][k]].bone0);
    }
    // Posed, the decal moves with the body.
    PoseCharacter(*m_skeleton, 30);
    // The tolerance of 0.01 leaves room for the 0.001 lift, which the source vertex does not have.
    const tVect3 moved = decals->GetVertPos(bones, 0) - PosedByFormula(*body, *m_skeleton, triangles[0][0]);
    EXPECT_LT(VectLen(moved), 0.01f);
}
} // namespace
