// cPhysBridge: the one object that owns the solvers and advances them in fixed steps: the rigid
// world (g_pPhysWorld, with the contact generator g_pPhysCollMan as its collision tester) every
// 0.03 s and, while models are attached, the particle solver with its mover collision manager
// every 0.01 s, each with its own accumulator. Attached records pair a particle model with the
// collision model that moves with it. Object physics creates and steps the bridge
// (g_pPhysBridge); ragdoll skeletons attach and detach their models through it.
#pragma once

#include "quorblet/coll_man.h"
#include "quorblet/phys_world.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class cPhysBase;
class cPhysBaseLink;
class cPhysMan;
class cCollManager;
class cCollModel;

// An attached pair: the particle model (or, for a ray collision model, nothing: the ray's link is
// its partner), its collision model, and the game object, which nothing here reads.
struct _tPhysicsModel
{
    cPhysBase* pPhysModel;
    cCollModel* pCollModel;
    void* pEntity;
};

class cPhysBridge
{
public:
    static constexpr float WORLD_STEP = 0.03f;
    static constexpr float PARTICLE_STEP = 0.01f;
    // Steps one Update runs at most per solver; a longer stall's remaining time is dropped.
    static constexpr int MAX_WORLD_STEPS = 10;
    static constexpr int MAX_PARTICLE_STEPS = 30;

    // Sets g_pPhysWorld and g_pPhysCollMan to its own world and contact generator, the generator
    // being the world's tester.
    cPhysBridge();
    cPhysBridge(const cPhysBridge&) = delete;
    cPhysBridge& operator=(const cPhysBridge&) = delete;
    // Detaches and deletes every record and its models, deletes the managers; both globals go.
    virtual ~cPhysBridge();

    // Makes the particle solver and the mover collision manager (once).
    virtual void Create();
    // Detaches every record, deleting its models.
    virtual void Clean();
    // Advances both solvers by dt seconds. A dt that is negative or not finite is ignored.
    virtual void Update(float dt);

    // Attaches two existing models, adding them to their managers; -1 before Create or when
    // either is null.
    virtual int AddModel(cPhysBase* physModel, cCollModel* collModel);
    // Makes and attaches a pair of the two kinds; null (nothing made) before Create or when
    // either kind makes no model.
    virtual _tPhysicsModel* AddModel(uint32_t physKind, int collKind);
    // Attaches a record the caller made (the bridge owns it from then on); -1 for null.
    virtual int AddModel(_tPhysicsModel* record);
    // Detaches the record and deletes it; nonzero `del` deletes its models, otherwise they go back
    // to the caller outside the managers.
    virtual void RemoveModel(_tPhysicsModel* record, int del);
    // The first record naming the model.
    virtual void RemoveModel(cCollModel* collModel, int del);
    virtual void RemoveModel(cPhysBase* physModel, int del);
    virtual cPhysBase* GetAttachedModel(const cCollModel* collModel) const;
    virtual cCollModel* GetAttachedModel(const cPhysBase* physModel) const;

    cPhysMan* GetPhysMan() const { return m_pPhysMan; }
    cCollManager* GetCollMan() const { return m_pCollMan; }
    int GetNumModels() const { return int(m_models.size()); }
    _tPhysicsModel* GetModel(int index) const { return m_models[std::size_t(index)]; }
    static cPhysBase* GetPhysModel(const _tPhysicsModel* record) { return record->pPhysModel; }
    static cCollModel* GetCollModel(const _tPhysicsModel* record) { return record->pCollModel; }
    static void SetEntity(_tPhysicsModel* record, void* entity) { record->pEntity = entity; }

    // The time each solver is ahead (negative) or behind of the frames given so far.
    float GetWorldTime() const { return m_fWorldTime; }
    float GetPartTime() const { return m_fPartTime; }
    // Time dropped after stalls, in seconds.
    float GetDroppedTime() const { return m_fDroppedTime; }

protected:
    virtual void UpdateCollModels();
    virtual void UpdatePhysModels();
    virtual void UpdateCollModel(cCollModel* model);
    // A ray model's contacts go to its link's second model.
    virtual void UpdatePhysModel(cPhysBaseLink* link);
    // A collision model's contacts go to its particle model, each also to its collision call.
    virtual void UpdatePhysModel(cPhysBase* model);
    virtual int GetModelIdx(const _tPhysicsModel* record) const;

private:
    void CheckError();
    void ParticleStep();
    // Copies a reporting collision model's contacts to its partner, whichever kind it is.
    void Refresh(cCollModel* model);
    // Runs `step` while the accumulator allows, at most `limit` times.
    template <class tStep> void RunSteps(float& accumulator, float dt, float size, int limit, tStep step);

    PHYSICS::cPhysWorld m_world;
    COLLISION_BRUTE::cCollMan m_collMan;
    cPhysMan* m_pPhysMan = nullptr;
    cCollManager* m_pCollMan = nullptr;
    std::vector<_tPhysicsModel*> m_models;
    int m_bCollModelsInit = 0;
    float m_fWorldTime = 0.0f;
    float m_fPartTime = 0.0f;
    float m_fDroppedTime = 0.0f;
    bool m_bReportedBadTime = false;
    bool m_bReportedStall = false;
};

extern cPhysBridge* g_pPhysBridge;
extern PHYSICS::cPhysWorld* g_pPhysWorld;
