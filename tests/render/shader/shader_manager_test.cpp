// cShaderManager: shaders loaded by name from script files in a mounted folder, reference counts
// across loads, deletes and reloads, scripts run once per path, failures, the animation clock, BSP
// copies, custom and projective textures, colours, script calls and the device-reset block.
#include "quorblet/render_shader_link.h"
#include "quorblet/shader.h"
#include "quorblet/shader_deformation.h"
#include "quorblet/shader_pass.h"

#include "render/shader/shader_manager_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Adds two script files to the mounted folder. Nothing runs until a test calls ExecuteScript, so
// each test decides when the functions come into being.
class ShaderManager : public test::ShaderManagerTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it mounts the folder and creates the manager.
        ShaderManagerTest::SetUp();
        // The last line counts how often the file has been run, which lets a test detect a
        // repeated load.
        WriteFile("shaders/common.lua",
                  "function Water() BeginShader(); BeginStage(); "
                  "Texture('textures/DefaultTexture.tga'); EndStage(); EndShader(); end\n"
                  "Runs = (Runs or 0) + 1\n");
        WriteFile("shaders/game.lua",
                  "LoadHeader('shaders/common.lua')\nLoadHeader('SHADERS\\\\Common.lua')\n"
                  "function Broken() BeginShader(); BeginStage();\nNoSuchCall(); EndShader(); end\n");
    }
};

TEST_F(ShaderManager, ReferencesAcrossLoadsDeletesAndReloads)
{
    ASSERT_EQ(manager->ExecuteScript("shaders/game.lua"), 1);
    // Three loads of one name give one slot with three references, so three deletes are needed to
    // free it.
    const int water = manager->LoadShader("Water");
    ASSERT_GE(water, 0);
    EXPECT_EQ(manager->LoadShader("Water"), water);
    EXPECT_EQ(manager->LoadShader("Water"), water);
    EXPECT_EQ(manager->GetShader(water)->GetRef(), 3);
    EXPECT_EQ(manager->GetShaderIndex("water"), -1); // names are case-sensitive

    // A reload rebuilds the shader in its slot and carries the three references over. The pass
    // count of 1 shows that the new passes replace the old ones instead of joining them.
    manager->ReloadShader(water);
    EXPECT_EQ(manager->GetShader(water)->GetRef(), 3);
    EXPECT_EQ(manager->GetNumShaders(), 1);
    EXPECT_EQ(manager->GetShader(water)->GetNumPasses(1), 1);

    manager->DeleteShader(water);
    manager->DeleteShader(water);
    EXPECT_NE(manager->GetShader(water), nullptr);
    // The third delete takes the last reference, and the shader gives up its texture along with
    // the slot.
    manager->DeleteShader(water);
    EXPECT_EQ(manager->GetShader(water), nullptr);
    EXPECT_EQ(manager->GetNumShaders(), 0);
    EXPECT_EQ(textures.GetNumTextures(), 0);
    // No script of this test defines this name; it is built into the manager.
    EXPECT_EQ(manager->LoadShader("DefaultMESHShader"), water); // the freed slot is reused
    EXPECT_EQ(manager->GetShader(water)->GetBufferType(), SHADER_MESH);
    manager->DeleteShader(water);
}

TEST_F(ShaderManager, ScriptsRunOncePerPath)
{
    ASSERT_EQ(manager->ExecuteScript("shaders/game.lua"), 1);
    EXPECT_EQ(Global("Runs"), 1.0); // the second LoadHeader names the same file
    // Paths are matched without regard to case or slash direction, so this counts as a script that
    // has already run.
    EXPECT_EQ(manager->ExecuteScript("SHADERS\\GAME.LUA"), 1);
    EXPECT_EQ(manager->ExecuteScript("shaders/none.lua"), 0);
    // A result of 1 therefore doesn't prove that the functions of the script exist, just that the
    // path was tried before.
    EXPECT_EQ(manager->ExecuteScript("shaders/none.lua"), 1); // marked as run even so
}

