// The sound engine over the playing driver installed through its factory: a sound defined by a
// script is heard in the rendered output, and the engine's report includes the driver's.
#include "ds_fixture.h"
#include "manual_clock.h"
#include "sound/sound_engine.h"
#include "wave_writer.h"

#include "quorblet/console.h"
#include "quorblet/sound_driver_ds.h"

#include <gtest/gtest.h>

namespace test
{
namespace
{
class DSEngineTest : public DSDriverTest
{
protected:
    void SetUp() override
    {
        DSDriverTest::SetUp();
        driver.reset(); // the engine makes its own through the factory
        SetSoundDriverFactory(NewSndDrvDS);
        engine = std::make_unique<cSoundEngine>(new ManualClock(now));
        engine->Init(nullptr);
    }
    void TearDown() override
    {
        engine.reset();
        SetSoundDriverFactory(nullptr);
        DSDriverTest::TearDown();
    }

    float now = 0.0f;
    std::unique_ptr<cSoundEngine> engine;
};

TEST_F(DSEngineTest, ScriptedSoundIsHeard)
{
    EXPECT_EQ(console->FindSlot("snd_issound")->GetNumber(), 1.0f);
    WriteTone("tone.wav", 440.0, 1.0);
    Write("tone.lua", "function tone()\n" +
                          std::string("BeginSound()\nBeginSample()\nWaveName('tone.wav')\n") +
                          "Use3D(0)\nEndSample()\nBeginPlayProcedure()\nPlay(0)\nEndPlayProcedure()\n"
                          "EndSound()\nend\n");
    ASSERT_EQ(engine->LoadScript("tone.lua"), 1);
    const int proto = engine->LoadSound("tone");
    ASSERT_NE(proto, -1);
    const int source = engine->NewSource(proto);
    engine->ReleaseSound(proto);
    ASSERT_EQ(engine->Play(source), 1);
    now += 0.1f;
    engine->Refresh3d(1);
    const tRendered out = Render(0.3);
    EXPECT_GT(Rms(out.left), 0.05);
    EXPECT_NEAR(Frequency(out.left, kRenderRate), 440.0, 5.0);
    log.Clear();
    console->RealExec("snd_Report");
    EXPECT_NE(log.Text().find("Begin DS Report"), std::string::npos);
    engine->DeleteSource(source);
}
} // namespace
} // namespace test
