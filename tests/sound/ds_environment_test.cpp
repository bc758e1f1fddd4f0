// Reverb environments: the preset table, scripts read and written, the "Set" field rules,
// morphing, the listener block, a reverb heard lengthening the rendered tail, and its pans.
#include "ds_fixture.h"
#include "sound/ds_environment_morph.h"
#include "wave_writer.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/efx.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace test
{
namespace
{
using platform::eax::kGenericListener;
using platform::eax::tEaxListener;

// A room unlike the generic one in many fields. Its modulation time and depth lie above the lower
// bounds of 1.0 and 0.3, so a script gives them back unchanged.
tEaxListener Hall()
{
    tEaxListener hall = kGenericListener;
    hall.ulEnvironment = 9;
    hall.flEnvironmentSize = 50.3f;
    hall.lRoom = -500;
    hall.flDecayTime = 5.0f;
    hall.lReverb = 1500;
    hall.flModulationTime = 2.5f;
    hall.flModulationDepth = 0.5f;
    hall.vReverbPan = {0.25f, 0.0f, -0.5f};
    return hall;
}

using DSEnvironmentTest = DSDriverTest;

TEST_F(DSEnvironmentTest, ScriptsRoundTripWithModulationClamped)
{
    const tEaxListener hall = Hall();
    EXPECT_EQ(driver->AddEnvironment("Hall", &hall), 0);
    EXPECT_EQ(driver->AddEnvironment("Plain", &kGenericListener), 1);
    ASSERT_EQ(driver->SaveEnvironmentScript(dir.File("env.lua").c_str()), 1);
    // A second driver starts with an empty table, so what it holds afterwards came from the
    // script. The file is saved by its full path but loaded by its bare name, found through the
    // home directory set by the fixture.
    cSndDrvDS reader;
    ASSERT_EQ(reader.LoadEnvironmentScript("env.lua"), 1);
    ASSERT_NE(reader.Environment(0), nullptr);
    ASSERT_NE(reader.Environment(1), nullptr);
    EXPECT_EQ(reader.Environment(0)->name, "Hall");
    EXPECT_EQ(reader.Environment(1)->name, "Plain");
    // The whole record is compared byte for byte, so a value such as 50.3f must survive being
    // written as text without losing a bit.
    EXPECT_EQ(std::memcmp(&reader.Environment(0)->record, &hall, sizeof hall), 0);
    tEaxListener plain = kGenericListener;
    plain.flModulationTime = 1.0f;  // 0.25 comes back as the lower bound
    plain.flModulationDepth = 0.3f; // 0.0 likewise
    EXPECT_EQ(std::memcmp(&reader.Environment(1)->record, &plain, sizeof plain), 0);
}

// Covers a value below its bound, a vector in one string, a number too large for its field and an
// unknown long key. None of them makes the load fail.
TEST_F(DSEnvironmentTest, SetFieldRules)
{
    Write("env.lua", "function Room()\n"
                     "  Set(\"flModulationDepth\", \"0.1\")\n"
                     "  Set(\"lRoom\", \"-500\")\n"
                     "  Set(\"vReverbPan\", \"1,2,3\")\n"
                     "  Set(\"lReverb\", \"99999999999999\")\n"
                     "  Set(\"aKeyThatIsFarLongerThanThirtyOneCharacters\", \"1\")\n"
                     "end\n");
    ASSERT_EQ(driver->LoadEnvironmentScript("env.lua"), 1);
    const tEaxListener& room = driver->Environment(0)->record;
    EXPECT_EQ(room.flModulationDepth, 0.3f);
    // The script never sets the time; the default of 0.25 is raised to its lower bound all the
    // same.
    EXPECT_EQ(room.flModulationTime, 1.0f);
    EXPECT_EQ(room.lRoom, -500);
    EXPECT_EQ(room.vReverbPan.x, 1.0f);
    EXPECT_EQ(room.vReverbPan.z, 3.0f);
    EXPECT_EQ(room.lReverb, INT32_MAX);
}

// A script that is missing or does not parse still returns 1; only an error while running gives 0.
// In error.lua one field is set before the error, yet no environment may be left behind.
TEST_F(DSEnvironmentTest, ScriptFailures)
{
    Write("broken.lua", "function Room(\n");
    Write("error.lua", "function Room() Set('lRoom', '-1') error('no') end\n");
    EXPECT_EQ(driver->LoadEnvironmentScript("missing.lua"), 1);
    EXPECT_NE(log.Text().find("File 'missing.lua' has not been found"), std::string::npos);
    EXPECT_EQ(driver->LoadEnvironmentScript("broken.lua"), 1);
    EXPECT_EQ(driver->LoadEnvironmentScript("error.lua"), 0);
    EXPECT_NE(log.Text().find("Error in error.lua"), std::string::npos);
    EXPECT_EQ(driver->Environment(0), nullptr);
}

// Fills the table to its limit and then follows the references of slot 3. Names match without
// regard to case.
TEST_F(DSEnvironmentTest, TableSharesByNameAndHoldsSixtyFour)
{
    const tEaxListener hall = Hall();
    for (int i = 0; i < kDSEnvironments; ++i)
        ASSERT_EQ(driver->AddEnvironment(("env" + std::to_string(i)).c_str(), &kGenericListener), i);
    EXPECT_EQ(driver->AddEnvironment("one too many", &kGenericListener), -1);
    EXPECT_NE(log.Text().find("TOO MANY ENV TYPES"), std::string::npos);
    EXPECT_EQ(driver->AddEnvironment("ENV3", &hall), 3) << "same name: overwritten, one more reference";
    EXPECT_EQ(driver->Environment(3)->record.lReverb, hall.lReverb);
    EXPECT_EQ(driver->FindEnvironment("Env3"), 3);
    EXPECT_EQ(driver->FindEnvironment("nothing"), -1);
    // After two adds and one successful find, slot 3 is still there after two releases and is
    // freed by the third.
    for (int i = 0; i < 2; ++i)
        driver->ReleaseEnvironment(3);
    EXPECT_NE(driver->Environment(3), nullptr);
    driver->ReleaseEnvironment(3);
    EXPECT_EQ(driver->Environment(3), nullptr);
    // An index outside the table must be harmless.
    driver->ReleaseEnvironment(99);
}

TEST_F(DSEnvironmentTest, MorphReachesTheTargetOnTheFourthQuarterSecond)
{
    const tEaxListener hall = Hall();
    const int index = driver->AddEnvironment("Hall", &hall);
    // The second 1 asks for a morph; the tests that pass 0 expect the environment at once.
    driver->EnableEAX(1, 1);
    driver->Set(FLS_ENVIRONMENT, static_cast<float>(index));
    for (int step = 1; step <= 4; ++step)
    {
        driver->Update(0.25f);
        const bool there = std::memcmp(&driver->ListenerBlock(), &hall, sizeof hall) == 0;
        // Four steps of 0.25 s make the full second. The block must equal the target exactly at
        // the end, not just nearly, and must not do so any earlier.
        EXPECT_EQ(there, step == 4) << step;
    }
    tEaxListener read{};
    EXPECT_EQ(driver->GetData(FLS_EAXLISTENER, &read, sizeof read), 1);
    EXPECT_EQ(read.lReverb, hall.lReverb);
}

TEST_F(DSEnvironmentTest, MorphOutOfRangeLeavesTheBlock)
{
    tEaxListener odd = Hall();
    // 25 s is over the 20 s limit for the decay time. A halfway value would be within range, so it
    // is the target itself that gets the morph refused.
    odd.flDecayTime = 25.0f;
    // Starts as the generic room so that an untouched result can be told from a written one.
    tEaxListener out = kGenericListener;
    InterpolateEaxListener(kGenericListener, odd, 0.5f, out);
    EXPECT_EQ(std::memcmp(&out, &kGenericListener, sizeof out), 0);
    InterpolateEaxListener(kGenericListener, Hall(), 0.5f, out);
    // A mixed room carries number 26 and not the 9 of Hall.
    EXPECT_EQ(out.ulEnvironment, 26u);
    // Levels mix linearly: halfway between -1000 and -500 is -750. The decay time mixes by ratio:
    // the root of 1.49 * 5 is about 2.73 s, where a linear mix would give 3.25 s.
    EXPECT_EQ(out.lRoom, -750);
    EXPECT_NEAR(out.flDecayTime, std::sqrt(1.49f * 5.0f), 1e-4);
    EXPECT_EQ(out.flEnvironmentDiffusion, 1.0f);
}

TEST_F(DSEnvironmentTest, SetDataWritesTheCurrentEnvironment)
{
    tEaxListener block = Hall();
    EXPECT_EQ(driver->SetData(FLS_EAXLISTENER, &block, sizeof block), 1) << "no EAX: nothing done";
    EXPECT_EQ(driver->SetData(FLS_VOLUME, &block, sizeof block), 0);
    driver->EnableEAX(1, 0);
    const int index = driver->AddEnvironment("Plain", &kGenericListener);
    driver->Set(FLS_ENVIRONMENT, static_cast<float>(index));
    EXPECT_EQ(driver->SetData(FLS_EAXLISTENER, &block, sizeof block), 1);
    // The block goes into the table record of the environment in use, so it changes that entry for
    // later uses too.
    EXPECT_EQ(driver->Environment(index)->record.lReverb, block.lReverb);
    // A size that does not fit the listener block is refused.
    EXPECT_EQ(driver->GetData(FLS_EAXLISTENER, &block, 10), 0);
}

class DSReverbTest : public DSDriverTest
{
protected:
    // A short burst heard in the room from its start for the seconds given.
    tRendered Heard(const tEaxListener& room, const char* name, double seconds)
    {
        const int index = driver->AddEnvironment(name, &room);
        driver->Set(FLS_ENVIRONMENT, static_cast<float>(index));
        const int sound = driver->NewSound("burst.wav", 120, 1, 0);
        driver->SetSound(sound, FLS_POSITION, tVect3(0, 0, 2));
        driver->Play(sound, 1);
        // Brings the new environment and position into force before anything is rendered; no time
        // passes, so the burst is heard from its start.
        driver->Update(0.0f);
        const tRendered out = Render(seconds);
        driver->DeleteSound(sound);
        Render(3.0); // let the room fall silent
        return out;
    }
    // A pan as the reverb effect holds it, in the layer's left-handed axes.
    platform::eax::tEaxVector EffectPan(ALenum parameter) const
    {
        float v[3] = {};
        alGetEffectfv(driver->Device()->ReverbEffect(), parameter, v);
        // The effect keeps its pans in right-handed axes, so z changes sign: a pan to the back, z
        // = -1 in the layer, is held as +1.
        return {v[0], v[1], -v[2]};
    }
};

// Energy of both channels from a time on.
double EnergyFrom(const tRendered& out, double seconds)
{
    const auto from = static_cast<size_t>(seconds * kRenderRate);
    const double left = Rms(out.left, from), right = Rms(out.right, from);
    return left * left + right * right;
}

TEST_F(DSReverbTest, ReverbLengthensTheTail)
{
    if (!driver->IsEAXAvailable()) GTEST_SKIP() << "no reverb effect";
    WriteTone("burst.wav", 440.0, 0.1);
    driver->EnableEAX(1, 0);
    tEaxListener dry = kGenericListener;
    // -10000 is -100 dB, which leaves the reverb practically silent. As the burst ends at 0.1 s
    // and the tail is measured from 0.2 s, hardly anything may remain.
    dry.lRoom = -10000;
    const auto tail = [](const tRendered& out)
    { return Rms(out.left, static_cast<size_t>(0.2 * kRenderRate)); };
    const double without = tail(Heard(dry, "Dry", 0.8));
    const double with = tail(Heard(Hall(), "Hall", 0.8));
    EXPECT_LT(without, 1e-4);
    EXPECT_GT(with, 100.0 * without + 1e-3);
}

TEST_F(DSReverbTest, PansAreHeldToUnitLengthAndKeepTheLateReverb)
{
    if (!driver->IsEAXAvailable()) GTEST_SKIP() << "no reverb effect";
    WriteTone("burst.wav", 440.0, 0.1);
    driver->EnableEAX(1, 0);
    tEaxListener room = Hall();
    // With both pans at zero this render is the reference for all the cases. It is measured from
    // 0.8 s, long after the burst, when only the late reverb is left.
    room.vReverbPan = room.vReflectionsPan = {0.0f, 0.0f, 0.0f};
    const double centred = EnergyFrom(Heard(room, "Centred", 1.5), 0.8);
    ASSERT_GT(centred, 1e-4);
    const float nan = std::nanf("");
    const float inf = INFINITY;
    // Pans longer than 1 are scaled to unit length and shorter ones kept. The squares of 3e30 and
    // 4e30 overflow a float, yet the result must be 0.6 and 0.8, from a length of 5e30. A pan that
    // is not finite becomes zero.
    const struct
    {
        const char* name;
        platform::eax::tEaxVector pan, held;
    } cases[] = {
        {"Right", {2.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {"Behind", {0.0f, 0.0f, -3.0f}, {0.0f, 0.0f, -1.0f}},
        {"Far", {3e30f, 4e30f, 0.0f}, {0.6f, 0.8f, 0.0f}},
        {"Near", {0.3f, 0.0f, 0.4f}, {0.3f, 0.0f, 0.4f}},
        {"NaN", {nan, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {"Infinite", {0.0f, -inf, 0.0f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        room.vReverbPan = room.vReflectionsPan = c.pan;
        // The search for an error message must see only what this case logs.
        log.Clear();
        const double panned = EnergyFrom(Heard(room, c.name, 1.5), 0.8);
        EXPECT_EQ(log.Text().find("setting eax properties"), std::string::npos) << c.name << log.Text();
        for (ALenum parameter : {AL_EAXREVERB_REFLECTIONS_PAN, AL_EAXREVERB_LATE_REVERB_PAN})
        {
            const platform::eax::tEaxVector held = EffectPan(parameter);
            EXPECT_NEAR(held.x, c.held.x, 1e-6f) << c.name;
            EXPECT_NEAR(held.y, c.held.y, 1e-6f) << c.name;
            EXPECT_NEAR(held.z, c.held.z, 1e-6f) << c.name;
        }
        // Within a factor of two, or 3 dB, either way: a pan may move the late reverb but not
        // remove or greatly raise it.
        EXPECT_GT(panned, 0.5 * centred) << c.name;
        EXPECT_LT(panned, 2.0 * centred) << c.name;
    }
}
} // namespace
} // namespace test
