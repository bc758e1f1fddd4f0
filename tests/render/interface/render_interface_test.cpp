// cRenderInterface: the render globals, the check of a configuration against the settings tree,
// creating the device, configuration changes with and without a device reset (every handle of
// every resource kind and its content kept), the failed reset that brings the old settings back,
// the "r_" console variables and whole frames on the device that draws nothing.
#include "quorblet/console.h"
#include "quorblet/light_engine.h"
#include "quorblet/model_manager.h"
#include "quorblet/render.h"
#include "quorblet/render_interface.h"
#include "quorblet/render_pipeline.h"
#include "quorblet/render_pipeline_manager.h"
#include "quorblet/rsd.h"
#include "quorblet/rsd_manager.h"
#include "quorblet/shader.h"
#include "quorblet/shader_manager.h"
#include "quorblet/shader_pass.h"
#include "quorblet/texture_manager.h"

#include "render/device_factory_guard.h"
#include "support/tga_bytes.h"
#include "support/vfs_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace
{
// Exposes the protected check and the device factory.
class cTestInterface : public cRenderInterface
{
public:
    using cRenderInterface::CheckCfg;
    using cRenderInterface::CreateRender;
};

void AddChoices(cRenderItemDesc* option, std::initializer_list<int> values)
{
    for (int value : values)
        option->Add(value, "choice");
}

// One display depth with every option; shadow maps of 64 and 128.
void AddDisplay(cRenderItemDesc* mode, int bits)
{
    cRenderItemDesc* display = mode->Add(bits, "bit");
    AddChoices(display->Add("Triplebuffer"), {0, 1});
    AddChoices(display->Add("Gamma"), {0, 1});
    display->Add("TextureFilter");
    cRenderItemDesc* resolutions = display->Add("Resolutions");
    // Heights follow as width * 3 / 4 in integers: 640 x 480, 800 x 600 and 1024 x 768, each at
    // 60.
    for (int width : {640, 800, 1024})
        resolutions->Add(tRenderItemValue{{width, width * 3 / 4, 60}}, "resolution");
    AddChoices(display->Add("ZbufferBpp"), {16, 32});
    AddChoices(display->Add("TextureBpp"), {16, 32});
    cRenderItemDesc* shadow = display->Add("ShadowType");
    AddChoices(shadow, {0, 1});
    // The sizes hang below the node of value 2, so they concern shadow type 2 alone; types 0 and 1
    // have no children.
    AddChoices(shadow->Add(2, "ShadowMap"), {64, 128});
    display->Add("AntiAliasing")->Add(0, "None");
    display->Add("PostProcessing");
}

// The "DirectX" subtree of one adapter with a full-screen and a windowed mode.
void AddDirectX(cRenderItemDesc* root)
{
    cRenderItemDesc* adapter = root->Add(RENDER_API_DX, "DirectX")->Add(0, "Adapter");
    AddDisplay(adapter->Add(0, "FullScreen"), 32);
    AddDisplay(adapter->Add(1, "Windowed"), 32);
}

// A configuration that the tree of AddDirectX accepts as it stands, so a case that changes one
// word fails for that word only. The defaults are filled in first; the other way round they would
// overwrite the size and the depth.
tRenderCfg FullScreenCfg()
{
    tRenderCfg cfg{};
    cRenderInterface::GetDefaultCfg(cfg);
    cfg.word[RCFG_WIDTH] = 800;
    cfg.word[RCFG_HEIGHT] = 600;
    cfg.word[RCFG_DISPLAY_BPP] = 32;
    return cfg;
}

// One row of the table: change edits a fresh FullScreenCfg, result is what CheckCfg must return,
// and expect looks at the configuration it gives back.
struct tCheckCase
{
    const char* name;
    std::function<void(tRenderCfg&)> change;
    int result;
    const char* error; // part of the last error; null: not checked
    // May be empty, as for the adapter case; calling an empty std::function throws, so the loop
    // tests it first.
    std::function<void(const tRenderCfg&)> expect;
};

// CheckCfg reports a mismatch through its result and the last error, and still fills the output
// with an adjusted configuration, so a row can look at all three.
TEST(RenderInterfaceCheck, ConfigurationsAgainstTheSettingsTree)
{
    test::LogCapture log;
    cTestInterface face;
    cRenderItemDesc tree;
    AddDirectX(&tree);
    // A result of 1 does not mean that nothing was changed: a triple buffer value of 3 comes out
    // as 0 with result 1. Gamma 70 passes although the tree lists only 0 and 1, so its value is
    // not matched against the children. With type 0 the adapter is not looked up in the tree, and
    // 9 comes through. A z-buffer depth of 24 lies between 16 and 32 and becomes 16.
    const tCheckCase cases[] = {
        {"valid", [](tRenderCfg&) {}, 1, nullptr,
         [](const tRenderCfg& out) { EXPECT_EQ(out.word[RCFG_WIDTH], 800); }},
        {"null device", [](tRenderCfg& c) { c.word[RCFG_API] = 0, c.word[RCFG_ADAPTER] = 9; }, 1, nullptr,
         [](const tRenderCfg& out) { EXPECT_EQ(out.word[RCFG_ADAPTER], 9); }},
        {"api", [](tRenderCfg& c) { c.word[RCFG_API] = 2; }, 0, "Api not found",
         [](const tRenderCfg& out) { EXPECT_EQ(out.word[RCFG_API], RENDER_API_DX); }},
        {"adapter", [](tRenderCfg& c) { c.word[RCFG_ADAPTER] = 1; }, 0, "Apapter not found", {}},
        {"display", [](tRenderCfg& c) { c.word[RCFG_DISPLAY_BPP] = 16; }, 0, "Display not found",
         [](const tRenderCfg& out) { EXPECT_EQ(out.word[RCFG_DISPLAY_BPP], 16); }},
        {"resolution", [](tRenderCfg& c) { c.word[RCFG_WIDTH] = 1000; }, 0, "Resolution ",
         [](const tRenderCfg& out)
         {
             // Width 1000 lies nearer to 1024, yet 800 is the answer: the replacement goes by
             // position in the list, not by distance.
             EXPECT_EQ(out.word[RCFG_WIDTH], 800); // the middle one of three
             EXPECT_EQ(out.word[RCFG_HEIGHT], 600);
         }},
        {"windowed",
         [](tRenderCfg& c)
         { c.word[RCFG_WINDOWED] = 1, c.word[RCFG_DISPLAY_BPP] = 16, c.word[RCFG_WIDTH] = 1000; },
         0, "Warning on fileds (adjusted):display ",
         [](const tRenderCfg& out)
         {
             // The display case above gets its 16 back unchanged, whereas in a window the same
             // depth is replaced by the 32 the tree offers.
             EXPECT_EQ(out.word[RCFG_DISPLAY_BPP], 32);
             EXPECT_EQ(out.word[RCFG_WIDTH], 1000) << "any size in a window";
         }},
        {"z-buffer", [](tRenderCfg& c) { c.word[RCFG_ZBUFFER_BPP] = 24; }, 0, "ZBuffer ",
         [](const tRenderCfg& out) { EXPECT_EQ(out.word[RCFG_ZBUFFER_BPP], 16); }},
        {"gamma", [](tRenderCfg& c) { c.word[RCFG_GAMMA] = 70; }, 1, nullptr,
         [](const tRenderCfg& out) { EXPECT_EQ(out.word[RCFG_GAMMA], 70); }},
        {"shadow type", [](tRenderCfg& c) { c.word[RCFG_SHADOW] = 3; }, 0, "ShadowType ",
         [](const tRenderCfg& out) { EXPECT_EQ(out.word[RCFG_SHADOW], 1); }},
        {"shadow map", [](tRenderCfg& c) { c.word[RCFG_SHADOW] = 2, c.word[RCFG_SHADOWMAP_RES] = 256; }, 0,
         "ShadowMapRes ", [](const tRenderCfg& out) { EXPECT_EQ(out.word[RCFG_SHADOWMAP_RES], 64); }},
        {"antialias", [](tRenderCfg& c) { c.word[RCFG_ANTIALIAS] = 2; }, 0, "AntiAliasing ",
         [](const tRenderCfg& out) { EXPECT_EQ(out.word[RCFG_ANTIALIAS], 0); }},
        {"triple buffer alone", [](tRenderCfg& c) { c.word[RCFG_TRIPLE_BUFFER] = 3; }, 1, nullptr,
         [](const tRenderCfg& out) { EXPECT_EQ(out.word[RCFG_TRIPLE_BUFFER], 0); }},
    };
    for (const tCheckCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        tRenderCfg in = FullScreenCfg(), out{};
        c.change(in);
        EXPECT_EQ(face.CheckCfg(in, &tree, out), c.result);
        if (c.error)
        {
            EXPECT_NE(std::string(face.GetLastError()).find(c.error), std::string::npos)
                << face.GetLastError();
        }
        if (c.expect) c.expect(out);
    }

    // No node for the default type either: the device that draws nothing.
    cRenderItemDesc empty;
    tRenderCfg out{};
    EXPECT_EQ(face.CheckCfg(FullScreenCfg(), &empty, out), 0);
    EXPECT_EQ(out.word[RCFG_API], RENDER_API_NULL);
}

class RenderInterface : public test::VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        Mount(dir.Path());
        for (const char* name : {"rock.tga", "moss.tga"})
            test::WriteWholeFile(dir.File(name), test::EncodeTga({0xFF808080u}, 1, 1, {2, 32, 0x20}));
        // This creates the global shaderManager, so the two scripts and CreateRender have to
        // follow it.
        InitRenderInterface();
        // Only defines the function. LoadShader("Rock") later asks for the shader by the
        // function's name.
        shaderManager->ExecuteBuffer("function Rock() BeginShader(); BeginStage(); Texture('rock.tga'); "
                                     "EndStage(); EndShader(); end");
        shaderManager->ExecuteBuffer("function Moss() BeginShader(); BeginStage(); Texture('moss.tga'); "
                                     "EndStage(); EndShader(); end");
        cfg = NullCfg();
        ASSERT_EQ(renderInterface->CreateRender(nullptr, cfg), 1);
        ASSERT_NE(render, nullptr);
    }
    void TearDown() override
    {
        // The test of the globals has already called DoneRenderInterface, which leaves this
        // pointer null. DoneRenderInterface then runs a second time and must bear it.
        if (renderInterface) renderInterface->DestroyRender();
        DoneRenderInterface();
        VfsTest::TearDown();
    }
    static tRenderCfg NullCfg()
    {
        tRenderCfg null{};
        cRenderInterface::GetDefaultCfg(null);
        // The default type is Direct3D, which cannot be created here, so the type is replaced
        // after the defaults are in.
        null.word[RCFG_API] = RENDER_API_NULL;
        null.word[RCFG_WINDOWED] = 1;
        return null;
    }

    // Being a member, it is constructed before SetUp creates the device and destroyed after
    // TearDown has removed it.
    test::tDeviceFactoryGuard factories;
    tRenderCfg cfg{};
};

