// Light bones: their values follow the light clip, what the light engine is handed for omni, spot
// and plain bones, the shader name and its flag, clones, and their records in skeleton blocks,
// whole and damaged.
#include "../../tools/test_character/light_bones.h"
#include "anim_doubles.h"
#include "anim_fixtures.h"
#include "bone_light_doubles.h"
#include "skeleton_fixtures.h"

#include "quorblet/anim_clip.h"
#include "quorblet/bone_light.h"
#include "quorblet/bone_light_visual.h"

#include "support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// A head with the test character's light bones.
test::SkeletonPtr LightSkeleton()
{
    // The head is the first bone added, so it has index 0, which the light engine test relies on.
    // It sits 1.5 up, which keeps the bones below it from being posed around the origin.
    test::SkeletonPtr skeleton = test::NewSkeleton();
    test::AddBone(*skeleton, "Bone", "Bip01_Head", -1, {0, 1.5f, 0});
    testchar::AddLightBones(*skeleton, "Bip01_Head");
    EXPECT_EQ(skeleton->PostLoad(), 1);
    return skeleton;
}

// The type asked for may be the bone's own class or a base of it, as when a spot is fetched as a
// cBoneLight. The name must belong to such a bone, because the result of the cast is dereferenced.
template <class T> T& LightBoneOf(cBoneSkeleton& skeleton, const char* name)
{
    cBoneStatic* bone = skeleton.GetBone(skeleton.GetBoneIndex(name));
    EXPECT_NE(bone, nullptr) << name;
    return *dynamic_cast<T*>(bone);
}

// The clip's keys at a phase of the looping clip: three keys over two intervals.
testchar::tLightKey KeysAt(float phase)
{
    // With three keys a phase of 0.9 gives x = 1.8, so interval 1 at a fraction of 0.8.
    const float x = phase * static_cast<float>(testchar::LIGHT_CLIP_KEYS - 1);
    // Keeps i + 1 inside the table: phase 1 gives x = 2, which is held at interval 1 with a
    // fraction of 1 and so yields the last key.
    const int i = std::min(static_cast<int>(x), testchar::LIGHT_CLIP_KEYS - 2);
    const float f = x - static_cast<float>(i);
    const testchar::tLightKey &a = testchar::LIGHT_CLIP[i], &b = testchar::LIGHT_CLIP[i + 1];
    auto mix = [f](float p, float q) { return p + (q - p) * f; };
    return {mix(a.intensity, b.intensity), a.color + (b.color - a.color) * f, mix(a.cone, b.cone),
            mix(a.inner, b.inner), mix(a.range, b.range)};
}

class BoneLightTest : public ::testing::Test
{
protected:
    // Poses the light bone at the phase of the light clip.
    void Animate(cBoneLight& bone, float phase)
    {
        // Setting the clock alone changes nothing in the bone. Both the animation and the matrix
        // are invalidated, and asking for the matrix then makes the bone evaluate its control and
        // take over the light values. The bone must have been attached first.
        m_part.SetClock(phase, 0, 0, 0);
        m_skeleton->InvalidateAnim(bone.GetIndexInModel());
        bone.InvalidateTM();
        bone.GetTM();
    }

    // The part supplies the clock and the control supplies the keys; a bone needs both before
    // Animate can move its values.
    void Attach(cBoneLight& bone)
    {
        bone.SetPart(&m_part);
        bone.SetAnimControl(m_control.get());
    }

    // Runs before the fixture's members are destroyed, so no bone still refers to the part or the
    // control by then. It visits every light bone, whether or not the test attached it, which
    // spares the tests their own clean-up.
    void TearDown() override
    {
        for (int i = 0; i < static_cast<int>(m_skeleton->GetBoneCount()); ++i)
            if (auto* bone = dynamic_cast<cBoneLight*>(m_skeleton->GetBone(i)))
            {
                bone->ReleaseAnimControl();
                bone->SetPart(nullptr);
            }
    }

