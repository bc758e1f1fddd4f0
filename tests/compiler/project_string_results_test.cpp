// Strings script functions return, read by callers outside the callee's own frame: a by-name call
// on an object in another context or in the caller's own, and engine code reading the result of a
// call it made. The text arrives whole, and no call leaves a string behind.
#include "project_run_fixture.h"
#include "quorblet/script_address.h"
#include "quorblet/script_state.h"
#include "quorblet/script_strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
using test::ProjectRun;

// The functions under test, one body for a global instance's class and a plain class that lives
// in its caller's frame. Faults(5) ends in a run-time error after it built its string.
constexpr char kNamerBody[] =
    "{ string label;\n"
    "  void Name(string v) { label = v; }\n"
    "  string Local() { string r; r = \"guard\"; r += \"_1\"; return r; }\n"
    "  string Member() { return label; }\n"
    "  string Param(string v) { return v; }\n"
    "  string Joined(string v) { string r; r = v; r += \"_\"; r += label; return r; }\n"
    "  string Empty() { string r; return r; }\n"
    "  string Blank() { string r; r = \"\"; return r; }\n"
    "  string Faults(int at) { string r; int a[2]; r = \"lost\"; r += \"!\"; a[at] = 1; return r; } }\n";

struct tStringCall
{
    const char* call; // as written after the object
    const char* text; // what the caller receives
};

const std::vector<tStringCall>& StringCalls()
{
    static const std::vector<tStringCall> calls = {
        {"Local()", "guard_1"},
        {"Member()", "north"},
        {"Param(\"sent\")", "sent"},
        {"Param(mine)", "mine!"},
        {"Joined(\"west\")", "west_north"},
        {"Joined(mine)", "mine!_north"},
        {"Empty()", ""},
        {"Blank()", ""},
        {"Faults(5)", ""},
    };
    return calls;
}

// Where the called object lives: the lines of the caller that make or find it, and the object
// passed on to the function that calls it by name.
struct tCallee
{
    const char* name;
    const char* setUp;
    const char* passed;
};

const tCallee kCallees[] = {
    {"Far", "object o; o = ::north;", "o"},
    {"Near", "Word w; w.Name(\"north\");", "w"},
};

// Ways a caller takes the result: into a local first, straight into a member, or only as a
// temporary it measures.
struct tSpelling
{
    const char* name;
    const char* body; // % stands for the call
    bool keepsText;   // the member `got` holds the text afterwards
};

const tSpelling kSpellings[] = {
    {"Local", "string s; s = o.%; got = s; return len(s);", true},
    {"Member", "got = o.%; return len(got);", true},
    {"Temporary", "got = \"\"; return len(o.%);", false},
};

std::string Substituted(std::string text, const std::string& call)
{
    const size_t at = text.find('%');
    return text.replace(at, 1, call);
}

std::string AskerName(const tCallee& callee, size_t call, const tSpelling& spelling)
{
    return std::string(callee.name) + std::to_string(call) + spelling.name;
}

// The two callee classes and an asker with a method for each call in each spelling, which finds
// or makes the object and hands it to the one that calls by name.
std::string Source()
{
    std::string source =
        std::string("class Tag extends cScrContainer ") + kNamerBody + "class Word " + kNamerBody;
    source += "class Asker extends cBaseClass { string got;\n";
    for (const tCallee& callee : kCallees)
        for (size_t call = 0; call < StringCalls().size(); ++call)
            for (const tSpelling& spelling : kSpellings)
            {
                const std::string name = AskerName(callee, call, spelling);
                source += "  int " + name + "By(object o) { string mine; mine = \"mine\"; mine += \"!\"; " +
                          Substituted(spelling.body, StringCalls()[call].call) + " }\n";
                source += "  int " + name + "() { " + callee.setUp + " return " + name + "By(" +
                          callee.passed + "); }\n";
            }
    source += "}\n";
    source += "string Built() { string r; r = \"built\"; r += \"_here\"; return r; }\n";
    source += "int Ask() { object o; string s; o = ::north; s = o.Local(); return len(s); }\n";
    source += "new Tag(north) { }\n";
    return source;
}