TEST_F(RenderInterface, GlobalsLiveBetweenInitAndDone)
{
    EXPECT_NE(renderInterface, nullptr);
    EXPECT_NE(textureManager, nullptr);
    EXPECT_NE(renderPipelineManager, nullptr);
    EXPECT_NE(shaderManager, nullptr);
    EXPECT_NE(rsdManager, nullptr);
    EXPECT_NE(lightEngine, nullptr);
    EXPECT_NE(modelManager, nullptr);
    bool registered = false;
    for (const tTermInfo* entry = cDebugSystem::m_listShutdownFns; entry; entry = entry->next)
        registered |= std::strcmp(entry->name, "DoneRenderInterface") == 0;
    EXPECT_TRUE(registered);

    // Only the device goes here; the interface object lives on until DoneRenderInterface, so this
    // call has to come first.
    renderInterface->DestroyRender();
    EXPECT_EQ(render, nullptr);
    DoneRenderInterface();
    EXPECT_EQ(renderInterface, nullptr);
    EXPECT_EQ(textureManager, nullptr);
    EXPECT_EQ(shaderManager, nullptr);
    EXPECT_EQ(rsdManager, nullptr);
    EXPECT_EQ(lightEngine, nullptr);
    EXPECT_EQ(modelManager, nullptr);
}

