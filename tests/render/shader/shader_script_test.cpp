// Shader scripts written here, loaded from a mounted folder and run in a state with the
// description functions: what each fills, what validation keeps, and the errors scripts get.
#include "quorblet/lua_engine.h"
#include "quorblet/shader.h"
#include "quorblet/shader_blend.h"
#include "quorblet/shader_function.h"
#include "quorblet/shader_function_manager.h"
#include "quorblet/shader_interface.h"
#include "quorblet/shader_pass.h"
#include "quorblet/texture_manager.h"

#include "render/recording_render.h"
#include "support/test_support.h"
#include "support/tga_bytes.h"
#include "support/vfs_fixture.h"
#include "support/vfs_tree.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{
// Gives scripts an environment without a shader manager. Run stops at the description a script
// fills, for tests of the script functions and of validation; Compile carries on to a finished
// shader, for tests of passes and drawing data.
class ShaderScript : public test::VfsTest
{
protected:
    // The base fixture comes first because Mount needs it. The engine reaches the device and the
    // managers through globals, so these are set before any script can run.
    void SetUp() override
    {
        VfsTest::SetUp();
        Mount(dir.Path());
        tRenderParam params{};
        for (int32_t& word : params.word)
            word = 1;
        device.SetParams(params);
        render = &device;
        textureManager = &textures;
        cShader::SetFunctionManager(&functions);
        L = lua_open(256, "ShaderManager");
        // Registers the description functions in this Lua state. Without it a script's first call,
        // BeginShader, would be an error.
        cShaderInterfaceScript::ExportLoadingFuctions(L);
        // Only these two textures exist. Tests use 'textures/missing.tga' for a file that cannot
        // be found, so it must not be added here.
        for (const char* name : {"textures/stone.tga", "textures/moss.tga"})
            WriteFile(name, test::EncodeTga({0xFF808080u}, 1, 1, {2, 32, 0x20}));
    }
    // A script that stopped early leaves the static load instance pointing at a description, so it
    // is cleared here along with the globals. All of them refer to objects that die with the
    // fixture.
    void TearDown() override
    {
        lua_close(L);
        cShaderInterfaceScript::SetLoadInstance(nullptr, nullptr);
        cShader::SetFunctionManager(nullptr);
        textureManager = nullptr;
        render = nullptr;
        VfsTest::TearDown();
    }

    void WriteFile(const std::string& name, const std::string& bytes)
    {
        test::WriteTree(dir.Path(), {{name, bytes}});
    }

    // Writes the body as the function of a script file, runs the file and then the function into
    // a fresh description; true when the script reached EndShader.
    bool Run(const std::string& body, const char* name = "TestShader")
    {
        const std::string path = std::string("shaders/") + name + ".lua";
        WriteFile(path, std::string("function ") + name + "()\n" + body + "\nend\n");
        // Running the file only defines the global function; nothing is described until lua_call
        // below.
        EXPECT_EQ(EngLuaExecuteScript(L, path.c_str()), 1);
        // Assigning destroys the description of the previous Run. If that script failed, the
        // static load instance still points at it, so SetLoadInstance has to follow before any
        // description function is called.
        description = std::make_unique<cShaderInterfaceScript>();
        cShaderInterfaceScript::SetLoadInstance(description.get(), name);
        lua_getglobal(L, name);
        lua_call(L, 0, 0);
        // EndShader clears the load instance. A script that stops with an error never gets there,
        // so a pointer that is still set means failure.
        return cShaderInterfaceScript::GetLoadInstance() == nullptr;
    }

