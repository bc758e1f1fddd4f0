/*
 * Drives a console by the lines a user or a program would enter and checks values, return codes,
 * view messages and log text. RealExec runs a line at once, while Exec puts it in a queue that
 * Update empties. A line is split at semicolons, and each piece names either a variable to set or
 * show, or a function to call with converted arguments. A leading percent sign marks typed input,
 * which has fewer rights than input from the program. The fixture supplies a view that records its
 * messages, and the log is captured beside it because errors go there.
 */
#include "quorblet/console.h"

#include "console/recording_view.h"
#include "quorblet/debug_system.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// A console with a view and a few variables of the kinds a game registers.
class ConsoleExec : public ::testing::Test
{
protected:
    // The debug channels are opened first so that console messages reach the captured log, which
    // is cleared at the end to leave each test only its own text. The view is created here but not
    // deleted by the fixture; it is handed to the console.
    void SetUp() override
    {
        cDebugSystem::OpenDebugChannels();
        view = new test::cRecordingView;
        con.SetView(view);
        // r_width has a lower limit of 320 and no upper one, and its value of 800 differs from its
        // default of 640, so tests can tell value, default and limit apart.
        con.AddVar("r_width", CVAR_INT, "640", nullptr, "320", nullptr)->Scan("800");
        con.AddVar("a", CVAR_INT, "0");
        con.AddVar("b", CVAR_INT, "0");
        con.AddVar(CSF_READONLY, "ro", CVAR_INT, "0");
        con.AddVar(CSF_DEVELOPER, "dev", CVAR_INT, "0");
        con.AddVar("s", CVAR_STRING, "''");
        log.Clear();
    }

    // Prints the value as the console shows it, so a string comes back with the quotes it was
    // given. The name must exist, as the slot is not checked.
    std::string Value(const char* name)
    {
        char out[kConsoleValueSize] = "";
        con.FindSlot(name)->Print(out);
        return out;
    }

    // Members are destroyed in reverse order, so the log capture outlives the console and still
    // takes whatever the console reports while it goes down.
    test::LogCapture log;
    cConsole con;
    test::cRecordingView* view = nullptr;
};

TEST_F(ConsoleExec, LinesAndTheirEffects)
{
    // The rows share one console and build on each other: b = a expects the 3 that the row above
    // it stored, and the failed "wide" expects the 500 left by the row before. Inserting or moving
    // a row can change later results. The result is 1 as soon as one piece of the line ran, so "a
    // = 3;" succeeds even though the empty piece after the semicolon is reported. Quotes do not
    // protect a semicolon, which is why a text has to write it as \x3b.
    const struct
    {
        const char* line;
        int result;
        const char* variable;
        const char* value;
        const char* logged;
    } cases[] = {
        {"r_width = 1024", 1, "r_width", "1024", ""},
        {"r_width 900", 1, "r_width", "900", ""},
        {"r_width=700", 1, "r_width", "700", ""},
        {"r_width == 600", 1, "r_width", "600", ""},
        {"  r_width = 100", 1, "r_width", "320", ""},
        {"R_WIDTH = 500", 1, "r_width", "500", ""},
        {"r_width = wide", 1, "r_width", "500", ""},
        {"nothing = 1", 0, "a", "0", "[CONSOLE ] symbol 'nothing' not found!\n"},
        {"a = 1; b = 2", 1, "b", "2", ""},
        {"a = 3;", 1, "a", "3", "[CONSOLE ] symbol '' not found!\n"},
        {"b = a", 1, "b", "3", ""},
        {"%ro = 5", 0, "ro", "0", "[CONSOLE ] variable ro is readonly\n"},
        {"ro = 5", 1, "ro", "5", ""},
        {"%dev = 1", 0, "dev", "0", "[CONSOLE ] symbol 'dev' not found!\n"},
        {"dev = 1", 1, "dev", "1", ""},
        {"%a = dev", 1, "a", "3", ""}, // a hidden variable is not copied for typed input
        {"s = 'two words'", 1, "s", "'two words'", ""},
        {"s = two words", 1, "s", "'two'", ""},
        {"s = 'a;b'", 1, "s", "'a'", "[CONSOLE ] symbol 'b'' not found!\n"},
        {"s = \"x\\x3by\"", 1, "s", "\"x\\x3by\"", ""},
        {"\ta = 1", 0, "a", "3", "[CONSOLE ] symbol '\ta' not found!\n"},
    };
    for (const auto& c : cases)
    {
        // The log is compared as a whole, so it must be emptied for each row.
        log.Clear();
        EXPECT_EQ(con.RealExec(c.line), c.result) << c.line;
        EXPECT_EQ(Value(c.variable), c.value) << c.line;
        EXPECT_EQ(log.Text(), c.logged) << c.line;
    }
}