TEST_F(RenderInterface, TypeZeroMakesTheDeviceThatDrawsNothingAndDirect3DFailsWithoutABackEnd)
{
    EXPECT_STREQ(render->GetExtension(), "NULL");
    EXPECT_EQ(renderInterface->GetConfig().word[RCFG_API], RENDER_API_NULL);
    EXPECT_EQ(render->GetParams().word[5], 1);
    // Post-processing is on by default: its target texture loads on this device.
    const int post = renderInterface->GetPostProcessingTexture();
    ASSERT_GE(post, 0);
    EXPECT_STREQ(textureManager->GetTexture(post)->GetName(), "ENGINERENDERTARGETTEXTURE");
    // As wide as the screen: NullCfg leaves the default width of 640.
    EXPECT_EQ(textureManager->GetTexture(post)->GetWidth(), 640);

    cTestInterface face;
    EXPECT_EQ(face.CreateRender(nullptr, RENDER_API_DX, render->GetParams()), nullptr);
    EXPECT_STREQ(face.GetLastError(), "Could not create render.");
}

// Resources of every kind, made before a configuration change and compared after it.
class cResourceSet
{
public:
    cResourceSet()
    {
        render->CreateIndexBuffer(m_indices, 6);
        m_buffer = render->CreateIndexBuffer(m_indices + 3, 3);
        render->DeleteBuffer(0); // a hole below the live handle
        m_tank = render->CreateParticleTank(4);
        tRenderParticleTankLockData lock{};
        render->LockParticleTank(m_tank, RENDER_PTANK_COLOR, lock);
        // Index 3 is the last of the four particles, so a copy that stops one short loses this
        // mark.
        static_cast<unsigned*>(lock.data)[3] = 0xCAFEF00Du;
        render->UnlockParticleTank(m_tank);
        cRenderTarget target;
        render->CreateTarget(32, 16, nullptr, target, 1);
        // The total is noted because the device can hold targets from before, such as those of
        // earlier sets; the new one is the last, at m_targets - 1.
        m_targets = render->GetTargetsCount();
        m_rock = textureManager->LoadTexture("rock.tga");
        m_sky = textureManager->LoadTextureFromMemory("sky", m_pixels, 2, 2);
        m_shader = shaderManager->LoadShader("Rock");
        // The second load makes no new shader but raises the count to 2, which is why Release
        // deletes m_shader twice.
        shaderManager->LoadShader("Rock");
        m_moss = shaderManager->LoadShader("Moss"); // its texture is held by the shader only
        m_mossTexture = MossTexture();
        // Noted before the change, as a rebuild that loads the texture again without giving up the
        // old reference would raise it.
        m_mossReferences = textureManager->GetTexture(m_mossTexture)->GetRef();
        m_pipeline = renderPipelineManager->InstancePipeline("GenericPipeline", nullptr);
        m_rsd = rsdManager->InstanceStreamData("GenericRSD");
        render->SetAmbient(0xFF203040u);
    }

