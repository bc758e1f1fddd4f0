// The script world in a saved game: objects with values, strings and references to each other
// saved and loaded back into new slots, and damaged saves refused without harm.
#include "project_fixture.h"

#include "quorblet/byte_stream.h"
#include "quorblet/script_strings.h"
#include "support/test_support.h"

#include <cstring>

namespace test
{
namespace
{
// Offsets in the save of the world below: the project list holds "WORLD".
constexpr size_t kSavedCount = 10;
// Two counts of four bytes each stand before the first record: saved objects at 10 and slots at
// 14, which puts the record at 18.
constexpr size_t kSlotCount = 14;
// A record opens with a 20-byte header, whose first number is the length of the class name that
// follows it.
constexpr size_t kFirstRecord = 18;
// Comes to 18 + 29 = 47. The 24-byte state header here starts with the number of data words, then
// the call top at +4 and the number of scope records at +8.
constexpr size_t kFirstState = kFirstRecord + 20 + 9; // after the header and "cTestLamp"
// Scope offsets as if the first object had no tail: its tail words (as many as the call top of
// its state header says) lie before its scope records.
constexpr size_t kFirstScope = kFirstState + 24 + 8 * 4;
constexpr size_t kSecondScope = kFirstScope + 12 + 5; // after {1, 5, 4} "alpha"

// cNode over cTestLamp: word 3 "hp", word 4 the string "label", words 5-7 the reference "peer".
class ScriptSave : public ProjectFixture
{
protected:
    // Loads a class whose objects hold a number, a string and a reference, the three kinds of
    // content a save has to treat differently.
    void SetUp() override
    {
        ProjectFixture::SetUp();
        XscFile file = Section("world.scr");
        // The operands are word numbers: the string is declared at word 4 and the reference
        // cleared from word 5, matching the byte offsets 16 and 20 in the variable list.
        file.code = cAsm()
                        .Push(0)
                        .Sys(SYS_NEW_ENGINE_MEMBER, 2)
                        .Sys(SYS_DECL_STR_MEMBER, 4)
                        .Push(5)
                        .Sys(SYS_CLEAR_REF_MEMBER)
                        .Sys(SYS_RETURN)
                        .Code();
        tXscClass node = ScriptClass("cNode", "", {{4, 0, 0}});
        // Eight words: three of header, one number, one string and three of reference. The offset
        // kFirstScope counts on this size.
        node.varSize = 8 * 4;
        node.flags = 1;
        node.engineBase = 2;
        node.extendsEngine = 1;
        node.states = {tXscState{}};
        node.states[0].name = "Alert";
        node.variables = {{SCR_TYPE_INT, 12, 1, "hp"}, {SCR_TYPE_STRING, 16, 1, "label"}, {0, 20, 0, "peer"}};
        file.classes = {node};
        ASSERT_EQ(LoadFiles({file}, "world.spl"), 1);
    }
    cObjRecord* Object(int index) { return g_pClassManager->GetObjectA(index); }
    // Gives a reference into the object's own words, so the tests can both read and assign through
    // it.
    static uint32_t& Word(cObjRecord* record, int i) { return *record->ObjectWord(i); }
    // Two saved nodes that refer to each other, behind an unsaved lamp in slot 0.
    void BuildWorld()
    {
        ASSERT_EQ(g_pClassManager->CreateInstance("cTestLamp", "lamp", 0, nullptr), 0);
        const int a = g_pClassManager->CreateInstance("cNode", "a", 1, nullptr);
        const int b = g_pClassManager->CreateInstance("cNode", "b", 1, nullptr);
        ASSERT_EQ(a, 1);
        ASSERT_EQ(b, 2);
        Word(Object(a), 3) = 5;
        // Assign takes the string the word holds now and returns the one to store, so its result
        // must go back into the same word.
        Word(Object(a), 4) = cScrStrings::Assign(Word(Object(a), 4), "alpha");
        Word(Object(b), 3) = 6;
        // A reference is a copy of the target's first three words, so each node receives the
        // header of the other.
        for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}})
            for (int k = 0; k < 3; ++k)
                Word(Object(from), 5 + k) = Word(Object(to), k);
        Object(b)->m_stateIdx = 0;
    }
    // Copies the bytes out because the stream's buffer ends with the stream. A failed save is only
    // noted, since ASSERT macros cannot be used in a function that returns a value.
    std::vector<uint8_t> SaveWorld()
    {
        cByteStream stream;
        EXPECT_EQ(g_pClassManager->Save(stream), 1);
        return std::vector<uint8_t>(stream.GetBuf(), stream.GetBuf() + stream.GetSize());
    }
    // Takes its own copy, which stays alive for the whole load, so callers can damage or shorten
    // the bytes beforehand.
    int LoadWorld(std::vector<uint8_t> bytes)
    {
        cByteStream stream;
        stream.SetBuf(bytes.data(), static_cast<int>(bytes.size()), 0);
        return g_pClassManager->Load(stream);
    }
};