    // Members are built in this order and destroyed in reverse: the canvas needs the pack and the
    // control needs the clip, so neither pair may be swapped.
    test::Owned<cModelAnimPak> m_pack = test::NewPak(1024);
    test::CanvasScope m_canvas{m_pack.get()};
    // The clip is set up in a lambda called on the spot, so its length and looping are in place
    // before the control is built from it.
    test::Owned<cModelAnimBone> m_clip = []
    {
        test::Owned<cModelAnimBone> clip = test::Make<cModelAnimBone>();
        clip->SetLength(2.0f);
        clip->SetLoopable(1);
        return clip;
    }();
    test::Owned<cAnimLight> m_control{testchar::BuildLightControl(m_clip.get())};
    test::cTestPart m_part;
    test::SkeletonPtr m_skeleton = LightSkeleton();
};

TEST_F(BoneLightTest, ValuesFollowTheLightClip)
{
    ASSERT_NE(m_control, nullptr);
    auto& torch = LightBoneOf<cBoneLightSpot>(*m_skeleton, testchar::LIGHT_SPOT_BONE);
    Attach(torch);
    // Phase 0 and 0.5 fall exactly on the first and middle keys, 0.25 halfway through the first
    // interval and 0.9 at 0.8 of the second, so both stored and blended values are checked.
    for (float phase : {0.0f, 0.25f, 0.5f, 0.9f})
    {
        Animate(torch, phase);
        const testchar::tLightKey expected = KeysAt(phase);
        EXPECT_NEAR(torch.GetIntensity(), expected.intensity, 1e-6f) << phase;
        EXPECT_TRUE(test::Near(torch.GetLightParams().color, expected.color, 1e-6f)) << phase;
        EXPECT_NEAR(torch.GetConeAngle(), expected.cone, 1e-4f) << phase;
        EXPECT_NEAR(torch.GetInnerAngle(), expected.inner, 1e-4f) << phase;
        EXPECT_NEAR(torch.GetRange(), expected.range, 1e-5f) << phase;
    }
}

TEST_F(BoneLightTest, ANewBoneIsDarkWithNoConeAndNoShader)
{
    test::Owned<cBoneLight> bone = test::Make<cBoneLight>();
    EXPECT_EQ(bone->GetIntensity(), 0.0f);
    EXPECT_TRUE(test::Near(bone->GetLightParams().color, nullVect, 0));
    // No cone is expressed as -1, not 0, for both the outer and the inner angle.
    EXPECT_EQ(bone->GetConeAngle(), -1.0f);
    EXPECT_EQ(bone->GetInnerAngle(), -1.0f);
    EXPECT_EQ(bone->GetRange(), 0.0f);
    EXPECT_EQ(bone->GetShader(), -1);
    EXPECT_EQ(bone->GetRequestMask(), 0u);
    EXPECT_EQ(bone->GetLightType(), cBoneLight::LIGHT_PLAIN);
    EXPECT_EQ(test::Make<cBoneLightOmni>()->GetLightType(), cBoneLight::LIGHT_OMNI);
    EXPECT_EQ(test::Make<cBoneLightSpot>()->GetLightType(), cBoneLight::LIGHT_SPOT);
    test::cRecordingLightEngine engine;
    // An unlit bone returns -1 and takes no slot in the engine, which has plenty of room here.
    EXPECT_EQ(bone->AddDynamicLight(engine), -1);
    EXPECT_TRUE(engine.lights.empty());
}