// With no view and no echo stream the console stays silent: failures show only in the return
// value, and Print reports 0.
TEST_F(ConsoleExec, MessagesNeedAView)
{
    con.SetView(nullptr);
    EXPECT_EQ(con.RealExec("nothing"), 0);
    EXPECT_EQ(con.RealExec("%ro = 1"), 0);
    EXPECT_EQ(con.RealExec("help 1"), 0);
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(con.Print("x"), 0);
}

// What the console printed to the echo stream, which is then forgotten.
std::string Echoed(FILE* stream)
{
    // The stream position is the number of bytes written since the last rewind. Only that many are
    // read back, so older bytes further on in the file are not mistaken for new output.
    std::string text(static_cast<size_t>(std::ftell(stream)), '\0');
    std::rewind(stream);
    text.resize(std::fread(text.data(), 1, text.size(), stream));
    // Puts the position back to 0 for the next count. C also requires such a repositioning between
    // reading from a stream and writing to it.
    std::rewind(stream);
    return text;
}

// The echo stream takes over whenever no open view shows the text: first with the view closed,
// then with no view at all.
TEST_F(ConsoleExec, OutputIsEchoedOnlyWhileNoOpenViewShowsIt)
{
    FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    con.EchoWhileClosed(stream);
    con.Print("open %d%%", 1);
    EXPECT_EQ(Echoed(stream), "") << "the open view shows it";

    view->opened = 0;
    // Returns the length of the formatted text, 11 for "closed 100%". The line break added in the
    // echo is not counted.
    EXPECT_EQ(con.Printc(kConsoleGreen, "closed %s", "100%"), 11);
    con.Print("ends its line\n");
    EXPECT_EQ(view->messages.back().text, "ends its line\n") << "the view keeps its messages too";
    // An empty text must add nothing to the echo, not even a line break, while other texts get one
    // only if they do not already end with it.
    con.Print("%s", "");
    EXPECT_EQ(Echoed(stream), "closed 100%\nends its line\n");

    // The console gives up the view here, so the fixture's pointer is cleared as well and must not
    // be used below.
    con.SetView(nullptr);
    view = nullptr;
    EXPECT_EQ(con.RealExec("%ro"), 1);
    // The result speaks of the view only: 0, although the text does reach the echo stream.
    EXPECT_EQ(con.Print("x"), 0) << "nothing shown on a view";
    EXPECT_EQ(Echoed(stream), "ro = 0 Default value is 0\nx\n");
    EXPECT_EQ(con.RealExec("help"), 1);
    const std::string help = Echoed(stream);
    EXPECT_EQ(help.rfind("Help :\n", 0), 0u) << help;
    EXPECT_NE(help.find("FUNCTIONS:\n"), std::string::npos);
    EXPECT_NE(help.find(" addvar - "), std::string::npos) << help;

    // Detaches the stream before it is closed, since the console lives on until the fixture is
    // destroyed.
    con.EchoWhileClosed(nullptr);
    con.Print("off");
    EXPECT_EQ(Echoed(stream), "");
    std::fclose(stream);
}