    // A failed ASSERT leaves only this method, so the calling test still goes on to Release.
    void ExpectKept() const
    {
        // The hole has to stay: packing the buffers would move the live one to a lower handle.
        EXPECT_EQ(render->GetBuffer(0), nullptr);
        ASSERT_NE(render->GetBuffer(m_buffer), nullptr);
        EXPECT_EQ(render->GetBuffer(m_buffer)->GetSource(), m_indices + 3);
        EXPECT_EQ(render->GetBuffer(m_buffer)->GetSize(), 3);
        tRenderParticleTankLockData lock{};
        ASSERT_EQ(render->LockParticleTank(m_tank, RENDER_PTANK_COLOR, lock), 1);
        EXPECT_EQ(static_cast<unsigned*>(lock.data)[3], 0xCAFEF00Du);
        render->UnlockParticleTank(m_tank);
        ASSERT_EQ(render->GetTargetsCount(), m_targets);
        EXPECT_EQ(render->GetTarget(m_targets - 1)->width, 32);
        EXPECT_EQ(render->GetAmbient(), 0xFF203040u);

        ASSERT_NE(textureManager->GetTexture(m_rock), nullptr);
        EXPECT_STREQ(textureManager->GetTexture(m_rock)->GetName(), "rock.tga");
        // Shader Rock uses the same file, yet the count is just the one from LoadTexture.
        EXPECT_EQ(textureManager->GetTexture(m_rock)->GetRef(), 1) << "held by the game only";
        ASSERT_NE(textureManager->GetTexture(m_sky), nullptr);
        EXPECT_EQ(textureManager->GetTexture(m_sky)->GetMemoryLoadSource(), m_pixels);
        cShader* shader = shaderManager->GetShader(m_shader);
        ASSERT_NE(shader, nullptr);
        EXPECT_STREQ(shader->GetName(), "Rock");
        EXPECT_EQ(shader->GetRef(), 2);
        EXPECT_GT(shader->GetNumPasses(), 0) << "its textured stage is kept";
        ASSERT_NE(shaderManager->GetShader(m_moss), nullptr);
        ASSERT_GE(m_mossTexture, 0);
        EXPECT_EQ(MossTexture(), m_mossTexture);
        EXPECT_EQ(textureManager->GetTexture(m_mossTexture)->GetRef(), m_mossReferences);
        EXPECT_EQ(renderPipelineManager->GetIndex(m_pipeline), 0);
        EXPECT_EQ(rsdManager->GetIndex(m_rsd), 0);
    }

