// The effect manager: the class table, loaded effects with use counts, the instance cache, the
// last-error list and the world settings.
#include "fx_fixture.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/debug_system.h"
#include "quorblet/fx_property_tree.h"
#include "quorblet/lua_engine.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using test::EffectScript;
using test::FxTest;

// A global number of the manager's script state.
double ScriptGlobal(const char* name)
{
    // The manager must be running, as its script state is read directly. A global that was never
    // set reads as 0, and the pop leaves the Lua stack as it was.
    lua_State* state = fxManager->GetScriptState();
    lua_getglobal(state, name);
    const double value = lua_tonumber(state, -1);
    lua_pop(state, 1);
    return value;
}

// Counts its calls in the script global "calls".
std::string CountingEffect(const std::string& name, int id)
{
    // The "or 0" lets the first call start from an unset global. The function adds 1 in whatever
    // mode it runs, and all effects made here share the one counter.
    return EffectScript(name, id, "CLASSID_CFXONE", "  calls = (calls or 0) + 1");
}

TEST_F(FxTest, TheClassTableNamesTwentyTwoClassesWithTheirBasesAndCompatibleClasses)
{
    cFXManager& manager = Start();
    EXPECT_EQ(manager.GetClassCount(), 22);
    EXPECT_EQ(manager.GetBaseClass(CLASSID_CFXPS), CLASSID_CFXBASE);
    EXPECT_EQ(manager.GetBaseClass(CLASSID_CMODFADER), CLASSID_CMODBASE);
    // The root class is its own base, so a walk up the bases has to stop there and not wait for 0.
    // An unknown id does give 0.
    EXPECT_EQ(manager.GetBaseClass(CLASSID_CFXBASE), CLASSID_CFXBASE);
    EXPECT_EQ(manager.GetBaseClass(12345u), 0u);
    EXPECT_EQ(manager.GetClassesCompatibility(CLASSID_CMODGENERATOR, CLASSID_CFXGS), 0);
    EXPECT_EQ(manager.GetClassesCompatibility(CLASSID_CMODGENERATOR, CLASSID_CFXPS), 1);
    // Class names are looked up without regard to case.
    EXPECT_EQ(manager.GetClassID("cfxps"), CLASSID_CFXPS);
    EXPECT_STREQ(manager.GetClassNameA(CLASSID_CMODSPEEDER), "CMODSPEEDER");
    const tFXClass* gs = manager.GetClass(manager.GetClassIndex(CLASSID_CFXGS));
    ASSERT_TRUE(gs);
    // The table keeps 32 characters of a description, so this one ends in "particle syst".
    EXPECT_STREQ(gs->description,
                 std::string("standard geometric particle system class").substr(0, 32).c_str());
    // The normal start-up keeps no property trees.
    EXPECT_FALSE(gs->tree);
}

TEST_F(FxTest, ClassTreesInPropertyTreeModeHoldTheDefaultsTidied)
{
    cFXManager& manager = Start();
    // Start has already defined the classes without trees. They are defined a second time in tree
    // mode to get them, and the mode is then put back for creating effects.
    manager.m_nMode = FX_MODE_TREE;
    manager.DefineClasses();
    manager.m_nMode = FX_MODE_CREATE;
    const tFXClass* one = manager.GetClass(manager.GetClassIndex(CLASSID_CFXONE));
    ASSERT_TRUE(one && one->tree);
    ASSERT_EQ(one->tree->GetCount(), 4);
    // The casts rely on the order of the tree: item 0 is a property group and item 3 a command.
    EXPECT_EQ(static_cast<cPTPropGrp*>(one->tree->GetItem(0))->m_nProps, 3);
    EXPECT_STREQ(static_cast<cPTPropCmd*>(one->tree->GetItem(3))->m_szValues, "1, 1, 1, 1");
    EXPECT_STREQ(one->tree->GetItem(3)->m_szName, "XOColor");
}

TEST_F(FxTest, UseCountsKeepAnEffectLoadedUntilTheLastUnloadRunsItsFunction)
{
    WriteEffectFile("fire", CountingEffect("fire", 7));
    cFXManager& manager = Start();
    ASSERT_EQ(manager.LoadFX("fire"), 1);
    EXPECT_EQ(ScriptGlobal("calls"), 1.0); // load mode
    // The second load differs only in case. It finds the loaded effect and raises its count
    // without running the function again, which is why calls is still 1 after the first unload.
    ASSERT_EQ(manager.LoadFX("FIRE"), 1);
    ASSERT_EQ(manager.GetFXIndex("Fire"), 0);
    EXPECT_EQ(manager.GetLoaded(0)->useCount, 2);
    EXPECT_EQ(manager.GetLoaded(0)->id, 7u);
    EXPECT_EQ(manager.GetLoaded(0)->classId, CLASSID_CFXONE);
    EXPECT_STREQ(manager.GetFXName(7), "fire");
    EXPECT_EQ(manager.GetFXID("fire"), 7u);

    EXPECT_EQ(manager.UnloadFX("fire"), 1);
    EXPECT_EQ(manager.GetLoadedCount(), 1);
    EXPECT_EQ(ScriptGlobal("calls"), 1.0);
    // The count reaches 0 here: the function runs once more, now in unload mode, and the entry is
    // removed. A further unload finds nothing and returns 0.
    EXPECT_EQ(manager.UnloadFX("fire"), 1);
    EXPECT_EQ(manager.GetLoadedCount(), 0);
    EXPECT_EQ(ScriptGlobal("calls"), 2.0); // unload mode
    EXPECT_EQ(manager.UnloadFX("fire"), 0);
}

