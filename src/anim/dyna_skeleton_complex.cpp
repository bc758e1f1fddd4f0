// cDynaSkeletonComplex: a ragdoll on the particle solver and the physics bridge.
#include "quorblet/dyna_skeleton_complex.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/bsp_phys_level.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/coll_manager.h"
#include "quorblet/model.h"
#include "quorblet/model_log.h"
#include "quorblet/phys_bridge.h"
#include "quorblet/phys_complex.h"
#include "quorblet/phys_link.h"

#include <memory>

// Simulates a ragdoll as a compound of particles, optionally paired with a compound of collision
// points. Create loads the particles from a stream, clones the source's controls and, with
// cBspTree::useServer set, builds the collision side. PhysActivate then enters the models into the
// solver and bridge, and PhysDeactivate takes them out. The class deletes both models itself, so
// Detach has to come before either is deleted or replaced.
QB_REGISTER_MODEL_CLASS(cDynaSkeletonComplex, "DynaSkeleton", &MODEL_REPLICATOR(cDynaSkeleton), 32, 8);

PHYSICS::cPhysLevel* cDynaSkeletonComplex::s_pLevel = nullptr;

namespace
{
constexpr float kDynaComplexGravity = -9.81f;

// A compound particle model of the type's kind; null (and nothing kept) for any other kind.
cPhysComplex* DynaComplexMakeModel(uint32_t type)
{
    std::unique_ptr<cPhysBase> model(CreatePhysBase(type & PHYS_KIND_MASK));
    auto* compound = dynamic_cast<cPhysComplex*>(model.get());
    // The caller takes over the object only once the cast has succeeded; otherwise the unique_ptr
    // deletes it on return.
    if (compound) model.release();
    return compound;
}
} // namespace

cDynaSkeletonComplex::cDynaSkeletonComplex() = default;

cDynaSkeletonComplex::~cDynaSkeletonComplex()
{
    DestroyControls();
    DeleteModels();
}

cPhysicsBaseClass* cDynaSkeletonComplex::GetPhysModel()
{
    return m_pPhysModel;
}

cCollisionBaseClass* cDynaSkeletonComplex::GetCollModel()
{
    return m_pCollModel;
}

// Asks the solver itself rather than keeping a flag. Without a model, bridge or solver the answer
// is false, and Detach then does nothing.
bool cDynaSkeletonComplex::IsAttached() const
{
    cPhysMan* solver = g_pPhysBridge ? g_pPhysBridge->GetPhysMan() : nullptr;
    return m_pPhysModel && solver && solver->FindObj(m_pPhysModel) >= 0;
}

void cDynaSkeletonComplex::Detach()
{
    if (IsAttached()) g_pPhysBridge->RemoveModel(m_pPhysModel, 0);
}

// Detach finds the solver's entry through m_pPhysModel, so it runs before the deletes. The level
// goes last because the collision models were given a pointer to it.
void cDynaSkeletonComplex::DeleteModels()
{
    Detach();
    delete m_pCollModel;
    m_pCollModel = nullptr;
    delete m_pPhysModel;
    m_pPhysModel = nullptr;
    m_pBspLevel.reset();
}

// Takes ownership of a compound. A model of another kind is refused and stays with the caller;
// null just drops the present one.
void cDynaSkeletonComplex::SetPhysModel(cPhysicsBaseClass* model)
{
    auto* compound = dynamic_cast<cPhysComplex*>(model);
    if (model && !compound)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Ragdoll: its particle model must be a compound\n");
        return;
    }
    // Setting the model already held must stop here, or the delete below would free the object
    // being kept.
    if (compound == m_pPhysModel) return;
    Detach();
    delete m_pPhysModel;
    m_pPhysModel = compound;
}

void cDynaSkeletonComplex::SetCollModel(cCollisionBaseClass* model)
{
    auto* compound = dynamic_cast<cCMComplex*>(model);
    if (model && !compound)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Ragdoll: its collision model must be a compound\n");
        return;
    }
    if (compound == m_pCollModel) return;
    Detach();
    delete m_pCollModel;
    m_pCollModel = compound;
}

int cDynaSkeletonComplex::CreatePhysModel(unsigned type)
{
    m_nPhysType = type;
    SetPhysModel(nullptr);
    m_pPhysModel = DynaComplexMakeModel(type);
    return m_pPhysModel != nullptr;
}

tVect3 cDynaSkeletonComplex::GetPhysModelPos()
{
    cPhysBase* representative = m_pPhysModel ? m_pPhysModel->GetReprModel() : nullptr;
    return representative ? representative->GetPosition() : nullVect;
}

void cDynaSkeletonComplex::GetAABB(tAABB& box)
{
    if (m_pCollModel) m_pCollModel->GetAABB(box);
}

// Loads into a throwaway model, leaving the live ragdoll alone. This reads the stream forward, so
// GameLoad rewinds it before Create.
int cDynaSkeletonComplex::TestPhysState(cByteStream& stream)
{
    std::unique_ptr<cPhysComplex> model(DynaComplexMakeModel(m_nPhysType));
    return model && model->Load(stream);
}