    void Release()
    {
        shaderManager->DeleteShader(m_shader);
        shaderManager->DeleteShader(m_shader);
        shaderManager->DeleteShader(m_moss);
        textureManager->DeleteTexture(m_rock);
        textureManager->DeleteTexture(m_sky);
        renderPipelineManager->DeletePipeline(m_pipeline);
        rsdManager->DeleteStreamData(m_rsd);
    }

private:
    // Nothing on the way is checked for null, so the shader must be loaded and have a pass with a
    // stage.
    int MossTexture() const
    {
        return shaderManager->GetShader(m_moss)->GetPass(0)->GetStage(0)->GetTexture(0);
    }

    // The index and pixel arrays are members because the index buffer and the texture keep their
    // addresses, so a set has to outlive the configuration change it watches.
    unsigned short m_indices[6] = {0, 1, 2, 2, 1, 3};
    unsigned m_pixels[4] = {1, 2, 3, 4};
    int m_buffer, m_tank, m_targets, m_rock, m_sky, m_shader, m_moss, m_mossTexture, m_mossReferences;
    cRenderPipeline* m_pipeline;
    cRSD* m_rsd;
};

// The changes add up, since each starts from the current configuration: the shadow change runs at
// width 800, and that is what the last line finds.
TEST_F(RenderInterface, ConfigurationChangesKeepEveryHandleAndContent)
{
    struct tChange
    {
        const char* name;
        int word;
        int value;
        bool reset;
    };
    for (const tChange& change :
         {tChange{"gamma", RCFG_GAMMA, 70, false}, tChange{"width", RCFG_WIDTH, 800, true},
          tChange{"shadow map", RCFG_SHADOW, 2, true}})
    {
        SCOPED_TRACE(change.name);
        cResourceSet resources;
        render->Flip(); // a new device starts at frame 0
        tRenderCfg next = renderInterface->GetConfig();
        next.word[change.word] = change.value;
        ASSERT_EQ(renderInterface->SetConfig(next), 1);
        ASSERT_NE(render, nullptr);
        EXPECT_EQ(renderInterface->GetConfig().word[change.word], change.value);
        // The Flip moved the old device off frame 0, so a count of 0 now shows that a new device
        // was made, and another count that the old one runs on. Gamma is the change that needs no
        // new device.
        EXPECT_EQ(render->GetCurrentFrame() == 0, change.reset);
        resources.ExpectKept();
        resources.Release();
    }
    EXPECT_NE(lightEngine->GetShadowMapShader(0), -1) << "shadow type 2 loads the shadow-map shaders";
    EXPECT_EQ(render->GetParams().word[2], 800);
}

