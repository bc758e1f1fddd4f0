// Listeners and the level's sound zones, through a small test level: leaves are strips of ten
// units along x (leaf i holds 10 i <= x < 10 i + 10, for x from 0 to 40).
#include "quorblet/sound_driver.h"
#include "quorblet/sound_level.h"

#include "sound/sound_listener.h"
#include "sound_fixture.h"

namespace
{
using test::OneSample;

// A level whose answers come from public fields, so a test can change what the engine is told
// between two ticks.
class TestLevel final : public cSoundLevel
{
public:
    // The range is tested before the cast because the cast rounds toward zero: x = -5 would
    // otherwise land in leaf 0. x = 14 gives leaf 1, x = 40 gives -1.
    int GetLeaf(const tVect3& p) override { return p.x >= 0 && p.x < 40 ? static_cast<int>(p.x / 10) : -1; }
    // at() throws for a leaf outside the table, so asking for the zone of leaf -1 fails the test
    // instead of reading stray memory.
    int GetLeafZone(int leaf) override { return leafZones.at(leaf); }
    int GetZoneCount() override { return zones; }
    int Point2Point(const tVect3&, const tVect3&, int flags) override
    {
        // Kept so that the occlusion test can check what the engine passed; the points themselves
        // play no part in the answer.
        lastFlags = flags;
        return clear;
    }
    int GetSoundEntryCount() override { return static_cast<int>(entries.size()); }
    tSoundLevelEntry GetSoundEntry(int index) override { return entries.at(index); }

    // Indexed by leaf: x from 0 to 20 is zone 0, 20 to 30 is zone 1 and 30 to 40 is zone 2.
    std::vector<int> leafZones{0, 0, 1, 2};
    int zones = 3;
    int clear = 1;
    int lastFlags = -1;
    std::vector<tSoundLevelEntry> entries;
};

// The level hook is a lambda without captures, so it reaches the running fixture's level through
// this pointer.
TestLevel* g_level = nullptr;

class ZoneTest : public test::SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        ASSERT_TRUE(LoadScriptText("function wind()\n" + OneSample("wind.wav", "Loopable()") +
                                   "\nend\nfunction drip()\n" + OneSample("drip.wav", "Loopable()") +
                                   "\nend\n"));
        // Type 0 names a sound function, type 1 an environment. By x, wind, cave and drip fall in
        // zone 0 and hall, outside and nosuch in zone 2. Zone 1 stays empty, and the wind at x =
        // 100 is in no leaf, so no zone gets it.
        level.entries = {{0, "wind", {2, 0, 0}},     {1, "cave", {5, 0, 0}},  {1, "hall", {35, 0, 0}},
                         {1, "outside", {36, 0, 0}}, {0, "drip", {15, 0, 0}}, {0, "nosuch", {32, 0, 0}},
                         {0, "wind", {100, 0, 0}}};
        g_level = &level;
        // The hook is not part of the fixture and outlives it, so the earlier one is kept for
        // TearDown to put back.
        m_previousLevelOf = GetSoundLevelOf();
        SetSoundLevelOf([](cBspTree* tree) -> cSoundLevel* { return tree == Tree() ? g_level : nullptr; });
        listener = engine->NewListener();
    }
    void TearDown() override
    {
        // Must happen before the fixture dies, since the test's hook hands out a pointer to its
        // level member.
        SetSoundLevelOf(m_previousLevelOf);
        SoundTest::TearDown();
    }
    // Serves only as an identity for the hook to compare; there is no tree behind it, so nothing
    // may dereference it.
    static cBspTree* Tree() { return reinterpret_cast<cBspTree*>(&g_level); }
    // The new position takes effect on zones in the tick that follows, hence the Advance.
    void MoveListener(float x)
    {
        engine->Set(listener, FLS_POSITION, tVect3{x, 0, 0});
        Advance(0.1f);
    }
    // Needs a level set with SetBSP first, as the zone pointer is used unchecked. The result is a
    // source handle, not an index into ambient.
    int AmbientSource(int zone, int entry) { return engine->GetZone(zone)->ambient.at(entry).source; }

    TestLevel level;
    int listener = -1;
    tSoundLevelOf m_previousLevelOf = nullptr;
};

