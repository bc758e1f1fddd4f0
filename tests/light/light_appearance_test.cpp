// Light appearances: the built-in styles on an injected clock against hand-read pattern
// characters, style kinds, and scripts that pass the wrong things.
#include "quorblet/light_appearance.h"
#include "quorblet/light_base.h"
#include "quorblet/light_engine.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Indices of the built-in styles in the order they are loaded, so a change to that order breaks
// these values. Numbers the tests do not use are left out; 15 is the last of 16.
enum eBuiltIn
{
    NORMAL = 0,
    ON = 1,
    OFF = 2,
    THROB01 = 3,
    THROB02 = 4,
    THROB_ON01 = 9,
    THROB_OFF01 = 11,
    FIRE_THROB03 = 15,
};

// Each test starts with the built-in styles loaded. A later LoadBuffer replaces them and numbers
// its own from 0, so the constants above no longer apply after it.
class LightAppearanceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(1, appearance.LoadBuiltInStyles()); }

    // The on state the style gives at time for a light started at start, from a light that was
    // `before`.
    int OnAt(int style, float time, float start = 0.0f, int before = -1) const
    {
        // UpdateParams may leave the state alone, so it is passed in as well as out. The default
        // of -1 is neither on nor off and shows that nothing was written.
        int on = before;
        tColor colour{};
        appearance.UpdateParams(style, time, start, colour, on);
        return on;
    }

    cLightAppearance appearance;
};

TEST_F(LightAppearanceTest, BuiltInStylesFollowTheirPatternsOnTheClock)
{
    ASSERT_EQ(appearance.GetStyleCount(), 16);
    EXPECT_EQ(appearance.GetStyleRecord(FIRE_THROB03)->name, "fire_throb03");
    struct tCase
    {
        int style;
        float time, start;
        int on; // -1: left as it was
    };
    // The character played is the whole part of elapsed time times rate, wrapped by the pattern's
    // length when it loops. For THROB01, 0.2 * 7 = 1.4 picks character 1, '0', and 0.3 * 7 = 2.1
    // wraps to character 0, '1'. For FIRE_THROB03, 0.34 * 14 = 4.76 picks character 4.
    const tCase cases[] = {
        // "10" at 7 a unit, looping: characters 0, 1, then 0 again after the 2/7 period.
        {THROB01, 0.1f, 0.0f, 1},
        {THROB01, 0.2f, 0.0f, 0},
        {THROB01, 0.3f, 0.0f, 1},
        {THROB01, 5.1f, 5.0f, 1}, // elapsed counts from the start
        // "1010000": a period of one unit.
        {THROB02, 0.05f, 0.0f, 1},
        {THROB02, 0.2f, 0.0f, 0},
        {THROB02, 0.33f, 0.0f, 1},
        {THROB02, 0.5f, 0.0f, 0},
        {THROB02, 1.33f, 0.0f, 1},
        // "1100110101000110001010100" at 14: character 2 is off, 4 on, and again a period later.
        {FIRE_THROB03, 0.2f, 0.0f, 0},
        {FIRE_THROB03, 0.34f, 0.0f, 1},
        {FIRE_THROB03, 0.34f + 25.0f / 14.0f, 0.0f, 1},
        // "10100001" played once holds its last character.
        {THROB_ON01, 0.0f, 0.0f, 1},
        {THROB_ON01, 0.1f, 0.0f, 0},
        {THROB_ON01, 100.0f, 0.0f, 1},
        {THROB_OFF01, 100.0f, 0.0f, 0},
        // A clock behind the start counts as the start.
        {THROB_ON01, 1.0f, 3.0f, 1},
        {THROB02, 1.0f, 3.0f, 1},
        // Constant styles.
        {ON, 7.0f, 0.0f, 1},
        {OFF, 7.0f, 0.0f, 0},
        {NORMAL, 7.0f, 0.0f, -1},
        {40, 7.0f, 0.0f, -1},
        {-1, 7.0f, 0.0f, -1},
    };
    for (const tCase& c : cases)
        EXPECT_EQ(OnAt(c.style, c.time, c.start), c.on) << c.style << " at " << c.time << " from " << c.start;
}

