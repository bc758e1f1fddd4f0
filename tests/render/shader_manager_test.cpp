// cShaderManager: shaders loaded by name from script files in a mounted folder, reference counts
// across loads, deletes and reloads, scripts run once per path, failures and the animation clock.
#include "quorblet/shader.h"
#include "quorblet/shader_pass.h"

#include "shader_manager_fixture.h"

#include <gtest/gtest.h>

namespace
{
// Both scripts are written before each test, but Water and Broken can be loaded only after
// game.lua has run, so the tests that use them start with ExecuteScript.
class ShaderManager : public test::ShaderManagerTest
{
protected:
    void SetUp() override
    {
        ShaderManagerTest::SetUp();
        // Runs goes up by one each time the body of the file runs, which lets a test count
        // executions from outside.
        WriteFile("shaders/common.lua",
                  "function Water() BeginShader(); BeginStage(); "
                  "Texture('textures/DefaultTexture.tga'); EndStage(); EndShader(); end\n"
                  "Runs = (Runs or 0) + 1\n");
        // NoSuchCall stands on the fourth line of this text, and the failure test searches the log
        // for ":4:", so a line added above it breaks that test.
        WriteFile("shaders/game.lua",
                  "LoadHeader('shaders/common.lua')\nLoadHeader('SHADERS\\\\Common.lua')\n"
                  "function Broken() BeginShader(); BeginStage();\nNoSuchCall(); EndShader(); end\n");
    }
};

TEST_F(ShaderManager, ReferencesAcrossLoadsDeletesAndReloads)
{
    ASSERT_EQ(manager->ExecuteScript("shaders/game.lua"), 1);
    const int water = manager->LoadShader("Water");
    ASSERT_GE(water, 0);
    EXPECT_EQ(manager->LoadShader("Water"), water);
    EXPECT_EQ(manager->LoadShader("Water"), water);
    // Three loads share one index and count 1 + 1 + 1 = 3, so the slot empties only at the third
    // delete below.
    EXPECT_EQ(manager->GetShader(water)->GetRef(), 3);
    EXPECT_EQ(manager->GetShaderIndex("water"), -1); // names are case-sensitive

    manager->ReloadShader(water);
    EXPECT_EQ(manager->GetShader(water)->GetRef(), 3);
    EXPECT_EQ(manager->GetNumShaders(), 1);
    // Water opens a single stage; a second pass here would mean that the reload had added to the
    // old passes instead of replacing them.
    EXPECT_EQ(manager->GetShader(water)->GetNumPasses(1), 1);

    manager->DeleteShader(water);
    manager->DeleteShader(water);
    EXPECT_NE(manager->GetShader(water), nullptr);
    manager->DeleteShader(water);
    EXPECT_EQ(manager->GetShader(water), nullptr);
    EXPECT_EQ(manager->GetNumShaders(), 0);
    // The texture named by Water's stage has to go with the last reference to the shader.
    EXPECT_EQ(textures.GetNumTextures(), 0);
    EXPECT_EQ(manager->LoadShader("DefaultMESHShader"), water); // the freed slot is reused
    EXPECT_EQ(manager->GetShader(water)->GetBufferType(), SHADER_MESH);
    manager->DeleteShader(water);
}

TEST_F(ShaderManager, ScriptsRunOncePerPath)
{
    ASSERT_EQ(manager->ExecuteScript("shaders/game.lua"), 1);
    EXPECT_EQ(Global("Runs"), 1.0); // the second LoadHeader names the same file
    EXPECT_EQ(manager->ExecuteScript("SHADERS\\GAME.LUA"), 1);
    EXPECT_EQ(manager->ExecuteScript("shaders/none.lua"), 0);
    EXPECT_EQ(manager->ExecuteScript("shaders/none.lua"), 1); // marked as run even so
}

TEST_F(ShaderManager, FailedScriptsAreReportedWithTheirNameAndLine)
{
    ASSERT_EQ(manager->ExecuteScript("shaders/game.lua"), 1);
    // Messages from running the script are dropped, so the searches below see only what the failed
    // load wrote.
    log.Clear();
    EXPECT_EQ(manager->LoadShader("Broken"), -1);
    EXPECT_NE(log.Text().find("shaders/game.lua"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find(":4:"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("Couldn't load shader 'Broken'"), std::string::npos);
    EXPECT_EQ(manager->LoadShader("Undefined"), -1);
    EXPECT_EQ(manager->GetNumShaders(), 0);
    EXPECT_EQ(manager->GetShaderIndex("Broken"), -1); // not cached: the next request tries again
}

TEST_F(ShaderManager, TraceTextIsNeverAFormat)
{
    log.Clear();
    // Used as a printf format, this text would read an argument for %s and write through one for
    // %n, and neither was passed.
    ASSERT_EQ(manager->ExecuteBuffer("ShaderTrace('100%s %n done')"), 1);
    EXPECT_NE(log.Text().find("OUTPUT FROM SHADER: 100%s %n done"), std::string::npos) << log.Text();
}

TEST_F(ShaderManager, AnimationTimeWraps)
{
    manager->SetAnimateTime(7199.5f);
    manager->Animate(1.0f);
    // 7199.5 + 1.0 = 7200.5, and 0.5 is left, so the clock wraps at 7200 and keeps the fraction
    // instead of restarting at zero.
    EXPECT_FLOAT_EQ(manager->GetAnimateTime(), 0.5f);
}
} // namespace
