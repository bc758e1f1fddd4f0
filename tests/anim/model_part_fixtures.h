// Fixtures of the model part tests: a small body (legs below the pelvis, torso below the spine)
// in a definition, instances of it owned by test entities, clips with fixed-pose controls, a
// body state machine double standing in for both machine classes, and the entity
// references of a game save.
#pragma once

#include "anim_doubles.h"
#include "skeleton_fixtures.h"

#include "quorblet/anim_clip.h"
#include "quorblet/model.h"
#include "quorblet/model_def.h"
#include "quorblet/model_part.h"
#include "quorblet/model_part_machine.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test
{
// Records what the part asks of it; GameLoad refuses a record whose word is 0xDEAD. States named
// in m_missingStates are not in its script: going there fails. It stands in for the machine of the
// record it was made for (see tMachineDoubles).
class cTestMachine : public cBodyStateMachine
{
public:
    explicit cTestMachine(const cModelReplicator& record) : m_pRecord(&record) {}
    cModelReplicator* GetReplicator() const override { return const_cast<cModelReplicator*>(m_pRecord); }
    void Destroy() override { delete this; }
    void SetPart(cModelPart* part) override { m_pPart = part; }
    int Create(const char* className) override
    {
        m_className = className;
        return m_className != "NoSuchScript";
    }
    int SetCommand(tBodyCommand& command) override
    {
        m_commands.push_back(command.m_nCommand);
        return 1;
    }
    void Update(float dt) override { m_fUpdated += dt; }
    void Begin() override { ++m_nBegins; }
    int GotoState(const char* state) override
    {
        for (const std::string& missing : m_missingStates)
            if (missing == state) return 0;
        m_state = state;
        return 1;
    }
    const char* GetCurrentState() const override { return m_state.c_str(); }
    int IsLoaded() const override { return m_bLoaded; }
    const tVect3& GetRotation() const override { return m_rotation; }
    void SetRotation(const tVect3& rotation) override { m_rotation = rotation; }
    void ClearCommand() override { m_nCommand = 0; }
    int IsEvaluated() const override { return m_bEvaluated; }
    uint32_t GetCommand() const override { return m_nCommand; }
    uint32_t GetExtCommand() const override { return 0x77; }
    uint32_t GetStateFlags() const override { return m_nStateFlags; }
    int GameSave(cByteStream& stream) override { return stream.WriteDWord(m_nSaved); }
    int GameLoad(cByteStream& stream) override
    {
        const uint32_t word = stream.ReadDWord(0xDEAD);
        if (word == 0xDEAD) return 0;
        m_nSaved = word;
        return 1;
    }

    const cModelReplicator* m_pRecord;
    cModelPart* m_pPart = nullptr;
    std::string m_className;
    std::vector<uint32_t> m_commands;
    float m_fUpdated = 0.0f;
    int m_nBegins = 0;
    std::string m_state;
    std::vector<std::string> m_missingStates;
    int m_bLoaded = 0;
    int m_bEvaluated = 0;
    uint32_t m_nCommand = 0;
    uint32_t m_nStateFlags = 0;
    tVect3 m_rotation = nullVect;
    uint32_t m_nSaved = 0;
};

// While one lives, parts get cTestMachine doubles in place of real machines; the factory the
// engine had is back once the last one is gone.
class tMachineDoubles
{
public:
    tMachineDoubles()
    {
        if (s_nLive++ == 0) s_previous = SetBodyStateMachineFactory(&Make);
    }
    ~tMachineDoubles()
    {
        if (--s_nLive == 0) SetBodyStateMachineFactory(s_previous);
    }
    tMachineDoubles(const tMachineDoubles&) = delete;
    tMachineDoubles& operator=(const tMachineDoubles&) = delete;

private:
    static cBodyStateMachine* Make(const cModelReplicator& record) { return new cTestMachine(record); }
    static inline int s_nLive = 0;
    static inline tBodyStateMachineFactory s_previous = nullptr;
};

// A part that counts the clips it finished.
class cCountingPart : public cModelPart
{
    QB_MODEL_CLASS(cCountingPart)

public:
    void OnAnimationFinished(int) override { ++m_nFinished; }
    int m_nFinished = 0;
};

class cTestManager : public cObjManager
{
public:
    int IsServer() const override { return m_bServer; }
    int m_bServer = 1;
};

// Entities numbered in the order given; relinking hands each pending pointer its entity.
class cTestReferences : public cEntityReferences
{
public:
    explicit cTestReferences(std::vector<cObjEntity*> entities) : m_entities(std::move(entities))
    {
        SetEntityReferences(this);
    }
    ~cTestReferences() override { SetEntityReferences(nullptr); }
    cTestReferences(const cTestReferences&) = delete;
    cTestReferences& operator=(const cTestReferences&) = delete;

    int FindEntityReference(const cSafePtr* pointer) override
    {
        for (size_t i = 0; i < m_entities.size(); ++i)
            if (m_entities[i] == pointer->Get()) return static_cast<int>(i) + 100;
        return -1;
    }
    void AddEntityPtr4Relink(cSafePtr* pointer) override { m_pending.push_back(pointer); }
    void Relink()
    {
        for (cSafePtr* pointer : m_pending)
        {
            const size_t index = static_cast<size_t>(pointer->GetReference() - 100);
            pointer->Set(index < m_entities.size() ? m_entities[index] : nullptr);
        }
        m_pending.clear();
    }

    std::vector<cObjEntity*> m_entities;
    std::vector<cSafePtr*> m_pending;
};

struct DefDeleter
{
    void operator()(cModelDef* def) const { cModelDef::Destroy(def); }
};
using DefPtr = std::unique_ptr<cModelDef, DefDeleter>;

// A bone clip of the length with one borrowed control per entry (null entries: no control).
struct tTestClip
{
    cModelAnimBone* clip;
    std::vector<std::unique_ptr<cTestControl>> controls;
};

inline cModelAnimBone* NewClip(const char* name, float length, int loop, int controls = 0)
{
    auto* clip = static_cast<cModelAnimBone*>(cModelAnimBone::CreateModel());
    clip->SetName(name);
    clip->SetLength(length);
    clip->SetLoopable(loop);
    clip->Create(static_cast<uint16_t>(controls));
    return clip;
}

// Bip01 > Pelvis > (LegL, Spine > Head), each bone one unit above its parent; not yet rebuilt.
inline SkeletonPtr NewBodySkeleton()
{
    SkeletonPtr skeleton = NewSkeleton();
    AddBone(*skeleton, "Bone", "Bip01", -1);
    AddBone(*skeleton, "Bone", "Pelvis", 0, {0, 1, 0});
    AddBone(*skeleton, "Bone", "LegL", 1, {0.5f, -1, 0});
    AddBone(*skeleton, "Bone", "Spine", 1, {0, 1, 0});
    AddBone(*skeleton, "Bone", "Head", 3, {0, 1, 0});
    return skeleton;
}

// The body skeleton with legs based at the pelvis and torso at the spine. Each bone has a unit box
// around its origin.
inline DefPtr NewBodyDef(uint16_t skelClass = 0)
{
    DefPtr def(cModelDef::Create());
    SkeletonPtr skeleton = NewBodySkeleton();
    for (unsigned i = 0; i < skeleton->GetBoneCount(); ++i)
        skeleton->GetBone(static_cast<int>(i))->SetInitBound(tAABB(nullVect, 0.5f));
    skeleton->Rebuild();
    def->SetBoneSkel(skeleton.release());
    def->SetSkelClassId(skelClass);
    for (const auto& [name, base] : {std::pair{"legs", "Pelvis"}, std::pair{"torso", "Spine"}})
    {
        auto* part = static_cast<cModelPart*>(cCountingPart::CreateModel());
        part->SetName(name);
        part->SetBase(base);
        def->AddPart(part);
    }
    for (int i = 0; i < def->GetPartCount(); ++i)
        def->GetPart(i)->GatherBones(def.get(), i);
    return def;
}

// An instance of a definition: a cloned skeleton and cloned parts, owned by an entity.
class cTestInstance : public cModel
{
public:
    explicit cTestInstance(cModelDef* def) : m_pDef(def)
    {
        SetName("hero");
        m_pInstanceSkeleton = def->GetBoneSkel()->Clone(this);
        SetBoneSkel(m_pInstanceSkeleton);
        for (int i = 0; i < def->GetPartCount(); ++i)
            m_parts.push_back(def->GetPart(i)->Clone(this));
        m_entity.SetModel(this);
        m_entity.SetObjMgr(&m_manager);
    }
    ~cTestInstance() override
    {
        DestroyParts();
        m_pInstanceSkeleton->Destroy();
    }
    cTestInstance(const cTestInstance&) = delete;
    cTestInstance& operator=(const cTestInstance&) = delete;

    cModelPart* GetPart(int index) override { return m_parts[static_cast<size_t>(index)]; }
    using cModel::GetPart;
    uint16_t GetPartCount() override { return static_cast<uint16_t>(m_parts.size()); }
    cModelDef* GetModelDef() const override { return m_pDef; }
    int IsPhysActivated() const override { return m_bRagdoll; }

    // Parts of linked instances go before any of their entities do.
    void DestroyParts()
    {
        for (cModelPart* part : m_parts)
            part->Destroy();
        m_parts.clear();
    }
    // Owned by its entity, as the game gives models their owners.
    void Own() { SetOwner(&m_entity); }

    tMachineDoubles m_machineDoubles;
    cModelDef* m_pDef;
    cBoneSkeleton* m_pInstanceSkeleton;
    std::vector<cModelPart*> m_parts;
    cObjEntity m_entity;
    cTestManager m_manager;
    int m_bRagdoll = 0;
};
} // namespace test