TEST_F(LightAppearanceTest, StyleKindsAndKindsOfChange)
{
    // The kind is 0 for a constant style, 1 for one that switches and 2 for one with colours.
    EXPECT_EQ(appearance.GetStyle(NORMAL), 0);
    EXPECT_EQ(appearance.GetStyle(ON), 0);
    EXPECT_EQ(appearance.GetStyle(OFF), 0);
    EXPECT_EQ(appearance.GetStyle(THROB01), 1);
    // With two arguments the answer is for a change from one style to another. Differing styles
    // need not give 1: ON to OFF does, but OFF to THROB01 below gives 0.
    EXPECT_EQ(appearance.GetStyle(ON, OFF), 1);
    EXPECT_EQ(appearance.GetStyle(ON, ON), 0);
    EXPECT_EQ(appearance.GetStyle(NORMAL, THROB01), 1) << "from a style without a pattern: the target's kind";
    EXPECT_EQ(appearance.GetStyle(THROB01, NORMAL), 1);
    EXPECT_EQ(appearance.GetStyle(OFF, THROB01), 0);
    // Seven numbers make two colours: one leading value and two groups of three. Loading also
    // replaces the built-in styles, so index 0 is now 'tint'.
    ASSERT_EQ(1, appearance.LoadBuffer("CreateAppearance('tint') AppearanceSwitch(2, '10') "
                                       "AppearanceColor(1, 1, 0, 0, 0, 1, 0)"));
    EXPECT_EQ(appearance.GetStyle(0), 2);
    EXPECT_EQ(appearance.GetStyleRecord(0)->colourKeys.size(), 2u);
    EXPECT_EQ(appearance.GetStyle(0, 0), 0);
}

TEST_F(LightAppearanceTest, AScriptKeepsAtMostThirtyOneStyles)
{
    std::string script;
    // The first 31 styles get the pattern "1" and the nine after them "0", so a late style written
    // over an early one would show as "0".
    for (int i = 0; i < 40; ++i)
        script += "CreateAppearance('s" + std::to_string(i) + "') AppearanceSwitch(1, '" +
                  (i < 31 ? "1" : "0") + "')\n";
    ASSERT_EQ(1, appearance.LoadBuffer(script.c_str()));
    ASSERT_EQ(appearance.GetStyleCount(), 31);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(appearance.GetStyleRecord(i)->pattern, "1") << "style " << i << " was overwritten";
    EXPECT_EQ(appearance.GetStyleRecord(31), nullptr);
    test::LogCapture log;
    EXPECT_EQ(0, appearance.LoadScript("scripts/no_such_appearances.lua"));
    EXPECT_EQ(appearance.GetStyleCount(), 0) << "a new script numbers from 0 even when it is missing";
    EXPECT_NE(log.Text().find("no_such_appearances.lua' not found"), std::string::npos);
}

