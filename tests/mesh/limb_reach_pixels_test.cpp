// An arm reaching goals through its limb target, drawn headless through the Direct3D device: the
// covered pixels equal those of the arm posed on the processor from the two-bone closed form (law
// of cosines), a reachable goal met by the hand and a goal too far reached with a straight arm.
#include "mesh_pixels.h"

#include "../../tools/test_character/character_model.h"
#include "anim/limb_fixtures.h"
#include "render_dx/render_dx_fixture.h"

#include "quorblet/bone_limb_target.h"
#include "quorblet/shader_manager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace test;

const char* const kLimbFlatShader =
    "function LimbFlat() BeginShader(); Cull(SHADER_NONE); BeginStage(); "
    "MaterialDiffuse(1, 1, 1, 1); ColorGen(SHADER_CUSTOM); EndStage(); EndShader(); end\n";
constexpr uint32_t kLimbClear = 0xFF000000u;
// A goal at or beyond the arm's reach is pulled in to this share of it.
constexpr float kLimbReachShare = 0.99999f;

// Upper and lower bone frames and where the limb ends.
struct tLimbArmPose
{
    m4x4 upper;
    m4x4 lower;
    tVect3 end;
};

m4x4 LimbFrame(const tVect3& x, const tVect3& hint, const tVect3& origin)
{
    m4x4 frame = i4x4;
    frame.SetRow(0, x);
    frame.SetRow(1, hint);
    frame.SetRow(2, x ^ hint);
    frame.SetRow(3, origin);
    return frame;
}

// The pose written out: the shoulder's angle between the goal direction and the upper bone by the
// law of cosines, the elbow on the side of hint x goal direction, where hint is the upper bone's
// rest Y axis made perpendicular to the goal direction.
tLimbArmPose LimbClosedFormPose(const tVect3& shoulder, const tVect3& restY, const tVect3& goal)
{
    const float a = ARM_UPPER, b = ARM_LOWER;
    const tVect3 toGoal = goal - shoulder;
    const float distance = std::min(std::sqrt(toGoal | toGoal), kLimbReachShare * (a + b));
    const tVect3 along = Unit(toGoal);
    const tVect3 hint = Unit(toGoal ^ (restY ^ toGoal));
    const float cosShoulder = (a * a + distance * distance - b * b) / (2 * a * distance);
    const float sinShoulder = std::sqrt(std::max(0.0f, 1 - cosShoulder * cosShoulder));
    const tVect3 elbow = shoulder + (along * cosShoulder + (hint ^ along) * sinShoulder) * a;
    const tVect3 end = shoulder + along * distance;
    return {LimbFrame((elbow - shoulder) * (1 / a), hint, shoulder),
            LimbFrame((end - elbow) * (1 / b), hint, elbow), end};
}

// A box along a bone's X axis from its origin.
testchar::tMesh LimbBoneBox(const char* bone, float length, float half)
{
    testchar::tMesh box{testchar::tMesh::RIGID, "LimbFlat", {bone}, {}, {}};
    testchar::AddBox(box, {length * 0.5f, 0, 0}, {length * 0.5f, half, half});
    return box;
}

// A sleeve over the elbow in the arm's rest pose: the upper bone's side follows it alone, the
// forearm's side takes half of each bone.
testchar::tMesh LimbElbowSleeve(cBoneSkeleton& arm)
{
    testchar::tMesh sleeve{testchar::tMesh::BLENDED, "LimbFlat", {"UpperArm", "Forearm"}, {}, {}};
    const tVect3 elbow = arm.GetBone(ARM_LOWER_BONE)->GetTM().Row(3);
    testchar::AddBox(sleeve, {elbow.x, elbow.y, elbow.z}, {0.05f, 0.07f, 0.07f});
    for (testchar::tVertex& vertex : sleeve.vertices)
        vertex.firstWeight = vertex.position[0] < elbow.x ? 1.0f : 0.5f;
    return sleeve;
}

