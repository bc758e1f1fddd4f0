// Fixtures of the human legs and torso tests: a body of human legs (with their protected steps
// reachable) and a human torso driven by test machines, owned by an entity that climbs ladders and
// moves a physics body that records what it was told.
#pragma once

#include "model_part_fixtures.h"

#include "quorblet/part_human_legs.h"
#include "quorblet/part_human_torso.h"
#include "quorblet/physics_object.h"

#include <gtest/gtest.h>

#include <vector>

namespace test
{
// Legs whose protected steps the tests call directly.
class cOpenLegs : public cPartHumanLegs
{
    QB_MODEL_CLASS(cOpenLegs)

public:
    using cPartHumanLegs::AmITurning;
    using cPartHumanLegs::GotoIdle;
    using cPartHumanLegs::UpdatePhysics;
};

class cTestBody : public cPhysicsObject
{
public:
    void Move(const tVect3& velocity) override
    {
        cPhysicsObject::Move(velocity);
        m_moves.push_back(velocity);
    }
    void UserStop() override
    {
        cPhysicsObject::UserStop();
        ++m_nStops;
    }

    std::vector<tVect3> m_moves;
    int m_nStops = 0;
};

class cLadderEntity : public cObjEntity
{
public:
    int IsOnLadder() const override { return m_bOnLadder; }
    void SetOnLadder(int on) override { m_bOnLadder = on; }
    float GetLadderTime() const override { return m_fLadderTime; }

    int m_bOnLadder = 0;
    float m_fLadderTime = 0.0f;
};

// Bip01 > Pelvis > (LegL, Spine > Spine1 > Neck): legs at the pelvis, the torso at the spine turning
// the spine and bending the upper spine and the neck. Both parts run a machine script, the legs
// play "walk" (looping, 1 s).
inline DefPtr NewHumanDef(int parts = 2)
{
    DefPtr def(cModelDef::Create());
    SkeletonPtr skeleton = NewSkeleton();
    AddBone(*skeleton, "Bone", "Bip01", -1);
    AddBone(*skeleton, "Bone", "Pelvis", 0, {0, 1, 0});
    AddBone(*skeleton, "Bone", "LegL", 1, {0.5f, -1, 0});
    AddBone(*skeleton, "Bone", "Spine", 1, {0, 0.25f, 0});
    AddBone(*skeleton, "Bone", "Spine1", 3, {0, 0.25f, 0});
    AddBone(*skeleton, "Bone", "Neck", 4, {0, 0.25f, 0});
    skeleton->Rebuild();
    def->SetBoneSkel(skeleton.release());
    auto* legs = static_cast<cModelPart*>(cOpenLegs::CreateModel());
    legs->SetName("legs");
    legs->SetBase("Pelvis");
    legs->SetParam("bsm", "HumanLegsScript");
    legs->AddAnim(NewClip("walk", 1, 1));
    def->AddPart(legs);
    if (parts > 1)
    {
        auto* torso = static_cast<cModelPart*>(cPartHumanTorso::CreateModel());
        torso->SetName("torso");
        torso->SetBase("Spine");
        torso->SetParam("bsm", "HumanTorsoScript");
        torso->SetParam("yaw", "Spine");
        torso->SetParam("pitch", "Spine1");
        torso->SetParam("pitch2", "Neck");
        def->AddPart(torso);
    }
    for (int i = 0; i < def->GetPartCount(); ++i)
        def->GetPart(i)->GatherBones(def.get(), i);
    return def;
}

// An instance of the definition owned by a ladder entity with a body registered with a manager.
struct tHumanScene
{
    explicit tHumanScene(cModelDef* def) : instance(def)
    {
        entity.SetModel(&instance);
        entity.SetObjMgr(&instance.m_manager);
        entity.SetPhysicsObject(&body);
        body.SetPhysManager(&physManager);
        instance.SetOwner(&entity);
    }
    ~tHumanScene() { instance.DestroyParts(); }
    tHumanScene(const tHumanScene&) = delete;
    tHumanScene& operator=(const tHumanScene&) = delete;

    cOpenLegs& Legs() { return *static_cast<cOpenLegs*>(instance.GetPart(0)); }
    cPartHumanTorso& Torso() { return *static_cast<cPartHumanTorso*>(instance.GetPart(1)); }
    static cTestMachine& MachineOf(cModelPart& part)
    {
        return *static_cast<cTestMachine*>(part.GetBodyStateMachine());
    }
    cTestMachine& LegsMachine() { return MachineOf(Legs()); }
    cTestMachine& TorsoMachine() { return MachineOf(Torso()); }
    float LegsYaw() const { return entity.GetAngle().y; }
    float TorsoYaw() { return Torso().GetRotAngles().y; }
    void SetTorsoYaw(float yaw) { Torso().SetRotAngles({0, yaw, 0}); }

    cTestInstance instance;
    cLadderEntity entity;
    cTestBody body;
    cPhysManager physManager;
};

inline void ExpectVectNear(const tVect3& actual, const tVect3& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}
} // namespace test
