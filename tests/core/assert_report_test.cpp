/*
 * Checks the text and the control flow of failed assertions, the report dialog and fatal errors. A
 * failed assertion is raised in a helper whose name and line are known, and what reaches the log
 * and the user callback is compared with a report rebuilt from them. The assertion tests share two
 * globals, which each test resets as needed before it installs its callback. A fatal error ends
 * the process, so it is raised in the child of a death test, where everything worth checking is
 * printed for the parent to match.
 */
#include "quorblet/debug_system.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
std::string g_userReport;
// Set only after the assertion, so a 1 here proves that control came back. Being volatile, the
// store can't be dropped or moved away.
volatile int g_afterAssertion;

void RecordUserReport(const char* report)
{
    g_userReport = report;
}

// Must stay exactly three lines above the assertion: the expected report and call stack are both
// built from this number.
constexpr int kAssertionLine = __LINE__ + 3;
// Inlined, it would have no frame of its own, and the expected stack names it.
__attribute__((noinline)) void FailAssertion()
{
    QB_ASSERT(1 + 1 == 3);
    g_afterAssertion = 1;
}

// Without a display there is nobody to ask: the assertion is logged and the program goes on.
TEST(AssertionReport, IsLoggedWithTheCallersStackAndReturns)
{
    test::LogCapture log;
    g_userReport.clear();
    g_afterAssertion = 0;
    cDebugSystem::UserErrorCallBack = RecordUserReport;
    FailAssertion();
    cDebugSystem::UserErrorCallBack = nullptr;

    EXPECT_EQ(g_afterAssertion, 1);
    const std::string report = std::string("1 + 1 == 3\n\nIn file '") + __FILE__ + "'\nAt line " +
                               std::to_string(kAssertionLine) + "\n\nContinue anyway?";
    const std::string stack =
        "\nCallStack:\n(anonymous namespace)::FailAssertion  :  " + std::string(__FILE__) + "(" +
        std::to_string(kAssertionLine) + ")\n";
    EXPECT_NE(log.Text().find("[UNKNOWN ] " + report + "\n"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("[UNKNOWN ] " + stack), std::string::npos) << log.Text();
    // The callback gets report and stack as one string. Only the front is compared, since the
    // frames of the callers follow.
    EXPECT_EQ(g_userReport.substr(0, report.size() + stack.size()), report + stack);
}

TEST(AssertionReport, CutsALongMessageAndKeepsTheRest)
{
    test::LogCapture log;
    g_userReport.clear();
    cDebugSystem::UserErrorCallBack = RecordUserReport;
    const std::string message(2000, 'x');
    cDebugSystem::AssertHelper(message.c_str(), "long.cpp", 5);
    cDebugSystem::UserErrorCallBack = nullptr;
    // Of the 2000 characters 1599 survive, yet file, line and question follow uncut.
    const std::string expected =
        std::string(1599, 'x') + "\n\nIn file 'long.cpp'\nAt line 5\n\nContinue anyway?\nCallStack:\n";
    EXPECT_EQ(g_userReport.substr(0, expected.size()), expected);
}

// Sets an environment variable for as long as it lives.
class cScopedVariable
{
public:
    cScopedVariable(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied before setenv, which may invalidate the pointer from getenv.
        const char* old = std::getenv(name);
        // Tells an unset variable from an empty one, so that the destructor removes the former and
        // restores the latter.
        m_hadValue = old != nullptr;
        m_old = old ? old : "";
        setenv(name, value, 1);
    }
    ~cScopedVariable()
    {
        if (m_hadValue)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }
    cScopedVariable(const cScopedVariable&) = delete;
    cScopedVariable& operator=(const cScopedVariable&) = delete;

private:
    // Not copied: the name must outlive this object, as a string literal does.
    const char* m_name;
    bool m_hadValue;
    std::string m_old;
};

// A display variable alone is not a display: with the offscreen video driver nothing is shown.
TEST(ReportDialog, IsNotShownWithoutARealDisplay)
{
    cScopedVariable display("DISPLAY", ":97");
    cScopedVariable driver("SDL_VIDEODRIVER", "offscreen");
    // Start values that show whether the call wrote to its outputs.
    int result = -5, fullDump = -5;
    EXPECT_EQ(DhMessageBox(nullptr, "text", DH_DIALOG_ASSERTION, &result, &fullDump), 0);
    EXPECT_EQ(DhMessageBox(nullptr, "text", 777, &result, &fullDump), 0);
    EXPECT_EQ(result, -5);
    EXPECT_EQ(fullDump, -5);
}

void PrintErrorReport(const char* report)
{
    std::printf("<<error callback: %s>>\n", report);
}

void AnnounceTeardown()
{
    std::printf("teardown ran\n");
}

__attribute__((noinline)) void RaiseFatalError(bool withHeader)
{
    // A death test matches only the child's standard error, so the printf output has to go there.
    test::StdoutToStderr();
    // Static, so the registered entry doesn't depend on this function's frame.
    static tTermInfo teardown{AnnounceTeardown, "AnnounceTeardown", nullptr};
    cDebugSystem::RegisterShutdownFunction(&teardown);
    cDebugSystem::ErrorCallBack = PrintErrorReport;
    if (withHeader)
        QB_FATAL(4, "disk %s is gone\n", "C");
    else
        cDebugSystem::SendToLogRaiseException(4, "disk %s is gone\n", "C");
    std::printf("went on after the fatal error\n");
}

// Without a display a fatal error still ends the program, after the shutdown list. The report
// reaches the error callback; the test prints it with the log, on standard output.
TEST(FatalErrorDeathTest, ReportsRunsTheShutdownListAndEndsWithMinusOne)
{
    const std::string stack =
        "\nCallStack:\ncDebugSystem::SendToLogRaiseException  :  [^\n]*error_report\\.cpp\\([0-9]+\\)\n"
        "\\(anonymous namespace\\)::RaiseFatalError  :  [^\n]*assert_report_test\\.cpp\\([0-9]+\\)\n";
    const std::string logged =
        "\\[UNKNOWN \\] disk C is gone\n\\[UNKNOWN \\] ERROR_EXIT: Program execution suspended\n";
    // An exit status keeps only its low eight bits, so -1 arrives as 255.
    EXPECT_EXIT(
        RaiseFatalError(true), ::testing::ExitedWithCode(255),
        "'Error' in file '[^']*assert_report_test\\.cpp' at line [0-9]+ in function 'RaiseFatalError':\n" +
            logged +
            ".*<<error callback: Error in file [^ ]*assert_report_test\\.cpp at line [0-9]+ in "
            "function RaiseFatalError:\n" +
            logged + stack +
            ".*\\[UNKNOWN \\] > Shutting Down\n.*teardown ran\n\\[UNKNOWN \\] < Shutting Down\n$");
    // With message storage off the report holds the call stack alone.
    EXPECT_EXIT(RaiseFatalError(false), ::testing::ExitedWithCode(255), "<<error callback: " + stack);
}
} // namespace
