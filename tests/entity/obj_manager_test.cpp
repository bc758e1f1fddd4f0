// The object manager: table slots and their reuse, temporary entities, and the class registry.
#include "entity_fixtures.h"

#include "quorblet/entity_particles.h"
#include "quorblet/fx_manager.h"
#include "quorblet/model.h"
#include "quorblet/obj_manager.h"

#include <gtest/gtest.h>

namespace
{
// Exercises the object manager through return codes, slot numbers and released-entity counts.
// Tests that need a table build their own cObjManager, so slot numbers start at 0 in each. The
// count of released entities and the class registry are reached through static calls and outlive a
// test: the count is therefore compared with a value read beforehand, and the registry test takes
// its own records out again. An entity that a manager refuses or hands back is released by the
// test itself.
TEST(ObjManager, GapsAreReusedOnlyOnceTheTableIsFull)
{
    cObjManager manager;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(manager.AddEntity("base_entity", 0), i);
    // Slot 1 of 0, 1, 2 becomes a gap, yet the count stays 3, so the next entity goes to slot 3
    // and not into the gap.
    ASSERT_EQ(manager.RemoveEntity(1, 1), 1);
    EXPECT_EQ(manager.Get(1), nullptr);
    EXPECT_EQ(manager.GetEntityCount(), 3) << "the count stays";
    EXPECT_EQ(manager.AddEntity(new cObjEntity), 3);
    while (manager.GetEntityCount() < OBJMGR_TABLE_SIZE)
        ASSERT_GE(manager.AddEntity(new cObjEntity), 0);
    // The count has reached OBJMGR_TABLE_SIZE, so nothing can be appended and the add falls back
    // on slot 1, the only gap left.
    EXPECT_EQ(manager.AddEntity(new cObjEntity), 1) << "full: the first gap";
    auto* spare = new cObjEntity;
    // With the gap filled, the add fails with -1 and leaves the entity without a manager. It still
    // belongs to the caller, hence the Release below.
    EXPECT_EQ(manager.AddEntity(spare), -1);
    EXPECT_EQ(spare->GetObjMgr(), nullptr);
    spare->Release();
    EXPECT_EQ(manager.RemoveEntity(OBJMGR_TABLE_SIZE, 1), 0);
    EXPECT_EQ(manager.AddEntity(static_cast<cObjEntity*>(nullptr)), -1);
}

// A model answering only its type.
class cTypedModel : public cModel
{
public:
    explicit cTypedModel(int type) : m_type(type) {}
    int GetModelType() override { return m_type; }

private:
    int m_type;
};

// Placing an entity hands the effects the rule: particles pass through entities with a model other
// than a brush model.
TEST(ObjManager, PlacingEntitiesTellsTheEffectsWhichStopParticles)
{
    cFXManager effects;
    cFXManager* const wasEffects = fxManager;
    // The swap must come before the entity is added, since placing it is what hands over the rule.
    // The global is put back straight afterwards because effects is a local and must not stay
    // reachable once the test ends.
    fxManager = &effects;
    cObjManager manager;
    cObjEntity* entity = test::AddEntity(manager);
    fxManager = wasEffects;
    cTypedModel mesh(MODEL_TYPE_MESH), brush(MODEL_TYPE_BSP);
    EXPECT_EQ(1, effects.EntityStopsParticles(entity)) << "no model";
    entity->SetModel(&mesh);
    EXPECT_EQ(0, effects.EntityStopsParticles(entity));
    entity->SetModel(&brush);
    EXPECT_EQ(1, effects.EntityStopsParticles(entity));
    // The two models are declared after the manager and so are destroyed before it. Clearing the
    // model here leaves the entity with no pointer to either of them.
    entity->SetModel(nullptr);
    EXPECT_EQ(1, EntityStopsParticles(nullptr));
}

TEST(ObjManager, RemovingWithoutReleaseHandsTheEntityBack)
{
    cObjManager manager;
    cObjEntity* entity = test::AddEntity(manager);
    // The 0 asks for no release: the entity leaves its slot but stays alive, so its index and
    // manager can still be read.
    ASSERT_EQ(manager.RemoveEntity(entity, 0), 1);
    EXPECT_EQ(entity->GetObjIdx(), -1);
    EXPECT_EQ(entity->GetObjMgr(), nullptr);
    entity->Release();
}

TEST(ObjManager, TemporaryEntitiesAreAlwaysReleased)
{
    cObjManager manager;
    const int released = cObjEntity::GetReleasedCount();
    ASSERT_EQ(manager.AddTempEntity("base_entity"), 0);
    ASSERT_EQ(manager.AddTempEntity("base_entity"), 1);
    // Even with 0 for release, the released count rises by one, so the pointer must not be used
    // after this call.
    EXPECT_EQ(manager.RemoveTempEntity(manager.GetTemp(1), 0), 1);
    EXPECT_EQ(cObjEntity::GetReleasedCount(), released + 1);
    EXPECT_EQ(manager.GetTempEntityCount(), 1) << "the last slot emptied shrinks the count";
}

TEST(ObjManager, SetReleasesThePreviousEntity)
{
    cObjManager manager;
    // Setting slot 5 of an empty table makes the count 5 + 1 = 6, with slots 0 to 4 left empty.
    manager.Set(5, new cObjEntity);
    EXPECT_EQ(manager.GetEntityCount(), 6);
    const int released = cObjEntity::GetReleasedCount();
    auto* next = new cObjEntity;
    manager.Set(5, next);
    EXPECT_EQ(cObjEntity::GetReleasedCount(), released + 1);
    EXPECT_EQ(next->GetObjIdx(), 5);
    EXPECT_EQ(next->GetObjMgr(), &manager);
}

// An entity class with a registry record of its own. The record links to cObjEntity's record as
// its base, which is what lets the kind checks reach "base_entity", and 0x7E57 is the tag by which
// the record is later removed.
class cOtherEntity : public cObjEntity
{
public:
    const cEntityReplicator* GetReplicator() const override { return &s_record; }
    static cObjEntity* Create() { return new cOtherEntity; }
    static inline cEntityReplicator s_record = {
        "cOtherEntity",       sizeof(cObjEntity), "other_entity", -1, 0x7E57, &cObjEntity::m_classcObjEntity,
        &cOtherEntity::Create};
};

TEST(ObjManager, TheRegistryFindsClassesByTypeNameAndRefillsGaps)
{
    cEntityReplicator first = {"cA", 8, "a_entity", -1, 0x7E58, nullptr, nullptr};
    const int firstId = cObjManager::AddReplicator(&first);
    const int otherId = cObjManager::AddReplicator(&cOtherEntity::s_record);
    ASSERT_GT(otherId, firstId);
    // Removal goes by tag, so only the first record leaves and otherId stays valid behind the gap.
    // A name search that stopped at the first empty slot would miss it.
    cObjManager::RemoveInstanceReplicators(0x7E58);
    EXPECT_EQ(cObjManager::GetReplicatorByClassId(firstId), nullptr);
    EXPECT_EQ(cObjManager::GetClassIdByName("other_entity"), otherId) << "found past the gap";
    EXPECT_EQ(cObjManager::GetClassIdByName("cOtherEntity"), -1) << "the class name is not the type name";
    cObjEntity* other = cObjManager::CreateEntity("other_entity", 0);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->IsEntityKindOf("base_entity"), 1);
    EXPECT_EQ(other->IsClassKindOf("cOtherEntity"), 1);
    EXPECT_EQ(other->IsEntityKindOf(cObjEntity::GetReplicatorRef()), 1);
    other->Release();
    cEntityReplicator refill = {"cB", 8, "b_entity", -1, 0x7E58, nullptr, nullptr};
    EXPECT_EQ(cObjManager::AddReplicator(&refill), firstId);
    EXPECT_EQ(cObjManager::CreateEntity("b_entity", 0), nullptr) << "a record without a factory";
    EXPECT_EQ(cObjManager::CreateEntity(OBJMGR_MAX_REPLICATORS, 0), nullptr);
    // Both tags are cleared so that the static registry keeps none of this test's records for the
    // tests that follow.
    cObjManager::RemoveInstanceReplicators(0x7E58);
    cObjManager::RemoveInstanceReplicators(0x7E57);
}
} // namespace
