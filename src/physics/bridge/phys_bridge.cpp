// The physics bridge: ownership of the solvers, attached model pairs and the fixed steps.
#include "quorblet/phys_bridge.h"

#include "quorblet/coll_man.h"
#include "quorblet/coll_manager.h"
#include "quorblet/debug_system.h"
#include "quorblet/phys_complex.h"
#include "quorblet/phys_link.h"
#include "quorblet/phys_man.h"
#include "quorblet/phys_world.h"

#include <algorithm>
#include <cmath>

// Pairs particle models with collision models and advances both the rigid body world and the
// particles in fixed steps. The constructor publishes the world and its collision manager through
// globals; Create must then make the two model managers before pairs can be added through them.
// Update feeds frame time to two separate accumulators, one for the world and one for the
// particles. In a particle step, poses flow from particle to collision models and contacts flow
// back before they are solved.
cPhysBridge* g_pPhysBridge = nullptr;
PHYSICS::cPhysWorld* g_pPhysWorld = nullptr;

namespace
{
constexpr int kPhysChannel = LOG_CHANNEL_PHYS; // "PHYS"
} // namespace

cPhysBridge::cPhysBridge()
{
    // The globals point at members of this object, so they are valid only while it lives, and a
    // bridge constructed later takes them over.
    g_pPhysWorld = &m_world;
    g_pPhysCollMan = &m_collMan;
    g_pPhysWorld->SetCollisionTester(COLLISION_BRUTE::cCollMan::Test);
    g_pPhysWorld->InitContactList();
}

cPhysBridge::~cPhysBridge()
{
    // The records go first, because removing them still needs both managers.
    Clean();
    if (m_pPhysMan) m_pPhysMan->Destroy(1);
    delete m_pCollMan;
    // Cleared only if it still points here, so destroying this bridge does not cut off another
    // one.
    if (g_pPhysWorld == &m_world) g_pPhysWorld = nullptr;
    if (g_pPhysCollMan == &m_collMan) g_pPhysCollMan = nullptr;
}

void cPhysBridge::Create()
{
    if (m_pPhysMan || m_pCollMan)
    {
        cDebugSystem::SendToLog(kPhysChannel, "Physics bridge: already created\n");
        return;
    }
    m_pPhysMan = new cPhysMan;
    m_pCollMan = new cCollManager;
    CheckError();
}

void cPhysBridge::CheckError()
{
    if (!m_pCollMan || !m_pCollMan->GetLastError()) return;
    m_pCollMan->DumpError(m_pCollMan->GetLastError());
    // Resetting after the dump keeps the same error from being logged again by the next check.
    m_pCollMan->ResetLastError();
}

void cPhysBridge::Clean()
{
    // Each removal takes the record off the list, which is what ends this loop.
    while (!m_models.empty())
        RemoveModel(m_models.back(), 1);
}

int cPhysBridge::GetModelIdx(const _tPhysicsModel* record) const
{
    const auto it = std::find(m_models.begin(), m_models.end(), record);
    return it == m_models.end() ? -1 : int(it - m_models.begin());
}

int cPhysBridge::AddModel(_tPhysicsModel* record)
{
    if (!record) return -1;
    // The stepping code finds partners through these links, not through the record, so both
    // directions are set. A record with only one half is still listed.
    if (record->pPhysModel && record->pCollModel)
    {
        record->pCollModel->SetPhysModel(record->pPhysModel);
        record->pPhysModel->SetCollModel(record->pCollModel);
    }
    // The bridge now owns the record and RemoveModel deletes it, so it must come from new.
    m_models.push_back(record);
    return int(m_models.size()) - 1;
}

int cPhysBridge::AddModel(cPhysBase* physModel, cCollModel* collModel)
{
    // Create makes both managers together, so testing one of them is enough.
    if (!m_pPhysMan || !physModel || !collModel)
    {
        cDebugSystem::SendToLog(kPhysChannel, "Physics bridge: model pair refused (%s)\n",
                                m_pPhysMan ? "a model is missing" : "not created");
        return -1;
    }
    m_pPhysMan->AddModel(physModel);
    m_pCollMan->AddModel(collModel);
    CheckError();
    return AddModel(new _tPhysicsModel{physModel, collModel, nullptr});
}

_tPhysicsModel* cPhysBridge::AddModel(uint32_t physKind, int collKind)
{
    if (!m_pPhysMan)
    {
        cDebugSystem::SendToLog(kPhysChannel, "Physics bridge: model pair refused (not created)\n");
        return nullptr;
    }
    const int collIndex = m_pCollMan->AddModel(collKind);
    CheckError();
    if (collIndex < 0) return nullptr;
    cCollModel* collModel = m_pCollMan->GetModel(unsigned(collIndex));
    // Made second, so that a refused collision kind leaves no particle model behind.
    const int physIndex = m_pPhysMan->AddModel(physKind);
    if (physIndex < 0)
    {
        // No half record: the collision model made for it goes again.
        cDebugSystem::SendToLog(kPhysChannel, "Physics bridge: unknown particle kind %u\n", physKind);
        m_pCollMan->RemoveModel(collModel, 1);
        return nullptr;
    }
    auto* record = new _tPhysicsModel{m_pPhysMan->GetModel(unsigned(physIndex)), collModel, nullptr};
    AddModel(record);
    return record;
}

