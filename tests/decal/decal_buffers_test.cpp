// Model decal buffers: lent to one owner at a time, least recently used first, with a bounded
// draw queue.
#include "decal_fixture.h"

namespace
{
using test::DecalManagerTest;

std::vector<tVXMesh> Triangle(float tag)
{
    return std::vector<tVXMesh>(3, tVXMesh{{tag, 0, 0}, {0, 1, 0}, 0, 0});
}

TEST_F(DecalManagerTest, AFullBufferDropsItsOldestTriangle)
{
    const int owner = 0;
    const int buffer = manager.FindFreeBuffer(&owner, 7, 0);
    ASSERT_EQ(0, buffer);
    for (int i = 0; i <= cWorldDecalManager::ndbuffertris; ++i)
        ASSERT_EQ(buffer, manager.AddDecalInBuffer(buffer, 7, 3, Triangle(float(i)).data()));
    EXPECT_EQ(3 * cWorldDecalManager::ndbuffertris, manager.GetBufferVertexCount(buffer));
    EXPECT_FLOAT_EQ(1.0f, manager.GetBufferVertices(buffer)[0].pos.x); // triangle 0 is gone
    EXPECT_FLOAT_EQ(32.0f, manager.GetBufferVertices(buffer)[3 * 31].pos.x);
    EXPECT_EQ(-1, manager.AddDecalInBuffer(buffer, 7, 4, Triangle(0).data()));
    EXPECT_EQ(-1, manager.AddDecalInBuffer(manager.GetBufferCount(), 7, 3, Triangle(0).data()));
    EXPECT_EQ(-1, manager.AddDecalInBuffer(-1, 7, 3, Triangle(0).data()));
}

TEST_F(DecalManagerTest, WithEveryBufferTakenTheLeastRecentlyUsedOneIsLent)
{
    int owners[11];
    for (int i = 0; i < 10; ++i)
    {
        manager.Update(1.0f); // buffer i last used at time i + 1
        const int buffer = manager.FindFreeBuffer(&owners[i], 7, 0);
        ASSERT_EQ(i, buffer);
        manager.AddDecalInBuffer(buffer, 7, 3, Triangle(0).data());
    }
    manager.Update(1.0f);
    manager.AddDecalInBuffer(0, 7, 3, Triangle(0).data()); // buffer 0 is now the newest
    const int lent = manager.FindFreeBuffer(&owners[10], 7, 0);
    EXPECT_EQ(1, lent);
    EXPECT_EQ(&owners[10], manager.GetBufferOwner(1));
    EXPECT_EQ(0, manager.GetBufferVertexCount(1));
    EXPECT_NE(&owners[1], manager.GetBufferOwner(1)); // the old owner's check fails: it claims anew
    EXPECT_EQ(nullptr, manager.GetBufferOwner(10));
    manager.Reset();
    EXPECT_EQ(nullptr, manager.GetBufferOwner(0));
}

TEST_F(DecalManagerTest, TheDrawQueueIsBoundedAndFlushedEmpty)
{
    m4x4 world{};
    manager.FlushDBuffers(); // empty: nothing
    for (int i = 0; i < manager.GetBufferCount() + 3; ++i)
        manager.DrawDBuffer(i % 2, world);
    EXPECT_EQ(manager.GetBufferCount(), manager.GetQueueLength());
    EXPECT_EQ(3, manager.GetDroppedDraws());
    manager.DrawDBuffer(-5, world); // a bad index is queued and skipped when flushing
    manager.FlushDBuffers();
    EXPECT_EQ(0, manager.GetQueueLength());
}
} // namespace

namespace
{
// Models reach the world's manager through their door: `decalManager` and the meshes' source.
TEST(DecalManagerGlobalTest, InitInstallsTheManagerForModelsAndCloseRemovesIt)
{
    InitDecalManager(nullptr, nullptr);
    cWorldDecalManager* world = GetWorldDecalManager();
    ASSERT_NE(nullptr, world);
    EXPECT_EQ(static_cast<cDecalManager*>(world), decalManager);
    EXPECT_EQ(static_cast<cMeshDecalSource*>(world), GetMeshDecalSource());
    EXPECT_EQ(static_cast<cBspDecalStyles*>(world), cBspModelDecals::GetStyles());
    world->DefineStyle({{3, 0.0f, 0.0f, 1.0f, 1.0f, 0.1f, 0.2f, 1}, -1, 0, -1.0f});
    ASSERT_NE(nullptr, decalManager->GetStyle(0));
    EXPECT_EQ(3, decalManager->GetStyle(0)->shader);
    const int owner = 0;
    const int buffer = decalManager->FindFreeBuffer(&owner, 3, 0);
    EXPECT_EQ(&owner, decalManager->GetBufferOwner(buffer));
    world->AddDecal(0, 0, {0, 0, 0}, {0, 1, 0}, 0, 1.0f, 0.0f); // no level: nothing, no fault
    EXPECT_EQ(0, world->GetDecalCount());
    CloseDecalManager();
    EXPECT_EQ(nullptr, decalManager);
    EXPECT_EQ(nullptr, GetMeshDecalSource());
    EXPECT_EQ(nullptr, cBspModelDecals::GetStyles());
    EXPECT_EQ(nullptr, GetWorldDecalManager());
}
} // namespace
