// Levels set up after load with every manager the set-up reaches: the test character's files and
// shaders, the model manager, a device that draws nothing with its texture manager, and level
// shaders whose flags a test chooses.
#pragma once

#include "model/model_manager_fixtures.h"
#include "world_level.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/render_null.h"
#include "quorblet/shader.h"
#include "quorblet/texture_manager.h"
#include "render/device_factory_guard.h"

#include <functional>
#include <string>
#include <vector>

namespace test
{
class AfterLoadTest : public ModelManagerTest
{
protected:
    void SetUp() override
    {
        ModelManagerTest::SetUp();
        tRenderParam params{};
        params.word[5] = 1; // windowed
        ASSERT_EQ(1, device.Init(nullptr, params));
        render = &device;
        textureManager = &textures;
        for (const char* name :
             {"DefaultBSPShader", "DefaultMESHShader", "LightMapShader", "InvBrushShader", "BillboardShader"})
            DefineShader(name);
    }
    void TearDown() override
    {
        tree.Free();
        for (int shader : held)
            shaders->DeleteShader(shader);
        textureManager = nullptr;
        render = nullptr;
        device.Close();
        ModelManagerTest::TearDown();
    }

    void DefineShader(const std::string& name)
    {
        shaders->ExecuteBuffer(("function " + name + "() BeginShader(); EndShader(); end").c_str());
    }
    // A shader the level will find loaded, with the chosen blend word, user flags and flags.
    int Shader(const std::string& name, unsigned blend, unsigned user = 0, unsigned flags = 0)
    {
        DefineShader(name);
        const int index = shaders->LoadShader(name.c_str());
        cShader* shader = shaders->GetShader(index);
        shader->SetBlend(blend);
        shader->SetUserFlags(user);
        shader->SetFlags(flags);
        held.push_back(index);
        return index;
    }
    // Builds the description, lets edit change the records, saves and loads it with the flags.
    void Load(const std::string& description, int flags, const std::function<void(tBspLevel&)>& edit = {})
    {
        cBspTree built;
        mapbuilder::cLevelBuilder(Describe(description)).Build(built.EditLevel());
        if (edit) edit(built.EditLevel());
        const std::string map = dir.File("level.bsp");
        cBspTree::inCompiler = 1;
        const int saved = built.Save(map.c_str(), SAVE_LEVEL | SAVE_ENTITIES | SAVE_PORTALS);
        cBspTree::inCompiler = 0;
        ASSERT_EQ(1, saved);
        ASSERT_EQ(1, tree.Load(map.c_str(), flags));
    }
    // The surfaces whose bsp shader has the name.
    std::vector<int> SurfacesOf(const char* name) const
    {
        std::vector<int> found;
        for (size_t s = 0; s < tree.Level().surfs.size(); ++s)
        {
            const int ref = tree.GetSurfBspShader(int(s));
            if (ref >= 0 && std::string(tree.Level().shaders[size_t(ref)].name) == name)
                found.push_back(int(s));
        }
        return found;
    }

    tDeviceFactoryGuard factories;
    cRenderNULL device;
    cTextureManager textures;
    std::vector<int> held;
    cBspTree tree;
};
} // namespace test
