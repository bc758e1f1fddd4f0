// Effect scripts in their four call modes, the effect list, nested loads of large files, and a
// table of faulty scripts, each of which leaves a text in the last-error list and no effect.
#include "fx_fixture.h"

#include "fx/fx_modifiers.h"
#include "fx/fx_one.h"

#include "quorblet/fx_property_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
using test::EffectScript;
using test::FxTest;

// The second MODMAGNETSInit is called while the perturbator is the current modifier. Its nines
// must reach neither modifier, so a 9 in a field or in the property tree means that a command went
// to the wrong target.
const char kGlowBody[] = "  FXLife(2, 4, 3, 0, 0, 1)\n"
                         "  XOColor(0.5, 0.25, 1, 0.75)\n"
                         "  FXMod(CLASSID_CMODMAGNETS)\n"
                         "  MODMAGNETSInit(1, 2, 3, 0.5, 2, 2, 1)\n"
                         "  FXMod(CLASSID_CMODPERTURBATOR)\n"
                         "  MODMAGNETSInit(9, 9, 9, 9, 9, 9, 9)\n"
                         "  MODPERTURBATORInit(0.5, 0.1)\n";

TEST_F(FxTest, CreateModeBuildsTheEffectAndConfiguresEachModifierOnlyAfterItsFXMod)
{
    WriteEffectFile("glow", EffectScript("glow", 5, "CLASSID_CFXONE", kGlowBody));
    cFXManager& manager = Start();
    ASSERT_EQ(manager.LoadFX("glow"), 1);
    cFXBase* fx = manager.CreateFX("glow");
    ASSERT_TRUE(fx);
    auto* one = dynamic_cast<cFXOne*>(fx);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->m_nId, 5u);
    EXPECT_FLOAT_EQ(one->m_fLifeMin, 2.0f);
    EXPECT_FLOAT_EQ(one->m_fLifeMax, 4.0f);
    EXPECT_EQ(one->m_nLifeCycles, 3);
    // Both the fourth and fifth arguments of FXLife are 0, so this line cannot tell them apart;
    // only the sixth, 1, is pinned to a field, by the next check.
    EXPECT_EQ(one->m_bAutoPlay, 0);
    EXPECT_EQ(one->m_bSelfFreeze, 1);
    EXPECT_FLOAT_EQ(one->m_fColor[1], 0.25f);
    // Fatal on a wrong count, because the modifiers are fetched by index below, in the order of
    // their FXMod calls.
    ASSERT_EQ(one->GetModCount(), 2);
    auto* magnets = dynamic_cast<cModMagnets*>(one->GetMod(0));
    auto* perturbator = dynamic_cast<cModPerturbator*>(one->GetMod(1));
    ASSERT_TRUE(magnets && perturbator);
    EXPECT_EQ(magnets->m_pOwner, fx);
    // A 3 here shows that the first Init arrived and that the stray one after the second FXMod did
    // not overwrite it with 9.
    EXPECT_FLOAT_EQ(magnets->m_vPos.z, 3.0f);
    EXPECT_FLOAT_EQ(magnets->m_fRadius, 0.5f);
    EXPECT_EQ(magnets->m_bWorld, 1);
    EXPECT_FLOAT_EQ(perturbator->m_fPower, 0.5f);
    EXPECT_FLOAT_EQ(perturbator->m_fPowerMin, 0.1f);
    // The effect made by CreateFX is given back here; the raw pointers to its modifiers must not
    // be used after this.
    cFXManager::DestroyFX(fx);
}

TEST_F(FxTest, PropertyTreeModeWritesTheValuesOfEachGroupsProperties)
{
    WriteEffectFile(
        "glow", EffectScript("glow", 5, "CLASSID_CFXONE", kGlowBody + std::string("  FXAbout(\"soft\")\n")));
    cFXManager& manager = Start();
    // The mode is a field of the manager that DefineClasses works under, so it is switched to the
    // tree mode for that one call and put back before the script is loaded in create mode.
    manager.m_nMode = FX_MODE_TREE;
    manager.DefineClasses();
    manager.m_nMode = FX_MODE_CREATE;
    ASSERT_EQ(manager.LoadFX("glow"), 1);
    cPT tree;
    ASSERT_EQ(manager.LoadFX2PT("glow", tree), 1);
    EXPECT_EQ(tree.m_nId, 5);
    EXPECT_STREQ(tree.m_szName, "glow");
    std::string items;
    // The tree is read as one flat sequence in which group names and their commands alternate. The
    // downcast to cPTPropCmd is valid only for items that IsCommand accepts, so group names are
    // added without a value.
    for (int i = 0; i < tree.GetCount(); ++i)
    {
        const cPTProp* item = tree.GetItem(i);
        items += item->m_szName;
        if (tree.IsCommand(i)) items += std::string("=") + static_cast<const cPTPropCmd*>(item)->m_szValues;
        items += "\n";
    }
    // FXAbout came after the last FXMod, so only the last group was searched for it.
    EXPECT_EQ(items, "CFXONE\n"
                     "FXAbout=\"\"\n"
                     "FXLife=2, 4, 3, 0, 0, 1\n"
                     "XOColor=0.5, 0.25, 1, 0.75\n"
                     "CMODMAGNETS\n"
                     "MODMAGNETSInit=1, 2, 3, 0.5, 2, 2, 1\n"
                     "CMODPERTURBATOR\n"
                     "MODPERTURBATORInit=0.5, 0.1\n"
                     "MODPERTURBATORDebit=0\n"
                     "MODPERTURBATORFmul=1, 1, 1, 1, 1, 1\n"
                     "MODPERTURBATORJitter=0\n");
    // LoadFX2PT has to leave the manager in create mode, or a later CreateFX would run its script
    // in the wrong one.
    EXPECT_EQ(manager.GetCallMode(), FX_MODE_CREATE);
}