void cPhysBridge::RemoveModel(_tPhysicsModel* record, int del)
{
    if (!record) return;
    const int index = GetModelIdx(record);
    if (index >= 0)
    {
        // The last record fills the gap: removing index 0 of three moves record 2 to index 0. The
        // order changes, and an index returned by AddModel may no longer fit.
        m_models[size_t(index)] = m_models.back();
        m_models.pop_back();
    }
    if (record->pPhysModel && m_pPhysMan)
    {
        // The particle manager removes by index, so the model is looked up first; one it does not
        // hold is skipped.
        const int physIndex = m_pPhysMan->FindObj(record->pPhysModel);
        if (physIndex >= 0) m_pPhysMan->RemoveModel(unsigned(physIndex), del);
    }
    if (record->pCollModel && m_pCollMan)
    {
        m_pCollMan->RemoveModel(record->pCollModel, del);
        // Drops any error left by the removal, so that a later CheckError does not log it.
        m_pCollMan->ResetLastError();
    }
    delete record;
}

void cPhysBridge::RemoveModel(cCollModel* collModel, int del)
{
    // Returns right after the first match, because the removal changes m_models and the loop could
    // not go on over it.
    for (_tPhysicsModel* record : m_models)
        if (record->pCollModel == collModel) return RemoveModel(record, del);
}

void cPhysBridge::RemoveModel(cPhysBase* physModel, int del)
{
    for (_tPhysicsModel* record : m_models)
        if (record->pPhysModel == physModel) return RemoveModel(record, del);
}

cPhysBase* cPhysBridge::GetAttachedModel(const cCollModel* collModel) const
{
    for (const _tPhysicsModel* record : m_models)
        if (record->pCollModel == collModel) return record->pPhysModel;
    return nullptr;
}

cCollModel* cPhysBridge::GetAttachedModel(const cPhysBase* physModel) const
{
    for (const _tPhysicsModel* record : m_models)
        if (record->pPhysModel == physModel) return record->pCollModel;
    return nullptr;
}

// --- stepping ---

template <class tStep>
void cPhysBridge::RunSteps(float& accumulator, float dt, float size, int limit, tStep step)
{
    // The accumulator may be negative, as steps run ahead of the frame time. From 0, a frame of
    // 1.5 steps runs two and leaves -0.5; a next frame of 0.4 runs none and leaves -0.1.
    accumulator += dt;
    float clock = 0.0f;
    int steps = 0;
    if (accumulator >= 0.0f)
    {
        do
        {
            step();
            clock += size;
        } while (clock <= accumulator && ++steps < limit);
    }
    accumulator -= clock;
    // Below zero the steps have caught up with the time. Zero or more is left only when the limit
    // ended the loop.
    if (accumulator < 0.0f) return;
    // A stall: the time not stepped is dropped rather than run in one burst.
    m_fDroppedTime += accumulator;
    accumulator = 0.0f;
    // Only the first stall is logged while this flag is set, for world and particles together;
    // m_fDroppedTime goes on counting.
    if (m_bReportedStall) return;
    m_bReportedStall = true;
    cDebugSystem::SendToLog(kPhysChannel, "Physics bridge: frame of %g s; time beyond %d steps dropped\n",
                            double(dt), limit);
}

void cPhysBridge::Update(float dt)
{
    // A NaN added to an accumulator would stay there and stop all later steps, so it is refused
    // before either sees it.
    if (!std::isfinite(dt) || dt < 0.0f)
    {
        if (!m_bReportedBadTime)
            cDebugSystem::SendToLog(kPhysChannel, "Physics bridge: frame time %g ignored\n", double(dt));
        m_bReportedBadTime = true;
        return;
    }
    if (g_pPhysWorld)
        RunSteps(m_fWorldTime, dt, WORLD_STEP, MAX_WORLD_STEPS, [] { g_pPhysWorld->Update(WORLD_STEP); });
    // Particle time does not build up while there are no records, so the first one added does not
    // start with a burst of steps.
    if (m_models.empty() || !m_pPhysMan) return;
    RunSteps(m_fPartTime, dt, PARTICLE_STEP, MAX_PARTICLE_STEPS, [this] { ParticleStep(); });
}