// A shared level wins; otherwise one is made around g_bsp and owned here. Making it frees the
// previous one, so no collision model may still be using that.
PHYSICS::cPhysLevel* cDynaSkeletonComplex::Level()
{
    if (s_pLevel) return s_pLevel;
    if (!g_bsp) return nullptr;
    m_pBspLevel = std::make_unique<cBspPhysLevel>(*g_bsp);
    return m_pBspLevel.get();
}

void cDynaSkeletonComplex::MakeCollModel()
{
    m_pCollModel = dynamic_cast<cCMComplex*>(CreateCollModel(CM_KIND_COMPLEX));
    if (!m_pCollModel) return;
    PHYSICS::cPhysLevel* level = Level();
    if (level) m_pCollModel->SetBsp(level);
    for (unsigned i = 0; cPhysBase* particle = m_pPhysModel->GetModel(i); ++i)
    {
        const int index = m_pCollModel->AddModel(int(CM_KIND_PARTICLE));
        cCollModel* point = index >= 0 ? m_pCollModel->GetModel(unsigned(index)) : nullptr;
        if (!point) continue;
        if (level) point->SetBsp(level);
        point->SetPhysModel(particle);
        particle->SetCollModel(point);
    }
    m_pPhysModel->ModifyPermForce(0, {tVect3(0, kDynaComplexGravity, 0), nullVect});
}

int cDynaSkeletonComplex::Create(cByteStream& stream)
{
    DestroyControls();
    SetCollModel(nullptr);
    m_pBspLevel.reset();
    // A fresh model rather than the old one cleaned: a compound's load counts on an unused solver.
    SetPhysModel(nullptr);
    m_pPhysModel = DynaComplexMakeModel(m_nPhysType);
    // The old ragdoll is already gone here, so a bad stream cannot be undone; GameLoad has to run
    // TestPhysState first.
    if (!m_pPhysModel || !m_pPhysModel->Load(stream)) return 0;
    if (m_pSource) CloneControls();
    if (cBspTree::useServer) MakeCollModel();
    BuildPositionMap(true);
    return 1;
}

// Refits the links to the distances between particles once the controls have been preactivated.
// The bone state is saved before and restored after, so the measuring leaves no trace on the
// skeleton.
void cDynaSkeletonComplex::Rescale()
{
    cBoneSkeleton* skeleton = m_pModel ? m_pModel->GetBoneSkel() : nullptr;
    if (!m_pPhysModel || !skeleton) return;
    skeleton->SaveState();
    for (cDynaControl* control : m_controls)
        control->Preactivate();
    for (unsigned i = 0; cPhysBaseLink* link = m_pPhysModel->GetLink(i); ++i)
    {
        if (!link->GetModel1() || !link->GetModel2()) continue;
        const float d = VectLen(link->GetModel1()->GetPosition() - link->GetModel2()->GetPosition());
        float params[cPhysBaseLink::PARAM_COUNT];
        for (int p = 0; p < cPhysBaseLink::PARAM_COUNT; ++p)
            params[p] = link->GetParams()[p];
        // With params[4] = 2 and d = 3 the factor is 1.5, so params[2] = 1.5 becomes 2.25 and
        // params[3] = 2.5 becomes 3.75. A zero params[4] cannot be divided by, so such a link only
        // records d.
        if (link->GetType() == PHYS_LINK_RANGE && params[4] != 0.0f)
        {
            params[2] *= d / params[4];
            params[3] *= d / params[4];
        }
        else if (link->GetType() != PHYS_LINK_DISTANCE && link->GetType() != PHYS_LINK_RANGE)
            QB_FATAL(MESHMAN_CHANNEL, "PhysLink type %d not available on Rescale!\n", int(link->GetType()));
        params[4] = d;
        link->SetParams(params);
    }
    skeleton->RestoreState();
}

void cDynaSkeletonComplex::Draw()
{
    cDynaSkeleton::Draw();
    if (m_pPhysModel) m_pPhysModel->Draw();
    if (!m_pCollModel) return;
    m_pCollModel->SetFlag(CM_DRAWN);
    m_pCollModel->Draw();
}

void cDynaSkeletonComplex::PhysActivate(int simulate, int keepParts)
{
    if (m_bActivated) return;
    cDynaSkeleton::PhysActivate(simulate, keepParts);
    cPhysMan* solver = g_pPhysBridge ? g_pPhysBridge->GetPhysMan() : nullptr;
    // PhysDeactivate(0) leaves the model in the solver, so the IsAttached test keeps the next
    // activation from adding it twice.
    if (!simulate || !m_pPhysModel || !solver || IsAttached()) return;
    if (m_pCollModel)
        g_pPhysBridge->AddModel(m_pPhysModel, m_pCollModel);
    else
    {
        // Without a collision model the bridge still steps the particles.
        solver->AddModel(m_pPhysModel);
        g_pPhysBridge->AddModel(new _tPhysicsModel{m_pPhysModel, nullptr, nullptr});
    }
    m_pPhysModel->ResetCollState();
}

void cDynaSkeletonComplex::PhysDeactivate(int simulate)
{
    if (!m_bActivated) return;
    if (simulate) Detach();
    cDynaSkeleton::PhysDeactivate(simulate);
}

void cDynaSkeletonComplex::Impulse(const tVect3& point, const tVect3& direction, float radius, const char*)
{
    if (m_pPhysModel) m_pPhysModel->CompImpulse(point, direction, radius);
}