TEST_F(FxTest, TheEffectListLoadsEffectsAndLoadsNestAcrossLargeFiles)
{
    // Each file of about 20000 bytes loads the next from its own text.
    const std::string padding = "--" + std::string(20000, 'x') + "\n";
    // Loading "one" reaches "two" before its own functions are defined, and so on down to "four",
    // which loads nothing. Four loads are therefore open at once, each with over 20000 bytes of
    // text still being read.
    const char* chain[] = {"one", "two", "three", "four"};
    for (int i = 0; i < 4; ++i)
        WriteEffectFile(chain[i], padding +
                                      (i < 3 ? "DefineFX(\"" + std::string(chain[i + 1]) + "\")\n" : "") +
                                      EffectScript(chain[i], i + 1, "CLASSID_CFXBASE"));
    WriteEffectFile("big", std::string(0x6000, '\n') + EffectScript("big", 9, "CLASSID_CFXONE"));
    // The list names two effects and has to exist before Start, since the count is checked right
    // after it without any load call. "one" brings in three more, so 4 + 1 = 5 are loaded.
    WriteEffectList("DefineFX(\"one\")\nDefineFX(\"big\")\n");
    cFXManager& manager = Start();
    EXPECT_EQ(manager.GetLoadedCount(), 5);
    for (const char* name : {"one", "two", "three", "four", "big"})
        EXPECT_GE(manager.GetFXIndex(name), 0) << name;
    EXPECT_EQ(manager.GetCallMode(), FX_MODE_CREATE);
    EXPECT_EQ(manager.LoadFXFromINI(), 1);
    // Start ran the list once and the call above ran it again, so an effect that is already loaded
    // gets a second use.
    EXPECT_EQ(manager.GetLoaded(manager.GetFXIndex("big"))->useCount, 2);
}

struct tFaultyScript
{
    const char* what;
    std::string text;  // the file "fx\scripts\bad.fx"; empty: no file
    const char* error; // part of a last-error text
};

TEST_F(FxTest, FaultyScriptsLeaveAnErrorTextAndNoEffect)
{
    const tFaultyScript cases[] = {
        {"syntax error", "function bad( FXInfo(1, \"bad\", CLASSID_CFXONE) end", ""},
        {"no function of the name", EffectScript("other", 1, "CLASSID_CFXONE"), "couldn't load FX: 'bad'"},
        {"FXInfo names another effect", EffectScript("bad", 1, "CLASSID_CFXONE", "", "good"),
         "Check FXInfo command"},
        {"no FXInfo", "function bad() end", "Check FXInfo command"},
        {"missing file", "", "FX Error while opening script file : 'fx\\scripts\\bad.fx'"},
        {"run-time error", EffectScript("bad", 1, "CLASSID_CFXONE", "  local x = nil + 1"), ""},
        {"a file that defines itself", "DefineFX(\"bad\")\n" + EffectScript("bad", 1, "CLASSID_CFXONE"),
         "FX 'bad' loads itself"},
        {"error in the file's own chunk",
         "local broken = nil + 1\n" + EffectScript("bad", 1, "CLASSID_CFXONE"), ""},
    };
    // One manager serves all the rows, so the count and mode checks in each round also show that a
    // failed script left nothing behind for the next one.
    cFXManager& manager = Start();
    for (const tFaultyScript& c : cases)
    {
        // The row for the missing file writes nothing, so without this the script of the row
        // before it would be read. Removing a file that does not exist is no error, which covers
        // the first round.
        std::filesystem::remove(dir.File("fx/scripts/bad.fx"));
        if (!c.text.empty()) WriteEffectFile("bad", c.text);
        // Emptied for each row, or the log check below could be met by the message of an earlier
        // failure.
        log.Clear();
        EXPECT_EQ(manager.LoadFX("bad"), 0) << c.what;
        EXPECT_EQ(manager.GetLoadedCount(), 0) << c.what;
        const std::vector<std::string> errors = Errors();
        // Must be fatal: the message of the later check calls front(), which is undefined on an
        // empty vector.
        ASSERT_FALSE(errors.empty()) << c.what;
        // A failure may leave several texts, and the expected one can be any of them, so the whole
        // list is searched.
        bool found = false;
        for (const std::string& text : errors)
            found = found || text.find(c.error) != std::string::npos;
        EXPECT_TRUE(found) << c.what << ": " << errors.front();
        EXPECT_NE(log.Text().find("couldn't load FX: 'bad'"), std::string::npos) << c.what;
        EXPECT_EQ(manager.GetCallMode(), FX_MODE_CREATE) << c.what;
    }
}