TEST_F(ShaderManager, FailedScriptsAreReportedWithTheirNameAndLine)
{
    ASSERT_EQ(manager->ExecuteScript("shaders/game.lua"), 1);
    // Cleared so that the searches below can only match messages from the failing load.
    log.Clear();
    // The script fails after BeginShader and BeginStage have opened a shader. The half-built one
    // must be dropped, which the count of 0 below confirms.
    EXPECT_EQ(manager->LoadShader("Broken"), -1);
    EXPECT_NE(log.Text().find("shaders/game.lua"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find(":4:"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("Couldn't load shader 'Broken'"), std::string::npos);
    log.Clear();
    // Here the function itself doesn't exist, so there is no script position to report and the
    // message names the requested shader instead.
    EXPECT_EQ(manager->LoadShader("Undefined"), -1);
    EXPECT_NE(log.Text().find("Shader error '"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("' from shader 'Undefined'"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("Couldn't load shader 'Undefined'"), std::string::npos);
    EXPECT_EQ(manager->GetNumShaders(), 0);
    EXPECT_EQ(manager->GetShaderIndex("Broken"), -1); // not cached: the next request tries again
}

TEST_F(ShaderManager, TraceTextIsNeverAFormat)
{
    log.Clear();
    // If this text were used as a format, %s would read and %n would write through arguments that
    // were never passed. The log must show it character for character.
    ASSERT_EQ(manager->ExecuteBuffer("ShaderTrace('100%s %n done')"), 1);
    EXPECT_NE(log.Text().find("OUTPUT FROM SHADER: 100%s %n done"), std::string::npos) << log.Text();
}

TEST_F(ShaderManager, AnimationTimeWraps)
{
    manager->SetAnimateTime(7199.5f);
    // 7199.5 + 1 passes 7200, and the 0.5 left over is kept, so the animation doesn't lose time at
    // the wrap.
    manager->Animate(1.0f);
    EXPECT_FLOAT_EQ(manager->GetAnimateTime(), 0.5f);
}
} // namespace

namespace
{
using ShaderManagerExtras = test::ShaderManagerTest;

TEST_F(ShaderManagerExtras, BspCopiesFollowTheirSource)
{
    const int index = Load("Floor", "LightMap(); BeginStage(); Texture('textures/Light.tga'); EndStage();");
    ASSERT_GE(index, 0);
    // The first call makes the copy and links it to the source. The second finds the link and
    // returns the same slot, so a source has at most one copy.
    const int copy = manager->DuplicateBspShader(index);
    ASSERT_GE(copy, 0);
    EXPECT_EQ(manager->DuplicateBspShader(index), copy);
    cShader* duplicate = manager->GetShader(copy);
    EXPECT_STREQ(duplicate->GetName(), "Floor_duplicate_bsp");
    EXPECT_EQ(duplicate->GetFlags(), unsigned{SHADER_FLAG_BSP_COPY});
    // The copy gets a blend of its own, so it blends with the frame while its source, checked
    // next, still doesn't.
    EXPECT_TRUE(duplicate->GetBlend() & SHADER_BLENDS_FRAME); // from the blend that replaced the script's
    EXPECT_FALSE(manager->GetShader(index)->GetBlend() & SHADER_BLENDS_FRAME);
    EXPECT_EQ(manager->GetNumShaders(), 2);

    // The rebuilt source must keep its link to the copy. Losing it would leave the copy without an
    // owner and make the next request create another.
    manager->ReloadShader(index);
    EXPECT_EQ(manager->GetShader(index)->GetDuplicateModelShader(), copy);
    EXPECT_STREQ(manager->GetShaderName(copy), "Floor_duplicate_bsp");
    EXPECT_EQ(manager->GetNumShaders(), 2);
    // One delete of the source also frees the copy, even though the copy was requested twice:
    // those requests add no references to the source.
    manager->DeleteShader(index);
    EXPECT_EQ(manager->GetShader(copy), nullptr);
    EXPECT_EQ(manager->GetNumShaders(), 0);
    EXPECT_EQ(textures.GetNumTextures(), 0);
}

// A reload whose script now fails leaves the old shader, its copy and its references in place:
// an emptied slot would be handed to the next shader and destroyed by the old holder's delete.
TEST_F(ShaderManagerExtras, AFailedReloadKeepsTheShaderInItsSlot)
{
    const int index = Load("Floor", "BeginStage(); Texture('textures/Light.tga'); EndStage();");
    ASSERT_GE(index, 0);
    // The second reference shows below that a failed reload doesn't reset the count.
    EXPECT_EQ(manager->LoadShader("Floor"), index);
    const int copy = manager->DuplicateBspShader(index);
    cShader* const before = manager->GetShader(index);
    // Replaces the script function with one that never reaches EndShader, so the coming reload
    // can't finish a shader.
    manager->ExecuteBuffer("function Floor() BeginShader(); end");
    log.Clear();
    manager->ReloadShader(index);
    EXPECT_NE(log.Text().find("Couldn't load shader 'Floor'"), std::string::npos) << log.Text();
    // The same pointer means that the old object was kept, not rebuilt, so pointers held by others
    // stay valid.
    EXPECT_EQ(manager->GetShader(index), before);
    EXPECT_EQ(before->GetRef(), 2);
    EXPECT_EQ(before->GetDuplicateModelShader(), copy);
    EXPECT_STREQ(manager->GetShaderName(copy), "Floor_duplicate_bsp");
    EXPECT_EQ(manager->GetNumShaders(), 2);

    // The slot is still taken, so the new shader has to go elsewhere.
    const int other = Load("Other", "BeginStage(); Texture('textures/Other.tga'); EndStage();");
    EXPECT_NE(other, index);
    manager->DeleteShader(index);
    // The second delete matches the second load and frees the shader with its copy. The other
    // shader must survive both deletes.
    manager->DeleteShader(index);
    EXPECT_EQ(manager->GetShader(index), nullptr);
    EXPECT_EQ(manager->GetShader(copy), nullptr);
    ASSERT_NE(manager->GetShader(other), nullptr);
    EXPECT_STREQ(manager->GetShaderName(other), "Other");
    manager->DeleteShader(other);
    EXPECT_EQ(manager->GetNumShaders(), 0);
    EXPECT_EQ(textures.GetNumTextures(), 0);
}

TEST_F(ShaderManagerExtras, ProjectiveTexturesAndMatrix)
{
    m4x4 projection = i4x4;
    // The one element that differs from identity, used to recognise this matrix when it is read
    // back through the stage.
    projection[3][0] = 0.5f;
    manager->SetProjectiveMatrix(projection);
    tRenderCapability caps{};
    // SetCaps replaces the whole record, so the value set by the fixture has to be repeated here.
    caps.word[42] = 2;
    caps.word[31 + SHADER_MODULATE] = 1; // so that both stages share one pass
    device.SetCaps(caps);
    // The path starts with a backslash and uses lower case, yet finds textures/Light.tga. The
    // returned number is an index into the custom textures, not a texture index;
    // GetCustomTextureIndex converts it.
    const int light = manager->AddCustomTexture(CUSTOM_TEXTURE_PROJECTIVE, "\\textures\\light.tga");
    ASSERT_EQ(light, 0);
    const int index =
        Load("Lit", "UseProjective(); BeginStage(); Texture('textures/DefaultTexture.tga'); EndStage();");
    ASSERT_GE(index, 0);
    cShader* shader = manager->GetShader(index);
    ASSERT_EQ(shader->GetNumPasses(), 1);
    // One stage comes from the script and the second is the projective one added by UseProjective.
    ASSERT_EQ(shader->GetPass(0)->GetNumStages(), 2);
    // Held by reference up to the delete below, so the later checks see the shader change in place
    // without a reload.
    const cShaderStage& projective = *shader->GetPass(0)->GetStage(1);
    EXPECT_EQ(projective.GetMappingSource(), SHADER_WORLD_POS);
    EXPECT_EQ(projective.GetTexture(0), manager->GetCustomTextureIndex(light));
    // The cast is unchecked and holds only because a projective stage carries a texture matrix
    // deformation in its first place.
    auto* matrix = static_cast<cShaderTextureDeformationTextureMatrix*>(projective.GetTextureDeformation(0));
    EXPECT_FLOAT_EQ(matrix->GetMat()[3][0], 0.5f); // the manager's matrix, not the stage's own
    EXPECT_EQ(manager->IsCustomTextureShader(index, CUSTOM_TEXTURE_PROJECTIVE), 1);
    EXPECT_EQ(manager->IsCustomTextureShader(index, 7), 0);

    const int other = manager->AddCustomTexture(CUSTOM_TEXTURE_PROJECTIVE, "textures/Other.tga");
    EXPECT_EQ(manager->FindCustomTexture(CUSTOM_TEXTURE_PROJECTIVE, 1), other);
    EXPECT_EQ(manager->FindCustomTexture(CUSTOM_TEXTURE_PROJECTIVE, 5), light); // fewer: the first
    EXPECT_EQ(manager->FindCustomTexture(9, 0), -1);
    // The 1 counts among the projective textures, as in FindCustomTexture above, so it selects the
    // second one added.
    manager->SetProjectiveTexture(index, 1);
    EXPECT_EQ(projective.GetTexture(0), manager->GetCustomTextureIndex(other));
    projection[3][0] = 0.25f;
    manager->SetProjectiveMatrix(projection);
    // Read through the pointer taken earlier: the shader follows the manager's new matrix at once.
    EXPECT_FLOAT_EQ(matrix->GetMat()[3][0], 0.25f);

    manager->ClearCustomTextures(0);
    EXPECT_EQ(manager->GetNumCustomTextures(), 0);
    EXPECT_EQ(projective.GetTexture(0), -1); // every shader lets go of a freed custom texture
    // A file that can't be found yields -1.
    EXPECT_EQ(manager->AddCustomTexture(CUSTOM_TEXTURE_PROJECTIVE, "textures/missing.tga"), -1);
    manager->DeleteShader(index);
    EXPECT_EQ(textures.GetNumTextures(), 0);
}

TEST_F(ShaderManagerExtras, ColoursOfPassesAndMaterial)
{
    const int index =
        Load("Paint", "BeginStage(); Texture('textures/Light.tga'); ColorGen(SHADER_VERTEX_COLOR); "
                      "MaterialDiffuse(1, 1, 1, 1); EndStage();");
    ASSERT_GE(index, 0);
    // After the pass number the order is alpha, red, green, blue. The values differ so that a
    // swapped pair would show.
    manager->SetDiffuse(index, 0, 0.5f, 0.25f, 0.75f, 1.0f);
    float a = 0, r = 0, g = 0, b = 0;
    manager->GetDiffuse(index, 0, a, r, g, b);
    EXPECT_EQ((std::vector<float>{a, r, g, b}), (std::vector<float>{0.5f, 0.25f, 0.75f, 1.0f}));
    // Setting the colour of a pass also reaches the material, which the script had set to 1
    // throughout.
    EXPECT_FLOAT_EQ(manager->GetMatDiffuse(index).g, 0.75f);
    manager->SetAlpha(index, 0.125f, 0);
    EXPECT_FLOAT_EQ(manager->GetAlpha(index, 0), 0.125f);
    // Asking for a missing pass gives full opacity, whereas GetDiffuse leaves its outputs
    // untouched. Callers of the latter must set their variables beforehand, as the -1 does here.
    EXPECT_FLOAT_EQ(manager->GetAlpha(index, 3), 1.0f); // no such pass
    a = -1;
    manager->GetDiffuse(index, 3, a, r, g, b);
    EXPECT_EQ(a, -1); // left unchanged
    // This overload takes no pass number, and in tColor alpha comes last, so 0.4 is the value that
    // pass 0 must report.
    manager->SetDiffuse(index, tColor{0.1f, 0.2f, 0.3f, 0.4f});
    EXPECT_FLOAT_EQ(manager->GetAlpha(index, 0), 0.4f);
}

TEST_F(ShaderManagerExtras, ScriptCallsAndDeclaredFunctionNames)
{
    const int before = manager->GetNumFunctionNames();
    // Of these five definitions only NoArgs enters the name list. Functions with parameters are
    // left out, the spaces around the brackets don't matter, and the second NoArgs is not listed
    // again.
    ASSERT_EQ(manager->ExecuteBuffer("function NoArgs ( ) end\nfunction WithArg(x) end\n"
                                     "function Sum(a, b) Total = a + b end\n"
                                     "function Join(a, b) Joined = a .. b end\nfunction NoArgs() end"),
              1);
    ASSERT_EQ(manager->GetNumFunctionNames(), before + 1);
    EXPECT_STREQ(manager->GetFunctionName(before), "NoArgs");
    bool builtIn = false;
    // The built-in functions are listed ahead of those a script declares, so the search ends at
    // the old count.
    for (int i = 0; i < before; ++i)
        builtIn = builtIn || std::string(manager->GetFunctionName(i)) == "DefaultBSPShader";
    EXPECT_TRUE(builtIn);

    // This form takes the argument count and then the numbers. A float passed this way is promoted
    // to double, so 1.5f and 2.25 can be mixed.
    EXPECT_EQ(manager->CallScriptFunction("Sum", 2, 1.5f, 2.25), 1);
    EXPECT_EQ(Global("Total"), 3.75);
    float x = 4, y = 5;
    // This form takes pointers and stops at a null one. The cast gives that null the pointer type
    // of the list; leaving it out would let the call read past its arguments.
    EXPECT_EQ(manager->CallScriptFunction("Sum", &x, &y, static_cast<float*>(nullptr)), 1);
    EXPECT_EQ(Global("Total"), 9.0);
    EXPECT_EQ(manager->CallScriptFunction("Join", "ab", "cd", static_cast<const char*>(nullptr)), 1);
    lua_getglobal(manager->GetLuaState(), "Joined");
    EXPECT_STREQ(lua_tostring(manager->GetLuaState(), -1), "abcd");
    // Takes the string off again so that the shared Lua stack keeps its height.
    lua_pop(manager->GetLuaState(), 1);
    EXPECT_EQ(manager->CallScriptFunction("Missing", 0, 0.0f), 0);
    // In this mode declared functions are no longer added to the list. Later has no parameters and
    // would otherwise be counted.
    manager->SetAppGame(1);
    manager->ExecuteBuffer("function Later() end");
    EXPECT_EQ(manager->GetNumFunctionNames(), before + 1);
}

TEST_F(ShaderManagerExtras, ResetBlockRebuildsShadersInTheirSlots)
{
    ASSERT_GE(manager->AddCustomTexture(CUSTOM_TEXTURE_PROJECTIVE, "textures/Other.tga"), 0);
    Load("First", "BeginStage(); Texture('textures/Light.tga'); EndStage();");
    const int paint =
        Load("Paint", "BeginStage(); Texture('textures/Light.tga'); ColorGen(SHADER_VERTEX_COLOR); "
                      "EndStage();");
    // A second reference, which the block has to carry across the reset.
    manager->LoadShader("Paint");
    const int copy = manager->DuplicateBspShader(paint);
    // The first shader sits in slot 0. With that slot empty, a restore that packed the shaders
    // together would change the index of Paint and fail below.
    manager->DeleteShader(0); // leaves a gap below
    // The parameter and the colour are set at run time and are not in the script, so running the
    // script again can't bring them back; they must come from the block.
    manager->GetShader(paint)->SetParam(0.5f);
    manager->SetDiffuse(paint, 0, 0.5f, 0.25f, 0.75f, 1.0f);

    // The size depends on the manager's current content, so nothing may be added or removed
    // between asking for it and filling the block.
    std::vector<unsigned char> block(manager->GetPrecacheSize());
    manager->Precache(block.data());
    // Removes the shaders whatever their reference counts; Paint still had two.
    manager->DeleteAll();
    ASSERT_EQ(manager->GetNumShaders(), 0);
    manager->Restore(block.data(), static_cast<unsigned>(block.size()));

    ASSERT_NE(manager->GetShader(paint), nullptr);
    EXPECT_EQ(manager->GetShader(0), nullptr);
    EXPECT_EQ(manager->GetShader(paint)->GetRef(), 2);
    EXPECT_EQ(manager->GetShader(paint)->GetParam(), 0.5f);
    // The copy returns to its own old slot, and the link between the two holds again.
    EXPECT_EQ(manager->GetShader(paint)->GetDuplicateModelShader(), copy);
    EXPECT_STREQ(manager->GetShaderName(copy), "Paint_duplicate_bsp");
    EXPECT_EQ(manager->GetNumShaders(), 2);
    EXPECT_FLOAT_EQ(manager->GetAlpha(paint, 0), 0.5f);
    // The custom texture is there once, so the restore doesn't leave a second entry.
    EXPECT_EQ(manager->GetNumCustomTextures(), 1);
    EXPECT_EQ(manager->GetCustomTextureType(0), CUSTOM_TEXTURE_PROJECTIVE);

    // A block cut short restores what it holds and says so.
    std::vector<unsigned char> again(manager->GetPrecacheSize());
    manager->Precache(again.data());
    manager->DeleteAll();
    log.Clear();
    // The length passed is three bytes short, so the restore must go by that length rather than by
    // what the data promises.
    manager->Restore(again.data(), static_cast<unsigned>(again.size() - 3));
    EXPECT_NE(log.Text().find("Shader reset block ends early"), std::string::npos) << log.Text();
    manager->DeleteAll();
}

TEST_F(ShaderManagerExtras, OtherModulesReachShadersThroughTheLink)
{
    // The link is static and works through the manager that the fixture published, so it shares
    // slots and references with direct calls.
    const int index = tRenderShaderLink::LoadShader("DefaultMESHShader");
    ASSERT_GE(index, 0);
    log.Clear();
    manager->FastReport();
    EXPECT_NE(log.Text().find("Shader Name \"'DefaultMESHShader'\". Reference 1"), std::string::npos);
    EXPECT_NE(log.Text().find("Shaders count 1"), std::string::npos);
    // Drops the single reference reported above, which empties the manager.
    tRenderShaderLink::DeleteShader(index);
    EXPECT_EQ(manager->GetNumShaders(), 0);
    for (const char* name : {"LineShader", "ZMaskShader", "DefaultSkyShader",
                             "LightEngine_DynamicLightsDecalShader", "LightEngine_DynamicRenderIntoShadow"})
    {
        // No script has been run in this test, so these names must come from the manager's
        // built-in functions. Each shader is deleted before the next is loaded.
        const int builtIn = manager->LoadShader(name);
        EXPECT_GE(builtIn, 0) << name;
        manager->DeleteShader(builtIn);
    }
}
} // namespace