// References are compared with the words the targets have after loading, not with the saved ones,
// because handles and slot numbers change.
TEST_F(ScriptSave, ObjectsComeBackWithTheirValuesStringsAndReferences)
{
    BuildWorld();
    ASSERT_EQ(LoadWorld(SaveWorld()), 1);
    cObjRecord* a = Object(0);
    cObjRecord* b = Object(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Object(2), nullptr) << "the unsaved lamp is gone";
    EXPECT_EQ(Word(a, 3), 5u);
    EXPECT_EQ(Word(b, 3), 6u);
    EXPECT_STREQ(cScrStrings::Get(Word(a, 4)), "alpha");
    EXPECT_EQ(b->m_stateIdx, 0);
    for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}})
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(Word(from, 5 + k), Word(to, k)) << "word " << k << " of a reference";
    // Maps an old slot to its new one. Slot 0 was not saved and slot 9 did not exist; both give
    // -1.
    EXPECT_EQ(g_pClassManager->GetNewIdx(1), 0);
    EXPECT_EQ(g_pClassManager->GetNewIdx(2), 1);
    EXPECT_EQ(g_pClassManager->GetNewIdx(0), -1);
    EXPECT_EQ(g_pClassManager->GetNewIdx(9), -1);
}

// Beside the two nodes, a saved lamp in slot 3 waiting for node b, with a reference to the unsaved
// lamp; node a's reference names the saved lamp.
class EngineObjectSave : public ScriptSave
{
protected:
    // Adds references across the two kinds of object: the lamp points to a script node through its
    // wait, and a node points to the lamp through its words.
    void BuildMixedWorld()
    {
        BuildWorld();
        ASSERT_EQ(g_pClassManager->CreateInstance("cTestLamp", "saved lamp", 1, nullptr), 3);
        cTestLamp* lamp = Lamp(Object(3));
        lamp->m_count = 9;
        lamp->m_link = g_pClassManager->TakeObject(Object(0))->GetHandle();
        // The target is set before the wait starts, since the wait is for this object.
        lamp->SetTarget(g_pClassManager->TakeObject(Object(2)));
        lamp->WaitForTarget(-1);
        for (int k = 0; k < 3; ++k)
            Word(Object(1), 5 + k) = Word(Object(3), k);
    }
    static cTestLamp* Lamp(cObjRecord* record)
    {
        return record ? dynamic_cast<cTestLamp*>(g_pClassManager->TakeObject(record)) : nullptr;
    }
};

// After loading, a, b and the lamp sit in slots 0, 1 and 2. Each reference must lead to the new
// object, and the list of references still to be resolved must end up empty.
TEST_F(EngineObjectSave, ReferencesBetweenEngineAndScriptObjectsFollowTheirNewIndices)
{
    BuildMixedWorld();
    ASSERT_EQ(LoadWorld(SaveWorld()), 1);
    cTestLamp* lamp = Lamp(Object(2));
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->m_count, 9);
    EXPECT_EQ(lamp->GetTarget(), g_pClassManager->TakeObject(Object(1))) << "the wait targets the new b";
    EXPECT_EQ(lamp->GetLatentKind(), LATENT_TARGET);
    EXPECT_EQ(lamp->IsLatent(), 1);
    EXPECT_EQ(lamp->GetLink(), nullptr) << "the unsaved lamp is gone";
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(Word(Object(0), 5 + k), Word(Object(2), k)) << "word " << k << " of a's reference";
    EXPECT_TRUE(cBaseClass::m_loader.empty());
}

TEST_F(EngineObjectSave, AReferenceToAnObjectTheSaveLacksBecomesNull)
{
    BuildMixedWorld();
    std::vector<uint8_t> bytes = SaveWorld();
    // The index map entry of slot 2 (b) says it was never saved.
    const int32_t none = -1;
    // The save ends with one four-byte entry per slot. With four slots, the entry of slot 2 begins
    // eight bytes before the end.
    std::memcpy(bytes.data() + bytes.size() - 8, &none, 4);
    ASSERT_EQ(LoadWorld(bytes), 1);
    ASSERT_NE(Lamp(Object(2)), nullptr);
    EXPECT_EQ(Lamp(Object(2))->GetTarget(), nullptr);
}

// Cuts the save at each length from zero up to one byte short. A failed load must not leave
// pending references behind, or they would be applied to the next one.
TEST_F(EngineObjectSave, EveryTruncatedSaveFailsAndLeavesNoReferenceWaiting)
{
    BuildMixedWorld();
    const std::vector<uint8_t> bytes = SaveWorld();
    for (size_t size = 0; size < bytes.size(); ++size)
    {
        EXPECT_EQ(LoadWorld(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(size))), 0)
            << size;
        EXPECT_TRUE(cBaseClass::m_loader.empty());
    }
    // The complete save still loads after all those failures, so they did not spoil the manager
    // for later use.
    EXPECT_EQ(LoadWorld(bytes), 1);
}

