/*
 * Checks how the input system starts and stops together with the console. InputInit chooses an
 * implementation from the window handle and the input_use variable, and the shutdown functions
 * take both the system and its variables away again. A second test follows single settings from a
 * configured value through Init into the fields of a probe, and on to their removal by Done.
 */
#include "input/direct_input_system.h"
#include "input/input_probe.h"
#include "quorblet/console.h"
#include "quorblet/debug_system.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace
{
// Only a non-null handle is needed here; the value 1 does not name a real window.
tWindowHandle const kStartWindow = reinterpret_cast<tWindowHandle>(1);

// A console with nothing but the built-in commands, as the configuration file leaves it.
class ConsoleTest : public testing::Test
{
protected:
    void SetUp() override { ConsoleRestart(); }
    void TearDown() override
    {
        // Shutting down the input system removes its variables from the console, so this has to
        // come before the console itself ends.
        cDebugSystem::CallShutdownFunctions();
        ConsoleShutDown();
    }
};

TEST_F(ConsoleTest, InputInitPicksTheSystemByWindowAndInputUse)
{
    const struct
    {
        const char* config;
        tWindowHandle window;
        bool directInput;
    } cases[] = {{nullptr, kStartWindow, true},
                 {nullptr, nullptr, false},
                 {"addvar input_use int; input_use = 0", kStartWindow, false}};
    // A row leaves no input_use behind, so the next one starts from the default again; only the
    // last row sets it to 0 beforehand.
    for (const auto& c : cases)
    {
        if (c.config) console->RealExec(c.config);
        InputInit(c.window, nullptr, 1);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(dynamic_cast<cDirectInputSystem*>(input) != nullptr, c.directInput) << c.config;
        EXPECT_EQ(input->GetMode(), 1);
        EXPECT_NE(console->FindSlot("input_use"), nullptr);
        cDebugSystem::CallShutdownFunctions();
        EXPECT_EQ(input, nullptr);
        EXPECT_EQ(console->FindSlot("input_use"), nullptr);
        EXPECT_EQ(console->FindSlot("input_mouse_speed"), nullptr);
    }
}

TEST_F(ConsoleTest, SettingsTakeTheConfiguredValueAndStayBoundToTheirFields)
{
    // Declared before Init, as a configuration file would do, so Init has to adopt the 2 instead
    // of putting its own default over it.
    console->RealExec("addvar input_mouse_speed float; input_mouse_speed = 2");
    console->RealExec("addvar input_mouse_swapbuttons int; input_mouse_swapbuttons = 1");
    test::cInputProbe probe;
    probe.Init(nullptr, nullptr);
    EXPECT_FLOAT_EQ(probe.m_mouseSpeed, 2.0f);
    EXPECT_EQ(probe.AreButtonsSwapped(), 1);
    EXPECT_FLOAT_EQ(probe.m_joyThreshold, 0.18f);

    // No Init or Update follows: the assignments must reach the fields directly.
    console->RealExec("input_mouse_speed = 3; input_joy_tresh = 0.5; input_kb_wait = 9");
    EXPECT_FLOAT_EQ(probe.m_mouseSpeed, 3.0f);
    EXPECT_FLOAT_EQ(probe.m_joyThreshold, 0.5f);
    const cConsoleSlot* wait = console->FindSlot("input_kb_wait");
    ASSERT_NE(wait, nullptr);
    EXPECT_TRUE(wait->IsFlagSet(CSF_SAVE));

    probe.Done();
    for (const char* name :
         {"input_mouse_swapbuttons", "input_mouse_swapyaxis", "input_mouse_speed", "input_mouse_acc",
          "input_joy_tresh", "input_mouse_doubleclick", "input_kb_wait", "input_kb_repeat"})
        EXPECT_EQ(console->FindSlot(name), nullptr) << name;
}
} // namespace