std::string Text(uint32_t handle)
{
    const char* text = cScrStrings::Get(handle);
    return text ? text : "";
}

class StringResults : public ProjectRun
{
protected:
    void SetUp() override
    {
        ProjectRun::SetUp();
        ASSERT_NO_FATAL_FAILURE(LoadSource(Source()));
        const cObjRecord* north = g_pClassManager->GetObjectA("north");
        ASSERT_NE(north, nullptr);
        m_north = north->m_index;
        m_asker = g_pClassManager->CreateInstance("Asker", "asker", 0, nullptr);
        ASSERT_GE(m_asker, 0);
        const uint32_t label = cScrStrings::Store("north");
        RunOn(m_north, "Name", &label, 1);
        cScrStrings::Release(label);
    }

    // Runs a function of an object from engine code; the call's answer.
    int RunOn(int object, const char* function, const uint32_t* args, int count)
    {
        cFncHandle* handle = g_pClassManager->GetFunctionHandle(function, Object(object)->m_classIdx);
        EXPECT_NE(handle, nullptr) << function;
        if (!handle) return -1;
        const int ran = g_pClassManager->ExecuteByClass(handle, object, args, count);
        cFncHandle::Destroy(handle);
        return ran;
    }

    int m_north = -1;
    int m_asker = -1;
};

// Every call in every spelling, on an object in another context and one in the caller's frame:
// the caller gets the text, and repeating the call leaves no string behind.
TEST_F(StringResults, ByNameCallsHandTheirStringsToTheCaller)
{
    for (const tCallee& callee : kCallees)
        for (size_t call = 0; call < StringCalls().size(); ++call)
            for (const tSpelling& spelling : kSpellings)
            {
                const std::string name = AskerName(callee, call, spelling);
                const std::string expected = StringCalls()[call].text;
                SCOPED_TRACE(name + ": " + StringCalls()[call].call);
                test::LogCapture log;
                EXPECT_EQ(Call(m_asker, name.c_str()), static_cast<int32_t>(expected.size())) << log.Text();
                if (spelling.keepsText) EXPECT_EQ(Text(Variable(m_asker, "got")), expected);
                const int live = cScrStrings::GetLiveCount();
                for (int again = 0; again < 3; ++again)
                    EXPECT_EQ(Call(m_asker, name.c_str()), static_cast<int32_t>(expected.size()))
                        << log.Text();
                EXPECT_EQ(cScrStrings::GetLiveCount(), live) << "each call's strings are freed";
                const bool faults = std::string(StringCalls()[call].call) == "Faults(5)";
                EXPECT_EQ(log.Text().find("Array index out of range") != std::string::npos, faults)
                    << log.Text();
            }
}