    // Runs the script into a new shader and compiles it under a device of maxStages stages that
    // combines the given operations.
    cShader* Compile(const std::string& body, int maxStages, std::initializer_list<int> operations)
    {
        // Starts from all zeros, so an operation the caller does not list counts as unsupported.
        // The flag of an operation is at word 31 plus its value, which means the SHADER_ constants
        // index this table directly.
        tRenderCapability caps{};
        caps.word[42] = maxStages;
        for (int op : operations)
            caps.word[31 + op] = 1;
        // Comes before the shader is processed, since how stages are packed into passes depends on
        // these capabilities.
        device.SetCaps(caps);
        // The caller owns the shader and must call Destroy on it; the texture and function counts
        // checked at the end of tests include what it holds.
        cShader* shader = cShader::m_pInstanceFunction();
        shader->SetName("TestShader");
        WriteFile("shaders/TestShader.lua", "function TestShader()\n" + body + "\nend\n");
        EXPECT_EQ(EngLuaExecuteScript(L, "shaders/TestShader.lua"), 1);
        // The script fills the shader's own description, not the fixture's member, so Stage()
        // cannot be used to look at the result of Compile.
        cShaderInterfaceScript::SetLoadInstance(shader->GetInterfaceScript(), "TestShader");
        lua_getglobal(L, "TestShader");
        lua_call(L, 0, 0);
        EXPECT_EQ(cShaderInterfaceScript::GetLoadInstance(), nullptr);
        // The description is processed first and compiled second. Afterwards the shader no longer
        // has an interface script, so its contents can be checked only through the passes.
        shader->ProcessInterfaceStates();
        shader->Compile();
        return shader;
    }

    // Each pass of a group as its stage count, then its blend operation or "-" for none.
    static std::string Layout(const cShader& shader, int group)
    {
        // For example "2- 1:3" means a first pass of two stages without a blend, then a pass of
        // one stage whose blend operation is 3. A group without passes gives an empty string.
        std::string layout;
        for (int p = 0; p < shader.GetNumPasses(group); ++p)
        {
            const cShaderPass& pass = *shader.GetPass(group, p);
            layout += (layout.empty() ? "" : " ") + std::to_string(pass.GetNumStages());
            layout += pass.GetBlend() ? ":" + std::to_string(pass.GetBlend()->GetOperation()) : "-";
        }
        return layout;
    }

    // Looks into the description of the latest Run. at() throws on a bad index, which fails the
    // test instead of reading past the end. Validation removes stages and passes, so an index can
    // mean another stage after CheckValidation.
    cShaderInterfaceStage& Stage(size_t pass, size_t stage)
    {
        return *description->passes.at(pass)->stages.at(stage);
    }

    // The engine's globals point at these three objects between SetUp and TearDown.
    test::cRecordingRender device;
    cTextureManager textures;
    cShaderFunctionManager functions;
    lua_State* L = nullptr;
    // Holds the result of the latest Run only and is replaced by the next one. It is null until
    // the first Run.
    std::unique_ptr<cShaderInterfaceScript> description;
};

TEST_F(ShaderScript, PassesOpenAndCloseAsTheScriptSays)
{
    // BeginShader opens a pass by itself, so there is one although the script asks for none. It
    // has no stages, and validation refuses the shader with 0.
    ASSERT_TRUE(Run("BeginShader(); EndShader();"));
    EXPECT_EQ(description->passes.size(), 1u);
    EXPECT_EQ(description->CheckValidation(), 0);

    ASSERT_TRUE(Run("BeginShader(); BeginPass(); BeginStage(); Texture('textures/stone.tga'); EndStage(); "
                    "EndPass(); EndShader();"));
    // BeginPass takes over the pass that BeginShader opened while it is still empty. Without that
    // the count would be 2, with an empty pass in front.
    EXPECT_EQ(description->passes.size(), 1u);

    ASSERT_TRUE(
        Run("BeginShader(); BeginPass(); BeginStage(); Texture('textures/stone.tga'); EndStage(); "
            "EndPass(); BeginPass(); BeginStage(); Texture('textures/moss.tga'); EndStage(); EndPass(); "
            "EndShader();"));
    // Here the first pass has a stage when the second BeginPass arrives, so a new pass is added.
    ASSERT_EQ(description->passes.size(), 2u);
    EXPECT_EQ(description->CheckValidation(), 1);
    ASSERT_EQ(description->passes.size(), 1u); // the opaque second pass covers the first
    EXPECT_EQ(Stage(0, 0).texture->textures[0].name, "TEXTURES/MOSS.TGA");
}