// A variable's name without a value asks for a description. The range line has three forms, for a
// lower limit, an upper limit or both, and is missing when there is neither.
TEST_F(ConsoleExec, QueryShowsValueDefaultRangeAndComment)
{
    EXPECT_EQ(con.RealExec("%r_width"), 1);
    ASSERT_EQ(view->messages.size(), 2u);
    EXPECT_EQ(view->messages[0].text, "r_width = 800 Default value is 640");
    EXPECT_EQ(view->messages[1].text, "   Range of values: greater or equal to 320");

    view->messages.clear();
    cConsoleVar* ranged = con.AddVar("gamma", CVAR_FLOAT, "1", nullptr, "0.5", "2.5");
    // The percent sign in the comment must come out as it is, which would fail if the comment were
    // used as a format string.
    ranged->SetComment("brightness 100% at 1");
    con.RealExec("gamma");
    // Joined puts a bar after each message, so this compares the number and order of messages as
    // well as their text.
    EXPECT_EQ(view->Joined(), "gamma = 1 Default value is 1|   Range of values: 0.5 ... 2.5|Info:|"
                              "brightness 100% at 1|");

    view->messages.clear();
    con.AddVar("ceiling", CVAR_BYTE, "3", nullptr, nullptr, "9");
    con.RealExec("%ro"); // read-only variables can still be shown
    con.RealExec("ceiling");
    EXPECT_EQ(view->Joined(), "ro = 0 Default value is 0|ceiling = 3 Default value is 3|"
                              "   Range of values: lower or equal to 9|");
}

// Covers three limits: the length of a name, of a single argument and of a piece between
// semicolons. Text over a limit is refused as a whole and not cut to fit.
TEST_F(ConsoleExec, OverlongTextIsRefusedWithoutTouchingAnything)
{
    const std::string longName(200, 'n');
    EXPECT_EQ(con.RealExec(longName.c_str()), 0);
    EXPECT_EQ(con.RealExec(("a = " + std::string(127, '7')).c_str()), 1); // an argument of 127 fits
    EXPECT_EQ(con.RealExec(("a = " + std::string(128, '1')).c_str()), 0);
    // Both assignments aim at a, so the -1 left by the first shows that the refused second one
    // changed nothing.
    EXPECT_EQ(Value("a"), "-1"); // the 127 sevens, cut to an int, then nothing more
    // A piece of more than 255 characters is dropped; the others still run.
    EXPECT_EQ(con.RealExec(("b = 4;" + std::string(300, ' ') + "a = 5; a = 6").c_str()), 1);
    EXPECT_EQ(Value("b"), "4");
    EXPECT_EQ(Value("a"), "6");
    // The dropped piece is 300 spaces plus "a = 5". The final a = 6 would hide it if that piece
    // had run, so this message is what shows that it was dropped.
    EXPECT_NE(log.Text().find("command too long"), std::string::npos);
}

// Commands ----------------------------------------------------------------------------------

std::vector<std::string> g_calls;

// This function and those below record each call as text in g_calls, so a test can compare which
// functions ran, in what order and with what arguments. The list is global, and each test using it
// must clear it first.
void Ping()
{
    g_calls.push_back("ping");
}
void Ints(int a, int b)
{
    g_calls.push_back("ints " + std::to_string(a) + " " + std::to_string(b));
}
// std::to_string prints six decimals, hence 1.500000 in the expected text.
void Floats(float a, float b)
{
    g_calls.push_back("floats " + std::to_string(a) + " " + std::to_string(b));
}
void One(int a)
{
    g_calls.push_back("one " + std::to_string(a));
}
// The parameters are narrower than an int or unsigned, so the text shows what is left after the
// conversion. c is added as a character and not as a number.
void Narrow(unsigned char b, char c, unsigned short w, unsigned int d)
{
    g_calls.push_back("narrow " + std::to_string(b) + " " + c + " " + std::to_string(w) + " " +
                      std::to_string(d));
}
// Records the sum and the last argument: the sum shows that no value was lost, and the 9 at the
// end that the last one arrived in its place.
void Nine(int a, int b, int c, int d, int e, int f, int g, int h, int i)
{
    g_calls.push_back("nine " + std::to_string(a + b + c + d + e + f + g + h + i) + " " + std::to_string(i));
}
// Never called. Its signature alone, an int beside a float, is what the registration must refuse.
int Mixed(int, float)
{
    return 0;
}

