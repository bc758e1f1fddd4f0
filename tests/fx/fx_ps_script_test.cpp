// The particle system's and the once-a-frame modifiers' script functions: create mode with its
// masking, carrying and cutting rules, property-tree texts of keyed rows, and a scripted fire
// that burns through the manager.
#include "fx_ps_fixture.h"

#include "fx/fx_frame_modifiers.h"

#include "quorblet/fx_property_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
using test::EffectScript;
using test::PsTest;

// Runs effect scripts through the manager and checks what they leave behind. In create mode the
// script functions fill the fields of a particle system and its modifiers; in tree mode they write
// their arguments as property texts. The last two tests play whole scripts frame by frame and read
// particle positions from the recording device's tank. The effect file is written before the
// manager starts, the definition is loaded before an effect is created from it, and Init comes
// before the first Update. This script holds out-of-range and surplus arguments on purpose.
constexpr char kSmokeBody[] = R"(
  FXLife(5, 5, 2, 1, 1, 0)
  PSParticles(0)
  PSFriction(9, 0.5)
  PSColorUse(2, 0, 0, 0, 0, 0)
  PSDebit(0, 8,  1, 16,  2)
  PSLife(0, 1, 2)
  PSBurst(4, 2, 0.5)
  PSShader("a shader name of forty characters, more")
  PSSpace(5)
  PSGForce(0, 0.5, 0)
  FXMod(CLASSID_CMODINPUT)
  MODINPUTflags(1, 0, 1, 0, 3)
  MODINPUTcustom(0.5)
  FXMod(CLASSID_CMODFADER)
  MODFADERInit(2, 0.25, 0.75)
  FXMod(CLASSID_CMODSPARK)
  MODSPARKSize(0.3, 0.05)
  MODSPARKColor(0, 1, 0.5, 0.25, 1)
  MODSPARKMapping(0, 0, 0.5, 1)
  FXMod(CLASSID_CMODTRAIL)
  MODTRAILInit(1, 0.05, 4)
  MODTRAILDraw(0.3, 0.5, 0.5, 0.5, "")
)";

TEST_F(PsTest, CreateModeMasksCarriesAndCutsAsTheFunctionsSay)
{
    WriteEffectFile("smoke", EffectScript("smoke", 7, "CLASSID_CFXPS", kSmokeBody));
    cFXManager& manager = Start();
    ASSERT_EQ(manager.LoadFX("smoke"), 1);
    cFXBase* created = manager.CreateFX("smoke");
    ASSERT_NE(created, nullptr);
    auto& fx = *static_cast<cFXPS*>(created);
    EXPECT_EQ(fx.m_nClassId, CLASSID_CFXPS);
    EXPECT_EQ(fx.m_nMaxParticles, 1) << "0 or less becomes 1";
    // 9 is binary 1001, whose low three bits are 001; likewise 5 is 101 and keeps 01 in the two
    // bits of the space option.
    EXPECT_EQ(fx.m_opt.friction, 1u) << "9 kept to three bits";
    EXPECT_EQ(fx.m_opt.space, 1u) << "5 kept to two bits";
    // The switches are packed one bit apart, so a 2 given for the first sets the bit of the
    // second.
    EXPECT_EQ(fx.m_nColorUse, static_cast<uint32_t>(PS_USE_ALPHA)) << "a 2 carries into the next switch";
    // A row is a time and one value, so the five arguments make (0, 8) and (1, 16) and leave a
    // lone 2.
    ASSERT_EQ(fx.m_debit.GetCount(), 2) << "the part row is ignored";
    EXPECT_EQ(fx.m_debit.GetTime(1), 1.0f);
    EXPECT_EQ(fx.m_debit.GetValues(1)[0], 16.0f);
    // Cut to 31 characters.
    EXPECT_STREQ(fx.m_szShader, "a shader name of forty characte");
    EXPECT_EQ(fx.m_vGravity.y, 0.5f);
    ASSERT_EQ(fx.GetModCount(), 4);
    const auto& input = *static_cast<cModInput*>(fx.GetMod(0));
    // Three non-zero arguments set four bits, because the last one is 3 and spills into the
    // neighbouring bit.
    EXPECT_EQ(input.m_nUse,
              cModInput::USE_DEBIT | cModInput::USE_SCALE | cModInput::USE_COLOR | cModInput::USE_ALPHA);
    // The script's custom value is 0.5. Storing the last applied value as 1 above it guarantees a
    // difference.
    EXPECT_EQ(input.m_fApplied, 1.5f) << "so that the next update applies it";
    const auto& fader = *static_cast<cModFader*>(fx.GetMod(1));
    EXPECT_EQ(fader.m_nOptions, 2);
    EXPECT_EQ(fader.m_fEnd, 0.75f);
    const auto& spark = *static_cast<cModSpark*>(fx.GetMod(2));
    EXPECT_EQ(spark.m_bOwnColor, 0);
    EXPECT_EQ(spark.m_fColor[2], 0.25f);
    EXPECT_EQ(spark.m_mapping.right, 0.5f);
    // The script names no shader for the spark, which leaves the index at -1.
    EXPECT_EQ(spark.m_nShader, -1);
    const auto& trail = *static_cast<cModTrail*>(fx.GetMod(3));
    EXPECT_EQ(trail.m_nMaxNodes, 4);
    EXPECT_EQ(trail.m_fColor[3], 1.0f) << "the trail's alpha is 1";
    cFXManager::DestroyFX(created);

    // The burst maximum below the minimum emits the minimum, capped by the container.
    cFXBase* again = manager.CreateFX("smoke");
    again->Init();
    EXPECT_EQ(again->Update(0.01f), 0);
    // The burst asks for at least 4 particles but the container holds 1. The debit adds nothing
    // yet, since 8 a second over 0.01 s is 0.08 of a particle.
    EXPECT_EQ(*again->GetNParticles(), 1);
    cFXManager::DestroyFX(again);
}

