// Fixtures of the ragdoll tests: a body of four bones in a row along x (BipPelvis, Spine, Neck,
// Head) in a model that finds its bones by name, ragdoll definitions of both kinds built in code
// (a particle chain with distance links, a chain of capped-cylinder bodies joined by ball joints),
// a physics bridge with a hand-built floor, and a definition cloned onto a model in that world.
#pragma once

#include "contacts/level_double.h"
#include "skeleton_fixtures.h"
#include "support/ragdoll_builders.h"

#include "quorblet/bsp_tree.h"
#include "quorblet/coll_man.h"
#include "quorblet/dyna_control_link.h"
#include "quorblet/dyna_control_rigid.h"
#include "quorblet/dyna_skeleton_complex.h"
#include "quorblet/dyna_skeleton_rigid.h"
#include "quorblet/model.h"
#include "quorblet/model_def.h"
#include "quorblet/model_file.h"
#include "quorblet/phys_bridge.h"
#include "quorblet/phys_complex.h"
#include "quorblet/phys_joint_ball.h"
#include "quorblet/phys_link.h"
#include "quorblet/phys_world.h"

#include "support/fuzz_model_stream.h"
#include "support/model_file_bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dyna_test
{
using namespace ragdoll_build;

struct DollDeleter
{
    void operator()(cDynaSkeleton* doll) const { doll->Destroy(); }
};
using DollPtr = std::unique_ptr<cDynaSkeleton, DollDeleter>;

// Bip01, then the four bones one spacing apart along x.
inline test::SkeletonPtr NewDollSkeleton()
{
    test::SkeletonPtr skeleton = test::NewSkeleton();
    test::AddBone(*skeleton, "Bone", "Bip01", -1);
    for (int i = 0; i < kBoneCount; ++i)
        test::AddBone(*skeleton, "Bone", kBones[i], i, i ? tVect3(kBoneSpacing, 0, 0) : nullVect);
    skeleton->Rebuild();
    return skeleton;
}

// A model instance standing at the body height: the skeleton cloned, bones found by name, the
// ragdoll owned.
class cDollModel : public cModel
{
public:
    explicit cDollModel(cBoneSkeleton& skeleton)
    {
        SetName("doll");
        m_pSkeleton = skeleton.Clone(this);
        SetBoneSkel(m_pSkeleton);
        SetPos({0, kBodyHeight, 0});
    }
    ~cDollModel() override
    {
        doll.reset();
        m_pSkeleton->Destroy();
    }
    cDollModel(const cDollModel&) = delete;
    cDollModel& operator=(const cDollModel&) = delete;

    cBoneStatic* GetTag(const char* name) override
    {
        cBoneStatic* bone = m_pSkeleton->GetBone(name);
        return bone ? bone : this;
    }
    using cModel::GetTag;
    cBone* Bone(const char* name) const { return static_cast<cBone*>(m_pSkeleton->GetBone(name)); }
    // Every bone evaluated again at its next GetTM, as the instance does while a ragdoll moves.
    void Invalidate()
    {
        for (unsigned i = 0; i < m_pSkeleton->GetBoneCount(); ++i)
        {
            m_pSkeleton->InvalidateAnim(int(i));
            m_pSkeleton->GetBone(int(i))->InvalidateTM();
        }
    }

    cBoneSkeleton* m_pSkeleton;
    DollPtr doll;
};

inline DollPtr NewComplexDoll()
{
    DollPtr doll(static_cast<cDynaSkeleton*>(cDynaSkeletonComplex::CreateModel()));
    BuildComplexDoll(*doll);
    return doll;
}

inline DollPtr NewRigidDoll(const char* controlClass = "DynaRigid")
{
    DollPtr doll(static_cast<cDynaSkeleton*>(cDynaSkeletonRigid::CreateModel()));
    BuildRigidDoll(*doll, controlClass);
    return doll;
}

// The bridge whose globals the ragdolls use, and a floor at y = 0 for the particle solver.
class cDynaWorld
{
public:
    cDynaWorld()
    {
        g_pPhysBridge = &bridge;
        bridge.Create();
        level.AddFloor(0.0f, -20, 20, -20, 20);
        cDynaSkeletonComplex::SetLevel(&level);
        cBspTree::useServer = 1;
    }
    ~cDynaWorld()
    {
        cBspTree::useServer = 0;
        cDynaSkeletonComplex::SetLevel(nullptr);
        g_pPhysBridge = nullptr;
    }
    cDynaWorld(const cDynaWorld&) = delete;
    cDynaWorld& operator=(const cDynaWorld&) = delete;

    contact_test::cHandLevel level;
    cPhysBridge bridge;
};

// A ragdoll definition made in the bridge's world and cloned onto a doll model. `prepare` runs
// before the definition is made and before the model copies the skeleton, to change either.
class cClonedDoll
{
public:
    explicit cClonedDoll(const std::function<DollPtr()>& make,
                         const std::function<void(cBoneSkeleton&)>& prepare = nullptr)
    {
        if (prepare) prepare(*skeleton);
        definition = make();
        model = std::make_unique<cDollModel>(*skeleton);
        model->doll.reset(definition->Clone(model.get()));
    }

    cDynaWorld world;
    test::SkeletonPtr skeleton = NewDollSkeleton();
    DollPtr definition;
    std::unique_ptr<cDollModel> model;
};

// A definition file of a header and the chunks written, then the end chunk.
inline std::string DefBytes(const std::function<void(cModelFileSave*)>& chunks)
{
    return test::ModelFileBytes(
        [&](cModelFileSave* file)
        {
            file->WriteHeader(MODEL_DEF_SIGNATURE, MODEL_DEF_VERSION, "doll", 0);
            file->Write(uint32_t(0));
            file->Write(uint16_t(0));
            chunks(file);
            file->BeginChunk(MCT_END);
        });
}

// Loads a little-endian file's bytes into the definition.
inline int LoadDef(cModelDef& def, const std::string& bytes)
{
    const std::string input = std::string(1, '\0') + bytes;
    const test::cFuzzModelStream stream(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    return def.Load(stream.Stream());
}

inline void ExpectSameTransform(const m4x4& a, const m4x4& b, float tolerance, const char* what)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_NEAR(a.m[row][column], b.m[row][column], tolerance)
                << what << " [" << row << "][" << column << "]";
}
} // namespace dyna_test