// Receives commands through a member function. The plus sign marks where the first argument ends,
// which matters for arguments with spaces in them.
class cSpeaker : public cClass
{
public:
    void Say(const char* text, const char* more) { said.push_back(std::string(text) + "+" + more); }
    std::vector<std::string> said;
};

// The parameter types come from the signature of each registered function, and the words of the
// line are converted to them. A line with the wrong number of arguments returns 0 and calls
// nothing.
TEST_F(ConsoleExec, CommandsReceiveTypedArguments)
{
    g_calls.clear();
    cSpeaker speaker;
    con.AddStaticFunc("ping", Ping);
    con.AddStaticFunc("ints", Ints);
    con.AddStaticFunc("floats", Floats);
    con.AddStaticFunc("narrow", Narrow);
    con.AddStaticFunc("nine", Nine);
    con.AddMemberFunc("say", &speaker, &cSpeaker::Say);
    const struct
    {
        const char* line;
        int result;
    } lines[] = {
        {"ping", 1},
        {"ints 3 -4", 1},
        {"ints   5    6  ", 1},
        {"floats 1.5 -2", 1},
        {"narrow 300 xyz 70000 -1", 1},
        {"nine 1 2 3 4 5 6 7 8 9", 1},
        {"say 'hello world' there", 1},
        {"say \"two words\" \"a \\\" b\"", 1},
        {"ints = 7 8", 1},
        {"ints 1 2 3", 0},
        {"ping now", 0},
    };
    for (const auto& l : lines)
        EXPECT_EQ(con.RealExec(l.line), l.result) << l.line;
    // The two lines with a wrong count leave no entry, and the two say lines are recorded in
    // speaker instead.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"ping", "ints 3 -4", "ints 5 6", "floats 1.500000 -2.000000",
                                                 "narrow 44 x 4464 4294967295", "nine 45 9", "ints 7 8"}));
    EXPECT_EQ(speaker.said, (std::vector<std::string>{"hello world+there", "two words+a \" b"}));
    EXPECT_NE(log.Text().find("[CONSOLE ] invalid number of parameters (3) in function call : ints\n"
                              "[CONSOLE ] there is a 'ints' function expecting 2 parameters\n"),
              std::string::npos);
}

// A name normally belongs to one slot. AddStaticFuncf can add a second function under the same
// name, and the number of arguments then decides which of them runs.
TEST_F(ConsoleExec, CommandRegistrationAndOverloads)
{
    g_calls.clear();
    ASSERT_NE(con.AddStaticFunc("ints", Ints), nullptr);
    EXPECT_EQ(con.AddStaticFunc("ints", One), nullptr); // name taken: the first stays
    EXPECT_EQ(con.AddStaticFunc("a", One), nullptr);    // a variable's name too
    cConsoleFunc* overload = con.AddStaticFuncf(CSF_HIDDEN, "ints", One);
    ASSERT_NE(overload, nullptr);
    EXPECT_TRUE(overload->IsFlagSet(CSF_HIDDEN));
    // The lookup takes the number of parameters: 1 finds the overload, 2 the first function, and 3
    // finds nothing.
    EXPECT_EQ(con.FindFunc("ints", 1), overload);
    EXPECT_EQ(con.FindFunc("ints", 3), nullptr);
    con.RealExec("ints 9");
    con.RealExec("ints 1 2");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"one 9", "ints 1 2"}));

    char info[kConsoleValueSize];
    con.FindFunc("ints", 2)->PrintParamInfo(info);
    EXPECT_STREQ(info, "int, int");
    con.FindFunc("help", 0)->PrintParamInfo(info);
    EXPECT_STREQ(info, "(no params)");

    // A parameter added by hand beyond the signature: the function is not called.
    cConsoleFunc* grown = con.AddStaticFunc("grown", One);
    // The count in the line may now fit the parameter list but not the function, which takes one
    // int. g_calls must still hold only the two earlier calls.
    grown->SetParams({CreateCVar(nullptr, CVAR_INT)});
    con.RealExec("grown 1 2");
    EXPECT_EQ(g_calls.size(), 2u);
}