TEST_F(FxTest, RemovingALoadedEffectMovesTheLastIntoItsPlace)
{
    for (const char* name : {"a", "b", "c"})
        WriteEffectFile(name, CountingEffect(name, name[0]));
    cFXManager& manager = Start();
    for (const char* name : {"a", "b", "c"})
        ASSERT_EQ(manager.LoadFX(name), 1);
    // The list a, b, c becomes c, b: the gap is filled from the end. An index held across an
    // unload may therefore name another effect.
    manager.UnloadFX("a");
    EXPECT_EQ(manager.GetFXIndex("c"), 0);
    EXPECT_EQ(manager.GetFXIndex("b"), 1);
    manager.UnloadAllFX();
    EXPECT_EQ(manager.GetLoadedCount(), 0);
}

TEST_F(FxTest, CreatingByNameOrIdNeedsADefinedFunction)
{
    WriteEffectFile("spark", CountingEffect("spark", 12));
    cFXManager& manager = Start();
    // The effect's file exists, but its function is defined only once it is loaded. The result is
    // null and no error is added to the list.
    EXPECT_EQ(manager.CreateFX("spark"), nullptr); // not defined yet
    EXPECT_EQ(cFXManager::nLastErrors, 0);
    ASSERT_EQ(manager.LoadFX("spark"), 1);
    cFXBase* byName = manager.CreateFX("spark");
    cFXBase* byId = manager.CreateFX(12u);
    ASSERT_TRUE(byName && byId);
    EXPECT_EQ(byName->m_nClassId, CLASSID_CFXONE);
    EXPECT_STREQ(byId->m_szName, "spark");
    EXPECT_EQ(manager.CreateFX(13u), nullptr);
    EXPECT_EQ(manager.CreateFX("Spark"), nullptr); // globals are case-sensitive
    // DestroyFX takes the pointer by reference and clears it, which the check on byName relies on.
    cFXManager::DestroyFX(byName);
    cFXManager::DestroyFX(byId);
    EXPECT_EQ(byName, nullptr);
    manager.UnloadFX("spark");
}

int Allocations()
{
    // Both new and malloc are counted. The tests compare the sum before and after a call, so only
    // a change matters and not the figure itself.
    return cDebugSystem::m_nNewCount + cDebugSystem::m_nMallocCount;
}

TEST_F(FxTest, TheCacheHandsOutFreeInstancesAgainWithoutAllocating)
{
    WriteEffectFile("hit", CountingEffect("hit", 3));
    cFXManager& manager = Start();
    cFXBase* first = manager.CreateCachedFX("hit");
    cFXBase* second = manager.CreateCachedFX("hit");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    // Each of the two instances handed out holds one use of the loaded effect.
    EXPECT_EQ(manager.GetLoaded(0)->useCount, 2);
    EXPECT_EQ(manager.IsCachedFX(first), 1);

    // DestroyCachedFX clears the pointer it is given. A copy is passed so that first keeps the
    // address to compare with later.
    cFXBase* given = first;
    manager.DestroyCachedFX(given, 0);
    EXPECT_EQ(given, nullptr);
    // Read directly before the call, so that only allocations made by CreateCachedFX can change
    // the sum.
    const int before = Allocations();
    cFXBase* again = manager.CreateCachedFX("hit");
    EXPECT_EQ(Allocations(), before);
    EXPECT_EQ(again, first);

    // An effect on the stack with the name of a cached one: the cache must know its instances by
    // address. It may only log and clear the pointer, since deleting the object would be an error,
    // and stranger is still used below.
    cFXBase stranger;
    stranger.SetName("hit");
    cFXBase* uncached = &stranger;
    manager.DestroyCachedFX(uncached, 1);
    EXPECT_EQ(uncached, nullptr);
    EXPECT_NE(log.Text().find("Try to destroy uncached fx (hit)!"), std::string::npos);
    EXPECT_EQ(manager.IsCachedFX(&stranger), 0);

    // With 1 the use of the loaded effect is given up as well: the count goes from 2 to 1, and the
    // next call unloads the effect.
    manager.DestroyCachedFX(again, 1);
    EXPECT_EQ(manager.GetLoaded(0)->useCount, 1);
    manager.DestroyCachedFX(second, 1);
    EXPECT_EQ(manager.GetLoadedCount(), 0);
    EXPECT_EQ(manager.CreateCachedFX(""), nullptr);
    EXPECT_EQ(manager.CreateCachedFX("missing"), nullptr);
}

