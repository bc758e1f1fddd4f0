// Saving and loading 10,000 entities (ten managers of 1,000, a table holding at most 1,024), each
// with a model of the test character and a physics body of its own, against a reader of the same bytes that
// allocates the same objects directly: the slot list skipped, each record's fields read in place, the model
// made by name and read from its own record, the body made from its record, the old table released. Both
// report bytes and entities per second; the summary gives the load's speed as a fraction of the direct one's.
#include "entity/entity_fixtures.h"
#include "entity/entity_models.h"

#include "quorblet/byte_stream.h"
#include "quorblet/entity_save.h"
#include "quorblet/obj_manager.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr int kManagers = 10;
constexpr int kPerManager = 1000;
constexpr int kEntities = kManagers * kPerManager;
// Falling speeds the bodies are given in turn.
constexpr int kSpeeds = 20;

// Reaches the members the direct reader fills.
class cDirectEntity : public cObjEntity
{
public:
    void ReadDirect(cByteStream& in)
    {
        in.Read(&m_state, sizeof(m_state));
        in.Read(&m_nFlags, 4);
        in.Read(&m_nProps, 2);
        in.Read(&m_bound, sizeof(m_bound));
        in.Read(&m_bAABBUpdated, 4);
        ReadName(in, m_szModelName);
        char* modelName = nullptr;
        if (in.ReadInt32() == 1) ReadName(in, modelName);
        if (modelName)
        {
            m_pModel = modelManager->GetModel(modelName, 0);
            m_pModel->SetSavedOwner(this);
            m_pModel->GameLoad(in);
            cDebugSystem::SafeFree(modelName);
        }
        in.Read(&m_vPos, 12);
        in.Read(&m_vAngle, 12);
        if (in.ReadInt32() == 1)
        {
            in.ReadInt32();
            in.ReadByte();
            AdoptPhysicsObject(GetEntityPhysics()->LoadBody(in));
            GetEntityPhysics()->SetEntity(*m_pPhysics, this);
            in.ReadInt32();
            in.ReadInt32();
        }
        in.Read(&m_leafLinks.words[0], 4);
        in.Read(&m_leafLinks.words[4], 4);
        in.Read(&m_leafLinks.linkBound, sizeof(tAABB));
        in.Read(m_leafLinks.lastBound, sizeof(m_leafLinks.lastBound));
        in.Read(m_leafLinks.state, sizeof(m_leafLinks.state));
        in.Read(m_nChildIds, sizeof(m_nChildIds));
        in.Read(&m_nChildCount, 4);
        in.ReadByte();
    }

private:
    static void ReadName(cByteStream& in, char*& name)
    {
        const int32_t length = in.ReadInt32();
        if (length < 1) return;
        name = static_cast<char*>(cDebugSystem::SafeMalloc(length));
        in.Read(name, length);
    }
};

// The same entities the direct way; the manager's old ones released.
void DirectLoad(cByteStream& in, cObjManager& manager)
{
    const int count = in.ReadInt32();
    char type[128];
    for (int slot = 0; slot < count; ++slot)
        if (in.ReadInt32()) in.ReadString(type, sizeof(type));
    for (int slot = 0; slot < count; ++slot)
    {
        auto* entity = new cDirectEntity;
        entity->ReadDirect(in);
        manager.Set(slot, entity);
    }
}

class cSavedWorld
{
public:
    cSavedWorld()
    {
        for (int i = 0; i < kEntities; ++i)
        {
            cObjEntity* entity = test::AddEntity(managers[i / kPerManager]);
            entity->SetPos({float(i % 100), 0.5f, float(i / 100)});
            entity->SetModel(test::cEntityModelWorld::kModelName);
            auto* body = new test::cCountedBody(entity->GetPos());
            body->SetLinearSpeed(0, -float(i % kSpeeds), 0);
            entity->AdoptPhysicsObject(body);
        }
        for (cObjManager& manager : managers)
            SaveEntities(saved, manager);
        bytes.assign(reinterpret_cast<const char*>(saved.GetBuf()), saved.GetSize());
    }
    ~cSavedWorld()
    {
        for (cObjManager& manager : managers)
            manager.DeleteAllObjects();
    }
    cSavedWorld(const cSavedWorld&) = delete;
    cSavedWorld& operator=(const cSavedWorld&) = delete;

    // Over a copy of the saved bytes.
    cByteStream Reader()
    {
        copy = bytes;
        cByteStream stream;
        stream.SetBuf(reinterpret_cast<uint8_t*>(copy.data()), int(copy.size()), -1);
        return stream;
    }
    bool LastIsBack() const
    {
        const cObjEntity* last = managers[kManagers - 1].Get(kPerManager - 1);
        const cPhysicsObject* body = last ? last->GetPhysicsObject() : nullptr;
        return body && last->GetModel() && last->GetPos() == tVect3(99, 0.5f, 99) &&
               body->GetPhysData()->linVel == tVect3(0, -float((kEntities - 1) % kSpeeds), 0);
    }

    test::cEntityModelWorld models;
    test::cObjectPhysicsScope physics;
    cObjManager managers[kManagers];
    cByteStream saved;
    std::string bytes;
    std::string copy;
};

cSavedWorld& World()
{
    static cSavedWorld world;
    return world;
}

void Report(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(World().bytes.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntities);
}

void EntitySave(benchmark::State& state)
{
    cSavedWorld& world = World();
    cByteStream stream;
    for (auto _ : state)
    {
        stream.Empty();
        for (cObjManager& manager : world.managers)
            SaveEntities(stream, manager);
        benchmark::DoNotOptimize(stream.GetBuf());
    }
    if (stream.GetSize() != world.bytes.size()) state.SkipWithError("the save differs in size");
    Report(state);
}

void EntityLoad(benchmark::State& state)
{
    cSavedWorld& world = World();
    for (auto _ : state)
    {
        cByteStream stream = world.Reader();
        for (cObjManager& manager : world.managers)
            if (!LoadEntities(stream, manager)) state.SkipWithError("the load failed");
    }
    if (!world.LastIsBack()) state.SkipWithError("the load did not read back what was saved");
    Report(state);
}

void EntityLoad_Direct(benchmark::State& state)
{
    cSavedWorld& world = World();
    for (auto _ : state)
    {
        cByteStream stream = world.Reader();
        for (cObjManager& manager : world.managers)
            DirectLoad(stream, manager);
    }
    if (!world.LastIsBack()) state.SkipWithError("the direct reader did not read back what was saved");
    Report(state);
}

BENCHMARK(EntitySave)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
BENCHMARK(EntityLoad)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
BENCHMARK(EntityLoad_Direct)->Unit(benchmark::kMillisecond)->Apply(bench::Repeated);
} // namespace

int main(int argc, char** argv)
{
    return bench::RunWithRatios(argc, argv,
                                {{"EntityLoad", "EntityLoad_Direct",
                                  "load of 10,000 entities with models and bodies, field tables vs direct"}});
}