// Registration ends the process, so it runs in a child process. EXPECT_EXIT matches its pattern
// against stderr, which is why stdout is redirected there first. The pattern repeats the program's
// message letter for letter.
TEST(ConsoleExecDeathTest, MixedParameterTypesAreFatal)
{
    EXPECT_EXIT(
        {
            test::StdoutToStderr();
            cConsole con;
            con.AddStaticFunc("mixed", Mixed);
        },
        ::testing::ExitedWithCode(255),
        "Mixed function parameter types not alowed in console function: mixed!");
}

// Built-in commands -------------------------------------------------------------------------

TEST_F(ConsoleExec, AddvarAndDelvar)
{
    // Without a value of its own, a new int variable starts at 0.
    EXPECT_EQ(con.RealExec("addvar foo int"), 1);
    ASSERT_NE(con.FindSlot("foo"), nullptr);
    EXPECT_EQ(Value("foo"), "0");
    con.RealExec("foo = 12");
    EXPECT_EQ(con.RealExec("addvar foo float"), 1); // exists: nothing changes
    EXPECT_EQ(Value("foo"), "12");

    log.Clear();
    EXPECT_EQ(con.RealExec("addvar foo"), 0);
    EXPECT_EQ(log.Text(), "[CONSOLE ] invalid number of parameters (1) in function call : addvar\n"
                          "[CONSOLE ] there is a 'addvar' function expecting 2 parameters\n");
    // The result only tells that the command was found and called. That the type is unknown is
    // told by a message on the view, and no slot is created.
    EXPECT_EQ(con.RealExec("addvar bar bogus"), 1);
    EXPECT_EQ(con.FindSlot("bar"), nullptr);
    // delvar removes variables only, so the built-in function is reported as not existing and
    // stays.
    EXPECT_EQ(con.RealExec("delvar help"), 1);
    EXPECT_EQ(con.RealExec("delvar foo"), 1);
    EXPECT_EQ(con.FindSlot("foo"), nullptr);
    ASSERT_EQ(view->messages.size(), 2u);
    EXPECT_EQ(view->messages[0].text, "Could not add variable!\n");
    EXPECT_EQ(view->messages[1].text, "Variable help doesn't exist!\n");
    EXPECT_EQ(view->messages[1].colour, kConsoleErrorColour);
    EXPECT_TRUE(con.FindSlot("addvar")->IsFlagSet(CSF_ADDVAR));
}

// Help prints one line for each function but packs the variable names into lines of at most 78
// characters. Hidden variables are left out, and developer ones too until developer mode is on.
TEST_F(ConsoleExec, HelpListsVisibleCommandsAndPacksVariableNames)
{
    con.AddVar(CSF_HIDDEN, "secret", CVAR_INT);
    for (int i = 0; i < 12; ++i)
        con.AddVar(("variable_" + std::to_string(i)).c_str(), CVAR_INT);
    con.RealExec("help");
    const auto& m = view->messages;
    ASSERT_GE(m.size(), 10u);
    EXPECT_EQ(m[0].text, "Help :");
    EXPECT_EQ(m[0].colour, kConsoleGreen);
    EXPECT_EQ(m[1].text, "*********************************");
    EXPECT_EQ(m[2].text, "FUNCTIONS:\n");
    EXPECT_EQ(m[2].colour, test::cRecordingView::kTextColour);
    EXPECT_EQ(m[3].text, " help - (no params)\n");
    EXPECT_EQ(m[4].text, " ? - (no params)\n");
    EXPECT_EQ(m[5].text, " addvar - string, string\n");
    EXPECT_EQ(m[6].text, " delvar - string\n");
    EXPECT_EQ(m[7].text, "VARIABLES:\n");
    // Joins the packed lines, so the checks below depend on the names and their order and not on
    // where a line happens to break.
    std::string names;
    for (size_t i = 8; i < m.size(); ++i)
    {
        EXPECT_LE(m[i].text.size(), 78u) << m[i].text;
        EXPECT_EQ(m[i].colour, kConsoleGreen);
        names += m[i].text;
    }
    EXPECT_EQ(names.find("secret"), std::string::npos);
    EXPECT_EQ(names.find(" dev"), std::string::npos);
    EXPECT_NE(names.find(" r_width a b ro s variable_0"), std::string::npos) << names;
    EXPECT_NE(names.find("variable_11"), std::string::npos);

    view->messages.clear();
    // The ? command gives the same list, now with the developer variable in it.
    con.SetDeveloper(1);
    con.RealExec("?");
    EXPECT_NE(view->Joined().find(" dev"), std::string::npos);
}

