// Entities in the level: an entity of a manager links itself into the current level as it moves
// and lets go when it goes; drawn, it asks the light engine for the lights of its box (an
// attached entity for its parent's), places its model's lights only while shown, and asks the
// shadow maps for a slot for its box grown by its shadowing children.
#include "../../tools/map_builder/level_builder.h"
#include "entity_fixtures.h"
#include "entity_models.h"

#include "quorblet/byte_stream.h"
#include "quorblet/entity_save.h"
#include "quorblet/entity_spawn.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/decal_shadow_maps.h"
#include "quorblet/entity_shadows.h"
#include "quorblet/light_dynamic.h"
#include "quorblet/light_engine.h"
#include "quorblet/render_null.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A model one unit across around its position that counts its draws by mode.
class cBoxModel : public test::cCountingModel
{
public:
    void GetAABB(tAABB& box) override
    {
        const tVect3 p = GetPos();
        box = {p.x - 0.5f, p.y - 0.5f, p.z - 0.5f, p.x + 0.5f, p.y + 0.5f, p.z + 0.5f};
    }
    void Draw() override { ++draws; }
    void Draw(int mode) override { modes.push_back(mode); }

    int draws = 0;
    std::vector<int> modes;
};

// Two rooms apart: A from x 0 to 10, B from x 20 to 30; a crate "~0" in A.
class EntityLevel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mapbuilder::tDescription description;
        std::string error;
        ASSERT_TRUE(mapbuilder::Parse("open 0 0 0 10 4 10 0\nopen 20 0 0 30 4 10 1\nmodel 4 0 4 5 1 5\n",
                                      description, error));
        const std::string map = dir.File("rooms.bsp");
        ASSERT_EQ(1, mapbuilder::WriteLevel(description, map.c_str()));
        ASSERT_EQ(1, tree.Load(map.c_str(), LOAD_GEOMETRY | LOAD_VIS | LOAD_MODELS));
        g_bsp = &tree;
    }
    void TearDown() override
    {
        manager.DeleteAllObjects();
        g_bsp = nullptr;
    }

    cObjEntity* AddWithModel(cBoxModel& model, const tVect3& position)
    {
        cObjEntity* entity = test::AddEntity(manager);
        entity->SetModel(&model);
        entity->SetPos(position);
        return entity;
    }

    // The entities the level links into the box.
    std::vector<const tBspEntityLinks*> LinkedIn(const tAABB& box)
    {
        tBspEntityLinks* found[8];
        int count = 8;
        tree.EntsInBound(box, found, count);
        return {found, found + count};
    }

    test::TempDir dir;
    cBspTree tree;
    cObjManager manager;
    const tAABB roomA{1, 0.1f, 1, 9, 3.9f, 9};
    const tAABB roomB{21, 0.1f, 1, 29, 3.9f, 9};
};

TEST_F(EntityLevel, AnEntityFollowsItsBoxThroughTheLevelAndLeavesWithIt)
{
    cBoxModel model;
    cObjEntity* entity = AddWithModel(model, {5, 1, 5});
    entity->SetProps(ENTITY_PROP_LEAF_EXACT);
    entity->SetRFlags(ENTITY_RFLAG_SHADOW);
    entity->SetPos({5, 1.5f, 5}); // links again with the new props and flags
    ASSERT_EQ(LinkedIn(roomA).size(), 1u);
    const tBspEntityLinks& links = *LinkedIn(roomA)[0];
    EXPECT_EQ(&links, &entity->GetLevelLinks());
    EXPECT_EQ(links.owner, entity);
    EXPECT_EQ(links.draw, static_cast<cBspEntityDraw*>(entity));
    EXPECT_EQ(links.bound.min, tVect3(4.5f, 1, 4.5f));
    EXPECT_EQ(links.props, entity->GetProps());
    EXPECT_EQ(links.rflags, entity->GetRFlags());
    EXPECT_EQ(entity->GetLinkedLevel(), &tree);
    EXPECT_TRUE(LinkedIn(roomB).empty());

    entity->SetPos({25, 1, 5});
    EXPECT_TRUE(LinkedIn(roomA).empty());
    EXPECT_EQ(LinkedIn(roomB).size(), 1u);

    manager.RemoveEntity(entity, 1);
    EXPECT_TRUE(LinkedIn(roomB).empty());
}

