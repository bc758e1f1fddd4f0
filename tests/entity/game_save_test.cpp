// Saved games: sections written and read in order, the console commands, and a failed load that
// puts back what the sections before it had changed.
#include "entity_save_fixture.h"

#include "quorblet/console.h"
#include "quorblet/file_manager.h"
#include "quorblet/game_save.h"

#include "support/test_support.h"
#include "support/vfs_fixture.h"

#include <cstring>

namespace
{
using test::cTestBody;

// The physics world's own section: every body's position and velocity by index.
int SaveBodies(cByteStream& stream, void* user)
{
    for (const cTestBody* body : static_cast<test::cTestPhysManager*>(user)->bodies)
        if (!stream.Write(&body->position, 12) || !stream.Write(&body->velocity, 12)) return 0;
    return 1;
}

int LoadBodies(cByteStream& stream, void* user)
{
    auto& bodies = static_cast<test::cTestPhysManager*>(user)->bodies;
    if (stream.GetSize() != bodies.size() * 24) return 0;
    for (cTestBody* body : bodies)
        if (!stream.Read(&body->position, 12) || !stream.Read(&body->velocity, 12)) return 0;
    return 1;
}

class GameSave : public test::EntitySaveTest
{
protected:
    void SetUp() override
    {
        EntitySaveTest::SetUp();
        BuildPair();
        game.AddSection("physics", &SaveBodies, &LoadBodies, &physManager);
    }

    // Moves everything somewhere else.
    void Scramble()
    {
        cTestBody* body = physManager.bodies[0];
        body->position = {-5, 0.123f, 7};
        body->velocity = {3, 3, 3};
        parent->CheckPhysics();
        child->Detach();
        child->SetPos({40, 40, 40});
    }

    cGameSave game{manager};
};

TEST_F(GameSave, ALoadPutsEveryPositionAndVelocityBackToTheBit)
{
    physManager.bodies[0]->position = {1.1f, 2.2f, 3.3f};
    physManager.bodies[0]->velocity = {0.1f, -0.2f, 0.3f};
    parent->CheckPhysics();
    cByteStream saved;
    ASSERT_EQ(game.Save(saved), 1);
    Scramble();

    saved.Rewind();
    ASSERT_EQ(game.Load(saved), 1);
    const cTestBody* body = physManager.bodies[0];
    const tVect3 position{1.1f, 2.2f, 3.3f};
    const tVect3 velocity{0.1f, -0.2f, 0.3f};
    EXPECT_EQ(std::memcmp(&body->position, &position, 12), 0);
    EXPECT_EQ(std::memcmp(&body->velocity, &velocity, 12), 0);
    const cObjEntity* loadedParent = manager.Get(0);
    const cObjEntity* loadedChild = manager.Get(1);
    EXPECT_EQ(std::memcmp(&loadedParent->GetPos(), &position, 12), 0);
    EXPECT_EQ(loadedChild->GetParentIdx(), 0);
    const tVect3 childPosition = position + tVect3{0, 1, 0};
    EXPECT_EQ(std::memcmp(&loadedChild->GetPos(), &childPosition, 12), 0);
    EXPECT_EQ(body->entity, loadedParent);
}

TEST_F(GameSave, AFailedSectionPutsBackTheSectionsBeforeIt)
{
    cByteStream saved;
    ASSERT_EQ(game.Save(saved), 1);
    std::string bytes = test::Bytes(saved);
    // The last byte is the child's light count; cutting it leaves the entities section damaged.
    const size_t lengthAt = bytes.rfind("entities") + 9;
    int32_t length = 0;
    std::memcpy(&length, bytes.data() + lengthAt, 4);
    --length;
    std::memcpy(bytes.data() + lengthAt, &length, 4);
    bytes.pop_back();
    Scramble();
    const tVect3 moved = physManager.bodies[0]->position;
    const test::tWorldPrint before = test::tWorldPrint::Of(manager, physManager);

    cByteStream damaged;
    damaged.SetBuf(reinterpret_cast<uint8_t*>(bytes.data()), int(bytes.size()), -1);
    test::LogCapture log;
    EXPECT_EQ(game.Load(damaged), 0);
    EXPECT_EQ(physManager.bodies[0]->position, moved) << "the physics section was loaded, then put back";
    EXPECT_TRUE(test::tWorldPrint::Of(manager, physManager) == before);
    EXPECT_NE(log.Text().find("cannot load the section 'entities'"), std::string::npos);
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
