/*
 * Checks how console variables of the seven types turn text and numbers into a stored value, print
 * it back, clamp it, latch it and mirror it into linked storage. Text goes in through the Scan
 * calls and comes back through the Print calls, so expectations are mostly on printed strings,
 * with GetNumber, GetStackValue and the linked field as second views of the same value. The later
 * tests cover the text allocator beneath string variables and the callback run on stores. Those
 * two rely on static counters, so the order of their steps matters.
 */
#include "quorblet/console.h"

#include "quorblet/debug_system.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// Variables are released through their own Destroy call instead of delete, so a smart pointer
// needs this deleter to own one.
struct tDestroy
{
    void operator()(cConsoleSlot* slot) const { slot->Destroy(); }
};
using tVarPtr = std::unique_ptr<cConsoleVar, tDestroy>;

// Only for valid type codes: CreateCVar returns null for others, and the callers dereference the
// result unchecked.
tVarPtr Make(int type)
{
    return tVarPtr(CreateCVar("v", type));
}

// The buffer starts as an empty string, and the text is copied into the returned string before the
// buffer goes out of scope.
std::string Printed(cConsoleVar* var)
{
    char out[kConsoleValueSize] = "";
    var->Print(out);
    return out;
}

TEST(ConsoleVarTypes, ParseAndPrintEachType)
{
    const struct
    {
        int type;
        const char* text;
        // Integers wrap to the width of the type: 300 - 256 = 44 for a byte, 70000 - 65536 = 4464
        // for a word, and 4294967297 is 2^32 + 1, giving 1. Parsing stops at the first character
        // that does not fit, so "7up" gives 7 and "none" gives 0. An unquoted text ends at the
        // first space, and an unclosed quote is closed when printed.
        const char* printed;
    } cases[] = {
        {CVAR_BYTE, "300", "44"},
        {CVAR_BYTE, "-1", "255"},
        {CVAR_BYTE, "none", "0"},
        {CVAR_CHAR, "xyz", "x"},
        {CVAR_CHAR, "", ""},
        {CVAR_WORD, "70000", "4464"},
        {CVAR_INT, "  -12", "-12"},
        {CVAR_INT, "4294967297", "1"},
        {CVAR_INT, "7up", "7"},
        {CVAR_DWORD, "-1", "4294967295"},
        {CVAR_FLOAT, "0.5", "0.5"},
        {CVAR_FLOAT, "1e3", "1000"},
        {CVAR_FLOAT, "x", "0"},
        {CVAR_STRING, "'a b'", "'a b'"},
        {CVAR_STRING, "a b", "'a'"},
        {CVAR_STRING, "  'open", "'open'"},
        {CVAR_STRING, "\"x\\\"y\"", "\"x\\\"y\""},
    };
    for (const auto& c : cases)
    {
        tVarPtr var = Make(c.type);
        var->Scan(c.text);
        EXPECT_EQ(Printed(var.get()), c.printed) << c.type << " " << c.text;
    }
}

TEST(ConsoleVarTypes, TypeNamesAndCodes)
{
    // Ordered by type code, which runs without gaps from 1 for byte to 7 for string; hence the
    // index type - 1 below, and 0 and 8 as the nearest codes that must be refused.
    const char* names[] = {"byte", "char", "word", "int", "dword", "float", "string"};
    for (int type = CVAR_BYTE; type <= CVAR_STRING; ++type)
    {
        tVarPtr var = Make(type);
        char name[kConsoleValueSize] = "";
        var->PrintType(name);
        EXPECT_STREQ(name, names[type - 1]);
        EXPECT_EQ(CVarTypeFromName(name), type);
    }
    // Lookup ignores case, although the printed names are lower case.
    EXPECT_EQ(CVarTypeFromName("FLOAT"), CVAR_FLOAT);
    EXPECT_EQ(CVarTypeFromName("double"), -1);
    EXPECT_EQ(CreateCVar("v", 0), nullptr);
    EXPECT_EQ(CreateCVar("v", 8), nullptr);
}

TEST(ConsoleVarTypes, NumbersAndCommandArguments)
{
    tVarPtr dword = Make(CVAR_DWORD);
    dword->Scan("-1");
    EXPECT_FLOAT_EQ(dword->GetNumber(), 4294967295.0f);
    // The stack value is the same 32 bits read as a signed int, so 4294967295 comes back as -1.
    EXPECT_EQ(dword->GetStackValue(), -1);

    tVarPtr character = Make(CVAR_CHAR);
    character->SetNumber(-56.7f);
    // The fraction is dropped towards zero, so -56.7 gives -56 and not -57.
    EXPECT_EQ(character->GetStackValue(), -56);
    EXPECT_FLOAT_EQ(character->GetNumber(), -56.0f);

    tVarPtr byte = Make(CVAR_BYTE);
    // 511 is 0x1FF, of which a byte keeps the low eight bits, 255.
    byte->SetNumber(511.0f);
    EXPECT_EQ(byte->GetStackValue(), 255);

    tVarPtr real = Make(CVAR_FLOAT);
    real->SetNumber(1.0f);
    // A float is handed over as its bit pattern, not converted: 0x3F800000 is 1.0 in IEEE 754,
    // where a conversion would give 1.
    EXPECT_EQ(real->GetStackValue(), 0x3F800000);

    tVarPtr integer = Make(CVAR_INT);
    integer->ScanRangeMin("0");
    integer->ScanRangeMax("1");
    integer->SetNumber(2.9f); // no clamp on SetNumber
    EXPECT_EQ(integer->GetStackValue(), 2);
    integer->SetNumber(1e30f); // beyond every integer: stays defined
    EXPECT_EQ(integer->GetStackValue(), 0);

    tVarPtr text = Make(CVAR_STRING);
    text->SetString("words");
    EXPECT_STREQ(text->GetString(), "words");
    EXPECT_EQ(text->GetNumber(), 0.0f);
    EXPECT_EQ(integer->GetString(), nullptr);
}

