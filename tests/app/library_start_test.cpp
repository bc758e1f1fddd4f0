/*
 * Starts the library with one start-up call repeated, then compares the shutdown log: the repeat
 * adds no second DoneCOM call, and functions run in reverse order of registration.
 */
#include "quorblet/application.h"
#include "quorblet/debug_system.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace
{
TEST(LibraryStart, StartUpPairsRegisterOnceAndRunNewestFirst)
{
    test::LogCapture log;
    InitQuorblet();
    InitCOM();
    InitCOM();
    EXPECT_EQ(log.Text().rfind("[UNKNOWN ] InitQuorblet Ok\n[UNKNOWN ] The shutdown function with", 0), 0u);
    EXPECT_NE(log.Text().find("is already registered.\n"), std::string::npos);

    // Start-up lines go, so the exact comparison covers shutdown alone.
    log.Clear();
    cDebugSystem::CallShutdownFunctions();
    EXPECT_EQ(log.Text(), "[UNKNOWN ] > Shutting Down\n"
                          "[UNKNOWN ] call 'DoneCOM'\n"
                          "[UNKNOWN ] call 'DoneQuorblet'\n"
                          "[UNKNOWN ] DoneQuorblet Ok\n"
                          "[UNKNOWN ] < Shutting Down\n");
}
} // namespace
