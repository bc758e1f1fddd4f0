// Export keys, export information and the typed adapters scripts call engine functions through.
#include "script_test_classes.h"

#include "quorblet/script_strings.h"
#include "quorblet/script_types.h"
#include "support/test_support.h"

#include <bit>
#include <memory>

namespace test
{
namespace
{
using ExportKeys = ScriptWorld;

// The last -1 ends the parameter list, so two -1 in a row after the return type give a function
// without parameters, with a null list.
TEST_F(ExportKeys, FunctionKeysCountTheirParametersAndMarkAllFloatOnes)
{
    test::LogCapture log;
    cExportKey* none = cExportKey::ExportFnc("None", 0, SCR_TYPE_INT, -1, -1);
    EXPECT_EQ(none->m_count, 0);
    EXPECT_EQ(none->m_list, nullptr);
    EXPECT_EQ(none->m_type, SCR_TYPE_INT);

    cExportKey* floats =
        cExportKey::ExportFnc("Floats", 1, SCR_TYPE_VOID, -1, SCR_TYPE_FLOAT, SCR_TYPE_FLOAT, -1);
    EXPECT_TRUE(floats->IsFloatOnly());
    EXPECT_EQ(floats->m_latent, 1);

    cExportKey* mixed =
        cExportKey::ExportFnc("Mixed", 0, SCR_TYPE_VOID, -1, SCR_TYPE_FLOAT, SCR_TYPE_INT, -1);
    EXPECT_FALSE(mixed->IsFloatOnly());
    // The whole log is compared, so this also checks that the keys without parameters and with
    // floats alone were built without a warning.
    EXPECT_EQ(log.Text(),
              "[UNKNOWN ] WARNING Exported Function contains float and other type parameters Mixed\n");

    // Seventeen types are passed, 15 integers and then 2 floats. The key keeps the first 15, so
    // index 14 is the last entry and both floats are dropped.
    const int i = SCR_TYPE_INT;
    cExportKey* many = cExportKey::ExportFnc("Many", 0, SCR_TYPE_VOID, -1, i, i, i, i, i, i, i, i, i, i, i, i,
                                             i, i, i, SCR_TYPE_FLOAT, SCR_TYPE_FLOAT, -1);
    EXPECT_EQ(many->m_count, 15);
    EXPECT_EQ(many->m_list[14], static_cast<uint32_t>(i));
    // These keys were not added to any export information, so the test destroys each one itself.
    for (cExportKey* key : {none, floats, mixed, many})
        cExportKey::Destroy(key);
}

TEST_F(ExportKeys, ASecondExportAddsNothingAndSearchesFindTheFirstKey)
{
    // The fixture has already exported the classes. Taking the count and the pointer before the
    // second export shows that it neither appends the statics again nor replaces the information
    // of a class.
    const int statics = cClassManager::m_stFnc->Count();
    cExportInf* lamp = cTestLamp::m_replicator.exportInf;
    g_pClassManager->ExportClassesNoSave(nullptr);
    EXPECT_EQ(cClassManager::m_stFnc->Count(), statics);
    EXPECT_EQ(cTestLamp::m_replicator.exportInf, lamp);
    EXPECT_EQ(cBaseClass::m_maxID, CORE_WAIT_FOR_TARGET);
    EXPECT_EQ(lamp->m_flags & 2, 0) << "not a root class";
    // Searches return a position in the list, not an offset: m_lifeTime is exported first at 0, so
    // m_objID is at 1.
    EXPECT_EQ(cBaseClass::m_replicator.exportInf->SearchVar("m_objID"), 1);
    // The capture starts after the export, so the exact comparison below sees the lines of
    // DumpClasses alone. cBaseClass gets no line of its own.
    test::LogCapture log;
    EXPECT_EQ(g_pClassManager->DumpClasses(), 1);
    EXPECT_EQ(log.Text(), "[UNKNOWN ] Found replicator OK for class : cBodyStateMachine\n"
                          "[UNKNOWN ] Found replicator OK for class : cScriptedBodyStateMachine\n"
                          "[UNKNOWN ] Found replicator OK for class : cScrContainer\n"
                          "[UNKNOWN ] Found replicator OK for class : cTestLamp\n"
                          "[UNKNOWN ] Found replicator OK for class : cTestCrate\n");

    // Both keys named "Twice" are added and each takes its position as m_index. The search stops
    // at the first, so the second is reachable by position but not by name. Names are compared
    // with case.
    cExportInf* information = cExportInf::Create();
    information->AddFunction(cExportKey::ExportFnc("Twice", 0, SCR_TYPE_VOID, -1, -1));
    information->AddFunction(cExportKey::ExportFnc("Twice", 0, SCR_TYPE_INT, -1, -1));
    EXPECT_EQ(information->SearchFnc("Twice"), 0);
    EXPECT_EQ((*information->m_functions)[1]->m_index, 1);
    EXPECT_EQ(information->SearchFnc("twice"), -1);
    cExportInf::Destroy(information);
}

TEST_F(ExportKeys, ListingsNameObjectsObsolete)
{
    test::LogCapture log;
    // The second argument indents each line and the first is put before the member names, which
    // turns m_owner into "c.m_owner". The expected spellings must match the listing letter for
    // letter.
    cScrContainer::m_replicator.exportInf->ListInfo("c.", "  ");
    EXPECT_NE(log.Text().find("  Variabiles:\n"), std::string::npos);
    EXPECT_NE(log.Text().find("\t  c.m_owner : obsolete \toff: 72\n"), std::string::npos);
    EXPECT_NE(log.Text().find("\t  c.CreateAndAdd : void\n"), std::string::npos);
}

// Calls a key of the object's class with script words; returns the number of result words.
int CallKey(cBaseClass* object, const char* name, std::initializer_list<uint32_t> words, uint32_t* result)
{
    // An unknown name fails the test here and returns -1, the same value Invoke gives for a
    // refused object, so the caller's check of the count fails too.
    const cExportKey* key = object->SearchFncKey(name);
    EXPECT_NE(key, nullptr) << name;
    const std::vector<uint32_t> buffer(words);
    return key ? key->m_call.Invoke(object, buffer.data(), result) : -1;
}

TEST_F(ExportKeys, AdaptersTurnScriptWordsIntoTheCxxArgumentsAndBack)
{
    std::unique_ptr<cTestLamp> lamp(new cTestLamp), other(new cTestLamp);
    // The test owns this string handle and releases it at the end.
    const tScrHandle label = cScrStrings::Store("porch");
    uint32_t result[3] = {};
    // Each argument takes one word in the order of the C++ parameters. A float travels as its bit
    // pattern, 2.5 as 0x40200000. The char word 0x141 is cut to 0x41, which is 'A', and the 16-bit
    // word 0x1FFFF to 0xFFFF, which is -1 when signed.
    EXPECT_EQ(CallKey(lamp.get(), "SetAll",
                      {7, std::bit_cast<uint32_t>(2.5f), 1, 0x141, 0x1FFFF, label, other->GetHandle()},
                      result),
              0);
    EXPECT_EQ(lamp->m_count, 7);
    EXPECT_EQ(lamp->m_level, 2.5f);
    EXPECT_EQ(lamp->m_isOn, 1);
    EXPECT_EQ(lamp->m_letter, 'A') << "a char keeps the low byte";
    EXPECT_EQ(lamp->m_short, -1) << "a 16-bit integer keeps the low half";

    ASSERT_EQ(CallKey(lamp.get(), "GetLevel", {}, result), 1);
    EXPECT_EQ(result[0], std::bit_cast<uint32_t>(2.5f));
    ASSERT_EQ(CallKey(lamp.get(), "GetLabel", {}, result), 1);
    // A string result is a handle that the caller must release, and the text has to be read before
    // that.
    EXPECT_STREQ(cScrStrings::Get(result[0]), "porch");
    cScrStrings::Release(result[0]);
    ASSERT_EQ(CallKey(lamp.get(), "GetLink", {}, result), 1);
    EXPECT_EQ(result[0], other->GetHandle());

    // A destroyed object arrives as null.
    const tScrHandle gone = other->GetHandle();
    // The handle is copied first because the object can't be asked for it once it is destroyed.
    // The call then resolves the stale word to null instead of to freed memory.
    other.reset();
    CallKey(lamp.get(), "SetAll", {0, 0, 0, 0, 0, kNullHandle, gone}, result);
    EXPECT_EQ(lamp->GetLink(), nullptr);
    EXPECT_EQ(lamp->GetLabel(), nullptr);

    // Inherited virtual keys run the override; a key of another class is refused.
    g_calls.clear();
    // The key comes from cBaseClass, yet the lamp's own Update runs. The number in the trace is
    // the object's index, -1 here because this lamp was made with new and not by the class
    // manager.
    CallKey(lamp.get(), "Update", {std::bit_cast<uint32_t>(0.1f)}, result);
    EXPECT_EQ(g_calls, "U-1 ");
    // Open is the first function of cTestCrate. A lamp is no crate, so Invoke must return -1
    // without running the function on the wrong type.
    const cExportKey* open = cTestCrate::m_replicator.exportInf->m_functions->operator[](0);
    EXPECT_EQ(open->m_call.Invoke(lamp.get(), nullptr, result), -1);

    // Sum is found by being the last static exported, so a static registered after it would break
    // this lookup. Static functions take no object, hence the null.
    const cExportKey* sum = (*cClassManager::m_stFnc)[cClassManager::m_stFnc->Count() - 1];
    const uint32_t numbers[] = {40, 2};
    ASSERT_EQ(sum->m_call.Invoke(nullptr, numbers, result), 1);
    EXPECT_EQ(result[0], 42u);
    cScrStrings::Release(label);
    cScrStrings::Release(lamp->m_label);
}

TEST_F(ExportKeys, EngineObjectsFindTheirExportedMembersAlongTheBaseChain)
{
    std::unique_ptr<cTestCrate> crate(new cTestCrate);
    int type = 0;
    // m_weight belongs to cTestCrate itself and m_level to its base cTestLamp, so the second
    // lookup has to climb one class. The address must lie inside this very object.
    EXPECT_EQ(crate->GetVarAddress("m_weight", type), &crate->m_weight);
    EXPECT_EQ(type, SCR_TYPE_INT);
    EXPECT_EQ(crate->GetVarAddress("m_level", type), &crate->m_level);
    EXPECT_EQ(type, SCR_TYPE_FLOAT);
    EXPECT_EQ(crate->GetVarAddress("m_nothing", type), nullptr);

    int frame = 0, index = 0, params = 0, returnType = 0, latent = 0;
    const cExportKey* pause = crate->GetFncAddress("Pause", frame, index, params, returnType, latent);
    ASSERT_NE(pause, nullptr);
    // Pause takes a single float, so its flags hold the float mark beside the core id, 0x104 in
    // the export table. The mask leaves the id.
    EXPECT_EQ(pause->m_flags & kExportCoreIdMask, CORE_PAUSE);
    EXPECT_EQ(crate->GetFncAddress("Missing", frame, index, params, returnType, latent), nullptr);
    // The index started at 0 and a hit was looked up in between, so -1 can only come from the
    // failed search.
    EXPECT_EQ(index, -1);

    EXPECT_EQ(crate->IsBasedOn("cTestLamp"), 1);
    EXPECT_EQ(crate->IsBasedOn("cBaseClass"), 1);
    EXPECT_EQ(crate->IsBasedOn("cbaseclass"), 0);
    EXPECT_EQ(crate->IsBasedOn(cTestLamp::m_replicator), 1);
    // cScrContainer shares cBaseClass with the crate but isn't on its chain, so a common base is
    // not enough.
    EXPECT_EQ(crate->IsBasedOn(cScrContainer::m_replicator), 0);
    EXPECT_STREQ(crate->GetClassType(), "cTestCrate");
    EXPECT_STREQ(cBaseClass().GetEntityType(), "base_class");
}
} // namespace
} // namespace test