TEST_F(PsTest, PropertyTreesWriteKeyedRowsAsGroups)
{
    WriteEffectFile("smoke", EffectScript("smoke", 7, "CLASSID_CFXPS", kSmokeBody));
    cFXManager& manager = Start();
    // The manager is in tree mode just while the classes are defined, and returns to create mode
    // before the effect is loaded.
    manager.m_nMode = FX_MODE_TREE;
    manager.DefineClasses();
    manager.m_nMode = FX_MODE_CREATE;
    ASSERT_EQ(manager.LoadFX("smoke"), 1);
    cPT tree;
    ASSERT_EQ(manager.LoadFX2PT("smoke", tree), 1);
    // Keyed by command name across the system and its modifiers, so a command that occurred twice
    // would keep its last values.
    std::map<std::string, std::string> values;
    for (int i = 0; i < tree.GetCount(); ++i)
        if (tree.IsCommand(i))
            values[tree.GetItem(i)->m_szName] = static_cast<const cPTPropCmd*>(tree.GetItem(i))->m_szValues;
    // Two spaces separate the rows and the incomplete third row is gone.
    EXPECT_EQ(values["PSDebit"], "0, 8,  1, 16");
    EXPECT_EQ(values["PSLife"], "0, 1, 2");
    // The tree keeps the 0 as written, whereas create mode raised it to 1.
    EXPECT_EQ(values["PSParticles"], "0");
    EXPECT_EQ(values["PSBurst"], "4, 2, 0.5");
    EXPECT_EQ(values["MODFADERInit"], "2, 0.25, 0.75");
    EXPECT_EQ(values["MODINPUTflags"], "1, 0, 1, 0, 3");
    EXPECT_EQ(values["MODTRAILDraw"], "0.3, 0.5, 0.5, 0.5, \"\"");
}

// A torch fire: a cone of rising, shrinking, fading flames.
constexpr char kFireBody[] = R"(
  PSParticles(64)
  PSDebit(0, 40)
  PSLife(0, 0.4, 0.7)
  PSShapeType(1)
  PSShapeSphere(0, 0.08)
  PSVelType(1)
  PSVelCone(30, 0.8, 1.4, 0)
  PSGForce(0, 0.6, 0)
  PSSize(0, 0.25,  1, 0.05)
  PSColor(0, 1, 0.8, 0.3, 1,  0.6, 1, 0.3, 0.05, 0.6,  1, 0.4, 0.05, 0, 0)
  PSRotation(1, 0, 360)
  PSRotAdd(0, 90)
  PSShader("fx_fire")
)";

