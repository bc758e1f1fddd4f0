// The toon stream data: rigid and skinned geometry under their own names, refused when the toon
// programs would read past a vertex or past their 24 skin matrices.
#include "render_dx/rsd_fixture.h"

#include "render/dx/stream/rsd_toon_dx.h"
#include "support/test_support.h"

#include <string>

namespace
{
using namespace test;

class ToonStreamTest : public RSDTest
{
};

// One skinned triangle list whose vertices each blend two neighbours of that many bones, so that
// its palette holds every bone.
tMeshSource ManyBoneMesh(const std::vector<std::string>& bones)
{
    tMeshSource mesh;
    mesh.bones = bones;
    const int count = int(bones.size());
    const int vertices = 3 * ((count + 2) / 3 + 1);
    for (int v = 0; v < vertices; ++v)
    {
        mesh.positions.push_back({float(v % 3) * 0.1f, float(v / 3) * 0.05f, 0.5f});
        mesh.normals.push_back({0, 0, -1});
        mesh.uvs.push_back({0, 0});
        mesh.links.push_back({0.5f, float(v % count), 0.5f, float((v + 1) % count)});
    }
    for (int t = 0; t < vertices / 3; ++t)
        mesh.triangles.push_back({3 * t, 3 * t + 1, 3 * t + 2});
    return mesh;
}

TEST_F(ToonStreamTest, ToonNamesBuildRigidAndSkinnedGeometry)
{
    const auto skeleton = ArmSkeleton();
    auto* rigid = Make<cRSDToonRigidDX>("RSDToonRigidDX");
    auto* blended = Make<cRSDToonBlendedDX>("RSDToonBlendedDX");
    ASSERT_NE(rigid, nullptr);
    ASSERT_NE(blended, nullptr);
    EXPECT_STREQ(rigid->GetName(), "RSDToonRigidDX");
    EXPECT_STREQ(blended->GetName(), "RSDToonBlendedDX");
    const cMeshItems plates(RigidPlates()), arm(SkinnedArm());
    EXPECT_EQ(rigid->Instance(plates.Root(), nullptr), 1);
    EXPECT_EQ(rigid->GetVertexStride(), 36u);
    EXPECT_EQ(blended->Instance(arm.Root(), skeleton.get()), 1);
    EXPECT_EQ(blended->GetVertexStride(), 40u);
}

TEST_F(ToonStreamTest, GeometryTheProgramsCannotReadIsRefused)
{
    std::vector<std::string> names;
    std::vector<tBindBone> binds;
    for (int b = 0; b < 25; ++b)
        names.push_back("Bone" + std::to_string(b));
    for (const std::string& name : names)
        binds.push_back({name.c_str(), 0.0f});
    const auto skeleton = MakeSkeleton(binds);
    std::vector<tMeshSource> noNormals = RigidPlates();
    noNormals[1].normals.clear();
    const std::vector<std::string> first24(names.begin(), names.begin() + 24);
    struct tCase
    {
        const char* what;
        const char* className;
        std::vector<tMeshSource> meshes;
        const char* message; // null: accepted
    };
    const tCase cases[] = {
        {"rigid without normals", "RSDToonRigidDX", noNormals, "needs a normal"},
        {"24 palette bones", "RSDToonBlendedDX", {ManyBoneMesh(first24)}, nullptr},
        {"25 palette bones", "RSDToonBlendedDX", {ManyBoneMesh(names)}, "25 palette bones, more than 24"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        auto* geometry = dynamic_cast<cRSDMeshDX*>(rsdManager->InstanceStreamData(c.className));
        const cMeshItems items(c.meshes);
        EXPECT_EQ(geometry->Instance(items.Root(), skeleton.get()), c.message ? 0 : 1);
        if (!c.message) continue;
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
        EXPECT_EQ(geometry->GetNumVertexes(), 0);
        EXPECT_EQ(geometry->GetVertexBuffer(), nullptr);
    }
}

TEST_F(ToonStreamTest, ARigidPayloadWithoutNormalsIsRefusedOnLoad)
{
    std::vector<tMeshSource> plates = RigidPlates();
    for (tMeshSource& plate : plates)
        plate.normals.clear();
    const std::vector<uint8_t> bytes = SavePayload(*BuildRigid(plates), false);
    const cPayloadReader reader(bytes, false);
    LogCapture log;
    auto* toon = Make<cRSDToonRigidDX>("RSDToonRigidDX");
    EXPECT_EQ(toon->Load(reader.Stream()), 0);
    EXPECT_NE(log.Text().find("needs a normal"), std::string::npos) << log.Text();
    EXPECT_EQ(toon->GetNumVertexes(), 0);
    EXPECT_EQ(toon->GetVertexBuffer(), nullptr);
}
} // namespace
