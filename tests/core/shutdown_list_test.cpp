/*
 * Checks that cDebugSystem runs registered shutdown functions in reverse order and empties its
 * list as it does so. Each test function appends a letter to g_order, which records who ran and
 * when. The list is global, so a test must drain it before the next one registers First again.
 */
#include "quorblet/debug_system.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace
{
std::string g_order;

void First() { g_order += "A"; }
void Second() { g_order += "B"; }
void Third() { g_order += "C"; }
void Throws() { throw std::runtime_error("teardown failed"); }

TEST(ShutdownList, RunsNewestFirstAndRefusesTheSameFunctionTwice)
{
    cDebugSystem::CallShutdownFunctions(); // earlier tests leave records (DhDone after a dump)
    test::LogCapture log;
    g_order.clear();
    // Records are registered by pointer, so they are static to outlive the call. again is a
    // separate record for the same function, which shows that duplicates are recognized by
    // function.
    static tTermInfo a{First, "First", nullptr}, b{Second, "Second", nullptr}, c{Third, "Third", nullptr},
        again{First, "FirstAgain", nullptr};
    cDebugSystem::RegisterShutdownFunction(&a);
    cDebugSystem::RegisterShutdownFunction(&b);
    cDebugSystem::RegisterShutdownFunction(&c);
    cDebugSystem::RegisterShutdownFunction(&again);
    cDebugSystem::RegisterShutdownFunction(&a);
    cDebugSystem::RegisterShutdownFunction(nullptr);
    EXPECT_NE(log.Text().find("is already registered.\n"), std::string::npos);

    log.Clear();
    cDebugSystem::CallShutdownFunctions();
    EXPECT_EQ(g_order, "CBA");
    EXPECT_EQ(log.Text(), "[UNKNOWN ] > Shutting Down\n"
                          "[UNKNOWN ] call 'Third'\n"
                          "[UNKNOWN ] call 'Second'\n"
                          "[UNKNOWN ] call 'First'\n"
                          "[UNKNOWN ] < Shutting Down\n");
    log.Clear();
    // The list is already drained, so only the opening and closing lines are logged.
    cDebugSystem::ShutDown();
    EXPECT_EQ(g_order, "CBA");
    EXPECT_EQ(log.Text(), "[UNKNOWN ] > Shutting Down\n[UNKNOWN ] < Shutting Down\n");
}

TEST(ShutdownList, AFailingFunctionIsReportedAndTheRestStillRun)
{
    test::LogCapture log;
    g_order.clear();
    static tTermInfo first{First, "First", nullptr}, failing{Throws, "Throws", nullptr};
    cDebugSystem::RegisterShutdownFunction(&first);
    // Registered last, so it runs first and its exception has to be caught before First gets its
    // turn.
    cDebugSystem::RegisterShutdownFunction(&failing);
    cDebugSystem::CallShutdownFunctions();
    EXPECT_EQ(g_order, "A");
    // The address varies from run to run, so the message is matched in two parts around it.
    EXPECT_NE(log.Text().find("\n[UNKNOWN ] The shutdown procedure 'Throws' with address 0x"), std::string::npos);
    EXPECT_NE(log.Text().find("failed !\n[UNKNOWN ] call 'First'\n"), std::string::npos);
}
} // namespace
