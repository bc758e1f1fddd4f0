// Ragdolls of both kinds built in code, for the ragdoll tests and the seeds of the ragdoll fuzz
// targets: a particle chain with distance links, and a chain of capped-cylinder bodies joined by
// ball joints, over four bones in a row along x (BipPelvis, Spine, Neck, Head).
#pragma once

#include "quorblet/coll_man.h"
#include "quorblet/dyna_control_link.h"
#include "quorblet/dyna_control_rigid.h"
#include "quorblet/dyna_skeleton_complex.h"
#include "quorblet/dyna_skeleton_rigid.h"
#include "quorblet/phys_complex.h"
#include "quorblet/phys_joint_ball.h"
#include "quorblet/phys_link.h"
#include "quorblet/phys_world.h"

#include <string>

namespace ragdoll_build
{
inline const char* const kBones[] = {"BipPelvis", "Spine", "Neck", "Head"};
constexpr int kBoneCount = 4;
constexpr float kBoneSpacing = 0.5f;
constexpr float kBodyHeight = 2.0f;

// Particles at the bones' places, links 0-2 between neighbours, controls "c0".."c2" driving bone i
// from link i towards bone i + 1 (parent-Z frame).
inline void BuildComplexDoll(cDynaSkeleton& doll)
{
    if (!doll.CreatePhysModel(PHYS_KIND_BASE | PHYS_KIND_COMPLEX)) return;
    auto* model = static_cast<cDynaSkeletonComplex&>(doll).GetParticleModel();
    for (int i = 0; i < kBoneCount; ++i)
    {
        model->AddModel(PHYS_KIND_BASE | PHYS_KIND_MOV);
        model->GetModel(unsigned(i))->SetPosition({kBoneSpacing * float(i), kBodyHeight, 0});
        model->GetModel(unsigned(i))->SetPosition({kBoneSpacing * float(i), kBodyHeight, 0});
    }
    for (int i = 0; i + 1 < kBoneCount; ++i)
    {
        cPhysBaseLink* link = model->GetLink(unsigned(model->AddLink(PHYS_LINK_DISTANCE)));
        link->SetModels(model->GetModel(unsigned(i)), model->GetModel(unsigned(i + 1)));
        link->GetParams()[4] = kBoneSpacing;
        cDynaControl* control = doll.CreateControl("DynaLink");
        const std::string name = "c" + std::to_string(i);
        control->SetParam("name", name.c_str());
        control->SetParam("bone", kBones[i]);
        control->SetParam("bone2", kBones[i + 1]);
        control->SetParam("link", std::to_string(i).c_str());
        static_cast<cDynaControlLink*>(control)->SetRotType(ROT_TYPE_PARENT_Z);
    }
    model->SetReprModelIdx(0);
}

// A body per bone pair, each a cylinder along x reaching from bone i to bone i + 1, neighbours
// joined by ball joints; shapes touch the ground plane.
inline void BuildRigidDoll(cDynaSkeleton& doll, const char* controlClass = "DynaRigid")
{
    if (!doll.CreatePhysModel(0)) return;
    auto* rigid = static_cast<cDynaSkeletonRigid*>(&doll);
    PHYSICS::cPhysObject* previous = nullptr;
    for (int i = 0; i + 1 < kBoneCount; ++i)
    {
        auto* body = static_cast<PHYSICS::cPhysObjectBone*>(
            rigid->GetBodyContainer()->CreatePhysBody(PHYSICS::PHYS_BODY_BONE, 1));
        PHYSICS::cPhysMass mass;
        mass.SetBox(1.0f, kBoneSpacing, 0.1f, 0.1f);
        mass.AdjustMass(1.0f);
        body->SetMass(mass);
        body->SetBoneName(kBones[i]);
        body->SetPosition({kBoneSpacing * (float(i) + 0.5f), kBodyHeight, 0});
        auto* shape = rigid->GetShapeContainer()->CreateCollCylinder();
        rigid->GetShapeContainer()->AddGeom(shape);
        shape->SetRadius(0.05f);
        shape->SetLength(kBoneSpacing);
        shape->SetAxis(0);
        shape->SetCollWith(COLLISION_BRUTE::GEOM_COLLIDE_GROUND);
        shape->AttachBody(body);
        if (previous)
        {
            auto* joint = static_cast<PHYSICS::cPhysJointBS*>(
                rigid->GetBodyContainer()->CreatePhysJoint(PHYSICS::PHYS_JOINT_BS, 1));
            joint->SetBodies(body, previous);
            joint->SetAnchor({kBoneSpacing * float(i), kBodyHeight, 0});
        }
        previous = body;
        auto* control = static_cast<cDynaControlRigid*>(doll.CreateControl(controlClass));
        const std::string name = "c" + std::to_string(i);
        control->SetName(name.c_str());
        control->SetBoneName(kBones[i]);
        control->SetBone2Name(kBones[i + 1]);
        control->SetPhysModelId(body->GetId());
        control->SetCollModelId(shape->GetId());
    }
}

} // namespace ragdoll_build