// The order matters: collision models take their poses only after integration and constraints have
// moved the particles, and the contacts found must be copied back before SolveCollisions uses
// them.
void cPhysBridge::ParticleStep()
{
    m_pPhysMan->CountActors();
    m_pPhysMan->ComputeForces();
    m_pPhysMan->ComputeConstraints();
    m_pPhysMan->Integrate(PARTICLE_STEP);
    m_pPhysMan->ApplyConstraints();
    UpdateCollModels();
    m_pCollMan->Update();
    UpdatePhysModels();
    m_pPhysMan->SolveCollisions();
}

void cPhysBridge::UpdateCollModels()
{
    for (size_t i = 0; i < m_models.size(); ++i)
    {
        cCollModel* model = m_models[i]->pCollModel;
        if (!model) continue;
        UpdateCollModel(model);
        auto* compound = dynamic_cast<cCMComplex*>(model);
        if (!compound) continue;
        // The members of a compound have partners of their own, so each is moved as well as the
        // compound itself.
        compound->ComputeNumActors();
        for (int m = 0; m < compound->GetModelCount(); ++m)
            UpdateCollModel(compound->GetModel(unsigned(m)));
    }
    m_bCollModelsInit = 1;
}

void cPhysBridge::UpdateCollModel(cCollModel* model)
{
    // On the first pass each model is moved twice, so it starts without a swept motion.
    for (int pass = m_bCollModelsInit ? 1 : 0; pass < 2; ++pass)
    {
        // The type bit must be tested before the cast: the partner of a ray is a cPhysBaseLink,
        // that of other models a cPhysBase.
        if (model->GetType() & CM_KIND_RAY)
        {
            const auto* link = static_cast<const cPhysBaseLink*>(model->GetPhysModel());
            if (!link || !link->GetModel1() || !link->GetModel2()) return;
            // A ray spans its link, with the first model's position as the last position and the
            // second model's as the current one.
            model->SetPos(link->GetModel2()->GetPosition());
            model->SetLastPos(link->GetModel1()->GetPosition());
            continue;
        }
        const auto* partner = static_cast<const cPhysBase*>(model->GetPhysModel());
        if (!partner) return;
        model->SetPos(partner->GetPosition());
        model->SetRot(partner->GetRotation());
    }
}

void cPhysBridge::UpdatePhysModels()
{
    for (int i = 0; i < m_pCollMan->GetNumColls(); ++i)
    {
        cCollModel* model = m_pCollMan->GetModel(unsigned(m_pCollMan->GetActModel(i)));
        if (!model) continue;
        Refresh(model);
        auto* compound = dynamic_cast<cCMComplex*>(model);
        if (!compound) continue;
        // A compound's partner is a particle model, the compound particle model when paired so.
        auto* physCompound = dynamic_cast<cPhysComplex*>(static_cast<cPhysBase*>(model->GetPhysModel()));
        // Only members with an active collision model are refreshed below, so the buffers are
        // emptied here first to keep old contacts from staying in the others.
        if (physCompound)
            for (unsigned m = 0; m < physCompound->GetNumActObj(); ++m)
                if (cPhysBase* member = physCompound->GetModel(m)) member->EmptyCollBuf();
        // The qualified call asks for the count of active members; a collision model's own
        // GetNumColls counts its contacts.
        for (int m = 0; m < compound->cCollManager::GetNumColls(); ++m)
            if (cCollModel* member = compound->GetModel(unsigned(compound->GetActModel(m)))) Refresh(member);
    }
}

void cPhysBridge::Refresh(cCollModel* model)
{
    if (model->GetType() & CM_KIND_RAY)
    {
        UpdatePhysModel(static_cast<cPhysBaseLink*>(model->GetPhysModel()));
        return;
    }
    auto* partner = static_cast<cPhysBase*>(model->GetPhysModel());
    if (!partner) return;
    // Contacts from the step before must go before the new ones are added.
    partner->EmptyCollBuf();
    UpdatePhysModel(partner);
}

void cPhysBridge::UpdatePhysModel(cPhysBase* model)
{
    auto* collModel = static_cast<cCollModel*>(model->GetCollModel());
    if (!collModel) return;
    for (int i = 0; i < collModel->GetNumColls(); ++i)
    {
        const tCollInfo contact = collModel->GetCollision(i);
        model->SetCollision(contact);
        // The particle model receives the contact before it is reported.
        collModel->ReportCollision(&contact);
    }
}

void cPhysBridge::UpdatePhysModel(cPhysBaseLink* link)
{
    if (!link || !link->GetModel2()) return;
    auto* collModel = static_cast<cCollModel*>(link->GetCollModel());
    if (!collModel) return;
    // Contacts along the ray go to the link's second model only, and unlike those of other models
    // they are not reported.
    cPhysBase* target = link->GetModel2();
    target->EmptyCollBuf();
    for (int i = 0; i < collModel->GetNumColls(); ++i)
        target->SetCollision(collModel->GetCollision(i));
}
