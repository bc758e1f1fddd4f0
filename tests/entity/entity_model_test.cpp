// Entities with real models: the model fetched by name, saved by name with its own record and
// made again on loading.
#include "entity_models.h"
#include "entity_save_fixture.h"

#include <cstring>

namespace
{
// Drives an entity's model through its whole life: a key sets it by name, a save and load makes it
// again, and an empty name drops it. The models member is built after the base fixture's members
// and destroyed before them, so entities holding models must be gone by then; the base TearDown
// deletes them in time.
class EntityModel : public test::EntitySaveTest
{
protected:
    test::cEntityModelWorld models;
};

TEST_F(EntityModel, AModelIsFetchedByNameSavedAndMadeAgain)
{
    ASSERT_TRUE(models.Written());
    cObjEntity* entity = test::AddEntity(manager);
    entity->SetPos({3, 4, 5});
    ASSERT_EQ(entity->HandleKey("model_name", test::cEntityModelWorld::kModelName), 1);
    cModel* model = entity->GetModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetOwner(), entity);
    EXPECT_EQ(model->GetPos(), tVect3(3, 4, 5));
    EXPECT_STREQ(entity->GetModelName(), test::cEntityModelWorld::kModelName);

    // The load goes into the manager it was saved from, so slot 0 must now hold a new entity with
    // its own model instance, standing where the old one stood.
    ASSERT_EQ(Load(Save(), manager), 1);
    const cObjEntity* loaded = manager.Get(0);
    ASSERT_NE(loaded, entity);
    ASSERT_NE(loaded->GetModel(), nullptr);
    EXPECT_NE(loaded->GetModel(), model);
    EXPECT_STREQ(loaded->GetModel()->GetName(), test::cEntityModelWorld::kModelName);
    EXPECT_EQ(loaded->GetModel()->GetOwner(), loaded);
    EXPECT_EQ(loaded->GetModel()->GetPos(), tVect3(3, 4, 5));
    EXPECT_STREQ(loaded->GetModelName(), test::cEntityModelWorld::kModelName);
}

TEST_F(EntityModel, AnEmptyNameDropsTheModel)
{
    cObjEntity* entity = test::AddEntity(manager);
    entity->SetModel(test::cEntityModelWorld::kModelName);
    ASSERT_NE(entity->GetModel(), nullptr);
    entity->SetModel("");
    EXPECT_EQ(entity->GetModel(), nullptr);
    EXPECT_EQ(entity->GetState().m_nModelIdx, ENTITY_NO_MODEL);
}
} // namespace