// An omni is a point light at the bone; a spot and a plain light bone are spot lights along the
// bone's z axis, with the inner angle and the cone's excess over it.
TEST_F(BoneLightTest, TheLightEngineReceivesEachKindOfLitBone)
{
    struct tCase
    {
        const char* bone;
        int kind;
    };
    const tCase cases[] = {{testchar::LIGHT_OMNI_BONE, cLightEngine::DYNAMIC_LIGHT_POINT},
                           {testchar::LIGHT_SPOT_BONE, cLightEngine::DYNAMIC_LIGHT_SPOT},
                           {testchar::LIGHT_PLAIN_BONE, cLightEngine::DYNAMIC_LIGHT_SPOT}};
    // Turning the head, the parent of the lights, means that position and direction must come from
    // the bones' full matrices and not from their rest pose. It is done before any light bone is
    // posed.
    m_skeleton->GetBone(0)->SetRotRel(tVect3(0, 90, 0));
    for (const tCase& c : cases)
    {
        auto& bone = LightBoneOf<cBoneLight>(*m_skeleton, c.bone);
        Attach(bone);
        Animate(bone, 0.5f);
        // A new engine for each bone, so the light handed over is always number 0 and the only
        // one.
        test::cRecordingLightEngine engine;
        ASSERT_EQ(bone.AddDynamicLight(engine), 0) << c.bone;
        ASSERT_EQ(engine.lights.size(), 1u);
        const test::tDynamicLight& light = engine.lights[0];
        // Phase 0.5 of three keys gives x = 1, exactly key 1 with nothing blended in, which is why
        // the colour can be compared for equality.
        const testchar::tLightKey& key = testchar::LIGHT_CLIP[1];
        EXPECT_EQ(light.kind, c.kind) << c.bone;
        EXPECT_TRUE(test::Near(light.position, bone.GetTM().Row(3), 1e-6f)) << c.bone;
        EXPECT_FLOAT_EQ(light.range, key.range);
        EXPECT_EQ(light.colour.r, key.color.x);
        EXPECT_EQ(light.colour.g, key.color.y);
        EXPECT_EQ(light.colour.b, key.color.z);
        EXPECT_EQ(light.colour.a, 1.0f);
        // The recording engine starts each light with -1 here, so for a bone without a shader this
        // holds whether or not the setter was called.
        EXPECT_EQ(light.decalShader, bone.GetShader());
        // A point light is set without direction or angles, so the fields checked below keep their
        // starting values and say nothing about the bone.
        if (c.kind == cLightEngine::DYNAMIC_LIGHT_POINT) continue;
        // Row 2 of the matrix is the z axis and row 3, used above, the position. The axis is
        // normalised because the engine is handed a unit direction.
        EXPECT_TRUE(test::Near(light.direction, Unit(bone.GetTM().Row(2)), 1e-6f)) << c.bone;
        EXPECT_NEAR(VectLen(light.direction), 1.0f, 1e-6f);
        EXPECT_FLOAT_EQ(light.inner, key.inner);
        // The spread is what the cone adds to the inner angle: a cone of 60 around an inner angle
        // of 40 would be handed over as 20.
        EXPECT_FLOAT_EQ(light.spread, key.cone - key.inner);
    }
}

TEST_F(BoneLightTest, ADarkKeyOrAFullEngineAddsNoLight)
{
    auto& lamp = LightBoneOf<cBoneLight>(*m_skeleton, testchar::LIGHT_OMNI_BONE);
    Attach(lamp);
    // The first key of the clip is dark, so the attached and posed lamp still has nothing to add.
    Animate(lamp, 0.0f);
    test::cRecordingLightEngine engine;
    EXPECT_EQ(lamp.AddDynamicLight(engine), -1);
    EXPECT_TRUE(engine.lights.empty());
    Animate(lamp, 0.5f);
    // With room for no lights the engine answers -1 and the lit bone must pass that on. It must
    // not go on to set values either: the recording engine looks lights up with a checked index
    // and would throw on -1.
    test::cRecordingLightEngine full(0);
    EXPECT_EQ(lamp.AddDynamicLight(full), -1);
}

TEST_F(BoneLightTest, TheShaderParameterSetsTheNameAndItsFlag)
{
    auto& torch = LightBoneOf<cBoneLight>(*m_skeleton, testchar::LIGHT_SPOT_BONE);
    EXPECT_STREQ(torch.GetShaderName(), testchar::LIGHT_SPOT_SHADER);
    EXPECT_TRUE(torch.IsFlagSet(BONE_LIGHT_HAS_SHADER));
    // An empty name after a real one keeps the flag, so the empty name is saved.
    EXPECT_EQ(torch.SetParam("shader", ""), 1);
    EXPECT_STREQ(torch.GetShaderName(), "");
    EXPECT_TRUE(torch.IsFlagSet(BONE_LIGHT_HAS_SHADER));
    // A bone that never had a name does not gain the flag from an empty one, unlike the torch
    // above.
    test::Owned<cBoneLight> bare = test::Make<cBoneLight>();
    bare->SetParam("shader", "");
    EXPECT_FALSE(bare->IsFlagSet(BONE_LIGHT_HAS_SHADER));
}