class LimbReachPixelsTest : public RenderDXFilesTest
{
protected:
    void SetUp() override
    {
        RenderDXFilesTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(shaderManager->ExecuteBuffer(kLimbFlatShader), 1);
        m_shader = shaderManager->LoadShader("LimbFlat");
        ASSERT_GE(m_shader, 0);
        for (const testchar::tMesh& item :
             {LimbBoneBox("UpperArm", ARM_UPPER, 0.04f), LimbBoneBox("Forearm", ARM_LOWER, 0.035f),
              LimbBoneBox("Hand", 0.08f, 0.05f), LimbElbowSleeve(*m_arm)})
        {
            m_meshes.emplace_back(testchar::BuildCharacterMesh(item, 0, *m_arm));
            if (auto* blended = dynamic_cast<cMeshBlended*>(m_meshes.back().get()))
            {
                ASSERT_EQ(blended->GenerateMeshChunks(), 1);
            }
            m_meshes.back()->CreateMeshRenderer();
        }
    }
    void TearDown() override
    {
        if (m_device.Ready())
        {
            m_meshes.clear(); // renderers go before the device
            shaderManager->DeleteShader(m_shader);
        }
        RenderDXFilesTest::TearDown();
    }

    std::vector<tTriangle> ArmTriangles(cBoneSkeleton& skeleton)
    {
        std::vector<tTriangle> triangles;
        for (const MeshPtr& mesh : m_meshes)
            for (const tTriangle& t : PosedTriangles(*mesh, skeleton))
                triangles.push_back(t);
        return triangles;
    }

    tMask DrawArm(const Projection& projection)
    {
        cOpenRenderDX* device = m_device.Render();
        device->SetView(i4x4);
        device->SetProj(projection.Matrix());
        EXPECT_EQ(device->BeginFrame(kLimbClear), 1);
        for (const MeshPtr& mesh : m_meshes)
            mesh->Draw(m_shader, m_arm->GetBoneArray());
        device->EndFrame();
        return CoveredPixels(m_device.ReadBackBuffer(), kLimbClear);
    }

    int m_shader = -1;
    SkeletonPtr m_arm = BuildArm();
    // The same arm without IK, its bones set to the closed-form pose.
    SkeletonPtr m_reference = BuildArm();
    std::vector<MeshPtr> m_meshes;
};

TEST_F(LimbReachPixelsTest, TheArmDrawnThroughItsTargetCoversThePixelsOfTheClosedFormPose)
{
    if (IsSkipped()) return;
    cBoneLimbTarget& target = ArmTarget(m_arm);
    target.Activate(1);
    ASSERT_TRUE(target.IsFlagSet(BONE_IK_ACTIVE));
    const tVect3 shoulder = m_arm->GetBone(ARM_UPPER_BONE)->GetTM().Row(3);
    const tVect3 restY = m_arm->GetBone(ARM_UPPER_BONE)->GetTM().Row(1);
    // Three reachable goals around the shoulder and one beyond the arm's reach.
    const tVect3 goals[] = {
        {0.35f, 1.2f, 0.15f}, {0.1f, 0.7f, 0.3f}, {-0.25f, 1.15f, -0.2f}, {0.7f, 1.4f, 0.3f}};
    // An oblique view, so that no bone lies along the line of sight.
    m3x3 turn;
    turn.AnglesToMat3x3(20, 35, 0);
    const m4x4 view = Mat3x3ToMat4x4(turn);
    for (const tVect3& goal : goals)
    {
        SCOPED_TRACE(testing::Message() << goal.x << ", " << goal.y << ", " << goal.z);
        target.SetPosRel(goal);
        target.GetTM(); // the target's transform solves the limb
        const tLimbArmPose pose = LimbClosedFormPose(shoulder, restY, goal);
        m_reference->GetBone(ARM_UPPER_BONE)->SetRotRel(Mat4x4ToMat3x3(pose.upper));
        m_reference->GetBone(ARM_UPPER_BONE)->SetPosRel(pose.upper.Row(3));
        const m4x4 lowerInUpper = pose.lower * InvMat(pose.upper);
        m_reference->GetBone(ARM_LOWER_BONE)->SetRotRel(Mat4x4ToMat3x3(lowerInUpper));
        m_reference->GetBone(ARM_LOWER_BONE)->SetPosRel(lowerInUpper.Row(3));
        EXPECT_LT(VectLen(m_reference->GetBone(ARM_HAND)->GetTM().Row(3) - pose.end), 1e-4f)
            << "the hand ends the written-out limb";

        const std::vector<tTriangle> expected = ArmTriangles(*m_reference);
        const Projection projection(Corners(expected), view);
        ExpectSameCoverage(DrawArm(projection), Rasterise(expected, projection));
    }
}
} // namespace