TEST_F(ShaderScript, ValidationDropsWhatCannotDraw)
{
    // Four stages: stone, the missing file, the bump stage and an opaque stone. Losing the second
    // leaves three and moves the bump stage from index 2 to index 1.
    ASSERT_TRUE(Run(R"(BeginShader();
        BeginStage(); Texture('textures/stone.tga'); EndStage();
        BeginStage(); Texture('textures/missing.tga'); StageOp(SHADER_ADD); EndStage();
        BeginStage(); Texture('textures/moss.tga'); StageOp(SHADER_ENVBUMP); EndStage();
        BeginStage(); Texture('textures/stone.tga'); EndStage();
        EndShader();)"));
    ASSERT_EQ(description->CheckValidation(), 1);
    // The missing texture's stage goes; the last opaque stage follows a bump, which needs them.
    ASSERT_EQ(description->passes[0]->stages.size(), 3u);
    EXPECT_EQ(Stage(0, 1).operation, SHADER_ENVBUMP);

    // The same opaque ending as before but with no bump stage ahead of it, so now the first two
    // stages are dropped.
    ASSERT_TRUE(Run(R"(BeginShader();
        BeginStage(); Texture('textures/stone.tga'); EndStage();
        BeginStage(); Texture('textures/moss.tga'); StageOp(SHADER_ADD); EndStage();
        BeginStage(); Texture('textures/moss.tga'); EndStage();
        EndShader();)"));
    ASSERT_EQ(description->CheckValidation(), 1);
    ASSERT_EQ(description->passes[0]->stages.size(), 1u); // an opaque stage covers those before it

    // The texture is present and the stage is sound; the depth test that never passes is the only
    // reason for the refusal.
    ASSERT_TRUE(Run("BeginShader(); ZFunc(SHADER_NEVER); BeginStage(); Texture('textures/stone.tga'); "
                    "EndStage(); EndShader();"));
    EXPECT_EQ(description->CheckValidation(), 0);
}

TEST_F(ShaderScript, StageFunctionsFillTheStage)
{
    // In this raw string Lua receives the doubled backslashes and reduces them to single ones. The
    // stored name then has forward slashes, upper case letters and no leading separator.
    ASSERT_TRUE(Run(R"(BeginShader(); BeginStage();
        Texture('\\Textures\\Stone.tga', '* Type: TargetTexture Format: CubeMap Name: a b c d e f Width: 64');
        VoidTexture(64, 32); VoidTexture(64, 32);
        AddressMode(SHADER_CLAMP, SHADER_WRAP);
        MaterialDiffuse(1, 0.5, 'SIN', 0, 1, 0, 1, 1);
        TextureAnimationIndex('KEYFRAME', 2, 0, 0, 1, 1);
        ColorGen(SHADER_VERTEX_COLOR + SHADER_CUSTOM);
        MappingSource(SHADER_ENV); StageOp(SHADER_DETAILOP);
        EndStage(); EndShader();)"));
    const cShaderInterfaceStage& stage = Stage(0, 0);
    const auto& records = stage.texture->textures;
    // One record for each of the two Texture arguments and for each of the two VoidTexture calls,
    // in script order.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].name, "TEXTURES/STONE.TGA");
    // A name in a description may contain spaces: it runs on to the next keyword, here Width:, and
    // each word is stored with a space after it, including the last.
    EXPECT_EQ(records[1].name, "A B C D E F ");
    EXPECT_EQ(records[1].flags & (TEXTURE_CUBE | TEXTURE_TARGET), unsigned{TEXTURE_CUBE | TEXTURE_TARGET});
    EXPECT_EQ(records[1].width, 64);
    // -1 marks a size the description does not give; only Width was named.
    EXPECT_EQ(records[1].height, -1);
    // The counter behind the names is the process's: consecutive numbers, from wherever it stands.
    const std::string voidName = "DEFAULTVOIDTEXTURE";
    // rfind with position 0 tests for a prefix. It is fatal because std::stoi below throws if no
    // number follows.
    ASSERT_EQ(records[2].name.rfind(voidName, 0), 0u) << records[2].name;
    const int first = std::stoi(records[2].name.substr(voidName.size()));
    EXPECT_EQ(records[3].name, voidName + std::to_string(first + 1));
    EXPECT_EQ(records[3].height, 32);
    EXPECT_EQ(records[3].loadingSource, TEXTURE_SOURCE_EMPTY);
    EXPECT_TRUE(records[0].flags & TEXTURE_MIPMAP);
    // The script gives two modes, yet all three entries are set.
    EXPECT_EQ(stage.texture->addressModes, (std::array<int, 3>{SHADER_CLAMP, SHADER_WRAP, SHADER_CLAMP}));
    EXPECT_EQ(description->state.flags & 0x40, 0u);
    // A plain number fills one component, while a name takes the numbers that belong to it. The
    // eight arguments are read as 1, then 0.5, then SIN with 0, 1, 0, 1, then 1, which makes four
    // components.
    EXPECT_EQ(stage.colorGen->functions[1].values, std::vector<float>{0.5f});
    EXPECT_EQ(stage.colorGen->functions[2].name, "SIN");
    EXPECT_EQ(stage.colorGen->functions[2].values, (std::vector<float>{0, 1, 0, 1}));
    EXPECT_EQ(stage.colorGen->functions[3].values, std::vector<float>{1});
    EXPECT_EQ(stage.colorGen->kind, unsigned{SHADER_VERTEX_COLOR | SHADER_CUSTOM});
    // The 2 is the number of keys and is not stored. Two keys of two values each leave the four
    // numbers 0, 0, 1, 1.
    EXPECT_EQ(stage.texture->animationIndex.values, (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(stage.flags, 0x30u);
}

TEST_F(ShaderScript, ContextAndCountErrorsAreLoggedAndIgnored)
{
    // Covers calls outside their block, wrong argument counts, numbers out of range and unknown
    // function names. In the 'SIN' case five arguments satisfy the minimum of four, but SIN takes
    // all four numbers for itself, so the other three components get nothing. EndPass() closes the
    // pass BeginShader opened, leaving BeginStage without a place to go.
    const struct
    {
        const char* body;
        const char* logged;
    } cases[] = {
        {"AddressMode(SHADER_CLAMP);", "Function was called outside a BeginStage()..EndStage()"},
        {"BeginStage(); MaterialDiffuse(1, 1, 1); EndStage();",
         "Invalid parameters in function 'MaterialDiffuse' (4(expected) '>=' 3(recived)) from shader "
         "'TestShader'"},
        {"BeginStage(); AddressMode(1, 1, 1, 1); EndStage();", "(3(expected) '<=' 4(recived))"},
        {"BeginStage(); MaterialDiffuse('SIN', 1, 1, 1, 1); EndStage();",
         "'Less parameters' in function 'MaterialDiffuse'"},
        {"EndVertexDef(); DefFunc(0, 1);",
         "Function was not called inside BeginVertexDef()...EndVertexDef()"},
        {"DefFunc(7, 1);", "'Component out of range' in function 'DefFunc'"},
        {"DefOp(-1, SHADER_ADD);", "'Component out of range' in function 'DefOp'"},
        {"BeginPipeline('Prelit'); DrawingState(-2, 1);", "out of range' in function 'DrawingState'"},
        {"BeginPipeline('Prelit'); SetParam(100000, 1);", "out of range' in function 'SetParam'"},
        {"EndPass(); BeginStage();", "Function was called outside a pass or a pipeline"},
        {"EndBlend(); SrcBlend(SHADER_ONE);", "Function was not called inside BeginBlend()...EndBlend()"},
        {"BeginStage(); TextureAnimationIndex('Wobble', 1, 2); EndStage();",
         "Unknown shader function: 'Wobble'"},
        {"BeginPipeline('Prelit'); SetParam(0, 'VECTOR', 'NoSuch', 1);", "Unknown shader function: 'NoSuch'"},
    };
    // Owning strings, because the two long-name cases are built at run time and would not outlive
    // a table of plain pointers.
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto& c : cases)
        all.emplace_back(c.body, c.logged);
    all.emplace_back("BeginPipeline('" + std::string(200, 'P') + "');", "'Pipeline name too long'");
    all.emplace_back("BeginStage(); Texture('" + std::string(1100, 'T') + "'); EndStage();",
                     "'Texture name too long'");
    for (const auto& [body, logged] : all)
    {
        const struct
        {
            // Points into the strings of the current pair, which stay valid because the vector is
            // not changed inside the loop.
            const char* body;
            const char* logged;
        } c{body.c_str(), logged.c_str()};
        log.Clear();
        // True is the point here: the wrong call is logged and skipped, and the script goes on to
        // EndShader.
        EXPECT_TRUE(Run(std::string("BeginShader(); ") + c.body + " EndShader();")) << c.body;
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << c.body << "\n" << log.Text();
    }
}

TEST_F(ShaderScript, ScriptErrorsNameTheShaderAndTheLine)
{
    log.Clear();
    // The call to an undefined function aborts the script, so EndShader does not run and Run
    // returns false, unlike the logged mistakes in the previous test.
    EXPECT_FALSE(Run("BeginShader();\nBeginStage();\nCallsNothing();\nEndShader();", "Broken"));
    EXPECT_NE(log.Text().find("from shader 'Broken'"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("4"), std::string::npos) << log.Text(); // the failing line of the file

    log.Clear();
    EXPECT_FALSE(Run("BeginShader(); BeginPipeline(nil); EndShader();", "NoName"));
    // The nil name is rejected before a pipeline description is created, so nothing half-built
    // remains.
    EXPECT_EQ(description->pipeline, nullptr);
    EXPECT_NE(log.Text().find("Shader error"), std::string::npos) << log.Text();
}

// Numbers that are not finite or do not fit the integer they set are refused with a script-error
// line and leave the description as it was.
TEST_F(ShaderScript, NumbersThatDoNotFitAreRefused)
{
    using tUntouched = bool (*)(const cShaderInterfaceScript&);
    // The lambdas capture nothing, which lets them convert to the function pointer type stored in
    // the table. Each compares against the defaults of a fresh description.
    const auto state = [](const cShaderInterfaceScript& d)
    { return d.state.material == 0 && d.state.userFlags == 0; };
    const auto pass = [](const cShaderInterfaceScript& d) { return d.passes[0]->culling == SHADER_CCW; };
    const auto stage = [](const cShaderInterfaceScript& d)
    {
        const cShaderInterfaceStage& s = *d.passes[0]->stages[0];
        // An animation index may hold up to one value without having been set. A call that went
        // through would have stored four, from its two pairs.
        return s.colorGen->kind == 0 && s.texture->animationIndex.values.size() < 2 && s.operation == 0;
    };
    // Dereferences the deformation, so it suits only bodies that call BeginVertexDef.
    const auto deformation = [](const cShaderInterfaceScript& d)
    {
        for (int c = 0; c < SHADER_COMPONENT_COUNT; ++c)
            if (!d.vertexDeformation->functions[c].empty() || !d.vertexDeformation->operations[c].empty())
                return false;
        return true;
    };
    // The lists must still be empty, not just hold defaults: an accepted DrawingState(n, ...)
    // extends the list up to n, so even a filler entry would show that the call had an effect.
    const auto pipeline = [](const cShaderInterfaceScript& d)
    { return d.pipeline->states.empty() && d.pipeline->functions.empty(); };
    // 0/0 is not a number, 1/0 is infinite, and 1e30 is finite but too large for an integer. The
    // count 1.5e9 fits a 32-bit integer, but at two values per key it would mean 3e9 values,
    // beyond 2147483647, so it is refused as well.
    const struct
    {
        const char* body;
        const char* logged;
        tUntouched untouched;
    } cases[] = {
        {"Material(0/0);", "'Number out of range' in function 'Material'", state},
        {"Material(1e30);", "'Number out of range' in function 'Material'", state},
        {"UserFlags(-1e30);", "'Number out of range' in function 'UserFlags'", state},
        {"UserFlags(1/0);", "'Number out of range' in function 'UserFlags'", state},
        {"Cull(0/0);", "'Number out of range' in function 'Cull'", pass},
        {"BeginStage(); ColorGen(-1/0); EndStage();", "in function 'ColorGen'", stage},
        {"BeginStage(); StageOp(0/0); EndStage();", "in function 'StageOp'", stage},
        {"BeginStage(); TextureAnimationIndex('KEYFRAME', 1.5e9, 0, 0, 1, 1); EndStage();",
         "'Key count out of range' in function 'TextureAnimationIndex'", stage},
        {"BeginStage(); TextureAnimationIndex('TABLE', 1e30, 0, 0, 1, 1); EndStage();",
         "'Key count out of range'", stage},
        {"BeginStage(); TextureAnimationIndex('KEYFRAME', 0/0, 0, 0, 1, 1); EndStage();",
         "'Key count out of range'", stage},
        {"BeginVertexDef(); DefOp(SHADER_COMPONENT_Y, 0/0); EndVertexDef();", "in function 'DefOp'",
         deformation},
        {"BeginVertexDef(); DefFunc(0/0, 1); EndVertexDef();", "in function 'DefFunc'", deformation},
        {"BeginPipeline('Prelit'); DrawingState(1, 0/0); EndPipeline();", "in function 'DrawingState'",
         pipeline},
        {"BeginPipeline('Prelit'); DrawingState(1e10, 1); EndPipeline();", "in function 'DrawingState'",
         pipeline},
        {"BeginPipeline('Prelit'); SetParam(-1/0, 1); EndPipeline();", "in function 'SetParam'", pipeline},
    };
    for (const auto& c : cases)
    {
        log.Clear();
        // Fatal, because the checks below follow pointers that exist only if the script ran
        // through its Begin calls.
        ASSERT_TRUE(Run(std::string("BeginShader(); ") + c.body + " EndShader();")) << c.body;
        EXPECT_NE(log.Text().find(c.logged), std::string::npos) << c.body << "\n" << log.Text();
        EXPECT_TRUE(c.untouched(*description)) << c.body;
    }
}

TEST_F(ShaderScript, PipelineBlocksAndVertexDeformations)
{
    // Inside BeginPipeline the stages belong to the pipeline and not to a pass. The repeated
    // SetParam, DefFunc and DefOp calls show which of them replace and which add up.
    ASSERT_TRUE(Run(R"(BeginShader();
        BeginPipeline('Prelit');
        BeginStage(); Texture('textures/missing.tga'); EndStage();
        BeginStage(); Texture('textures/moss.tga'); EndStage();
        DrawingState(3, 7); SetParam(1, 'SIN', 0, 1); SetParam(2, 0.5); SetParam(2, 0.25);
        EndPipeline();
        BeginVertexDef(); DefFunc(SHADER_COMPONENT_Y, 2); DefFunc(SHADER_COMPONENT_Y, 3);
        DefOp(SHADER_COMPONENT_Y, SHADER_ADD); DefOp(SHADER_COMPONENT_Y, SHADER_ADD); DefOp(SHADER_COMPONENT_Y, 3);
        EndVertexDef();
        EndShader();)"));
    cShaderInterfacePipeline& pipeline = *description->pipeline;
    EXPECT_EQ(pipeline.name, "Prelit");
    // DrawingState(3, 7) extends the list to four entries, and the three skipped ones get the "not
    // set" word.
    EXPECT_EQ(pipeline.states, (std::vector<unsigned>{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 7}));
    // State 4 lies past the end of the list and counts as default, so callers need not compare the
    // number with the size first.
    EXPECT_EQ(pipeline.IsStateSetToDefaultValue(4), 1);
    EXPECT_EQ(pipeline.IsStateSetToDefaultValue(3), 0);
    EXPECT_EQ(pipeline.CheckValidation(), 1);
    // Validation removed the stage with the missing texture, so the moss stage is now first.
    ASSERT_EQ(pipeline.stages.size(), 1u);
    EXPECT_EQ(pipeline.stages[0]->texture->textures[0].name, "TEXTURES/MOSS.TGA");
    EXPECT_EQ(pipeline.functions[1], nullptr); // a SIN with two values is incomplete
    // The second SetParam(2, ...) replaced the first, so 0.25 remains.
    EXPECT_EQ(pipeline.functions[2]->values, std::vector<float>{0.25f});

    // The stages are all in the pipeline and none in a pass, yet the shader is valid. The empty
    // shader at the top of the tests was refused.
    EXPECT_EQ(description->CheckValidation(), 1);
    ASSERT_NE(description->vertexDeformation, nullptr);
    // Two functions need one operation between them. The script gives three, and one is left after
    // validation.
    EXPECT_EQ(description->vertexDeformation->functions[SHADER_COMPONENT_Y].size(), 2u);
    EXPECT_EQ(description->vertexDeformation->operations[SHADER_COMPONENT_Y].size(), 1u);
}
TEST_F(ShaderScript, StagesPackIntoPassesByDeviceCapability)
{
    // Left open so that a case can add StageOp or other calls before EndStage().
    const std::string stone = "BeginStage(); Texture('textures/stone.tga'); ";
    const std::string threeModulated = stone + "EndStage(); " + stone +
                                       "StageOp(SHADER_MODULATE); EndStage(); " + stone +
                                       "StageOp(SHADER_MODULATE); EndStage(); ";
    // With three modulated stages and a limit of two, the first two share a pass and the third
    // gets its own, which multiplies onto the result: "2- 1:3". A limit of four takes them all in
    // one pass. Without the modulate capability no stages can be combined, and there are three
    // passes.
    const struct
    {
        std::string body;
        int maxStages;
        std::initializer_list<int> operations;
        // The two groups differ only where a light map is involved, since group 0 leaves it out.
        const char* group1;
        const char* group0;
        // Says whether the shader as a whole depends on what is already in the frame. "1- 1:3 1:3"
        // gives 0 because its later passes blend with its own opaque first pass, while "1:2"
        // begins by blending. Factors ONE and ZERO amount to source * 1 + frame * 0, plain
        // replacement, so that case reports the alpha test alone.
        unsigned blend;
    } cases[] = {
        {threeModulated, 2, {SHADER_MODULATE}, "2- 1:3", "2- 1:3", 0},
        {threeModulated, 4, {SHADER_MODULATE}, "3-", "3-", 0},
        {threeModulated, 4, {}, "1- 1:3 1:3", "1- 1:3 1:3", 0},
        // With its own blend a pass cannot be split: what does not fit is dropped.
        {"BeginBlend(SHADER_BLEND); EndBlend(); " + threeModulated,
         2,
         {SHADER_MODULATE},
         "2:5",
         "2:5",
         SHADER_BLENDS_FRAME},
        {stone + "StageOp(SHADER_ADD); EndStage();", 2, {}, "1:2", "1:2", SHADER_BLENDS_FRAME},
        // The light map joins as the second stage, and only in drawing group 1.
        {"LightMap(); " + stone + "EndStage();", 2, {SHADER_MODULATE}, "2-", "1-", 0},
        {"LightMap(); " + stone + "EndStage();", 1, {SHADER_MODULATE}, "1- 1:3", "1-", 0},
        {"LightMap();", 2, {}, "1-", "0-", 0}, // group 0 keeps the emptied pass
        {"BeginBlend(SHADER_BLEND + SHADER_ALPHATEST); SrcBlend(SHADER_ONE); DestBlend(SHADER_ZERO); "
         "AlphaCompare(2); EndBlend(); " +
             stone + "EndStage();",
         2,
         {},
         "1:12",
         "1:12",
         SHADER_BLENDS_ALPHA_TEST},
        {"BeginStage(); ColorGen(SHADER_VERTEX_COLOR); EndStage(); " + stone +
             "StageOp(SHADER_ALPHABLEND); EndStage();",
         2,
         {SHADER_ALPHABLEND},
         "1- 1:5",
         "1- 1:5",
         0},
    };
    for (const auto& c : cases)
    {
        cShader* shader = Compile("BeginShader(); " + c.body + " EndShader();", c.maxStages, c.operations);
        // Group 1 is the one drawn with the light map.
        EXPECT_EQ(Layout(*shader, 1), c.group1) << c.body << " / " << c.maxStages;
        EXPECT_EQ(Layout(*shader, 0), c.group0) << c.body << " / " << c.maxStages;
        EXPECT_EQ(shader->GetBlend(), c.blend) << c.body;
        EXPECT_EQ(shader->GetInterfaceScript(), nullptr);
        EXPECT_EQ(shader->GetCompiled(), 1);
        // Needed in each round, because the counts after the loop must come back to zero for all
        // cases together.
        shader->Destroy();
    }
    EXPECT_EQ(textures.GetNumTextures(), 0); // every stage texture was released
    EXPECT_EQ(functions.GetNumFunctions(), 0);
}

TEST_F(ShaderScript, LightMapSlotsAndParameterFunctions)
{
    // 'SINPARAM' takes four numbers and 'PARAM2' takes two, so the remaining numbers are constants
    // for the other components. This leaves one function for each of the two parameters.
    cShader* shader = Compile("BeginShader(); LightMap(); BeginStage(); Texture('textures/stone.tga'); "
                              "MaterialDiffuse(1, 'SINPARAM', 0, 1, 1, 0, 1, 1); ColorGen(SHADER_CUSTOM); "
                              "Translate('PARAM2', 1, 0, 0); EndStage(); EndShader();",
                              2, {SHADER_MODULATE});
    ASSERT_EQ(shader->GetNumLightMapTextures(), 1);
    // INT_MAX means that no light map is assigned yet. The call returns a pointer to the slot
    // itself, so a draw can store its texture there directly.
    EXPECT_EQ(*shader->GetLightMapTexture(0), INT_MAX);
    EXPECT_EQ(shader->GetNumParamFunctions(), 1);
    EXPECT_EQ(shader->GetNumParam2Functions(), 1);
    shader->SetParam2(3.0f);
    // SetParam2 hands the value to the shader and ApplyParam passes it on to the functions that
    // use it, so the check on the function comes after both calls.
    shader->ApplyParam();
    EXPECT_EQ(shader->GetParam2Function(0)->GetParam(), 3.0f);
    *shader->GetLightMapTexture(0) = 5; // a draw's light map, never released by the shader
    shader->Destroy();
    // Destroy must release the parameter functions too, although they are also listed separately
    // in the shader.
    EXPECT_EQ(functions.GetNumFunctions(), 0);
}
} // namespace