// Queue ------------------------------------------------------------------------------------

TEST_F(ConsoleExec, QueueRunsInOrderOncePerUpdate)
{
    for (int i = 0; i < cConsole::kQueueSize; ++i)
        EXPECT_EQ(con.Exec(("a = " + std::to_string(i)).c_str(), 0), 1);
    log.Clear();
    // The refused line is logged and lost, so b is still 0 after the update.
    EXPECT_EQ(con.Exec("b = 1", 0), 0);
    EXPECT_EQ(log.Text(), "[CONSOLE ] command buffer overflow\n[CONSOLE ] ignored : 'b = 1'\n");
    EXPECT_EQ(Value("a"), "0");
    con.Update();
    EXPECT_EQ(view->updates, 1);
    // The 32 queued lines run in order within a single update, and a keeps the value of the last
    // one.
    EXPECT_EQ(Value("a"), "31");
    EXPECT_EQ(Value("b"), "0");

    // The second argument marks the line as typed. Accepting it into the queue says nothing about
    // its success: the read-only check happens when it runs, and ro keeps its 0.
    EXPECT_EQ(con.Exec("ro = 3", 1), 1); // typed input keeps its mark in the queue
    // A queued line may have 127 characters including the mark, so the same text fits as program
    // input but is one character too long as typed input.
    EXPECT_EQ(con.Exec(std::string(127, 'x').c_str(), 0), 1);
    EXPECT_EQ(con.Exec(std::string(127, 'x').c_str(), 1), 0); // with its mark it does not fit
    con.Update();
    EXPECT_EQ(Value("ro"), "0");
}

// A command that queues another line while the queue is being run.
class cRequeue : public cClass
{
public:
    explicit cRequeue(cConsole& con) : m_con(con) {}
    void Again() { m_con.Exec("b = 9", 0); }

private:
    cConsole& m_con;
};

// One Update must be enough for both lines, so the loop has to look at the end of the queue again
// after each command and not fix it beforehand.
TEST_F(ConsoleExec, CommandsQueuedDuringTheRunRunInTheSamePass)
{
    cRequeue requeue(con);
    con.AddMemberFunc("again", &requeue, &cRequeue::Again);
    con.Exec("again", 0);
    con.Update();
    EXPECT_EQ(Value("b"), "9");
}

// Registry ---------------------------------------------------------------------------------

TEST_F(ConsoleExec, LookupRemovalAndEnumeration)
{
    EXPECT_EQ(con.FindSlot("R_Width"), con.FindSlot("r_width"));
    // Names are matched without regard to case by default. The flag is set back at once because
    // the rest of the test relies on that default.
    con.SetFlag(cConsole::FLAG_CASE_SENSITIVE, 1);
    EXPECT_EQ(con.FindSlot("R_Width"), nullptr);
    con.SetFlag(cConsole::FLAG_CASE_SENSITIVE, 0);

    // help ? addvar delvar r_width a b ro dev s: removing "a" moves "s" into its place.
    ASSERT_EQ(con.GetSlotCount(), 10);
    // The last slot fills the gap, so the list stays dense but its order changes. An index must
    // not be kept across a removal.
    con.RemoveSlot(con.FindSlot("a"));
    EXPECT_STREQ(con.GetSlot(5)->GetName(), "s");
    // Nine slots are left, with indices 0 to 8; an index outside them gives null.
    EXPECT_EQ(con.GetSlot(9), nullptr);
    EXPECT_EQ(con.GetSlot(-1), nullptr);

    con.AddSlot(cConsoleSlot::Create("b", 5));
    EXPECT_EQ(con.RealExec("b"), 1); // the variable comes first
    // A single removal by name must leave no slot called b, although one was added beside the
    // variable.
    con.RemoveSlot("b");
    EXPECT_EQ(con.FindSlot("b"), nullptr);
    con.AddSlot(cConsoleSlot::Create("plain", 9));
    EXPECT_EQ(con.RealExec("plain = 3"), 1); // a plain slot does nothing

    std::vector<std::string> names;
    // Starts the enumeration over. It passes over functions and plain slots, and the order shows
    // the earlier removals: dev was moved into the place of b and now comes before ro.
    con.BeginVarQuery();
    while (cConsoleVar* var = con.GetNextVar())
        names.emplace_back(var->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"r_width", "s", "dev", "ro"}));
    EXPECT_EQ(con.GetNextVar(), nullptr);

    // Empties the registry completely, built-in commands included, so even help is unknown
    // afterwards.
    con.Release();
    EXPECT_EQ(con.GetSlotCount(), 0);
    EXPECT_EQ(con.RealExec("help"), 0);
}

