// Fuzzes the entity load: the slot list, every field code of a game entity class, owned
// entities, references, bodies and attachments. A load that fails must leave the world it was
// given as it was; one that succeeds is saved again.
#include "entity/entity_fixtures.h"
#include "entity/field_entity.h"

#include "quorblet/byte_stream.h"
#include "quorblet/entity_save.h"
#include "quorblet/obj_manager.h"
#include "quorblet/physics_object_joint.h"

#include "support/fuzz_byte_stream.h"
#include "support/fuzz_seeds.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A parent with a managed body, an attached child and (variant 1) an entity of every field code
// owning another; the world every input is loaded into.
struct tLoadWorld
{
    explicit tLoadWorld(int variant)
    {
        manager.SetPhysManager(&physManager);
        for (int i = 0; i < 2; ++i)
            physManager.AddJoint(new cJoint(PHYS_JOINT_SPRING));
        parent = test::AddEntity(manager);
        cObjEntity* child = test::AddEntity(manager);
        parent->SetPos({1, 2, 3});
        child->Attach(parent->GetObjIdx(), -1, 1, {0, 1, 0});
        parent->AdoptPhysicsObject(new test::cCountedBody({1, 2, 3}));
        parent->LinkWithPhysics(&physManager);
        if (!variant) return;
        auto* fields = new test::cFieldEntity;
        manager.AddEntity(fields);
        fields->owned16 = new cObjEntity;
        fields->ref17[0].Set(child);
        fields->ref17[1].Set(fields->owned16);
        fields->refs18.resize(2);
        fields->refs18[0].Set(parent);
        fields->body20 = new test::cCountedBody;
        fields->joint21 = physManager.GetJoint(1);
        fields->struct23 = cDebugSystem::SafeMalloc(12);
        std::memset(fields->struct23, 1, 12);
        const char text[] = "fuzz";
        fields->string14 = static_cast<char*>(cDebugSystem::SafeMalloc(sizeof(text)));
        std::memcpy(fields->string14, text, sizeof(text));
    }
    // A loaded save may hold references in a ring, which counted references never free: the
    // world drops them before it goes.
    ~tLoadWorld()
    {
        for (int i = 0; i < manager.GetEntityCount(); ++i)
            DropReferences(manager.Get(i));
        manager.DeleteAllObjects();
    }
    static void DropReferences(cObjEntity* entity)
    {
        auto* fields = dynamic_cast<test::cFieldEntity*>(entity);
        if (!fields) return;
        for (cSafePtr& reference : fields->ref17)
            reference.Set(nullptr);
        fields->refs18.clear();
        DropReferences(fields->owned16);
    }
    tLoadWorld(const tLoadWorld&) = delete;
    tLoadWorld& operator=(const tLoadWorld&) = delete;

    std::vector<const void*> Print() const
    {
        std::vector<const void*> print;
        for (int i = 0; i < manager.GetEntityCount(); ++i)
            print.push_back(manager.Get(i));
        for (int32_t slot = 0; slot < physManager.GetMaxObjects(); ++slot)
        {
            const cPhysicsObject* body = physManager.GetObjectA(slot);
            print.push_back(body ? body->GetEntity() : nullptr);
        }
        return print;
    }

    test::cObjectPhysicsScope physics;
    cPhysManager physManager{4, 2};
    cObjManager manager;
    cObjEntity* parent = nullptr;
};

test::cFieldEntityClass* g_fieldClass = nullptr;

std::string Seed(int variant)
{
    tLoadWorld world(variant);
    cByteStream stream;
    SaveEntities(stream, world.manager);
    return test::SeedOfStream(stream);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_fieldClass = new test::cFieldEntityClass;
    test::WriteFuzzSeeds(test::SeedVariants(2, Seed));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tLoadWorld world(1);
    const std::vector<const void*> before = world.Print();
    test::cFuzzByteStream input(data, size);
    if (!LoadEntities(input.Stream(), world.manager))
    {
        if (world.Print() != before) __builtin_trap();
        return 0;
    }
    cByteStream again;
    SaveEntities(again, world.manager);
    return 0;
}