// A smoke column: slow, widening, greying puffs that drift with the wind and fade.
constexpr char kSmokeColumnBody[] = R"(
  PSParticles(96)
  PSDebit(0, 12)
  PSLife(0, 3, 4)
  PSShapeType(0)
  PSShapeBox(0.3, 0, 0.3)
  PSVelBox(0, 0.8, 0, 0.1, 0.2, 0.1)
  PSWindScale(0.3)
  PSFriction(1, 0.2)
  PSSize(0, 0.3,  1, 1.2)
  PSColor(0, 0.4, 0.4, 0.4, 0.6,  1, 0.7, 0.7, 0.7, 0)
  PSRotation(1, 0, 360)
  PSRotAdd(0, 20)
  PSShader("fx_smoke")
)";

TEST_F(PsTest, AScriptedSmokeColumnRisesBetweenTwoLooks)
{
    WriteEffectFile("smoke_column", EffectScript("smoke_column", 12, "CLASSID_CFXPS", kSmokeColumnBody));
    cFXManager& manager = Start();
    // The wind is a setting of the manager, scaled by this script's 0.3, and it is what moves the
    // puffs along x.
    manager.SetWind({0.5f, 0.0f, 0.0f});
    ASSERT_EQ(manager.LoadFX("smoke_column"), 1);
    cFXBase* fx = manager.CreateFX("smoke_column");
    ASSERT_NE(fx, nullptr);
    fx->m_vPos = {1.0f, 2.5f, 1.0f};
    fx->Init();
    auto& smoke = *static_cast<cFXPS*>(fx);
    // Averages over the live particles and gives 0 when there are none, avoiding a division by
    // zero.
    const auto meanHeight = [&]
    {
        float sum = 0.0f;
        for (int i = 0; i < smoke.m_nParticles; ++i)
            sum += Position(smoke, i).y;
        return smoke.m_nParticles ? sum / static_cast<float>(smoke.m_nParticles) : 0.0f;
    };
    for (int frame = 0; frame < 30; ++frame)
        fx->Update(1.0f / 30.0f);
    const float first = meanHeight();
    // Index 0 still means the same puff a second later: the shortest life is 3 s, the test runs
    // for 2 s, and removal keeps the order.
    const tVect3 oldest = Position(smoke, 0);
    for (int frame = 0; frame < 30; ++frame)
        fx->Update(1.0f / 30.0f);
    // 12 a second is 0.4 a frame, so one whole particle is due on every third frame and the
    // remainder is dropped. Sixty frames give about 20, and 15 leaves some slack.
    EXPECT_GT(smoke.m_nParticles, 15);
    EXPECT_GT(meanHeight(), first);
    EXPECT_GT(Position(smoke, 0).y, oldest.y) << "the first puff rose";
    EXPECT_GT(Position(smoke, 0).x, oldest.x) << "and drifted with the wind";
    cFXManager::DestroyFX(fx);
    // The effect is destroyed before its definition is unloaded.
    manager.UnloadFX("smoke_column");
}

TEST_F(PsTest, AScriptedFireBurnsAboveItsPlace)
{
    WriteEffectFile("fire", EffectScript("fire", 11, "CLASSID_CFXPS", kFireBody));
    cFXManager& manager = Start();
    ASSERT_EQ(manager.LoadFX("fire"), 1);
    cFXBase* fx = manager.CreateFX("fire");
    ASSERT_NE(fx, nullptr);
    fx->m_vPos = {0.0f, 2.0f, 0.0f};
    fx->m_vRot = {-90.0f, 0.0f, 0.0f}; // its cone along the world's up
    fx->Init();
    // One second is longer than the longest life of 0.7 s, so flames have been dying and being
    // replaced by the time of the checks.
    for (int frame = 0; frame < 30; ++frame)
        ASSERT_EQ(fx->Update(1.0f / 30.0f), 0);
    auto& fire = *static_cast<cFXPS*>(fx);
    // 40 a second at 30 frames gives 1.33 a frame, of which one whole particle is emitted. With
    // lives of at least 0.4 s, about 12 frames' worth are alive.
    ASSERT_GT(fire.m_nParticles, 10);
    // Flames start within 0.08 of the effect and move upwards, their cone reaching 15 degrees to
    // either side, so none should be more than 0.1 below the start height.
    for (int i = 0; i < fire.m_nParticles; ++i)
        EXPECT_GT(Position(fire, i).y, 2.0f - 0.1f) << "particle " << i;
    // Even the slowest flame, at 0.8 a second for 0.4 s, climbs about 0.3 before it dies.
    EXPECT_GT(fire.m_bbox.max.y, 2.3f);
    cFXManager::DestroyFX(fx);
    manager.UnloadFX("fire");
}
} // namespace
