// Saved games: sections written and read in order, the console commands, and a failed load that
// puts back what the sections before it had changed.
#include "entity_save_fixture.h"

#include "quorblet/console.h"
#include "quorblet/file_manager.h"
#include "quorblet/game_save.h"
#include "quorblet/physics_object_entities.h"

#include "support/test_support.h"
#include "support/vfs_fixture.h"

#include <cstring>

namespace
{
using test::cCountedBody;
using test::Position;

std::string PhysicsBytes(cPhysManager& physics)
{
    cByteStream stream;
    EXPECT_EQ(physics.Save(&stream), 1);
    return test::Bytes(stream);
}

class GameSave : public test::EntitySaveTest
{
protected:
    void SetUp() override
    {
        EntitySaveTest::SetUp();
        BuildPair();
        game.AddSection("physics", &SavePhysManagerSection, &LoadPhysManagerSection, &physManager);
    }

    // Moves everything somewhere else.
    void Scramble()
    {
        cPhysicsObject* body = physManager.GetObjectA(0);
        body->SetPosition(-5, 0.123f, 7);
        body->SetLinearSpeed(3, 3, 3);
        parent->CheckPhysics();
        child->Detach();
        child->SetPos({40, 40, 40});
    }

    // An entity of its own with a body linked to the physics manager.
    cObjEntity* AddBodyEntity(const tVect3& position)
    {
        cObjEntity* entity = test::AddEntity(manager);
        entity->SetPos(position);
        entity->AdoptPhysicsObject(new cCountedBody(position));
        entity->LinkWithPhysics(&physManager);
        return entity;
    }

    std::string SaveGame()
    {
        cByteStream saved;
        EXPECT_EQ(game.Save(saved), 1);
        return test::Bytes(saved);
    }
    int LoadGame(std::string bytes)
    {
        cByteStream stream;
        stream.SetBuf(reinterpret_cast<uint8_t*>(bytes.data()), int(bytes.size()), -1);
        return game.Load(stream);
    }
    // The save with its entities section one byte short (the last byte, the last entity's light
    // count).
    static std::string WithDamagedEntities(std::string bytes)
    {
        const size_t lengthAt = bytes.rfind("entities") + 9;
        int32_t length = 0;
        std::memcpy(&length, bytes.data() + lengthAt, 4);
        --length;
        std::memcpy(bytes.data() + lengthAt, &length, 4);
        bytes.pop_back();
        return bytes;
    }