TEST_F(ZoneTest, SetBSPBuildsZonesWithSilentAmbientSoundsAndPresets)
{
    // Drops messages from loading the script, so the search below sees only what SetBSP logs.
    log.Clear();
    engine->SetBSP(Tree());
    ASSERT_EQ(engine->GetZoneCount(), 3);
    const tSoundZone& first = *engine->GetZone(0);
    EXPECT_EQ(first.preset, 3);
    EXPECT_EQ(first.environmentName, "cave");
    ASSERT_EQ(first.ambient.size(), 2u); // wind and drip: leaves 0 and 1 are zone 0
    EXPECT_EQ(engine->IsPlaying(first.ambient[0].source), 0);
    tVect3 position{};
    engine->GetSource(first.ambient[0].source)->GetVector(FLS_POSITION, position);
    EXPECT_EQ(position.x, 2.0f);
    // A zone with two environment entries uses the later one; its name is unknown to the driver.
    const tSoundZone& third = *engine->GetZone(2);
    EXPECT_EQ(third.environmentName, "outside");
    EXPECT_EQ(third.preset, -1);
    ASSERT_EQ(third.ambient.size(), 1u);
    // The unknown sound still takes up an ambient entry; a proto of -1 marks that it has nothing
    // to play.
    EXPECT_EQ(third.ambient[0].proto, -1);
    EXPECT_NE(log.Text().find("Cannot load sound nosuch\n"), std::string::npos);
    EXPECT_TRUE(engine->GetZone(1)->ambient.empty());
    // Loading alone must not start anything: ambient sounds wait for a listener to enter their
    // zone.
    EXPECT_TRUE(Driver().Calls("Play(").empty());
}

TEST_F(ZoneTest, ListenerEntersAndLeavesZones)
{
    engine->SetBSP(Tree());
    ClearCalls();
    MoveListener(3);
    // The 3 is the preset found for "cave", sent exactly once on entry.
    EXPECT_EQ(Driver().Calls("Set(7,"), std::vector<std::string>{"Set(7,3)"});
    EXPECT_EQ(engine->IsPlaying(AmbientSource(0, 0)), 1);
    EXPECT_EQ(engine->IsPlaying(AmbientSource(0, 1)), 1);
    EXPECT_EQ(engine->GetZone(0)->activity, 1);
    char name[16] = {};
    EXPECT_EQ(engine->Get(FLS_ENVIRONMENTNAME, name, sizeof name), 1);
    EXPECT_STREQ(name, "cave");
    // Moving inside the zone (even to another leaf of it) changes nothing.
    ClearCalls();
    // x = 14 is leaf 1, which belongs to zone 0 just like leaf 0.
    MoveListener(14);
    EXPECT_TRUE(Driver().Calls("Set(7,").empty());
    // Outside every leaf the last leaf and zone stay.
    MoveListener(-50);
    EXPECT_EQ(engine->GetZone(0)->activity, 1);
    // Into zone 2: zone 0 is left through the stop procedures, zone 2 has no preset to apply.
    MoveListener(35);
    EXPECT_EQ(engine->GetZone(0)->activity, 0);
    EXPECT_EQ(engine->GetZone(2)->activity, 1);
    // One more tick is needed before the check, because leaving a zone lets the stop procedures
    // run rather than cutting the sounds off.
    Advance(0.1f);
    EXPECT_EQ(engine->IsPlaying(AmbientSource(0, 0)), 0);
    // The calls were last cleared before the move to 14, so this covers all three moves since
    // then.
    EXPECT_TRUE(Driver().Calls("Set(7,").empty());
    EXPECT_EQ(engine->Get(FLS_ENVIRONMENTNAME, name, sizeof name), 1);
    EXPECT_STREQ(name, "outside");
}