// Wrong arguments are a script error or a clamp; nothing reads outside a pattern.
TEST_F(LightAppearanceTest, ScriptsPassingWrongValuesFailOrAreClamped)
{
    struct tCase
    {
        const char* script;
        int runs;
    };
    // A number is refused where a string is due, even though Lua could convert it: 10 is not taken
    // for '10'. A call with too few arguments to AppearanceSwitch, by contrast, lets the script
    // run on.
    const tCase refused[] = {
        {"CreateAppearance(nil)", 0},
        {"CreateAppearance(5)", 0},
        {"CreateAppearance()", 0},
        {"CreateAppearance('a', 'b')", 0},
        {"CreateAppearance('a') AppearanceSwitch('fast', '10')", 0},
        {"CreateAppearance('a') AppearanceSwitch(7, 10)", 0},
        {"CreateAppearance('a') AppearanceSwitch(7, nil)", 0},
        {"this is no script", 0},
        {"CreateAppearance('a') AppearanceSwitch(7)", 1}, // too few: ignored
    };
    for (const tCase& c : refused)
    {
        // A new capture for each script keeps an earlier script's error from passing for this
        // one's.
        test::LogCapture log;
        EXPECT_EQ(appearance.LoadBuffer(c.script), c.runs) << c.script;
        if (!c.runs) EXPECT_NE(log.Text().find("in buffer"), std::string::npos) << c.script;
    }

    // The styles are numbered 0 to 4 in the order they are created, and the checks below use those
    // numbers.
    ASSERT_EQ(1, appearance.LoadBuffer("CreateAppearance('empty') AppearanceSwitch(7, '') "
                                       "CreateAppearance('backwards') AppearanceSwitch(-7, '10') "
                                       "AppearanceType(APPEARANCE_REPEAT) "
                                       "CreateAppearance('frantic') AppearanceSwitch(1e30, '10') "
                                       "AppearanceType(1e30) "
                                       "CreateAppearance('colour only') AppearanceSwitch(3, '') "
                                       "AppearanceColor(1, 1, 1, 1, 0, 0, 0) "
                                       "CreateAppearance('a name much longer than thirty-one characters')"));
    // Here the light starts on and is switched off, whereas style 3, also with an empty pattern
    // but with a colour, leaves the state at 7.
    EXPECT_EQ(OnAt(0, 5.0f, 0.0f, 1), 0) << "an empty pattern has no character that is '1'";
    EXPECT_EQ(appearance.GetStyleRecord(1)->rate, 0.0f) << "a negative rate is clamped to 0";
    EXPECT_EQ(OnAt(1, 5.0f), 1) << "a rate of 0 stands on the first character";
    EXPECT_EQ(appearance.GetStyleRecord(2)->rate, cLightAppearance::MAX_RATE);
    EXPECT_EQ(OnAt(2, 1e30f, 0.0f, 7), 7) << "a type out of range plays nothing";
    EXPECT_EQ(OnAt(3, 5.0f, 0.0f, 7), 7) << "a coloured style without a pattern plays nothing";
    // The name is cut to its first 31 characters.
    EXPECT_EQ(appearance.GetStyleRecord(4)->name, "a name much longer than thirty-");
    // No result is compared: the calls just have to return. Converting an infinite, NaN or far too
    // large float to an integer index is undefined in C++, so such times have to be dealt with
    // before a character is picked.
    for (float time : {-1e30f, -1.0f, 0.0f, 1e30f, INFINITY, NAN})
        for (int style = 0; style < appearance.GetStyleCount(); ++style)
            OnAt(style, time);
}

// The engine switches a light that follows an appearance as its clock moves.
TEST(LightEngineAppearance, AStaticLightFollowsItsAppearanceOnTheEngineClock)
{
    cLightEngine engine;
    engine.SetMap(nullptr);
    // One point light of style 2: it follows its appearance and touches no surface.
    unsigned char block[20 + 4 + 52] = {};
    // Floats are copied in as bytes because the block is a plain byte array. The light's record
    // starts at 24, after 20 + 4 bytes, and has its range at 28, its style at 32 and its on flag
    // at 36.
    const float half = 0.5f;
    std::memcpy(block, &half, 4);
    // Writing the low byte is enough for a small little-endian number, as the rest of the block is
    // already zero.
    block[16] = 1;
    const float range = 10.0f;
    std::memcpy(block + 24 + 28, &range, 4);
    block[24 + 32] = 2; // style
    block[24 + 36] = 1; // on
    ASSERT_EQ(1, engine.Load(block, sizeof block));
    engine.SetTime(10.0f);
    engine.SetAppearance(0, THROB01);
    // THROB01 plays two characters at 7 a unit, so 10 units are 35 whole periods and these steps
    // begin on its first character. Past 10, 0.1 gives 0.7 and '1', 0.2 gives 1.4 and '0', 0.3
    // gives 2.1 and '1' again, and 0.45 gives 3.15 and '0'.
    const struct
    {
        float time;
        int on;
    } steps[] = {{10.1f, 1}, {10.2f, 0}, {10.3f, 1}, {10.45f, 0}};
    for (const auto& step : steps)
    {
        // The clock is moved first and the light updated after it, so the state read next belongs
        // to this step's time.
        engine.SetTime(step.time);
        engine.UpdateStaticLight(0);
        EXPECT_EQ(engine.IsOn(0), step.on) << step.time;
    }
    engine.SetAppearance(0, 99);
    EXPECT_EQ(engine.GetStaticLight(0)->m_nAppearance, THROB01) << "an appearance out of range is ignored";
    EXPECT_EQ(engine.GetAppearanceStyle(THROB01), 1);
    // An unknown style gives -1, which keeps it apart from 0, the answer for a constant one. One
    // bad index in a pair is enough for -1.
    EXPECT_EQ(engine.GetAppearanceStyle(99), -1);
    EXPECT_EQ(engine.GetAppearanceStyle(ON, OFF), 1);
    EXPECT_EQ(engine.GetAppearanceStyle(ON, -3), -1);
}
} // namespace
