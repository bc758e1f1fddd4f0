// The test character's files in a mounted folder, its shaders defined and a model manager that
// makes small instances of it, for entities that carry real models (tests and the benchmark).
#pragma once

#include "../../tools/test_character/character_model.h"

#include "quorblet/file_manager.h"
#include "quorblet/model.h"
#include "quorblet/model_def.h"
#include "quorblet/model_manager.h"
#include "quorblet/shader_manager.h"

#include "support/test_support.h"

#include <memory>
#include <string>

namespace test
{
// A plain model instance of the character's definition.
class cEntityTestModel : public cModel, public cModelDefInstance
{
public:
    int GetModelType() override { return MODEL_TYPE_MESH; }
    void Destroy() override { delete this; }
    int SetSkin(const char*, unsigned) override { return 0; }
    cModelSkin* GetSkin() const override { return nullptr; }
    static cModel* Create(cModelDef* def, unsigned)
    {
        auto* instance = new cEntityTestModel;
        def->AddInstance(instance);
        return instance;
    }
};

// Installs the files, shaders and manager for as long as it lives.
class cEntityModelWorld
{
public:
    static constexpr const char* kModelName = "./hero.model";

    cEntityModelWorld()
    {
        m_bOwnsFiles = fileManager == nullptr;
        if (m_bOwnsFiles) InitPakFileManager(".zip", 2);
        m_bWritten = testchar::WriteCharacterModel(m_dir.Path());
        fileManager->AddHomeDirectory(m_dir.Path().c_str(), 1);
        m_previousShaders = shaderManager;
        shaderManager = &m_shaders;
        for (int makeup = 0; makeup < 2; ++makeup)
            for (const std::string& name : testchar::MakeupShaders(makeup))
                m_shaders.ExecuteBuffer(("function " + name + "() BeginShader(); EndShader(); end").c_str());
        m_previousManager = modelManager;
        m_manager = std::make_unique<cModelManager>();
        modelManager = m_manager.get();
        m_previousFactory = cModelManager::GetInstanceFactory();
        cModelManager::SetInstanceFactory(&cEntityTestModel::Create);
    }
    ~cEntityModelWorld()
    {
        cModelManager::SetInstanceFactory(m_previousFactory);
        modelManager = m_previousManager;
        m_manager.reset();
        shaderManager = m_previousShaders;
        if (m_bOwnsFiles) DonePakFileManager();
    }
    cEntityModelWorld(const cEntityModelWorld&) = delete;
    cEntityModelWorld& operator=(const cEntityModelWorld&) = delete;

    bool Written() const { return m_bWritten; }

private:
    TempDir m_dir;
    bool m_bWritten = false;
    bool m_bOwnsFiles = false;
    cShaderManager m_shaders;
    cShaderManager* m_previousShaders = nullptr;
    std::unique_ptr<cModelManager> m_manager;
    cModelManager* m_previousManager = nullptr;
    cModelManager::tInstanceFactory m_previousFactory = nullptr;
};
} // namespace test