// Clones without names of their own share the shader name; neither kind of clone frees what the
// source still holds (the sanitizer build sees a double free or a use after free).
TEST_F(BoneLightTest, ClonesKeepTheSourcesShaderName)
{
    auto& torch = LightBoneOf<cBoneLight>(*m_skeleton, testchar::LIGHT_SPOT_BONE);
    // The torch is lit before it is cloned, so the intensity compared below is an animated value
    // and not the zero a new bone starts with.
    Attach(torch);
    Animate(torch, 0.5f);
    for (int copyName : {0, 1})
    {
        test::SkeletonPtr other = test::NewSkeleton();
        auto* clone = static_cast<cBoneLight*>(torch.Clone(other.get(), copyName));
        ASSERT_NE(clone, nullptr);
        // Cloning through the base class must still give a spot, the class of the source.
        EXPECT_EQ(clone->GetReplicator(), &MODEL_REPLICATOR(cBoneLightSpot));
        EXPECT_STREQ(clone->GetShaderName(), testchar::LIGHT_SPOT_SHADER);
        // Compares the pointers, not the text: with copyName 0 both bones hold the same string,
        // with 1 the clone has its own.
        EXPECT_EQ(clone->GetShaderName() == torch.GetShaderName(), copyName == 0);
        EXPECT_EQ(clone->GetIntensity(), torch.GetIntensity());
        // The clone goes while the torch is still alive. The torch's name is read again on the
        // next pass and after the loop, which would expose a shared string freed here.
        clone->Destroy();
    }
    EXPECT_STREQ(torch.GetShaderName(), testchar::LIGHT_SPOT_SHADER);
}

// Omni and spot bones draw their debug shapes with the light's colour, and nothing while dark.
TEST_F(BoneLightTest, DebugShapesShowOnlyLitLights)
{
    // Installs itself as the global renderer for as long as it lives, so whatever the bones draw
    // ends up in its batches.
    test::cLightBatchRender device;
    const int lineShader = cRender::GetLineShader();
    // The line shader is static and shared with other tests. It is set to a recognisable 7 for
    // this one and put back at the end.
    cRender::SetLineShader(7);
    for (const char* name : {testchar::LIGHT_OMNI_BONE, testchar::LIGHT_SPOT_BONE})
    {
        auto& bone = LightBoneOf<cBoneLight>(*m_skeleton, name);
        Attach(bone);
        Animate(bone, 0.0f);
        // Batches pile up in the device, so the shapes of the previous bone are dropped before
        // this one is expected to draw nothing.
        device.batches.clear();
        bone.Draw();
        EXPECT_TRUE(device.Drawn().empty()) << name;
        Animate(bone, 0.5f);
        bone.Draw();
        // The dark draw left no batches behind, so everything returned here was drawn by the lit
        // bone.
        const std::vector<test::tLightBatch> drawn = device.Drawn();
        ASSERT_FALSE(drawn.empty()) << name;
        for (const test::tLightBatch& batch : drawn)
        {
            EXPECT_EQ(batch.shader, 7);
            for (const tVXColor& vertex : batch.vertices)
                EXPECT_EQ(vertex.color, 0x007FFF00u) << name;
        }
    }
    cRender::SetLineShader(lineShader);
}

// The parameter is the byte order of the written block, 0 for little and 1 for big endian. The
// skeleton is only written and read, so there is no clip or part.
class BoneLightRecordTest : public ::testing::TestWithParam<int>
{
protected:
    test::SkeletonPtr m_skeleton = LightSkeleton();
};

