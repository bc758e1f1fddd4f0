// Extended meshes against the plain rigid and blended meshes of the same data: posing, linking,
// bounds, ray and segment tests, geometry transforms and clones; the four-weight influences.
#include "mesh_ext_fixtures.h"

#include "quorblet/bone_static.h"

#include "support/math_expect.h"

#include <gtest/gtest.h>

namespace
{
using namespace test;

// The bound for values that went through bone matrices; positions and normals compared without
// posing use the default of Near.
constexpr float kPoseTolerance = 1e-4f;

class MeshExtPoseTest : public ::testing::Test
{
protected:
    // In the bind pose skinning moves nothing, so a blended mesh that ignored its bones would go
    // unnoticed without this.
    void SetUp() override { PoseCharacter(*m_skeleton, 35); }
    tMeshBones Bones() const { return m_skeleton->GetBoneArray(); }

    SkeletonPtr m_skeleton = BuildTestCharacterSkeleton();
};

TEST_F(MeshExtPoseTest, ExtendedMeshesPoseAndLinkAsThePlainMeshesOfTheSameData)
{
    for (eCharacterMesh which : {HEAD, BODY})
    {
        SCOPED_TRACE(which);
        MeshPtr plain = MakeCharacterMesh(which, *m_skeleton);
        MeshPtr ext = MakeExtMeshOf(*plain, *m_skeleton, false);
        for (uint16_t v = 0; v < plain->GetVertCount(); ++v)
        {
            EXPECT_TRUE(Near(ext->GetVertPos(Bones(), v), plain->GetVertPos(Bones(), v), kPoseTolerance))
                << v;
            EXPECT_TRUE(Near(ext->GetVertNor(Bones(), v), plain->GetVertNor(Bones(), v), kPoseTolerance))
                << v;
            // Goes through all mesh bones and not just the linked ones, so a link too many fails
            // as well as a missing one.
            for (uint16_t bone = 0; bone < plain->GetBoneCount(); ++bone)
                EXPECT_EQ(ext->IsVertLinked(v, bone), plain->IsVertLinked(v, bone)) << v << " " << bone;
        }
        for (uint16_t bone = 0; bone < plain->GetBoneCount(); ++bone)
        {
            EXPECT_TRUE(Near(ext->GetBoneBound(bone).min, plain->GetBoneBound(bone).min, kPoseTolerance));
            EXPECT_TRUE(Near(ext->GetBoneBound(bone).max, plain->GetBoneBound(bone).max, kPoseTolerance));
        }
    }
}

TEST_F(MeshExtPoseTest, RaysAndSegmentsMeetTheSameTriangles)
{
    for (eCharacterMesh which : {HEAD, BODY})
    {
        SCOPED_TRACE(which);
        MeshPtr plain = MakeCharacterMesh(which, *m_skeleton);
        MeshPtr ext = MakeExtMeshOf(*plain, *m_skeleton, false);
        // The plain mesh gets its boxes built and then brought to the current pose before it is
        // asked for hits; the extended one had its boxes generated by the fixture.
        plain->InitBoundingBoxes(Bones());
        plain->UpdateBoundingBoxes(Bones());
        // Through the middle of each triangle, in the space the mesh takes segments in.
        const m4x4 toBone0 = which == HEAD ? i4x4 : InvMat(m_skeleton->GetBone(plain->GetBone(0))->GetTM());
        int hits = 0;
        for (const auto& t : FacingTriangles(*plain))
        {
            tVect3 p[3];
            // Matches the choice of toBone0: stored positions for the head, posed ones for the
            // body.
            for (int k = 0; k < 3; ++k)
                p[k] = which == HEAD ? plain->GetVertPos(t[k]) : plain->GetVertPos(Bones(), t[k]);
            const tVect3 middle = (p[0] + p[1] + p[2]) * (1.0f / 3);
            tVect3 normal = Cross(p[1] - p[0], p[2] - p[0]);
            // A triangle without area has no normal to shoot along and must be left out before
            // VectNor divides by its length.
            if (VectLen(normal) == 0.0f) continue;
            VectNor(normal);
            // The segment starts 0.05 in front of the triangle and ends 0.05 behind it, so it
            // crosses the face from its outer side.
            const tVect3 from = (middle + normal * 0.05f) * toBone0, to = (middle - normal * 0.05f) * toBone0;
            tVect3 plainPoint, plainNormal, extPoint, extNormal;
            const int plainHit = plain->RayHit(from, to, plainPoint, plainNormal, Bones());
            // The plain mesh's answer is the reference, whether hit or miss. After a miss the
            // points and normals mean nothing, so the loop goes on before comparing them.
            ASSERT_EQ(ext->RayHit(from, to, extPoint, extNormal, Bones()), plainHit);
            EXPECT_EQ(ext->Point2Point(from, to, Bones()), plain->Point2Point(from, to, Bones()));
            if (!plainHit) continue;
            ++hits;
            EXPECT_TRUE(Near(extPoint, plainPoint, kPoseTolerance));
            EXPECT_TRUE(Near(extNormal, plainNormal, kPoseTolerance));
        }
        // Two meshes that miss everything would also agree; this makes sure that real hits were
        // compared.
        EXPECT_GT(hits, 4);
    }
}

TEST_F(MeshExtPoseTest, TransformsAndClonesKeepTheSameGeometry)
{
    MeshPtr plain = MakeCharacterMesh(BODY, *m_skeleton);
    MeshPtr ext = MakeExtMeshOf(*plain, *m_skeleton, true);
    // Points are row vectors, so the translation stands in the last row: (1, 2, 3) becomes (2.5,
    // 4, 6).
    const m4x4 scale{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0.5f, 0, 0, 1};
    plain->TransformGeometry(scale);
    ext->TransformGeometry(scale);
    MeshPtr clone(ext->Clone(nullptr));
    ASSERT_TRUE(clone);
    EXPECT_STREQ(clone->GetClassType(), "MeshBlendedPS2");
    EXPECT_EQ(clone->GetOriginal(), ext.get());
    auto* copy = Get<cMeshBlendedExt>(clone);
    for (uint16_t v = 0; v < plain->GetVertCount(); ++v)
    {
        EXPECT_TRUE(Near(copy->GetVertPos(v), plain->GetVertPos(v)));
        EXPECT_TRUE(Near(copy->GetVertNor(v), plain->GetVertNor(v)));
        EXPECT_TRUE(Near(clone->GetVertPos(Bones(), v), plain->GetVertPos(Bones(), v), kPoseTolerance));
    }
    // The clone's vertices are its own; going back to the source's is Restore.
    copy->GetVertPos(0) = nullVect;
    EXPECT_NE(Get<cMeshBlendedExt>(ext)->GetVertPos(0), nullVect);
    // Copies the source's vertices back over the clone's, undoing the zeroed position.
    clone->Restore();
    EXPECT_EQ(copy->GetVertPos(0), Get<cMeshBlendedExt>(ext)->GetVertPos(0));
    EXPECT_EQ(copy->GetVertCol(3), plain->GetVertCol(3));
}

// One vertex at (1, 0, 0) over three bones, with the weights and the bone bytes given.
struct tInfluenceCase
{
    const char* what;
    float weights[4];
    // Byte k, counted from the lowest, is the mesh bone of weight k: 0x00020100 names bones 0, 1
    // and 2 in turn.
    uint32_t bones;
    // The number of weights before the first zero, and so the number of bones that move the
    // vertex.
    int influences;
    // The expected IsVertLinked answer for each mesh bone, given apart from the count since the
    // two can differ.
    bool linked[3];
};

TEST_F(MeshExtPoseTest, InfluencesEndAtTheFirstZeroWeight)
{
    // In the first case the 0.7 stands after a zero, so its bone 2 neither moves the vertex nor
    // counts as linked. In the third the count is 0 because the first weight is zero, yet bones 1
    // and 2, from bytes 0 and 1, are expected to be linked.
    const tInfluenceCase cases[] = {
        {"two halves, a weight after the first 0 ignored", {0.5f, 0.5f, 0, 0.7f}, 0x02000100, 2, {1, 1, 0}},
        {"one bone", {1, 0, 0, 0}, 0x00000002, 1, {0, 0, 1}},
        {"no weight at all: linked by byte 0 only", {0, 0.5f, 0, 0}, 0x00000201, 0, {0, 1, 1}},
        {"three bones", {0.25f, 0.25f, 0.5f, 0}, 0x00020100, 3, {1, 1, 1}},
    };
    const char* names[] = {"Bip01_Spine", "Bip01_Spine1", "Bip01_Head"};
    for (const tInfluenceCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        MeshPtr mesh(static_cast<cMesh*>(cMeshBlendedExt::CreateModel()));
        auto* ext = Get<cMeshBlendedExt>(mesh);
        mesh->SetBoneNames(names, 3);
        // One vertex and no triangles are enough, as only skinning and links are asked about.
        ext->CreateGeometry(1, 0, false);
        ext->GetVertPos(0) = xAxis;
        std::copy(std::begin(c.weights), std::end(c.weights), ext->GetWeightBuffer());
        ext->GetBoneIndexBuffer()[0] = c.bones;
        mesh->SetBoneSkel(m_skeleton.get(), "hero");
        ASSERT_EQ(mesh->InitBoneLUT(), 1);
        EXPECT_EQ(ext->GetInfluenceCount(0), c.influences);
        // The skinning sum worked out by hand: each influence takes the vertex out of its bone's
        // bind pose, into the current pose, and adds it by weight. With no influence the sum stays
        // at the origin, and the mesh must return that too.
        tVect3 expected = nullVect;
        for (int k = 0; k < c.influences; ++k)
        {
            // Shifting by 8k picks byte k, a mesh bone number, which GetBone then turns into the
            // skeleton's number: for 0x00020100 and k = 2 that is mesh bone 2.
            cBoneStatic* bone = m_skeleton->GetBone(mesh->GetBone(uint16_t((c.bones >> (8 * k)) & 0xFF)));
            expected += xAxis * (bone->GetInvInitTM() * bone->GetTM()) * c.weights[k];
        }
        EXPECT_TRUE(Near(mesh->GetVertPos(Bones(), 0), expected, kPoseTolerance));
        for (uint16_t bone = 0; bone < 3; ++bone)
            EXPECT_EQ(mesh->IsVertLinked(0, bone), int(c.linked[bone])) << bone;
    }
}

TEST_F(MeshExtPoseTest, ExtendedMeshesDrawNothingAndStepEveryGroupByThree)
{
    MeshPtr plain = MakeCharacterMesh(BODY, *m_skeleton);
    MeshPtr ext = MakeExtMeshOf(*plain, *m_skeleton, false);
    // Leaves the mesh without a renderer, so the default shader stays -1 as well.
    ext->CreateMeshRenderer();
    EXPECT_EQ(ext->GetRenderer(), nullptr);
    EXPECT_EQ(Get<cMeshBlendedExt>(ext)->GetBipBone(), 0) << "the character has no bone named Bip";
    EXPECT_EQ(ext->GetDefaultShader(), -1);
    EXPECT_EQ(ext->GetPrimGroupIndStep(0), 3);
    EXPECT_EQ(Get<cMeshRigidExt>(ext)->GetRenderBuffer(), -1);

    // Bip is the second bone because 0 is also the answer when there is none; at number 1 a
    // successful search can be told from a failed one.
    SkeletonPtr withBip = NewSkeleton();
    AddBone(*withBip, "Bone", "Root", -1);
    AddBone(*withBip, "Bone", "Bip", 0);
    withBip->Rebuild();
    // The mesh itself names only Root, so Bip has to be found in the skeleton and not among the
    // mesh's bones.
    const char* names[] = {"Root"};
    MeshPtr mesh(static_cast<cMesh*>(cMeshBlendedExt::CreateModel()));
    mesh->SetBoneNames(names, 1);
    Get<cMeshBlendedExt>(mesh)->CreateGeometry(3, 1, false);
    mesh->SetBoneSkel(withBip.get(), "bip");
    mesh->CreateMeshRenderer();
    EXPECT_EQ(Get<cMeshBlendedExt>(mesh)->GetBipBone(), 1);
}
} // namespace
