// Rigid and skinned Direct3D stream data posed by bone matrices: the pixels of fixed-function
// draws and of processor skinning against the same triangles posed here and rasterised by the
// tests, ray tests against every posed triangle, and the geometry after a device reset.
#include "render_dx/rsd_fixture.h"

#include "quorblet/model_geometry.h"
#include "quorblet/render_types.h"

#include <cmath>
#include <cstring>
#include <random>

namespace
{
using namespace test;

// Rotation about z by angle (radians), uniform scale, then a shift.
m4x4 Pose(float angle, float scale, float x, float y)
{
    // Matrices act on row vectors: rows 0 to 2 say where the axes go and row 3 holds the shift.
    // Pose(0, 1, 0, 0.5f) is the identity with 0.5 in m[3][1], which moves a point up by 0.5.
    m4x4 m = i4x4;
    const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    m.m[0][0] = c;
    m.m[0][1] = s;
    m.m[1][0] = -s;
    m.m[1][1] = c;
    m.m[2][2] = scale;
    m.m[3][0] = x;
    m.m[3][1] = y;
    return m;
}

// Row vector times matrix with an implied w of 1. The fourth column is not read and nothing is
// divided by w, so this fits the matrices of Pose but not a projection.
tVect3 Transform(const tVect3& p, const m4x4& m)
{
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

// The triangles of a mesh source, each corner through pose(mesh, vertex); strips as their
// consecutive threes.
template <class PoseVertex>
void AddTriangles(const tMeshSource& mesh, PoseVertex pose, std::vector<tTriangle>& out)
{
    const auto corner = [&](int v) { return pose(v); };
    // A filled strip wins over the triangle list. The bound i + 2 < size keeps a strip of fewer
    // than three indices from wrapping the unsigned size. The threes are not rewound, so their
    // winding alternates, and the true flag makes BruteForceHit try both sides.
    if (!mesh.strip.empty())
        for (size_t i = 0; i + 2 < mesh.strip.size(); ++i)
            out.push_back(
                {corner(mesh.strip[i]), corner(mesh.strip[i + 1]), corner(mesh.strip[i + 2]), true});
    else
        for (const auto& t : mesh.triangles)
            out.push_back({corner(t[0]), corner(t[1]), corner(t[2])});
}

// Mesh m is posed by bones[m] and kept when bit m of the mask is set, so the bones must come in
// mesh order. Mask 2 leaves out mesh 0 and poses mesh 1.
std::vector<tTriangle> PosedRigid(const std::vector<tMeshSource>& meshes, const m4x4* bones, unsigned mask)
{
    std::vector<tTriangle> triangles;
    for (size_t m = 0; m < meshes.size(); ++m)
        if ((mask >> m) & 1u)
            AddTriangles(
                meshes[m], [&](int v) { return Transform(meshes[m].positions[size_t(v)], bones[m]); },
                triangles);
    return triangles;
}

// The skinning formula: each link's weight, rounded to a byte as stored, times the position
// through the bind inverse and then the bone's pose.
struct tArmPose
{
    // The three arrays share one index. Names and bind positions have to match ArmSkeleton, since
    // the geometry is built from that skeleton while the expected positions come from here.
    std::vector<std::string> skeleton{"Shoulder", "Elbow", "Wrist"};
    float bindX[3] = {-0.8f, 0.0f, 0.8f};
    m4x4 bones[3] = {Pose(0.1f, 1.0f, -0.85f, 0.1f), Pose(0.5f, 1.0f, -0.1f, 0.2f),
                     Pose(1.1f, 0.9f, 0.4f, 0.5f)};

    // The mesh's bone names must occur in skeleton: a name not found would yield index 3, past the
    // end of bindX and bones.
    tVect3 Skin(const tMeshSource& mesh, int v) const
    {
        tVect3 sum{0, 0, 0};
        for (int pair = 0; pair < 2; ++pair)
        {
            // 0.125 becomes floor(31.875 + 0.5) / 255 = 32 / 255 and its partner 0.875 becomes 223
            // / 255, which add up to 1. Two halves become 128 / 255 each and add up to 256 / 255;
            // the sum is not normalised, so such a vertex comes out slightly larger.
            const float weight = std::floor(mesh.links[size_t(v)][2 * pair] * 255.0f + 0.5f) / 255.0f;
            // A link reads weight, bone, weight, bone, and the bone number counts in the mesh's
            // own list. In the hand, 1 means Wrist, which is index 2 of the skeleton, hence the
            // search by name.
            const std::string& name = mesh.bones[size_t(mesh.links[size_t(v)][2 * pair + 1])];
            const size_t bone = size_t(std::find(skeleton.begin(), skeleton.end(), name) - skeleton.begin());
            tVect3 p = mesh.positions[size_t(v)];
            p.x -= bindX[bone];
            sum += Transform(p, bones[bone]) * weight;
        }
        return sum;
    }
    std::vector<tTriangle> Triangles(const std::vector<tMeshSource>& meshes) const
    {
        std::vector<tTriangle> triangles;
        for (const tMeshSource& mesh : meshes)
            AddTriangles(
                mesh, [&](int v) { return Skin(mesh, v); }, triangles);
        return triangles;
    }
};

// The arrays a skinned geometry is posed with, in its own bone order.
struct tBoneArrays
{
    // The pointer lists aim into the matrix lists of the same object, so those may not grow after
    // construction, and a copy would still point into the original. Pass it by reference.
    std::vector<m4x4> matrices, offsets;
    std::vector<m4x4*> matrixPointers, offsetPointers;

    tBoneArrays(const cRSDGeometry& geometry, const tArmPose& pose)
    {
        for (int b = 0; b < geometry.GetNumBones(); ++b)
        {
            const size_t bone =
                size_t(std::find(pose.skeleton.begin(), pose.skeleton.end(), geometry.GetBoneName(b)) -
                       pose.skeleton.begin());
            matrices.push_back(pose.bones[bone]);
            m4x4 offset = i4x4;
            offset.m[3][0] = -pose.bindX[bone];
            offsets.push_back(offset);
        }
        // Addresses are taken in a second pass because push_back may move the matrices while the
        // lists still grow.
        for (size_t b = 0; b < matrices.size(); ++b)
        {
            matrixPointers.push_back(&matrices[b]);
            offsetPointers.push_back(&offsets[b]);
        }
    }
};

// The nearest crossing of the segment through any triangle seen from its front (either side
// for strip triangles); tested one by one.
bool BruteForceHit(const std::vector<tTriangle>& triangles, const tVect3& start, const tVect3& end,
                   tVect3& hit)
{
    bool found = false;
    float nearest = 1e30f;
    for (const tTriangle& t : triangles)
        for (bool reversed : {false, true})
        {
            // Swapping a and c turns the triangle over, which lets a strip triangle be met from
            // either side; a list triangle gets the front test alone.
            if (reversed && !t.strip) continue;
            tVect3 point;
            if (!RayHitTriangle(start, end, reversed ? t.c : t.a, t.b, reversed ? t.a : t.c, &point, nullptr))
                continue;
            const float distance = VectLen(point - start);
            if (distance < nearest)
            {
                nearest = distance;
                hit = point;
                found = true;
            }
        }
    return found;
}

class RSDDrawTest : public RSDTest
{
protected:
    // Draws the geometry's skinned positions with the flat shader, mesh by mesh.
    void DrawSkinned(const cRSDBlendedDX& blended, tBoneArrays& arrays)
    {
        std::vector<tVect3> skinned(size_t(blended.GetNumVertexes()));
        blended.DoSkinning(arrays.matrixPointers.data(), arrays.offsetPointers.data(), ~uint64_t(0),
                           skinned.data());
        std::vector<tVXTMesh> vertices;
        for (const tVect3& p : skinned)
            vertices.push_back({p, {0, 0, -1}, 0xFFFFFFFFu, 0, 0});
        std::vector<uint16_t> indices(blended.GetIndexes(), blended.GetIndexes() + blended.GetNumIndexes());
        for (int m = 0; m < blended.GetNumMeshes(); ++m)
        {
            const tRSDMeshRange& range = *blended.GetMesh(m);
            // The indices number vertices across the whole geometry, so a mesh passes the full
            // vertex array with its own slice of indices. The positions are already posed, so the
            // matrix is the identity.
            m_render->DrawMesh(vertices.data(), int(vertices.size()), indices.data() + range.firstIndex,
                               range.indexCount, range.primitiveCount, i4x4, m_flat, RENDER_VERTEX_TMESH,
                               _tRenderPrimitive(range.primitiveType));
        }
    }
};

TEST_F(RSDDrawTest, RigidMeshesDrawWhereTheirBonesPutThem)
{
    const std::vector<tMeshSource> plates = RigidPlates();
    cRSDRigidDX* rigid = BuildRigid(plates);
    m4x4 bones[2] = {Pose(0.3f, 1.0f, 0.05f, 0.1f), Pose(-0.2f, 0.8f, -0.05f, -0.2f)};
    m4x4* matrices[2] = {&bones[0], &bones[1]};
    struct tCase
    {
        const char* what;
        unsigned mask;
    } cases[] = {{"both bones", 3u}, {"bone 0 hidden", 2u}, {"bone 1 hidden", 1u}, {"both hidden", 0u}};
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int before = cRender::GetTnlTriangleCount();
        const std::vector<uint32_t> pixels = Frame([&] { rigid->Draw(m_flat, matrices, nullptr, &c.mask); });
        const tCoverCompare compare = CompareCover(pixels, kBackground, PosedRigid(plates, bones, c.mask));
        EXPECT_EQ(compare.differing, 0);
        EXPECT_EQ(compare.covered > 100, c.mask != 0) << compare.covered << " pixels drawn";
        // A plate is two triangles as a list or as a strip: mask 3 adds 4 to the running counter,
        // masks 1 and 2 add 2, and mask 0 adds none.
        EXPECT_EQ(cRender::GetTnlTriangleCount() - before, 2 * std::popcount(c.mask));
    }
}

TEST_F(RSDDrawTest, RigidGeometryFromRawArraysHangsFromOneDummyBone)
{
    const tVXTMesh vertices[4] = {{{-0.5f, -0.5f, 0.5f}, {0, 0, -1}, 0xFF00FF00u, 0, 1},
                                  {{-0.5f, 0.5f, 0.5f}, {0, 0, -1}, 0xFF00FF00u, 0, 0},
                                  {{0.5f, -0.5f, 0.5f}, {0, 0, -1}, 0xFF00FF00u, 1, 1},
                                  {{0.5f, 0.5f, 0.5f}, {0, 0, -1}, 0xFF00FF00u, 1, 0}};
    const unsigned short indices[7] = {0, 1, 2, 2, 1, 3, 3}; // the seventh is ignored
    auto* rigid = dynamic_cast<cRSDRigidDX*>(
        rsdManager->InstanceStreamDataAndLoad("RSDRigidDX", vertices, 4, RENDER_VERTEX_TMESH, indices, 7));
    ASSERT_NE(rigid, nullptr);
    EXPECT_EQ(rigid->GetNumIndexes(), 6);
    EXPECT_STREQ(rigid->GetBoneName(0), "Dummy");
    uint32_t colour = 0;
    std::memcpy(&colour, rigid->GetVertexField(rigid->GetFieldOf(cRSDMeshDX::FIELD_COLOR)), 4);
    EXPECT_EQ(colour, 0xFF00FF00u);
    m4x4 world = i4x4;
    m4x4* matrices[1] = {&world};
    const unsigned mask = 1u;
    const std::vector<uint32_t> pixels = Frame([&] { rigid->Draw(m_flat, matrices, nullptr, &mask); });
    const tCoverCompare compare = CompareCover(pixels, kBackground,
                                               {{vertices[0].pos, vertices[1].pos, vertices[2].pos},
                                                {vertices[2].pos, vertices[1].pos, vertices[3].pos}});
    EXPECT_EQ(compare.differing, 0);
    // The square runs from -0.5 to 0.5, half the window each way. The exact count catches an extra
    // row or column that the one-pixel tolerance of CompareCover would let through.
    EXPECT_EQ(compare.covered, 32 * 32);
}

TEST_F(RSDDrawTest, SkinnedPositionsEqualTheBlendOfTheTwoBones)
{
    const auto skeleton = ArmSkeleton();
    const std::vector<tMeshSource> arm = SkinnedArm();
    cRSDBlendedDX* blended = BuildBlended(arm, skeleton.get());
    const tArmPose pose;
    tBoneArrays arrays(*blended, pose);
    const std::vector<uint32_t> pixels = Frame([&] { DrawSkinned(*blended, arrays); });
    const tCoverCompare compare = CompareCover(pixels, kBackground, pose.Triangles(arm));
    EXPECT_EQ(compare.differing, 0);
    EXPECT_GT(compare.covered, 150);

    // Only meshes with a bone of the mask are skinned; the others' entries are left alone.
    std::vector<tVect3> out(size_t(blended->GetNumVertexes()), tVect3{7, 7, 7});
    // Mask bits are the geometry's bone numbers, not the skeleton's, so the name is checked before
    // a bit is shifted by this number.
    const int wrist = blended->GetNumBones() - 1;
    ASSERT_STREQ(blended->GetBoneName(wrist), "Wrist");
    blended->DoSkinning(arrays.matrixPointers.data(), arrays.offsetPointers.data(), uint64_t(1) << wrist,
                        out.data());
    EXPECT_EQ(out[0].x, 7.0f) << "the arm has no wrist";
    // The arm holds 9 columns of 2, vertices 0 to 17, so the hand starts at 18 and its third
    // vertex is 20. That vertex is 0.3 Elbow and 0.7 Wrist and must come out fully blended
    // although the mask names Wrist alone: the mask picks meshes, not links.
    const tVect3 tip = pose.Skin(arm[1], 2);
    EXPECT_NEAR(out[20].x, tip.x, 1e-5f);
    EXPECT_NEAR(out[20].y, tip.y, 1e-5f);
}

TEST_F(RSDDrawTest, RayTestsAgreeWithEveryPosedTriangle)
{
    const std::vector<tMeshSource> plates = RigidPlates();
    cRSDRigidDX* rigid = BuildRigid(plates);
    m4x4 bones[2] = {Pose(0.3f, 1.0f, 0.05f, 0.1f), Pose(-0.2f, 0.8f, -0.05f, -0.2f)};
    bones[1].m[3][2] = 0.3f; // the right plate in front of the left where they overlap
    m4x4* matrices[2] = {&bones[0], &bones[1]};
    // The plates stay parallel to the xy plane, the left at z 0.5 and the right at 0.5 * 0.8 + 0.3
    // = 0.7. The rays start at z -1, so a slanted one that crosses both has to report the left
    // plate's point.
    const std::vector<tTriangle> rigidTriangles = PosedRigid(plates, bones, 3u);

    const auto skeleton = ArmSkeleton();
    const std::vector<tMeshSource> arm = SkinnedArm();
    cRSDBlendedDX* blended = BuildBlended(arm, skeleton.get());
    const tArmPose pose;
    tBoneArrays arrays(*blended, pose);
    const std::vector<tTriangle> armTriangles = pose.Triangles(arm);

    std::mt19937 random(41);
    std::uniform_real_distribution<float> across(-1.0f, 1.0f);
    // Two sides that both miss would agree as well, so the hits are counted and the bounds at the
    // end make sure that real crossings were compared.
    int hits[2] = {0, 0};
    for (int ray = 0; ray < 400; ++ray)
    {
        const tVect3 start{across(random), across(random), -1.0f};
        const tVect3 end{across(random), across(random), 2.0f};
        tVect3 expected, hit, normal;
        const bool rigidHit = BruteForceHit(rigidTriangles, start, end, expected);
        ASSERT_EQ(rigid->RayHit(start, end, hit, normal, matrices, nullptr, nullptr), rigidHit ? 1 : 0)
            << ray;
        if (rigidHit)
        {
            EXPECT_NEAR(VectLen(hit - expected), 0.0f, 1e-4f) << ray;
            // The rays travel toward +z, so a normal facing the start has a negative z. That holds
            // for the strip plate too, whose second triangle 1 2 3 is wound the other way.
            EXPECT_LT(normal.z, 0.0f) << "faces the start";
            ++hits[0];
        }
        const bool armHit = BruteForceHit(armTriangles, start, end, expected);
        ASSERT_EQ(blended->RayHit(start, end, hit, normal, arrays.matrixPointers.data(),
                                  arrays.offsetPointers.data(), nullptr),
                  armHit ? 1 : 0)
            << ray;
        if (armHit)
        {
            EXPECT_NEAR(VectLen(hit - expected), 0.0f, 1e-4f) << ray;
            ++hits[1];
        }
    }
    EXPECT_GT(hits[0], 40);
    EXPECT_GT(hits[1], 10);
}

TEST_F(RSDDrawTest, SkinnedRaysReachPastTheFirst5461Vertices)
{
    tMeshSource arm = SkinnedArm()[0];
    arm.positions.clear();
    arm.uvs.clear();
    arm.links.clear();
    arm.strip.clear();
    for (int k = 0; k < 3100; ++k)
        for (float y : {-0.15f, 0.15f})
        {
            arm.positions.push_back({-0.8f + 1.6f * float(k) / 3099.0f, y, 0.5f});
            arm.uvs.push_back({0, 0});
            arm.links.push_back({1.0f - float(k) / 3099.0f, 0, float(k) / 3099.0f, 1});
            arm.strip.push_back(int(arm.strip.size()));
        }
    const auto skeleton = ArmSkeleton();
    cRSDBlendedDX* blended = BuildBlended({arm}, skeleton.get());
    ASSERT_EQ(blended->GetNumVertexes(), 6200);
    tArmPose pose;
    tBoneArrays arrays(*blended, pose);
    // Vertex 6199 is the upper corner of the last column and 6196 the lower corner of the column
    // before. Going 0.1% of the way from one to the other lands inside the strip's last triangle,
    // 6197 6198 6199, and off its edges, so a hit needs the highest vertices to be skinned.
    const tVect3 tip = pose.Skin(arm, 6199) * 0.999f + pose.Skin(arm, 6196) * 0.001f;
    tVect3 hit, normal;
    EXPECT_EQ(blended->RayHit(tip - tVect3{0, 0, 1}, tip + tVect3{0, 0, 1}, hit, normal,
                              arrays.matrixPointers.data(), arrays.offsetPointers.data(), nullptr),
              1);
    EXPECT_NEAR(hit.z, tip.z, 1e-4f);
}

TEST_F(RSDDrawTest, BuffersAreRebuiltAfterADeviceReset)
{
    const std::vector<tMeshSource> plates = RigidPlates();
    cRSDRigidDX* rigid = BuildRigid(plates);
    m4x4 bones[2] = {Pose(0.3f, 1.0f, 0.05f, 0.1f), Pose(-0.2f, 0.8f, -0.05f, -0.2f)};
    m4x4* matrices[2] = {&bones[0], &bones[1]};
    const unsigned mask = 3u;
    const std::vector<uint32_t> before = Frame([&] { rigid->Draw(m_flat, matrices, nullptr, &mask); });
    const int vertexBuffers = m_render->GetVertexBufferCount();

    EXPECT_EQ(rsdManager->GetPrecacheSize(), 0u) << "rigid geometry keeps its own copy";
    // The buffers are released before the device closes and come back after Init has made a new
    // one. The geometry object lives through this, so the same pointer is drawn again, and that
    // frame must equal the first with no tolerance.
    rsdManager->DestroyPlatformData();
    EXPECT_EQ(rigid->GetVertexBuffer(), nullptr);
    EXPECT_EQ(m_render->GetVertexBufferCount(), vertexBuffers - 1);
    m_render->Close();
    ASSERT_EQ(m_render->Init(TestWindow(), DefaultParams()), 1);
    rsdManager->Restore(nullptr);
    EXPECT_NE(rigid->GetVertexBuffer(), nullptr);
    EXPECT_NE(rigid->GetIndexBuffer(), nullptr);
    EXPECT_EQ(Frame([&] { rigid->Draw(m_flat, matrices, nullptr, &mask); }), before);
}

TEST_F(RSDDrawTest, ARayMeetsABlendedVertexOutsideEachOfItsBonesBoxes)
{
    // Three columns: all shoulder, half and half, all elbow. Pulled apart, the middle column lies
    // between the two bones' boxes and in neither.
    tMeshSource arm;
    arm.bones = {"Shoulder", "Elbow"};
    for (int k = 0; k < 3; ++k)
        for (float y : {-0.15f, 0.15f})
        {
            arm.positions.push_back({-0.5f + 0.5f * float(k), y, 0.5f});
            arm.uvs.push_back({0, 0});
            arm.links.push_back({1.0f - 0.5f * float(k), 0, 0.5f * float(k), 1});
            arm.strip.push_back(int(arm.strip.size()));
        }
    // Both bones bind at x 0, so their bind inverses are the identity and one shared offset serves
    // both.
    const auto skeleton = MakeSkeleton({{"Shoulder", 0.0f}, {"Elbow", 0.0f}});
    cRSDBlendedDX* blended = BuildBlended({arm}, skeleton.get());
    // The shoulder column moves to y 0.35 to 0.65 and the elbow column to -0.65 to -0.35, while
    // the shifts cancel in the middle column, which stays near -0.15 to 0.15. The ray at y 0.02
    // crosses a triangle there that culling by single bones' boxes would drop.
    m4x4 up = Pose(0, 1, 0, 0.5f), down = Pose(0, 1, 0, -0.5f), offset = i4x4;
    m4x4* matrices[2] = {&up, &down};
    m4x4* offsets[2] = {&offset, &offset};
    tVect3 hit, normal;
    ASSERT_EQ(blended->RayHit({-0.02f, 0.02f, -1.0f}, {-0.02f, 0.02f, 2.0f}, hit, normal, matrices, offsets,
                              nullptr),
              1);
    // Depth at the middle column is 0.5 * 256 / 255, about 0.502, hence the wide tolerance.
    EXPECT_NEAR(hit.z, 0.5f, 0.01f) << "weights of 128 / 255 each";
}
} // namespace