TEST_F(EntityLevel, OnlyEntitiesOfAManagerInTheCurrentLevelAreLinked)
{
    cBoxModel loose, kept;
    cObjEntity free;
    free.SetModel(&loose);
    free.SetPos({5, 1, 5});
    EXPECT_TRUE(LinkedIn(roomA).empty());
    EXPECT_EQ(free.GetLinkedLevel(), nullptr);

    cObjEntity* entity = AddWithModel(kept, {5, 1, 5});
    ASSERT_EQ(entity->GetLinkedLevel(), &tree);
    // Another level now: the entity leaves the old one and links into the new one.
    cBspTree other;
    ASSERT_EQ(1, other.Load(dir.File("rooms.bsp").c_str(), LOAD_GEOMETRY | LOAD_VIS));
    g_bsp = &other;
    entity->SetPos({6, 1, 5});
    EXPECT_EQ(entity->GetLinkedLevel(), &other);
    EXPECT_TRUE(LinkedIn(roomA).empty());
    tBspEntityLinks* found[2];
    int count = 2;
    other.EntsInBound(roomA, found, count);
    EXPECT_EQ(count, 1);
    // A level freed first drops the entity, which then has nothing to leave.
    other.Free();
    EXPECT_EQ(entity->GetLevelLinks().firstLeaf, -1);
    manager.DeleteAllObjects();
    count = 2;
    other.EntsInBound(roomA, found, count);
    EXPECT_EQ(count, 0);
}

// Spawning reads the keys before the entity has a manager, and a load makes new entities: both
// are linked as soon as they join the manager.
TEST_F(EntityLevel, SpawnedAndLoadedEntitiesAreLinkedAtOnce)
{
    test::cEntityModelWorld models;
    const std::string text = "{\n\"classname\" \"base_entity\"\n\"position\" \"450 50 450\"\n"
                             "\"model_name\" \"~0\"\n}\n";
    ASSERT_EQ(SpawnEntities(text.data(), text.size(), manager), 1);
    const cObjEntity* spawned = manager.Get(0);
    ASSERT_NE(spawned->GetModel(), nullptr);
    ASSERT_EQ(LinkedIn(roomA).size(), 1u);
    EXPECT_EQ(LinkedIn(roomA)[0]->owner, spawned);

    cByteStream saved;
    ASSERT_EQ(SaveEntities(saved, manager), 1);
    saved.Rewind();
    ASSERT_EQ(LoadEntities(saved, manager), 1);
    ASSERT_EQ(LinkedIn(roomA).size(), 1u);
    EXPECT_EQ(LinkedIn(roomA)[0]->owner, manager.Get(0));
    manager.DeleteAllObjects();
}

// Makes `engine` the game's light engine, casting lights, for one test; puts the old ones back.
struct tCastingLightEngine
{
    explicit tCastingLightEngine(cLightEngine& engine)
        : saved(lightEngine), savedCast(cLightEngine::m_bCastLights)
    {
        lightEngine = &engine;
        cLightEngine::m_bCastLights = 1;
    }
    ~tCastingLightEngine()
    {
        cLightEngine::m_bCastLights = savedCast;
        lightEngine = saved;
    }
    tCastingLightEngine(const tCastingLightEngine&) = delete;
    tCastingLightEngine& operator=(const tCastingLightEngine&) = delete;

    cLightEngine* const saved;
    const int savedCast;
};

// Each Draw asks for the lights of the entity's box; a dynamic light at A's centre reaches only
// what stands near it.
TEST_F(EntityLevel, DrawnEntitiesAreLitForTheirBoxAttachedOnesForTheirParents)
{
    cLightEngine engine;
    const tCastingLightEngine installed(engine);
    engine.SetMap(&tree);
    const int light = engine.AddDynamicLight(cLightEngine::DYNAMIC_LIGHT_POINT);
    ASSERT_GE(light, 0);
    engine.SetDynamicLight(light, {5, 1, 5}, 3.0f, tColor{1, 1, 1, 1});

    cBoxModel nearModel, farModel, childModel;
    cObjEntity* nearLamp = AddWithModel(nearModel, {5, 1, 5.5f});
    cObjEntity* far = AddWithModel(farModel, {9, 1, 9});
    cObjEntity* child = AddWithModel(childModel, {9, 1, 1});
    ASSERT_EQ(child->Attach(nearLamp->GetObjId(), -1, 0, {4, 0, -4.5f}), 1);

    far->Draw();
    EXPECT_EQ(engine.GetLightsCount(), 0);
    child->Draw();
    EXPECT_EQ(engine.GetLightsCount(), 1);
    far->Draw();
    ASSERT_EQ(engine.GetLightsCount(), 0);
    nearLamp->Draw();
    EXPECT_EQ(engine.GetLightsCount(), 1);
    EXPECT_EQ(nearModel.draws, 1);
    // Hidden: neither drawn nor lit.
    far->Draw();
    nearLamp->SetProps(ENTITY_PROP_HIDDEN);
    nearLamp->Draw();
    EXPECT_EQ(engine.GetLightsCount(), 0);
    EXPECT_EQ(nearModel.draws, 1);
    // Out of lighting: drawn, the lights left as they were.
    nearLamp->ClearProps(ENTITY_PROP_HIDDEN);
    nearLamp->ClearRFlags(ENTITY_RFLAG_LIT);
    nearLamp->Draw();
    EXPECT_EQ(engine.GetLightsCount(), 0);
    EXPECT_EQ(nearModel.draws, 2);

    engine.SetMap(nullptr);
}

