/*
 * Runs short Lua scripts against a freshly opened script object and checks the forces they build.
 * NewForce adds a force, Component adds a part to it, and calls such as Timing or Envelope fill
 * the part added last. Scripts within one test share a Lua state, so a later Run goes on with the
 * force an earlier one left.
 */
#include "input/force_scripts.h"
#include "quorblet/lua_engine.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace
{
class ForceScriptsTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_scripts.Open()); }
    int Run(const char* text) { return lua_dostring(m_scripts.GetState(), text); }

    cForceScripts m_scripts;
};

TEST_F(ForceScriptsTest, ComponentsMakeAForceLastUntilItsLastOneEnds)
{
    // Timing and EndComponent without a force, and Timing without a component, must neither fail
    // nor leave a trace: the duration of 3 comes from Timing(2, 1) alone.
    ASSERT_EQ(
        Run("Timing(9, 9) EndComponent() NewForce() Timing(9, 9) Component() Timing(2, 1) EndComponent()"),
        0);
    ASSERT_EQ(m_scripts.GetForceCount(), 1);
    const tForce* force = m_scripts.GetForce(0);
    EXPECT_FLOAT_EQ(force->duration, 3.0f);
    ASSERT_EQ(Run("Component() Timing(1, 0) EndComponent()"), 0);
    EXPECT_FLOAT_EQ(force->duration, 3.0f);
    // A component of -1 makes the whole force -1, and the later 20 must not turn it back into a
    // finite length.
    ASSERT_EQ(Run("Component() Timing(-1, 0) EndComponent() Component() Timing(20, 0) EndComponent()"), 0);
    EXPECT_FLOAT_EQ(force->duration, -1.0f);
    EXPECT_EQ(force->components.Count(), 4);
}

TEST_F(ForceScriptsTest, EachCallSetsItsFieldsOfTheLastComponent)
{
    // Fractions are cut off, not rounded, so axis 2.9 becomes 2. The closing NewForce makes force
    // 1 current while the checks read force 0.
    ASSERT_EQ(Run("NewForce() Component() Component() Type(FORCE_RAMP + 0.7) Axes(2.9, 3) Direction(45.5) "
                  "Envelope(1, 2, 3, 4) Magnitude(10, 20) NewForce()"),
              0);
    ASSERT_EQ(m_scripts.GetForceCount(), 2);
    EXPECT_EQ(m_scripts.GetCurrentForce(), 1);
    const tForce* force = m_scripts.GetForce(0);
    ASSERT_EQ(force->components.Count(), 2);
    const tForceComponent& defaults = force->components[0];
    EXPECT_FLOAT_EQ(defaults.duration, 1.0f);
    EXPECT_EQ(defaults.type, FORCE_CONSTANT);
    EXPECT_EQ(defaults.axisB, 1);
    EXPECT_FLOAT_EQ(defaults.envelope[0], 100.0f);
    EXPECT_FLOAT_EQ(defaults.magnitudeEnd, 100.0f);
    const tForceComponent& set = force->components[1];
    EXPECT_EQ(set.type, FORCE_RAMP);
    EXPECT_EQ(set.axisA, 2);
    EXPECT_EQ(set.axisB, 3);
    EXPECT_FLOAT_EQ(set.direction, 45.5f);
    EXPECT_FLOAT_EQ(set.envelope[3], 4.0f);
    EXPECT_FLOAT_EQ(set.magnitudeStart, 10.0f);
    EXPECT_FLOAT_EQ(set.magnitudeEnd, 20.0f);

    m_scripts.Close();
    EXPECT_EQ(m_scripts.GetForceCount(), 0);
    EXPECT_EQ(m_scripts.GetCurrentForce(), -1);
    EXPECT_EQ(m_scripts.GetState(), nullptr);
}

TEST_F(ForceScriptsTest, ScriptErrorsAreLoggedOnTheInputChannel)
{
    test::LogCapture log;
    // The text fails to compile, so no call in it runs and the force count stays 0.
    EXPECT_NE(Run("NewForce("), 0);
    EXPECT_EQ(log.Text(), "[UNKNOWN ] [string \"NewForce(\"]:1: unexpected symbol near '<eof>'\n");
    EXPECT_EQ(m_scripts.GetForceCount(), 0);
}
} // namespace