// While a latch is pending, an assignment is held back and the old value stays visible. Latch then
// makes the held value current and ends the pending state.
TEST_F(ConsoleExec, LatchedVariables)
{
    cConsoleVar* latched = con.AddVar(CSF_LATCHED | CSF_LATCH_PENDING, "mode", CVAR_INT, "1");
    con.RealExec("mode = 4");
    EXPECT_EQ(Value("mode"), "1");
    con.Latch();
    EXPECT_EQ(Value("mode"), "4");
    EXPECT_FALSE(latched->IsFlagSet(CSF_LATCH_PENDING));
    con.RealExec("mode = 5"); // nothing pending: straight to the value
    EXPECT_EQ(Value("mode"), "5");
}

// A configuration may create a variable before its owner registers it. With the same type the
// variable is adopted together with its value; with another type it is replaced by a new one.
TEST_F(ConsoleExec, AddVarAdoptsOrReplacesWhatTheConfigurationMade)
{
    con.RealExec("addvar volume int; volume = 80");
    int volume = 5;
    cConsoleVar* var = con.AddVar(CSF_SAVE, "volume", CVAR_INT, "100", &volume, "0", "50");
    // 80 was loaded and the limits now given are 0 to 50, so the storage gets 50, neither its old
    // 5 nor the default of 100.
    EXPECT_EQ(volume, 50); // the loaded value, clamped to the range given now
    EXPECT_TRUE(var->IsFlagSet(CSF_SAVE));
    char text[kConsoleValueSize];
    var->PrintDefault(text);
    EXPECT_STREQ(text, "0"); // an existing variable's default is not read again

    int fresh = 5;
    con.AddVar("fresh", CVAR_INT, nullptr, &fresh);
    EXPECT_EQ(fresh, 5); // new without a default: the storage keeps its value

    // A variable made with another type cannot serve the storage: it is replaced.
    con.RealExec("addvar title string; title = 'a very long title that would not fit'");
    con.RealExec("addvar small byte; small = 7");
    log.Clear();
    // The guard lies directly behind the value, so anything written past the size of an int, such
    // as a string's data, would show up in it.
    struct
    {
        int value = 3;
        int guard = 0x5A5A5A5A;
    } title;
    con.AddVar("title", CVAR_INT, "42", &title.value);
    EXPECT_EQ(title.value, 42);
    EXPECT_EQ(title.guard, 0x5A5A5A5A);
    // The byte variable and its 7 are discarded. With no default given, the new variable takes its
    // value from the storage, which therefore keeps 1.5.
    float small = 1.5f;
    con.AddVar("small", CVAR_FLOAT, nullptr, &small);
    EXPECT_EQ(small, 1.5f);
    EXPECT_NE(log.Text().find("variable title was added as 'string'"), std::string::npos) << log.Text();
    EXPECT_EQ(con.RealExec("small = 2.25"), 1);
    // The assignment reaches the storage, which shows that the replacement is bound to it and not
    // only listed under the name.
    EXPECT_EQ(small, 2.25f);
    // An unknown type gives null and must not leave a half-made slot under the name.
    EXPECT_EQ(con.AddVar("bad", 9, "1"), nullptr);
    EXPECT_EQ(con.FindSlot("bad"), nullptr);
}
} // namespace