    cGameSave game{manager};
};

TEST_F(GameSave, ALoadPutsEveryPositionAndVelocityBackToTheBit)
{
    cPhysicsObject* body = physManager.GetObjectA(0);
    body->SetPosition(1.1f, 2.2f, 3.3f);
    body->SetLinearSpeed(0.1f, -0.2f, 0.3f);
    parent->CheckPhysics();
    const std::string saved = SaveGame();
    Scramble();

    ASSERT_EQ(LoadGame(saved), 1);
    EXPECT_EQ(physManager.GetObjectA(0), body) << "the entity's body took its record in place";
    const tVect3 position{1.1f, 2.2f, 3.3f};
    const tVect3 velocity{0.1f, -0.2f, 0.3f};
    EXPECT_EQ(std::memcmp(&Position(*body), &position, 12), 0);
    EXPECT_EQ(std::memcmp(&body->GetPhysData()->linVel, &velocity, 12), 0);
    const cObjEntity* loadedParent = manager.Get(0);
    const cObjEntity* loadedChild = manager.Get(1);
    EXPECT_EQ(loadedParent->GetPhysicsObject(), body);
    EXPECT_EQ(std::memcmp(&loadedParent->GetPos(), &position, 12), 0);
    EXPECT_EQ(loadedChild->GetParentIdx(), 0);
    const tVect3 childPosition = position + tVect3{0, 1, 0};
    EXPECT_EQ(std::memcmp(&loadedChild->GetPos(), &childPosition, 12), 0);
    EXPECT_EQ(body->GetEntity(), loadedParent);
}

// Two boxes meeting head-on and a third falling beside them: the game stepped on from a save and
// the loaded game stepped as far hold the same bytes, and their entities stand in the same places.
TEST_F(GameSave, ALoadedGameStepsOnToTheBitAsTheSavedOne)
{
    cObjEntity* left = AddBodyEntity({-2, 5, 0});
    cObjEntity* right = AddBodyEntity({2, 5, 0});
    left->GetPhysicsObject()->SetLinearSpeed(4, 0, 0);
    right->GetPhysicsObject()->SetLinearSpeed(-4, 0, 0.5f);
    right->GetPhysicsObject()->SetAngularSpeed(0, 1, 0);
    const auto step = [&](int steps)
    {
        for (int i = 0; i < steps; ++i)
            physManager.Update(0.01f);
        for (int i = 0; i < manager.GetEntityCount(); ++i)
            if (cObjEntity* entity = manager.Get(i)) entity->CheckPhysics();
    };
    step(20);
    const std::string saved = SaveGame();
    step(80);
    const std::string onward = PhysicsBytes(physManager);
    const tVect3 leftThen = manager.Get(2)->GetPos();
    const tVect3 rightThen = manager.Get(3)->GetPos();
    ASSERT_NE(leftThen.x, -2.0f) << "the boxes moved";

    ASSERT_EQ(LoadGame(saved), 1);
    step(80);
    EXPECT_EQ(PhysicsBytes(physManager), onward);
    EXPECT_EQ(std::memcmp(&manager.Get(2)->GetPos(), &leftThen, 12), 0);
    EXPECT_EQ(std::memcmp(&manager.Get(3)->GetPos(), &rightThen, 12), 0);
    EXPECT_EQ(manager.Get(3)->GetPhysicsObject()->GetEntity(), manager.Get(3));
}

TEST_F(GameSave, AFailedSectionPutsBackTheSectionsBeforeIt)
{
    const std::string bytes = WithDamagedEntities(SaveGame());
    Scramble();
    const tVect3 moved = Position(*physManager.GetObjectA(0));
    const test::tWorldPrint before = test::tWorldPrint::Of(manager, physManager);

    test::LogCapture log;
    EXPECT_EQ(LoadGame(bytes), 0);
    EXPECT_EQ(Position(*physManager.GetObjectA(0)), moved) << "the physics section was loaded, then put back";
    EXPECT_TRUE(test::tWorldPrint::Of(manager, physManager) == before);
    EXPECT_NE(log.Text().find("cannot load the section 'entities'"), std::string::npos);
}

// A body made since the save is left out by the physics section; when the entities then fail, the
// state put back hands the entity's own body back to its slot.
TEST_F(GameSave, AFailedLoadGivesBackTheBodiesTheSaveLeftOut)
{
    const std::string bytes = WithDamagedEntities(SaveGame());
    cObjEntity* late = AddBodyEntity({3, 3, 3});
    cPhysicsObject* lateBody = late->GetPhysicsObject();
    ASSERT_EQ(physManager.GetObjectA(1), lateBody);
    const std::string physicsBefore = PhysicsBytes(physManager);
    const int liveBodies = cCountedBody::s_nLive;

    test::LogCapture log;
    EXPECT_EQ(LoadGame(bytes), 0);
    EXPECT_EQ(physManager.GetObjectA(1), lateBody);
    EXPECT_EQ(lateBody->GetPhysManager(), &physManager);
    EXPECT_EQ(lateBody->GetEntity(), late);
    EXPECT_EQ(PhysicsBytes(physManager), physicsBefore);
    EXPECT_EQ(cCountedBody::s_nLive, liveBodies);
}

// The same body left out by a load that succeeds goes with its entity, which the save does not hold.
TEST_F(GameSave, ABodyTheSaveLeavesOutGoesWithItsEntity)
{
    const std::string saved = SaveGame();
    AddBodyEntity({3, 3, 3});
    const int liveBodies = cCountedBody::s_nLive;

    ASSERT_EQ(LoadGame(saved), 1);
    EXPECT_EQ(cCountedBody::s_nLive, liveBodies - 1);
    EXPECT_EQ(physManager.GetNumObjects(), 1);
    EXPECT_EQ(physManager.GetObjectA(1), nullptr);
    EXPECT_EQ(manager.Get(2), nullptr);
}

class GameSaveFiles : public test::VfsTest
{
};

TEST_F(GameSaveFiles, TheConsoleCommandsWriteAndReadNamedFiles)
{
    Mount(dir.Path());
    cObjManager manager;
    cObjEntity* entity = test::AddEntity(manager);
    entity->SetPos({1, 2, 3});
    cGameSave game(manager);
    cConsole console;
    game.AddCommands(console);
    ASSERT_NE(console.FindFunc("save", 1), nullptr);
    ASSERT_NE(console.FindFunc("load", 1), nullptr);

    ASSERT_EQ(game.SaveFile("slot1"), 1);
    EXPECT_NE(test::ReadWholeFile(dir.File("slot1.sav")), "");
    entity->SetPos({9, 9, 9});
    ASSERT_EQ(game.LoadFile("slot1"), 1);
    EXPECT_EQ(manager.Get(0)->GetPos(), tVect3(1, 2, 3));

    test::LogCapture log;
    for (const char* bad : {"", "../up", "a.b", "x/y"})
        EXPECT_EQ(game.SaveFile(bad), 0) << bad;
    EXPECT_EQ(game.LoadFile("missing"), 0);
    test::WriteWholeFile(dir.File("junk.sav"), "not a save");
    EXPECT_EQ(game.LoadFile("junk"), 0);
    EXPECT_EQ(manager.Get(0)->GetPos(), tVect3(1, 2, 3));
}
} // namespace