// Hands out one slot of two maps and records what it is asked.
class cShadowsDouble : public cEntityShadows
{
public:
    static constexpr int kMode = 7;
    int GetShadowsOnBound(const tAABB& box) override
    {
        boxes.push_back(box);
        return 3;
    }
    int GetShadowCount(int slot) override { return slot == 3 ? 2 : 0; }
    void SetShadowDrawCamera(int slot, int index, cRenderCamera& camera) override
    {
        cameras.push_back(slot * 10 + index);
        camera.SetPosRot({0, 50, 0}, {0, 0, 0}, 0.0f);
    }
    const cRenderTarget* GetShadowTarget(int, int) override { return &target; }
    int GetShadowDrawMode() override { return kMode; }
    void DrawShadowsOnBound(int slot, cObjEntity& entity) override { drawn.push_back({slot, &entity}); }

    cRenderTarget target;
    std::vector<tAABB> boxes;
    std::vector<int> cameras;
    std::vector<std::pair<int, cObjEntity*>> drawn;
};

TEST_F(EntityLevel, ShadowsAreCastForTheBoxWithItsChildrenWithinTheShadowDistance)
{
    cRenderNULL device;
    cRender* const savedRender = render;
    render = &device;
    cRenderCamera camera = device.GetCamera();
    camera.SetPosRot({0, 1, 5}, {1, 1, 5}, 0.0f); // looking along +x
    device.SetCamera(camera);
    cShadowsDouble shadows;
    SetEntityShadows(&shadows);
    const float savedDistance = cLightEngine::m_fShadowDist;
    cLightEngine::m_fShadowDist = 10.0f;

    cBoxModel parentModel, childModel, farModel;
    cObjEntity* parent = AddWithModel(parentModel, {5, 1, 5});
    cObjEntity* child = AddWithModel(childModel, {5, 1, 8});
    ASSERT_EQ(child->Attach(parent->GetObjId(), -1, 0, {0, 0, 3}), 1);
    child->SetRFlags(ENTITY_RFLAG_SHADOW);
    cObjEntity* far = AddWithModel(farModel, {25, 1, 5});

    parent->PrecacheShadow();
    child->PrecacheShadow(); // attached: the parent casts for it
    far->PrecacheShadow();
    ASSERT_EQ(shadows.boxes.size(), 1u);
    EXPECT_EQ(shadows.boxes[0].min, tVect3(4.5f, 0.5f, 4.5f));
    EXPECT_EQ(shadows.boxes[0].max, tVect3(5.5f, 1.5f, 8.5f));
    EXPECT_EQ(shadows.cameras, (std::vector<int>{30, 31}));
    EXPECT_EQ(parentModel.modes, (std::vector<int>{cShadowsDouble::kMode, cShadowsDouble::kMode}));
    EXPECT_EQ(childModel.modes, parentModel.modes);
    EXPECT_EQ(device.GetCameraPos(), tVect3(0, 1, 5)); // the view camera is back
    EXPECT_EQ(parent->GetShadowSlot(), 3);
    EXPECT_EQ(far->GetShadowSlot(), -1);

    parent->DrawShadow();
    far->DrawShadow();
    ASSERT_EQ(shadows.drawn.size(), 1u);
    EXPECT_EQ(shadows.drawn[0], std::make_pair(3, parent));

    SetEntityShadows(nullptr);
    cLightEngine::m_fShadowDist = savedDistance;
    render = savedRender;
}
// On the light engine's maps the slot takes a map per light chosen for the box, so the entity
// chooses its lights before it asks: a light beside it gives it a slot of one map.
TEST_F(EntityLevel, AnEntityLitBesideALightGetsAShadowSlotOfTheLightEngine)
{
    cRenderNULL device;
    cRender* const savedRender = render;
    render = &device;
    cRenderCamera camera = device.GetCamera();
    camera.SetPosRot({0, 1, 5}, {1, 1, 5}, 0.0f);
    device.SetCamera(camera);
    cLightEngine engine;
    const tCastingLightEngine installed(engine);
    engine.SetMap(&tree);
    cShadowMaps& maps = engine.GetShadowMaps();
    maps.SetShadowType(2);
    for (int i = 0; i < cShadowMaps::SLOTS; ++i)
        maps.SetShader(i, 100 + i); // not the shader manager's: no targets to draw into
    SetEntityShadows(LightEngineEntityShadows());
    const int light = engine.AddDynamicLight(cLightEngine::DYNAMIC_LIGHT_POINT);
    ASSERT_GE(light, 0);
    engine.SetDynamicLight(light, {5, 3, 5}, 6.0f, tColor{1, 1, 1, 1});

    cBoxModel model;
    cObjEntity* entity = AddWithModel(model, {6, 1, 5});
    entity->PrecacheShadow();
    EXPECT_EQ(entity->GetShadowSlot(), 0);
    EXPECT_EQ(engine.GetNumShadows(0), 1);
    EXPECT_EQ(engine.GetShadowShader(0, 0), 100);

    SetEntityShadows(nullptr);
    for (int i = 0; i < cShadowMaps::SLOTS; ++i)
        maps.SetShader(i, -1);
    engine.SetMap(nullptr);
    render = savedRender;
}
} // namespace
