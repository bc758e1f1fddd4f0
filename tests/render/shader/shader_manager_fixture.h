// A shader manager over a mounted folder of scripts and textures, with the recording device, a
// texture manager and a pipeline manager published as the globals the shader code reads.
#pragma once

#include "quorblet/lua_engine.h"
#include "quorblet/render_pipeline_manager.h"
#include "quorblet/shader_manager.h"
#include "quorblet/texture_manager.h"

#include "render/recording_render.h"
#include "support/tga_bytes.h"
#include "support/vfs_fixture.h"
#include "support/vfs_tree.h"

#include <string>

namespace test
{
class ShaderManagerTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        Mount(dir.Path());
        tRenderParam params{};
        for (int32_t& word : params.word)
            word = 1;
        device.SetParams(params);
        tRenderCapability caps{};
        caps.word[42] = 2;
        device.SetCaps(caps);
        render = &device;
        textureManager = &textures;
        renderPipelineManager = &pipelines;
        for (const char* name : {"textures/DefaultTexture.tga", "textures/TriangleShader.tga",
                                 "textures/specularmap.tga", "textures/Light.tga", "textures/Other.tga"})
            WriteFile(name, EncodeTga({0xFF808080u}, 1, 1, {2, 32, 0x20}));
        manager = new cShaderManager;
        shaderManager = manager;
    }
    void TearDown() override
    {
        shaderManager = nullptr;
        delete manager;
        renderPipelineManager = nullptr;
        textureManager = nullptr;
        render = nullptr;
        VfsTest::TearDown();
    }

    void WriteFile(const std::string& name, const std::string& bytes)
    {
        WriteTree(dir.Path(), {{name, bytes}});
    }
    double Global(const char* name)
    {
        lua_State* L = manager->GetLuaState();
        lua_getglobal(L, name);
        const double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }
    // Defines the shader function name with the body between BeginShader and EndShader, and
    // loads it.
    int Load(const std::string& name, const std::string& body)
    {
        manager->ExecuteBuffer(
            ("function " + name + "() BeginShader(); " + body + " EndShader(); end").c_str());
        return manager->LoadShader(name.c_str());
    }

    cRecordingRender device;
    cTextureManager textures;
    cRenderPipelineManager pipelines;
    cShaderManager* manager = nullptr;
};
} // namespace test