TEST_F(RenderInterface, FailedResetBringsTheOldConfigurationBack)
{
    AddDirectX(renderInterface->GetRenderDesc()); // so that the check keeps the Direct3D type
    cResourceSet resources;
    tRenderCfg next = FullScreenCfg();
    // SetConfig returns 1 although the requested device was not made, because bringing back the
    // old one succeeded; a caller learns the outcome from GetConfig.
    ASSERT_EQ(renderInterface->SetConfig(next), 1); // no Direct3D device can be made here
    ASSERT_NE(render, nullptr);
    EXPECT_STREQ(render->GetExtension(), "NULL");
    EXPECT_EQ(renderInterface->GetConfig().word[RCFG_API], RENDER_API_NULL);
    EXPECT_NE(log.Text().find("Failed to create render. we will try again."), std::string::npos);
    EXPECT_NE(log.Text().find("Render failed to initialize new configuration, restoring old settings!"),
              std::string::npos);
    resources.ExpectKept();
    resources.Release();
}

TEST_F(RenderInterface, ConsoleVariablesApplyAndDefault)
{
    cConsole con;
    renderInterface->RegisterConsole(&con);
    char text[kConsoleValueSize] = "";
    // The variable shows the default type although a device of another type runs, so registering
    // does not copy the running configuration. Hence r_api = 0 below; without it r_apply would ask
    // for Direct3D.
    con.FindSlot("r_api")->Print(text);
    EXPECT_STREQ(text, "1");
    EXPECT_TRUE(con.FindSlot("r_shadowmapres")->IsFlagSet(CSF_SAVE));

    ASSERT_EQ(con.RealExec("r_api = 0; r_width = 800; r_gamma = 60"), 1);
    EXPECT_EQ(renderInterface->GetConfig().word[RCFG_WIDTH], 640) << "not applied yet";
    ASSERT_EQ(con.RealExec("r_apply"), 1);
    EXPECT_EQ(renderInterface->GetConfig().word[RCFG_WIDTH], 800);
    EXPECT_EQ(renderInterface->GetConfig().word[RCFG_GAMMA], 60);

    ASSERT_EQ(con.RealExec("r_default"), 1);
    con.FindSlot("r_width")->Print(text);
    EXPECT_STREQ(text, "640");
    EXPECT_EQ(renderInterface->GetConfig().word[RCFG_WIDTH], 800) << "r_default does not apply";

    // The console is a local and the interface outlives it, so its slots are removed before the
    // test ends.
    renderInterface->UnregisterConsole();
    for (const char* name : {"r_api", "r_specular", "r_postprocess", "r_apply", "r_default"})
        EXPECT_EQ(con.FindSlot(name), nullptr) << name;
}

TEST_F(RenderInterface, WholeFramesRunOnTheDeviceThatDrawsNothing)
{
    const int shader = shaderManager->LoadShader("Rock");
    ASSERT_GE(shader, 0);
    cRender::SetLineShader(shader);
    const tRenderRect<float> uv{0, 0, 1, 1};
    // The count is static and carries on from earlier flushes, so only the difference is used.
    const int flushes = cRender::GetFlushesCount();
    for (int frame = 0; frame < 10; ++frame)
    {
        shaderManager->Animate(0.016f);
        ASSERT_EQ(render->BeginFrame(0xFF000000u), 1);
        render->DrawLine3D({0, 0, 0}, {1, 2, 3}, 0xFFFFFFFFu);
        render->DrawSprite(tRenderRect<float>{0, 0, 64, 64}, uv, shader, 0xFFFFFFFFu);
        EXPECT_EQ(render->EndFrame(1), 1);
    }
    // The line shader is static too and outlives the test, so it is cleared before the shader
    // behind it is deleted.
    cRender::SetLineShader(-1);
    EXPECT_EQ(render->GetCurrentFrame(), 10u);
    // Ten frames of a line and a sprite give 20 batches in alternating types, with 10 changes
    // inside the frames and 9 between them, hence 19.
    EXPECT_GE(cRender::GetFlushesCount(), flushes + 19) << "each change of vertex type flushes the batch";
    shaderManager->DeleteShader(shader);
}
} // namespace
