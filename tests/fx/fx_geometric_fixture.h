// Effects whose particles are model instances, on the recording render device: model instances
// that record the transforms, colours and draws they are given, a model manager that destroys
// them, a shader manager with the effects' shaders, and a builder level with a floor at y = 0.
#pragma once

#include "fx_ps_fixture.h"

#include "quorblet/bsp_model.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/model.h"
#include "quorblet/model_manager.h"
#include "quorblet/render_color.h"
#include "quorblet/shader_manager.h"

#include "../../tools/map_builder/level_builder.h"

#include <memory>
#include <string>
#include <vector>

namespace test
{
struct tModelCall
{
    const void* model;
    std::string call;
    m4x4 tm;
    tColor colour;
};

// A model of the base class or a brush model that records what it is asked.
template <class Base> class cRecordedModel : public Base
{
public:
    cRecordedModel(std::vector<tModelCall>& calls, int& destroyed, const char* name, float half)
        : m_calls(calls), m_destroyed(destroyed)
    {
        this->SetName(name);
        this->SetInitBound(tAABB({0.0f, 0.0f, 0.0f}, half));
    }
    cRecordedModel(std::vector<tModelCall>& calls, int& destroyed, const char* name, const tAABB& bound)
        : m_calls(calls), m_destroyed(destroyed)
    {
        this->SetName(name);
        this->SetInitBound(bound);
    }
    ~cRecordedModel() override { ++m_destroyed; }

    void SetTM(const m4x4& tm) override
    {
        Base::SetTM(tm);
        m_calls.push_back({this, "SetTM", tm, {}});
    }
    void SetColor(const tColor& colour) override { m_calls.push_back({this, "SetColor", i4x4, colour}); }
    void Draw() override { m_calls.push_back({this, "Draw", i4x4, {}}); }
    void GetAABB(tAABB& box) override { this->GetBound(box); }

private:
    std::vector<tModelCall>& m_calls;
    int& m_destroyed;
};

using cPlainModel = cRecordedModel<cModel>;
using cBrushModel = cRecordedModel<cBspModel>;

class GeometricTest : public PsTest
{
protected:
    void SetUp() override
    {
        PsTest::SetUp();
        m_previousShaders = shaderManager;
        shaderManager = &shaders;
        for (const char* name : {"fx_mytrail", "pool", "sprite"})
            shaders.ExecuteBuffer(
                (std::string("function ") + name + "() BeginShader(); EndShader(); end").c_str());
        m_previousModels = modelManager;
        models = std::make_unique<cModelManager>();
        modelManager = models.get();
    }
    void TearDown() override
    {
        PsTest::TearDown();
        modelManager = m_previousModels;
        models.reset();
        shaderManager = m_previousShaders;
    }

    // A model the test hands to an effect, which then owns it.
    cModel* Plain(const char* name, float half = 0.1f)
    {
        return new cPlainModel(calls, destroyed, name, half);
    }
    cModel* Brush(const char* name, float half = 0.1f)
    {
        return new cBrushModel(calls, destroyed, name, half);
    }
    // The calls one model received.
    std::vector<tModelCall> CallsOf(const void* model, const std::string& call) const
    {
        std::vector<tModelCall> found;
        for (const tModelCall& c : calls)
            if (c.model == model && c.call == call) found.push_back(c);
        return found;
    }

    // A room from (-10, 0, -10) to (10, 6, 10), or the level of the text, handed to the effect manager.
    // With surfaceRays, the builder's brushes, which name no surfaces, are broken so that rays
    // meet the world surfaces behind them.
    cBspTree& Level(const char* text = "open -10 0 -10 10 6 10\n", bool surfaceRays = false)
    {
        mapbuilder::tDescription description;
        std::string error;
        EXPECT_TRUE(mapbuilder::Parse(text, description, error)) << error;
        const std::string map = dir.File("level.bsp");
        EXPECT_EQ(1, mapbuilder::WriteLevel(description, map.c_str()));
        EXPECT_EQ(1, level.Load(map.c_str(), LOAD_GEOMETRY | LOAD_VIS));
        for (int b = 0; surfaceRays && b < level.GetNumBrushes(); ++b)
            level.BrushValidate(b, 0);
        fxManager->SetBsp(&level);
        return level;
    }

    cShaderManager shaders;
    std::unique_ptr<cModelManager> models;
    std::vector<tModelCall> calls;
    int destroyed = 0;
    cBspTree level;

private:
    cShaderManager* m_previousShaders = nullptr;
    cModelManager* m_previousModels = nullptr;
};
} // namespace test