TEST(ConsoleVarTypes, RangesClampEveryCopy)
{
    tVarPtr var = Make(CVAR_INT);
    int field = 3;
    var->ScanDefault("2");
    var->LinkWithVar(&field, CVAR_LINK_KEEP);
    var->Scan("4");
    var->ScanLatch("1");
    // Setting a bound clamps what is already stored: the live value 4, the default 2 and the latch
    // 1 all become 10, and so does the linked field.
    var->ScanRangeMin("10");
    EXPECT_EQ(field, 10);
    EXPECT_EQ(Printed(var.get()), "10");
    char text[kConsoleValueSize] = "";
    var->PrintDefault(text);
    EXPECT_STREQ(text, "10");
    var->PrintLatch(text);
    EXPECT_STREQ(text, "10");
    var->ScanRangeMax("5"); // a maximum below the minimum is raised to it
    var->PrintRangeMax(text);
    EXPECT_STREQ(text, "10");

    tVarPtr ranged = Make(CVAR_INT);
    ranged->ScanRangeMin("0");
    ranged->ScanRangeMax("1");
    const std::pair<const char*, const char*> cases[] = {{"5", "1"}, {"-3", "0"}, {"1", "1"}};
    for (const auto& [in, out] : cases)
    {
        ranged->Scan(in);
        EXPECT_EQ(Printed(ranged.get()), out) << in;
    }

    tVarPtr unsignedRanged = Make(CVAR_BYTE);
    unsignedRanged->ScanRangeMax("100");
    unsignedRanged->Scan("-1"); // 255 as a byte, above the maximum
    EXPECT_EQ(Printed(unsignedRanged.get()), "100");

    tVarPtr real = Make(CVAR_FLOAT);
    real->ScanRangeMin("0");
    // NaN is neither below nor above a bound, so it must survive the clamp instead of turning into
    // the minimum.
    real->Scan("nan");
    EXPECT_TRUE(std::isnan(real->GetNumber()));
    real->Scan("-2.5");
    EXPECT_EQ(real->GetNumber(), 0.0f);

    tVarPtr word = Make(CVAR_STRING);
    word->ScanRangeMin("'m'"); // texts keep no range
    EXPECT_FALSE(word->IsFlagSet(CSF_HAS_MIN));
    word->Scan("a");
    EXPECT_STREQ(word->GetString(), "a");
}

TEST(ConsoleVarTypes, LatchedValuesWaitForTheLatch)
{
    for (int type : {CVAR_INT, CVAR_STRING})
    {
        tVarPtr var = Make(type);
        var->Scan("1");
        var->ScanLatch("2");
        EXPECT_TRUE(var->IsFlagSet(CSF_LATCH_PENDING));
        EXPECT_EQ(Printed(var.get()), type == CVAR_INT ? "1" : "'1'");
        var->UpdateFromLatch();
        EXPECT_FALSE(var->IsFlagSet(CSF_LATCH_PENDING));
        EXPECT_EQ(Printed(var.get()), type == CVAR_INT ? "2" : "'2'");
        var->ScanLatch("3");
        // Clearing the flag cancels the pending change: the latch was given 3, but the value stays
        // at 2.
        var->ResetFlag(CSF_LATCH_PENDING);
        var->UpdateFromLatch(); // nothing pending
        EXPECT_EQ(Printed(var.get()), type == CVAR_INT ? "2" : "'2'");
    }
    // The value takes a copy of the latched text, never the text itself.
    auto* text = static_cast<cCVarString*>(CreateCVar("t", CVAR_STRING));
    text->ScanLatch("latched");
    text->UpdateFromLatch();
    EXPECT_NE(text->GetValue(), text->GetLatch());
    text->Destroy();
}

