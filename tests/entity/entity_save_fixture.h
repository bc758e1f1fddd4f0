// A saved world for the save and load tests: a manager with an object physics manager, a parent
// and an attached child, and (with the field class registered) an entity holding every field code.
#pragma once

#include "entity_fixtures.h"
#include "field_entity.h"

#include "quorblet/byte_stream.h"
#include "quorblet/entity_save.h"
#include "quorblet/obj_manager.h"
#include "quorblet/physics_object_joint.h"
#include "quorblet/shader_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace test
{
// Builds a small world, turns it into bytes and reads such bytes back. SetUp fills the physics and
// shader managers; BuildPair puts a parent and child in slots 0 and 1, and BuildFieldEntity, which
// points at both, has to come after it. Save and Load then pass the stream around as a string that
// a test can damage. A tWorldPrint taken before and after a load shows whether the manager was
// touched.
inline std::string Bytes(cByteStream& stream)
{
    // The size is passed because the stream holds zero bytes, at which a C string would end.
    return std::string(reinterpret_cast<const char*>(stream.GetBuf()), stream.GetSize());
}

// What a manager holds, to tell a load that changed nothing.
struct tWorldPrint
{
    // Pointers, not contents: entities rebuilt with equal values still make the print differ.
    std::vector<const cObjEntity*> slots;
    std::vector<tVect3> positions;
    std::vector<int> parents;
    std::vector<const cObjEntity*> bodyOwners;

    static tWorldPrint Of(const cObjManager& manager, const cPhysManager& physics)
    {
        tWorldPrint print;
        for (int i = 0; i < manager.GetEntityCount(); ++i)
        {
            const cObjEntity* entity = manager.Get(i);
            print.slots.push_back(entity);
            print.positions.push_back(entity ? entity->GetPos() : nullVect);
            // An empty slot gets -2, since -1 already stands for an entity without a parent.
            print.parents.push_back(entity ? entity->GetParentIdx() : -2);
        }
        for (int32_t slot = 0; slot < physics.GetMaxObjects(); ++slot)
        {
            const cPhysicsObject* body = physics.GetObjectA(slot);
            print.bodyOwners.push_back(body ? body->GetEntity() : nullptr);
        }
        return print;
    }
    bool operator==(const tWorldPrint&) const = default;
};

class EntitySaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager.SetPhysManager(&physManager);
        for (int i = 0; i < kJoints; ++i)
            ASSERT_EQ(physManager.AddJoint(new cJoint(PHYS_JOINT_SPRING)), 1);
        shaderManager = &shaders;
        shaders.ExecuteBuffer("function EntityShader() BeginShader(); EndShader(); end");
    }
    void TearDown() override
    {
        // Entities go first, while the physics manager and the shaders they use still exist.
        manager.DeleteAllObjects();
        if (shaders.GetShaderIndex("EntityShader") != -1) shaders.DeleteShader("EntityShader");
        shaderManager = nullptr;
    }

    // A parent holding a managed body, an attached child.
    void BuildPair()
    {
        parent = AddEntity(manager);
        child = AddEntity(manager);
        parent->SetPos({1, 2, 3});
        child->SetPos(nullVect);
        // With the parent at {1, 2, 3} the offset puts the child at {1, 3, 3}.
        ASSERT_EQ(child->Attach(parent->GetObjIdx(), -1, 1, {0, 1, 0}), 1);
        auto* body = new cCountedBody({1, 2, 3});
        body->SetLinearSpeed(0, -9.5f, 0);
        parent->AdoptPhysicsObject(body);
        // Linking puts the body in slot 0 of the physics manager, which is still empty; the tests
        // look for it there.
        parent->LinkWithPhysics(&physManager);
    }

    // A field entity in slot 2 with every member set; its references name the pair and what it
    // owns.
    cFieldEntity* BuildFieldEntity()
    {
        auto* entity = new cFieldEntity;
        manager.AddEntity(entity);
        entity->byte0 = 0xAB;
        entity->char1 = -3;
        entity->word2 = 0xBEEF;
        entity->dword3 = 0xDEADBEEF;
        entity->bool4 = 1;
        entity->short5 = -1234;
        entity->int6 = -7;
        entity->float7 = 0.1f;
        // Needs more than 32 bits: cut to its low half it would read back as 0.
        entity->int64_8 = -(int64_t(1) << 40);
        entity->bool9 = 1;
        entity->double10 = 1.0 / 3.0;
        entity->vect11 = {1.5f, -2.5f, 3.25f};
        entity->m3x3_12.AnglesToMat3x3(10, 20, 30);
        entity->m4x4_13.m[3][0] = 7;
        // From SafeMalloc, because the entity's destructor hands it to SafeFree.
        entity->string14 = CopyText("marker");
        auto* owned = new cObjEntity;
        owned->SetPos({4, 5, 6});
        entity->owned16 = owned;
        entity->ref17[0].Set(child);
        entity->ref17[1].Set(owned);
        // Entry 1 stays unset, so the array also carries a null reference.
        entity->refs18.resize(3);
        entity->refs18[0].Set(parent);
        entity->refs18[2].Set(child);
        // This body joins no physics manager; the entity owns it and deletes it.
        auto* body = new cPhysicsObject(2.0f, 0.5f, 0);
        body->SetPosition(9, 8, 7);
        body->SetCallBack(&FieldCallback, nullptr, 11);
        entity->body20 = body;
        entity->joint21 = physManager.GetJoint(2);
        entity->struct22[1] = {5, -6};
        entity->struct23 = cDebugSystem::SafeMalloc(12);
        std::memset(entity->struct23, 0x5A, 12);
        entity->shader24[0] = shaders.LoadShader("EntityShader");
        entity->script25[0] = 3;
        return entity;
    }

    static char* CopyText(const char* text)
    {
        char* copy = static_cast<char*>(cDebugSystem::SafeMalloc(int(std::strlen(text) + 1)));
        std::strcpy(copy, text);
        return copy;
    }

    std::string Save()
    {
        cByteStream stream;
        EXPECT_EQ(SaveEntities(stream, manager), 1);
        return Bytes(stream);
    }
    static int Load(const std::string& bytes, cObjManager& into)
    {
        // SetBuf takes a writable pointer, so the stream gets a copy, declared first to outlive
        // it.
        std::string copy = bytes;
        cByteStream stream;
        stream.SetBuf(reinterpret_cast<uint8_t*>(copy.data()), int(copy.size()), -1);
        return LoadEntities(stream, into);
    }

    static constexpr int kJoints = 3;
    cObjectPhysicsScope physics;
    cPhysManager physManager{8, kJoints};
    cShaderManager shaders;
    cFieldEntityClass fieldClass;
    // Declared after physManager, shaders and fieldClass, so it is destroyed before them.
    cObjManager manager;
    cObjEntity* parent = nullptr;
    cObjEntity* child = nullptr;
};
} // namespace test