TEST_F(ZoneTest, AmbientSoundsStopOnlyWhenTheLastListenerLeaves)
{
    engine->SetBSP(Tree());
    MoveListener(3);
    const int second = engine->NewListener();
    engine->GetEntry(second)->SetVector(FLS_POSITION, tVect3{12, 0, 0});
    Advance(0.1f);
    // Activity counts listeners: x = 3 and x = 12 lie in different leaves but both in zone 0.
    EXPECT_EQ(engine->GetZone(0)->activity, 2);
    engine->GetEntry(listener)->SetVector(FLS_POSITION, tVect3{25, 0, 0});
    // The first tick takes the listener into zone 1, the second would let a wrongly begun stop
    // finish and show up in the check.
    Advance(0.1f);
    Advance(0.1f);
    EXPECT_EQ(engine->IsPlaying(AmbientSource(0, 0)), 1);
    engine->GetEntry(second)->SetVector(FLS_POSITION, tVect3{26, 0, 0});
    Advance(0.1f);
    Advance(0.1f);
    EXPECT_EQ(engine->IsPlaying(AmbientSource(0, 0)), 0);
    engine->DeleteListener(second);
}

TEST_F(ZoneTest, ResetListenersLeavesZonesAtOnce)
{
    engine->SetBSP(Tree());
    MoveListener(3);
    engine->ResetListeners();
    // No Advance comes between the reset and this check: unlike walking out of a zone, a reset
    // silences the ambient sounds immediately.
    EXPECT_EQ(engine->IsPlaying(AmbientSource(0, 0)), 0);
    EXPECT_EQ(engine->GetZone(0)->activity, 0);
    EXPECT_EQ(engine->GetEntry(listener)->GetZone(), -1);
    tVect3 position{};
    engine->GetEntry(listener)->GetVector(FLS_POSITION, position);
    EXPECT_EQ(position.z, -1000000.0f);
}

TEST_F(ZoneTest, OcclusionFollowsLineOfSightAndZones)
{
    engine->SetBSP(Tree());
    const int source = SourceOf("tap", OneSample("tap.wav", "Loopable() Culling(0) Occlusion(0.5)"));
    engine->Set(source, FLS_POSITION, tVect3{5, 0, 0});
    engine->Play(source);
    // The number of the sound made last. It is read here, before the listener reaches x = 3 and
    // the ambient sounds start too.
    const int sound = Driver().nextSound - 1;
    const struct
    {
        float listenerX; // -50: outside every zone, like the source
        int clear;
        const char* occlusion;
        const char* obstruction;
        const char* exclusion;
    } cases[] = {
        {-50, 1, ",15,0)", ",14,0)", ",13,0)"},
        {-50, 0, ",15,0)", ",14,-1000)", ",13,0)"},
        {3, 1, ",15,0)", ",14,-500)", ",13,-1000)"},
        {3, 0, ",15,-500)", ",14,-500)", ",13,-500)"},
    };
    for (const auto& c : cases)
    {
        level.clear = c.clear;
        engine->GetEntry(listener)->SetVector(FLS_POSITION, tVect3{c.listenerX, 0, 0});
        Advance(0.1f); // sources update before the listener takes its new zone
        // The position no longer changes in the second tick, and sources send their values again
        // only after a movement, so one is declared by hand.
        engine->MarkListenerMoved();
        // Leaves only the second tick's calls, so at(0) below is the value computed with the new
        // zone; at(0) throws if nothing was sent.
        ClearCalls();
        Advance(0.1f);
        const std::string prefix = "SetSound(" + std::to_string(sound);
        EXPECT_EQ(Driver().Calls(prefix + ",15,").at(0), prefix + c.occlusion) << c.listenerX << c.clear;
        EXPECT_EQ(Driver().Calls(prefix + ",14,").at(0), prefix + c.obstruction) << c.listenerX << c.clear;
        EXPECT_EQ(Driver().Calls(prefix + ",13,").at(0), prefix + c.exclusion) << c.listenerX << c.clear;
        // lastFlags starts at -1, so a 0 also proves that the level was asked for a line of sight.
        EXPECT_EQ(level.lastFlags, 0);
    }
    // Without movement nothing is sent again.
    ClearCalls();
    Advance(0.1f);
    EXPECT_TRUE(Driver().Calls("SetSound(" + std::to_string(sound) + ",15,").empty());
    engine->DeleteSource(source);
}

