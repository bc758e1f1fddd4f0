// Fixtures of the model manager and static model tests: the test character's files in a mounted
// folder, empty test shaders, a manager installed as `modelManager`, and a small instance class
// that the manager's instance factory makes.
#pragma once

#include "model_def_fixtures.h"

#include "quorblet/model.h"
#include "quorblet/model_manager.h"
#include "quorblet/model_path.h"
#include "quorblet/shader_manager.h"

#include "support/vfs_fixture.h"

#include <memory>
#include <string>

namespace test
{
// An instance drawing a skin of its definition (a clone when the skin must be cloned).
class ManagerTestInstance : public cModel, public cModelDefInstance
{
public:
    explicit ManagerTestInstance(cModelDef* def) : m_pDef(def) {}
    ~ManagerTestInstance() override
    {
        if (onDestroy) onDestroy();
        // The first-person model belongs to its owner.
        if (firstPerson) modelManager->RemoveModel(firstPerson, 0);
        DropSkin();
    }
    ManagerTestInstance(const ManagerTestInstance&) = delete;
    ManagerTestInstance& operator=(const ManagerTestInstance&) = delete;

    int GetModelType() override { return MODEL_TYPE_MESH; }
    cModel* Get1stPersonModel() override { return firstPerson; }
    cModelSkin* GetSkin() const override { return m_pSkin; }
    void Destroy() override { delete this; }
    int SetSkin(const char* name, unsigned) override
    {
        char skinPath[MODEL_PATH_SIZE];
        char makeup[MODEL_PATH_SIZE];
        SplitModelName(name, skinPath, sizeof(skinPath), makeup, sizeof(makeup));
        cModelSkin* skin = m_pDef->GetSkin(skinPath);
        if (!skin || !skin->GetMakeup(makeup, 1)) return 0;
        DropSkin();
        m_pSkin = skin->Clone();
        return 1;
    }

    static cModel* Create(cModelDef* def, unsigned)
    {
        auto* instance = new ManagerTestInstance(def);
        def->AddInstance(instance);
        return instance;
    }

    // Called first by the destructor.
    std::function<void()> onDestroy;
    cModel* firstPerson = nullptr;

private:
    void DropSkin()
    {
        if (m_pSkin && m_pSkin->IsAClone()) cModelSkin::Destroy(m_pSkin);
        m_pSkin = nullptr;
    }

    cModelDef* m_pDef;
    cModelSkin* m_pSkin = nullptr;
};

// The character's files mounted, its shaders defined, a manager as `modelManager`.
class ModelManagerTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        ASSERT_TRUE(testchar::WriteCharacterModel(dir.Path()));
        Mount(dir.Path());
        shaders = std::make_unique<cShaderManager>();
        shaderManager = shaders.get();
        for (int makeup = 0; makeup < 2; ++makeup)
            for (const std::string& name : testchar::MakeupShaders(makeup))
                shaders->ExecuteBuffer(("function " + name + "() BeginShader(); EndShader(); end").c_str());
        manager = std::make_unique<cModelManager>();
        previousManager = modelManager;
        modelManager = manager.get();
        previousFactory = cModelManager::GetInstanceFactory();
        cModelManager::SetInstanceFactory(&ManagerTestInstance::Create);
    }
    void TearDown() override
    {
        cModelManager::SetInstanceFactory(previousFactory);
        modelManager = previousManager;
        manager.reset();
        shaderManager = nullptr;
        shaders.reset();
        VfsTest::TearDown();
    }

    static ManagerTestInstance* AsInstance(cModel* model)
    {
        return dynamic_cast<ManagerTestInstance*>(model);
    }

    std::unique_ptr<cShaderManager> shaders;
    std::unique_ptr<cModelManager> manager;
    cModelManager* previousManager = nullptr;
    cModelManager::tInstanceFactory previousFactory = nullptr;
};
} // namespace test