TEST_F(FxTest, ThePrecachedInstanceIsTheOneHandedOutAndClosingReleasesTheCache)
{
    WriteEffectFile("puff", CountingEffect("puff", 4));
    cFXManager& manager = Start();
    // Precaching loads the effect and puts a finished instance in the cache, so the create below
    // has nothing left to allocate.
    manager.PrecacheCachedFX("puff");
    EXPECT_EQ(manager.GetLoaded(0)->useCount, 1);
    const int before = Allocations();
    cFXBase* fx = manager.CreateCachedFX("puff");
    EXPECT_EQ(Allocations(), before);
    EXPECT_TRUE(manager.IsCachedFX(fx));
    // CloseFX in the tear-down destroys the instance still handed out and unloads it.
}

TEST_F(FxTest, TheLastErrorListKeepsEightTextsCutTo127Characters)
{
    // The list is static and shared by all managers, so entries left from elsewhere are cleared
    // first.
    cFXManager::ClearLastErrors();
    const std::string longText(300, 'e');
    cFXManager::AddLastError(longText.c_str());
    // Nine more texts follow the long one, ten in all. The first eight stay, the long one at 0 and
    // "1" to "7" after it, while "8" and "9" are dropped.
    for (int i = 1; i < 10; ++i)
        cFXManager::AddLastError(std::to_string(i).c_str());
    ASSERT_EQ(cFXManager::nLastErrors, 8);
    EXPECT_EQ(std::string(cFXManager::GetLastError(0)), std::string(127, 'e'));
    EXPECT_STREQ(cFXManager::GetLastError(7), "7");
    // An index past the end gives an empty text and not null.
    EXPECT_STREQ(cFXManager::GetLastError(8), "");
    cFXManager::ClearLastErrors();
    cFXManager::AddLastError("again");
    EXPECT_STREQ(cFXManager::GetLastError(0), "again");
    // A code other than 0 counts as an error even without a script state to take a message from.
    EXPECT_EQ(cFXManager::IsLuaError(3, nullptr), 1);
    EXPECT_EQ(cFXManager::IsLuaError(0, nullptr), 0);
}

TEST_F(FxTest, TheFiveHundredThirteenthEffectIsRefused)
{
    // The <= writes one file more than fits, e0 to e512. The last one is there to be refused.
    for (int i = 0; i <= cFXManager::MAX_LOADED; ++i)
    {
        const std::string name = "e" + std::to_string(i);
        WriteEffectFile(name, EffectScript(name, i + 1, "CLASSID_CFXBASE"));
    }
    cFXManager& manager = Start();
    for (int i = 0; i < cFXManager::MAX_LOADED; ++i)
        ASSERT_EQ(manager.LoadFX(("e" + std::to_string(i)).c_str()), 1) << i;
    // Cleared so that the list compared below holds nothing but the refusal.
    cFXManager::ClearLastErrors();
    EXPECT_EQ(manager.LoadFX("e512"), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Number maxim (512) of fx loaded!"});
    EXPECT_EQ(manager.LoadFX("e0"), 1); // loaded ones still count up
}

TEST_F(FxTest, WindSurfaceColourAndASecondInitFX)
{
    WriteEffectFile("fire", CountingEffect("fire", 1));
    cFXManager& manager = Start();
    // There is no lower threshold at this size: a millionth in one component still turns the wind
    // on, while the zero vector turns it off.
    manager.SetWind({0.0f, 0.0f, 0.000001f});
    EXPECT_EQ(manager.IsWindOn(), 1);
    manager.SetWind({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(manager.IsWindOn(), 0);
    EXPECT_EQ(manager.GetSurfaceColor(0, {0, 0, 0}), 0xFFFFFFFFu); // no level

    ASSERT_EQ(manager.LoadFX("fire"), 1);
    cBspTree level;
    // InitFX takes the level from this global. With a manager already running it must keep that
    // manager and its loaded effects and only pass the level on.
    g_bsp = &level;
    EXPECT_EQ(InitFX(), 1);
    g_bsp = nullptr;
    EXPECT_EQ(fxManager, &manager);
    EXPECT_EQ(manager.GetBsp(), &level);
    EXPECT_EQ(manager.GetLoadedCount(), 1);
    // The level is a local object, so the manager has to let go of it before the test returns;
    // otherwise the tear-down would run with a pointer to a destroyed level.
    manager.SetBsp(nullptr);
}
} // namespace