// Engine code reads the string a function returns: from a local, a member, its argument, a
// concatenation, an empty string; a global function's too. The result lives until a result with
// a string of its own replaces it, so repeated calls hold no more strings than one.
TEST_F(StringResults, EngineCallersReadTheReturnedString)
{
    const uint32_t sent = cScrStrings::Store("sent");
    const uint32_t at = 5;
    struct tEngineCall
    {
        const char* function;
        const uint32_t* args;
        int count;
        const char* text;
    };
    const tEngineCall calls[] = {
        {"Local", nullptr, 0, "guard_1"},   {"Member", nullptr, 0, "north"}, {"Param", &sent, 1, "sent"},
        {"Joined", &sent, 1, "sent_north"}, {"Empty", nullptr, 0, ""},       {"Blank", nullptr, 0, ""},
    };
    for (const tEngineCall& call : calls)
    {
        SCOPED_TRACE(call.function);
        ASSERT_EQ(RunOn(m_north, call.function, call.args, call.count), 1);
        EXPECT_EQ(Vm().GetLastReturnType(), SCR_TYPE_STRING);
        EXPECT_EQ(Text(Vm().GetReturnValue()[0]), call.text);
        const int live = cScrStrings::GetLiveCount();
        for (int again = 0; again < 3; ++again)
        {
            ASSERT_EQ(RunOn(m_north, call.function, call.args, call.count), 1);
            EXPECT_EQ(Text(Vm().GetReturnValue()[0]), call.text);
        }
        EXPECT_EQ(cScrStrings::GetLiveCount(), live);
    }
    EXPECT_STREQ(cScrStrings::Get(sent), "sent") << "the engine's argument stays the engine's";
    cScrStrings::Release(sent);

    // A result passed back in and handed back stays held; the next new string replaces it.
    ASSERT_EQ(RunOn(m_north, "Local", nullptr, 0), 1);
    const uint32_t first = Vm().GetReturnValue()[0];
    ASSERT_EQ(RunOn(m_north, "Param", &first, 1), 1);
    EXPECT_EQ(Vm().GetReturnValue()[0], first);
    EXPECT_EQ(Text(first), "guard_1");
    ASSERT_EQ(RunOn(m_north, "Joined", &first, 1), 1);
    EXPECT_EQ(Text(Vm().GetReturnValue()[0]), "guard_1_north");
    EXPECT_EQ(cScrStrings::Get(first), nullptr) << "the result it replaced is released";

    ASSERT_EQ(Vm().Execute("Built", nullptr, 0), 1);
    EXPECT_EQ(Text(Vm().GetReturnValue()[0]), "built_here");
    EXPECT_EQ(Run("Ask"), 7) << "a global function's by-name call";

    const int live = cScrStrings::GetLiveCount();
    test::LogCapture log;
    EXPECT_EQ(RunOn(m_north, "Faults", &at, 1), 0) << "the run-time error is the answer";
    EXPECT_NE(log.Text().find("Array index out of range"), std::string::npos) << log.Text();
    EXPECT_LE(cScrStrings::GetLiveCount(), live) << "the failed call's strings are freed";
}

// A member that a by-name call's result was stored in, read by engine code through its address.
TEST_F(StringResults, AStoredResultIsReadThroughTheVariablesAddress)
{
    ASSERT_EQ(Call(m_asker, AskerName(kCallees[0], 0, kSpellings[1]).c_str()), 7);
    const std::unique_ptr<tVarHandle> got(Vm().GetVarHandle(Object(m_asker)->m_classIdx, "got"));
    ASSERT_NE(got, nullptr);
    const uint32_t address = g_pClassManager->GetValue(m_asker, got.get());
    uint32_t word = 0;
    ASSERT_EQ(ScrAddressRead(address, &word, 4), SCR_ADDR_OK);
    EXPECT_EQ(Text(word), "guard_1");
}

// Functions the frame runs for what they do (Update, Draw) may still return something: no one
// reads it, and frame after frame nothing of it stays on the object's stacks or in the store.
TEST_F(ProjectRun, ResultsOfFunctionsTheFrameRunsAreDropped)
{
    ASSERT_NO_FATAL_FAILURE(
        LoadSource("class U extends cBaseClass { int n;\n"
                   "  string Update(float dt) { string r; n++; r = \"a\"; r += \"b\"; return r; }\n"
                   "  int Draw() { n += 100; return n; } }\n"));
    const int u = g_pClassManager->CreateInstance("U", "u", 0, nullptr);
    ASSERT_GE(u, 0);
    test::LogCapture log;
    const cState* state = Object(u)->m_state;
    const int top = state->m_data->GetTop(), scope = state->m_scope->Count();
    const int live = cScrStrings::GetLiveCount();
    for (int frame = 0; frame < 10; ++frame)
    {
        g_pClassManager->UpdateOne(u, 0.1f);
        g_pClassManager->DrawOne(u);
    }
    EXPECT_EQ(Variable(u, "n"), 1010u) << log.Text();
    EXPECT_EQ(state->m_data->GetTop(), top);
    EXPECT_EQ(state->m_scope->Count(), scope);
    EXPECT_EQ(cScrStrings::GetLiveCount(), live);
}
} // namespace