TEST_F(ZoneTest, EnvironmentParametersAndPresetsByZone)
{
    engine->SetBSP(Tree());
    engine->SetEnvParam1(0.5f);
    engine->SetEnvParam2(2.0f);
    float value = 0.0f;
    // Entry 1 of zone 0 is drip, which shows that the parameters reach ambient sources even while
    // no listener is near.
    engine->Get(AmbientSource(0, 1), FLS_PARAM1, value);
    EXPECT_EQ(value, 0.5f);
    engine->Get(AmbientSource(0, 1), FLS_PARAM2, value);
    EXPECT_EQ(value, 2.0f);
    ClearCalls();
    // Zone 2 has no known preset, yet setting it explicitly sends -1, whereas walking into it
    // sends nothing. Zone 3 equals the zone count and is already out of range; such values send
    // nothing, though Set still returns 1.
    const struct
    {
        float zone;
        std::vector<std::string> calls;
    } cases[] = {{0, {"Set(7,3)"}}, {2, {"Set(7,-1)"}}, {3, {}}, {-1, {}}, {1e9f, {}}};
    for (const auto& c : cases)
    {
        ClearCalls();
        EXPECT_EQ(engine->Set(listener, FLS_ENVIRONMENT, c.zone), 1);
        EXPECT_EQ(Driver().calls, c.calls) << c.zone;
    }
}

TEST_F(ZoneTest, ChangingTheLevelReleasesTheOldZones)
{
    engine->SetBSP(Tree());
    MoveListener(3);
    ClearCalls();
    engine->SetBSP(nullptr);
    EXPECT_EQ(engine->GetZoneCount(), 0);
    // Only zone 0 holds a preset; the -1 of zone 2 must not be released.
    EXPECT_EQ(Driver().Calls("ReleaseEnvironment"), std::vector<std::string>{"ReleaseEnvironment(3)"});
    for (int i = 0; i < engine->GetPrototypeCount(); ++i)
        EXPECT_EQ(engine->GetPrototype(i), nullptr);
    // The listener was in zone 0, an index that means nothing once the zones are gone.
    EXPECT_EQ(engine->GetEntry(listener)->GetZone(), -1);
    // A tree the level hook does not know gives no zones.
    log.Clear();
    SetSoundLevelOf(nullptr);
    engine->SetBSP(Tree());
    EXPECT_EQ(engine->GetZoneCount(), 0);
    EXPECT_NE(log.Text().find("Sound: the level offers no sound queries"), std::string::npos);
}

TEST_F(ZoneTest, ListenerVectorsReachTheDriver)
{
    ClearCalls();
    engine->Set(listener, FLS_ORIENTFRONT, tVect3{1, 0, 0});
    engine->Set(listener, FLS_ORIENTTOP, tVect3{0, 0, 1});
    engine->Set(listener, FLS_VELOCITY, tVect3{0, 2, 0});
    engine->Set(listener, FLS_POSITION, tVect3{4, 5, 6});
    const std::vector<std::string> expected = {"SetListener(16,1,0,0)", "SetListener(17,0,0,1)",
                                               "SetListener(26,0,2,0)", "SetListener(22,4,5,6)"};
    // Compares the whole list, so order matters and no further driver call may slip in.
    EXPECT_EQ(Driver().calls, expected);
    tVect3 front{};
    engine->GetEntry(listener)->GetVector(FLS_ORIENTFRONT, front);
    EXPECT_EQ(front.x, 1.0f);
    EXPECT_TRUE(engine->ListenerMoved());
    // The fixture's own listener holds slot 0, leaving three free.
    EXPECT_EQ(engine->NewListener(), 1);
    EXPECT_EQ(engine->NewListener(), 2);
    EXPECT_EQ(engine->NewListener(), 3);
    EXPECT_EQ(engine->NewListener(), -1); // four slots
    for (int extra = 1; extra <= 3; ++extra)
        engine->DeleteListener(extra);
}
} // namespace