TEST_F(FxTest, LongNamesAreRefusedAndLongScriptNamesAreCut)
{
    const std::string longName(40, 'n');
    WriteEffectFile("cut", EffectScript("cut", 2, "CLASSID_CFXONE", "", std::string(40, 'c')));
    cFXManager& manager = Start();
    EXPECT_EQ(manager.LoadFX(longName.c_str()), 0);
    // Counted before the two create calls below, so the single error belongs to LoadFX alone.
    ASSERT_EQ(cFXManager::nLastErrors, 1);
    EXPECT_NE(std::string(cFXManager::GetLastError(0)).find("longer than 31"), std::string::npos);
    EXPECT_EQ(manager.CreateFX(longName.c_str()), nullptr);
    EXPECT_EQ(manager.CreateCachedFX(longName.c_str()), nullptr);
    EXPECT_EQ(manager.LoadFX("cut"), 0); // its FXInfo names no loaded effect
    // The failed load defined the function; in create mode the name is cut to the field.
    cFXBase* fx = manager.CreateFX("cut");
    ASSERT_TRUE(fx);
    EXPECT_EQ(std::string(fx->m_szName), std::string(31, 'c'));
    cFXManager::DestroyFX(fx);
}

TEST_F(FxTest, SettersReturnNothingAndAModifierOfAnotherClassIsRefused)
{
    // In Lua a call without results compares equal to nil, so the error is raised only if a setter
    // returns something. The collider is requested last, to show that the refusals before it
    // neither end the script nor use up a slot, and that a command for a refused modifier does no
    // harm.
    WriteEffectFile("calm",
                    EffectScript("calm", 4, "CLASSID_CFXONE",
                                 "  if XOColor(0, 0, 0, 0) ~= nil or FXLife(1, 1, 1, 1, 1, 0) ~= nil then\n"
                                 "    error(\"a setter returned a value\")\n"
                                 "  end\n"
                                 "  FXMod(CLASSID_CMODSPEEDER)\n"
                                 "  MODSPEEDERspeed(1, 2)\n"
                                 "  FXMod(CLASSID_CMODGENERATOR)\n"
                                 "  FXMod(CLASSID_CMODLODDEBIT)\n"
                                 "  FXMod(12345)\n"
                                 "  FXMod(CLASSID_CMODCOLIDER)\n"));
    cFXManager& manager = Start();
    ASSERT_EQ(manager.LoadFX("calm"), 1);
    cFXBase* fx = manager.CreateFX("calm");
    ASSERT_TRUE(fx);
    // Five modifiers are requested and one attaches.
    ASSERT_EQ(fx->GetModCount(), 1);
    EXPECT_EQ(fx->GetMod(0)->m_nClassId, CLASSID_CMODCOLIDER);
    EXPECT_NE(log.Text().find("does not fit effect class"), std::string::npos);
    cFXManager::DestroyFX(fx);
}

TEST_F(FxTest, NoMoreThanEightModifiersAttach)
{
    std::string body;
    for (int i = 0; i < 10; ++i)
        body +=
            "  FXMod(CLASSID_CMODMAGNETS)\n  MODMAGNETSInit(" + std::to_string(i) + ", 0, 0, 1, 1, 1, 0)\n";
    WriteEffectFile("many", EffectScript("many", 8, "CLASSID_CFXBASE", body));
    cFXManager& manager = Start();
    ASSERT_EQ(manager.LoadFX("many"), 1);
    cFXBase* fx = manager.CreateFX("many");
    ASSERT_TRUE(fx);
    ASSERT_EQ(fx->GetModCount(), cFXBase::MAX_MODS);
    // Each modifier carries its loop number as x, so slot 7 must hold 7. If the Init calls after
    // the ninth and tenth FXMod still reached the last attached modifier, it would read 9.
    EXPECT_FLOAT_EQ(static_cast<cModMagnets*>(fx->GetMod(7))->m_vPos.x, 7.0f);
    cFXManager::DestroyFX(fx);
}
} // namespace