TEST(ConsoleVarTypes, BindingModes)
{
    const struct
    {
        eConsoleVarDefault mode;
        // The mode picks which side wins at linking. The value mode writes 5 into the field, the
        // default mode writes 9, and the keep mode leaves the field's 42, which the variable then
        // reads as its own.
        int expected;
    } cases[] = {{CVAR_LINK_VALUE, 5}, {CVAR_LINK_DEFAULT, 9}, {CVAR_LINK_KEEP, 42}};
    for (const auto& c : cases)
    {
        tVarPtr var = Make(CVAR_INT);
        var->Scan("5");
        var->ScanDefault("9");
        int field = 42;
        var->LinkWithVar(&field, c.mode);
        EXPECT_EQ(field, c.expected) << c.mode;
        EXPECT_EQ(var->GetStackValue(), c.expected); // the storage is the live value
        var->Scan("7");
        EXPECT_EQ(field, 7);
        var->LinkWithVar(nullptr, CVAR_LINK_VALUE);
        EXPECT_EQ(var->GetStackValue(), 7); // the own value was parsed too
    }

    char* storage = nullptr; // a string variable bound to empty storage stores the empty text
    tVarPtr text = Make(CVAR_STRING);
    text->LinkWithVar(&storage, CVAR_LINK_KEEP);
    ASSERT_NE(storage, nullptr);
    EXPECT_STREQ(storage, "");
    text->SetString("shared?");
    EXPECT_STREQ(storage, "shared?");
    // The linked storage and the variable hold separate copies of the text, which is why the
    // storage can outlive the variable and has to be freed by its owner.
    EXPECT_NE(storage, text->GetString());
    text.reset();
    EXPECT_STREQ(storage, "shared?"); // the owner's storage stays the owner's
    ConsoleStrFree(&storage);
    EXPECT_EQ(storage, nullptr);
}

TEST(ConsoleVarTypes, TextsComeFromTwoPoolsThenTheHeap)
{
    cDebugSystem::m_bInited = 1;
    auto heapCalls = [] { return cDebugSystem::m_nMallocCount; };
    const int start = heapCalls();
    char* small[512];
    // Lengths sit on the cell limits, counting the terminator: 31 + 1 fills a 32-byte cell and 127
    // + 1 a 128-byte one, while 128 + 1 goes to the heap. The pointer distances hold only if the
    // cells taken are neighbours, so texts still held from elsewhere would upset them.
    small[0] = ConsoleStrAlloc(std::string(31, 's').c_str());
    small[1] = ConsoleStrAlloc("");
    char* medium[2] = {ConsoleStrAlloc(std::string(32, 'm').c_str()),
                       ConsoleStrAlloc(std::string(127, 'm').c_str())};
    EXPECT_EQ(small[1] - small[0], 32);
    EXPECT_EQ(medium[1] - medium[0], 128);
    EXPECT_EQ(heapCalls(), start);
    char* large = ConsoleStrAlloc(std::string(128, 'l').c_str());
    EXPECT_EQ(heapCalls(), start + 1);

    // Two short cells are already taken, so 510 more use up all 512.
    for (int i = 2; i < 512; ++i)
        small[i] = ConsoleStrAlloc("x");
    char* overflow = ConsoleStrAlloc("x"); // the 513th short text takes a medium cell
    EXPECT_EQ(overflow - medium[0], 256);
    EXPECT_EQ(heapCalls(), start + 1);

    // Saved now because freeing nulls small[0], and the address is needed for the reuse check at
    // the end.
    char* const firstCell = small[0];
    const int freesBefore = cDebugSystem::m_nFreeCount;
    // By reference, so that the array's own pointers are the ones reset.
    for (char*& text : small)
        ConsoleStrFree(&text);
    for (char*& text : medium)
        ConsoleStrFree(&text);
    ConsoleStrFree(&overflow);
    EXPECT_EQ(cDebugSystem::m_nFreeCount, freesBefore);
    EXPECT_EQ(overflow, nullptr);
    ConsoleStrFree(&large);
    EXPECT_EQ(cDebugSystem::m_nFreeCount, freesBefore + 1);
    ConsoleStrFree(&large);                 // already null
    char* again = ConsoleStrAlloc("again"); // freed cells are taken again, first one first
    EXPECT_EQ(again, firstCell);
    ConsoleStrFree(&again);
    cDebugSystem::m_bInited = 0;
}

// Global because the callback takes no arguments; it is not reset between steps, so the
// expectations are running totals.
int g_notifications = 0;
void CountNotification()
{
    ++g_notifications;
}

TEST(ConsoleVarTypes, NotifyOnEveryStore)
{
    cConsole con;
    // Notifications arrive through the function registered under exactly this spelling.
    con.AddStaticFunc("sv_varchaged", CountNotification);
    int field = 0;
    cConsoleVar* var = con.AddVar(CSF_NOTIFY, "watched", CVAR_INT, "1", &field);
    EXPECT_EQ(g_notifications, 0); // registration does not notify
    var->Scan("7");
    EXPECT_EQ(field, 7);
    EXPECT_EQ(g_notifications, 2); // the storage and the own value
    // A number is stored once, where parsed text is stored twice, so the total goes from 2 to 3.
    // The console assignment below parses text again and adds two, making 5.
    var->SetNumber(3.0f);
    EXPECT_EQ(g_notifications, 3);
    con.RealExec("watched = 9");
    EXPECT_EQ(g_notifications, 5);
}
} // namespace