TEST_P(BoneLightRecordTest, EveryLightBoneReadsBackAsWritten)
{
    auto& beam = LightBoneOf<cBoneLightVisual>(*m_skeleton, testchar::VISUAL_SPOT_BONE);
    // Set before the block is written, so whatever it changes in the bone has to survive the round
    // trip. An empty value is accepted for this parameter.
    ASSERT_EQ(beam.SetParam("ignorebound", ""), 1);
    const std::string bytes = test::SkeletonBlockBytes(*m_skeleton, GetParam());
    test::SkeletonPtr read = test::ReadSkeletonBlock(bytes);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetBoneCount(), m_skeleton->GetBoneCount());
    // The replicator identifies the class, so a bone read back as a more general kind of light
    // would fail here even if its values matched.
    for (int i = 0; i < static_cast<int>(read->GetBoneCount()); ++i)
        EXPECT_EQ(read->GetBone(i)->GetReplicator(), m_skeleton->GetBone(i)->GetReplicator()) << i;
    auto& torch = LightBoneOf<cBoneLight>(*read, testchar::LIGHT_SPOT_BONE);
    EXPECT_STREQ(torch.GetShaderName(), testchar::LIGHT_SPOT_SHADER);
    // A bone without a shader name reads back with a null name, not an empty string.
    EXPECT_EQ(LightBoneOf<cBoneLight>(*read, testchar::LIGHT_OMNI_BONE).GetShaderName(), nullptr);
    for (const char* name : {testchar::VISUAL_BULB_BONE, testchar::VISUAL_SPOT_BONE})
    {
        const auto& source = LightBoneOf<cBoneLightVisual>(*m_skeleton, name);
        const auto& copy = LightBoneOf<cBoneLightVisual>(*read, name);
        // The values are compared exactly: a round trip may swap bytes but must not round
        // anything.
        EXPECT_EQ(copy.GetFadeSpeed(), source.GetFadeSpeed()) << name;
        EXPECT_EQ(copy.GetRadiusScale(), source.GetRadiusScale());
        EXPECT_EQ(copy.GetConeSegments(), source.GetConeSegments());
        EXPECT_EQ(copy.GetLightSize(), source.GetLightSize());
        EXPECT_EQ(copy.GetLightColor(), source.GetLightColor());
        EXPECT_EQ(copy.GetFlags(), source.GetFlags());
    }
    // Checked against a fixed number as well, because the loop above would also pass if source and
    // copy had both fallen back to the same default.
    EXPECT_EQ(LightBoneOf<cBoneLightVisual>(*read, testchar::VISUAL_SPOT_BONE).GetConeSegments(), 40);
}

// Every cut of the block is refused without reading past it.
TEST_P(BoneLightRecordTest, ABlockCutAnywhereGivesNoSkeleton)
{
    const std::string bytes = test::SkeletonBlockBytes(*m_skeleton, GetParam());
    // Starts at one byte and stops one short of the whole, so every proper, non-empty prefix is
    // tried.
    for (size_t length = 1; length < bytes.size(); ++length)
        EXPECT_EQ(test::ReadSkeletonBlock(bytes.substr(0, length)), nullptr)
            << length << " of " << bytes.size();
}

// A visual's values that are no numbers would spread through every draw: the record is refused.
TEST_P(BoneLightRecordTest, AVisualValueThatIsNoNumberIsRefused)
{
    // 1234.5 is exact in binary, so the parsed text gives the same four bytes as this constant,
    // 0x449A5000, and it is unusual enough to be found in the block by searching.
    const float marker = 1234.5f;
    ASSERT_EQ(LightBoneOf<cBoneLightVisual>(*m_skeleton, testchar::VISUAL_BULB_BONE)
                  .SetParam("radiusscale", "1234.5"),
              1);
    std::string bytes = test::SkeletonBlockBytes(*m_skeleton, GetParam());
    uint32_t word = 0;
    std::memcpy(&word, &marker, 4);
    // The bytes searched for must be in the block's order: 00 50 9A 44 on a little-endian machine,
    // and 44 9A 50 00 after the swap.
    if (GetParam()) word = __builtin_bswap32(word);
    const size_t at = bytes.find(std::string(reinterpret_cast<const char*>(&word), 4));
    ASSERT_NE(at, std::string::npos);
    // The block must load with the marker still in place, so the refusal at the end can only be
    // due to the value put there.
    ASSERT_NE(test::ReadSkeletonBlock(bytes), nullptr);
    const float nan = std::nanf("");
    std::memcpy(&word, &nan, 4);
    if (GetParam()) word = __builtin_bswap32(word);
    // Four bytes replace four, so every length and position in the block stays valid and only the
    // value is damaged.
    bytes.replace(at, 4, reinterpret_cast<const char*>(&word), 4);
    EXPECT_EQ(test::ReadSkeletonBlock(bytes), nullptr);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, BoneLightRecordTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return info.param ? "BigEndian" : "LittleEndian"; });
} // namespace