// With no records, the two counts are followed directly by the map: one slot, whose entry -1 means
// not saved, for 18 + 4 = 22 bytes.
TEST_F(ScriptSave, AWorldWithoutSavedObjectsSavesItsSlotsAsEmpty)
{
    g_pClassManager->CreateInstance("cTestLamp", "lamp", 0, nullptr);
    const std::vector<uint8_t> bytes = SaveWorld();
    ASSERT_EQ(bytes.size(), kFirstRecord + 4);
    int32_t counts[3] = {};
    std::memcpy(counts, bytes.data() + kSavedCount, sizeof counts);
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[1], 1);
    EXPECT_EQ(counts[2], -1);
}

// A field of the save overwritten with a hostile value.
struct tSaveDamage
{
    const char* what;
    size_t offset; // from the end when negative
    int32_t value;
};

// Each case changes one number of a valid save. In the scope cases +8 is the word position: 3
// would put the string on "hp". For a link it is the last of three words, so 2 covers words 0 to
// 2, 5 covers 3 to 5 and 6 covers 4 to 6.
const tSaveDamage kSaveDamages[] = {
    {"more saved objects than slots", kSavedCount, 99},
    {"a huge slot count", kSlotCount, 0x7FFFFFFF},
    {"a class name too long", kFirstRecord, 300},
    {"a state the class lacks", kFirstRecord + 4, 5},
    {"a class that is not loaded", kFirstRecord + 12, 77},
    {"more data words than the object", kFirstState, 100},
    {"more scope records than words", kFirstState + 8, 1000},
    {"an object that saves itself", kFirstScope, 3},
    {"a string over a header word", kFirstScope + 8, 1},
    {"a string over a number", kFirstScope + 8, 3},
    {"a link over the header", kSecondScope + 8, 2},
    {"a link over a string and another link", kSecondScope + 8, 6},
    {"a link over a number and a string", kSecondScope + 8, 5},
    {"a negative string length", kFirstScope + 4, -5},
    {"a string longer than the save", kFirstScope + 4, 0x7FFFFFF0},
};

class SaveDamage : public ScriptSave, public ::testing::WithParamInterface<tSaveDamage>
{
};

// Requires the logged refusal as well as the failed load.
TEST_P(SaveDamage, FailsTheLoadWithAReason)
{
    BuildWorld();
    std::vector<uint8_t> bytes = SaveWorld();
    int32_t callTop = 0;
    std::memcpy(&callTop, bytes.data() + kFirstState + 4, 4);
    // Scope records come after the call-stack words, whose number is the top plus one. With a call
    // top of 0 the offset 103 becomes 107; offsets before the scope records stay as they are.
    const size_t offset = GetParam().offset + (GetParam().offset >= kFirstScope ? 4 * (callTop + 1) : 0);
    // Keeps the four-byte overwrite inside the buffer if the layout ever gets shorter.
    ASSERT_LT(offset + 4, bytes.size());
    std::memcpy(bytes.data() + offset, &GetParam().value, 4);
    LogCapture log;
    EXPECT_EQ(LoadWorld(bytes), 0);
    EXPECT_NE(log.Text().find("Script save refused"), std::string::npos) << log.Text();
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveDamage, ::testing::ValuesIn(kSaveDamages),
                         [](const auto& info)
                         {
                             // Test names may hold only letters, digits and underscores, so "a
                             // huge slot count" becomes "a_huge_slot_count". The descriptions must
                             // stay distinct after this replacement.
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(ScriptSave, LinksToObjectsThatAreNotSavedBecomeNull)
{
    BuildWorld();
    std::vector<uint8_t> bytes = SaveWorld();
    // The index map entry of slot 2 (b) says it was never saved.
    const int32_t none = -1;
    // Three slots here, so the entry of slot 2 is the last one, four bytes before the end.
    std::memcpy(bytes.data() + bytes.size() - 4, &none, 4);
    LogCapture log;
    ASSERT_EQ(LoadWorld(bytes), 1);
    // The whole reference is cleared, all three words, and the load still succeeds: a lost target
    // is logged but is no reason to refuse the save.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(Word(Object(0), 5 + k), 0u);
    EXPECT_NE(log.Text().find("Null link found"), std::string::npos);
}

// The same cuts as for the mixed world, with script nodes only, so strings and links between nodes
// are cut at each byte.
TEST_F(ScriptSave, EveryTruncatedSaveFails)
{
    BuildWorld();
    const std::vector<uint8_t> bytes = SaveWorld();
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_EQ(LoadWorld(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(size))), 0)
            << size;
    EXPECT_EQ(LoadWorld(bytes), 1);
}

TEST_F(ScriptSave, ProjectNamesTooLongFail)
{
    cByteStream stream;
    // Announces one project, so that the reader goes on to the name.
    stream.WriteInt(1);
    const std::string name(600, 'x');
    stream.WriteString(name.c_str(), 0);
    // Reading must begin at the count; without the rewind the stream would stand behind the data
    // just written.
    stream.Rewind();
    EXPECT_EQ(g_pClassManager->LoadProjects(stream), 0);
}
} // namespace
} // namespace test
