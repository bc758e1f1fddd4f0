// The particle solver: its models and links, their adds and removals, and the step phases.
#include "quorblet/phys_man.h"

#include "physics/particles/list_clear.h"
#include "physics/particles/particle_stream.h"

#include "quorblet/debug_system.h"
#include "quorblet/phys_base.h"
#include "quorblet/phys_link.h"

#include <algorithm>

using namespace particles;

namespace
{
constexpr int kListCapacity = 16;
constexpr int kListGrowStep = 16;

template <class T> int FindIn(const cList<T*>& list, const T* item)
{
    for (int i = 0; i < list.Count(); ++i)
        if (list[i] == item) return i;
    return -1;
}

// A phase runs over the entries its counter names; a removal since the last count has shrunk
// the list, and the entries past its end are gone.
template <class T> int PhaseCount(uint32_t counter, const cList<T*>& list)
{
    // With a counter of 5 and a list cut to 4 entries by a removal, the phase runs over 4.
    return static_cast<int>(std::min<uint32_t>(counter, list.Count()));
}
} // namespace

cPhysMan::cPhysMan()
    : m_objects(kListCapacity, kListGrowStep), m_actObjects(kListCapacity, kListGrowStep),
      m_links(kListCapacity, kListGrowStep), m_actLinks(kListCapacity, kListGrowStep)
{
}

// The solver owns its models and links, so a local solver dropped halfway through a load frees
// what it had read.
cPhysMan::~cPhysMan()
{
    Clean();
}

// Takes ownership: the model enters both the full and the active list, and the recount makes it
// visible to the next phase.
void cPhysMan::Append(cPhysBase* model)
{
    model->SetParent(this);
    m_actObjects.Add(model);
    m_objects.Add(model);
    CountAll();
}

void cPhysMan::Append(cPhysBaseLink* link)
{
    link->SetParent(this);
    m_actLinks.Add(link);
    m_links.Add(link);
    CountAll();
}

// Returns the new model's index, or -1 for null.
int cPhysMan::AddModel(cPhysBase* model)
{
    if (!model) return -1;
    Append(model);
    return m_objects.GetLast();
}

int cPhysMan::AddModel(unsigned kind)
{
    return AddModel(CreatePhysBase(kind));
}

int cPhysMan::AddLink(cPhysBaseLink* link)
{
    if (!link) return -1;
    Append(link);
    return m_links.GetLast();
}

int cPhysMan::AddLink(unsigned kind)
{
    return AddLink(CreatePhysLink(kind));
}

// With del zero the model is only released, and the caller owns it from then on. The counters are
// not refreshed here; PhaseCount covers the gap until the next count.
void cPhysMan::RemoveModel(unsigned index, int del)
{
    if (index >= unsigned(m_objects.Count())) return;
    cPhysBase*& model = m_objects[index];
    if (model)
    {
        // Must come before the delete, since links are matched by the model's pointer.
        DetachLinks(model);
        model->SetParent(nullptr);
        if (model->IsActive())
        {
            // The active list is searched separately, as its indices need not match those of the
            // full list.
            const int active = FindActObj(model);
            if (active >= 0) m_actObjects.RemoveFast(active);
        }
        if (del)
        {
            delete model;
            // Written through the reference into the list, so no entry keeps the freed pointer.
            model = nullptr;
        }
    }
    m_objects.RemoveFast(index);
}

void cPhysMan::RemoveModel(cPhysBase* model, int del)
{
    // A model that is not found gives -1, which becomes the largest unsigned value and fails the
    // range check in the other overload.
    RemoveModel(static_cast<unsigned>(FindObj(model)), del);
}

// Takes the same index out of both lists, which keeps them aligned for later removals.
void cPhysMan::RemoveLink(unsigned index, int del)
{
    if (index >= unsigned(m_links.Count()) || !m_links[index]) return;
    cPhysBaseLink*& link = m_links[index];
    link->SetParent(nullptr);
    // Both lists hold the same links in the same order.
    m_actLinks.RemoveFast(index);
    if (del)
    {
        delete link;
        link = nullptr;
    }
    m_links.RemoveFast(index);
}

void cPhysMan::DetachLinks(const cPhysBase* model)
{
    // A link left naming a model that went would call into freed memory at the next step.
    for (int i = 0; i < m_links.Count(); ++i)
        if (m_links[i] && m_links[i]->ForgetModel(model))
            cDebugSystem::SendToLog(kPhysChannel, "link %d: its model was removed; link detached\n", i);
}

int cPhysMan::FindObj(const cPhysBase* model) const
{
    return FindIn(m_objects, model);
}

int cPhysMan::FindActObj(const cPhysBase* model) const
{
    return FindIn(m_actObjects, model);
}

// A negative index wraps to a huge unsigned value and gives null; ReadLinkHeads relies on this for
// -1.
cPhysBase* cPhysMan::GetModel(unsigned index) const
{
    return index < unsigned(m_objects.Count()) ? m_objects[index] : nullptr;
}

cPhysBaseLink* cPhysMan::GetLink(unsigned index) const
{
    return index < unsigned(m_links.Count()) ? m_links[index] : nullptr;
}

void cPhysMan::CountAll()
{
    CountModels();
    CountActObj();
    CountLinks();
    CountActLnk();
}

void cPhysMan::ResetCollState()
{
    for (int i = 0; i < PhaseCount(m_numModels, m_objects); ++i)
        m_objects[i]->EmptyCollBuf();
}

// Counts, sums forces and moves the models. Constraints and contacts are separate phases;
// cPhysComplex adds the constraints in its own ComputeForces and Integrate.
void cPhysMan::Update(float dt)
{
    CountAll();
    ComputeForces();
    Integrate(dt);
}

// Unlike RemoveModel, it leaves the links naming the model alone, because Clean deletes every link
// straight afterwards.
void cPhysMan::DeleteModelAt(int index)
{
    cPhysBase* model = m_objects[index];
    if (model)
    {
        model->SetParent(nullptr);
        const int active = FindActObj(model);
        if (active >= 0) m_actObjects.RemoveFast(active);
    }
    delete model;
    m_objects[index] = nullptr;
    m_objects.RemoveFast(index);
}

void cPhysMan::DeleteLinkAt(int index)
{
    cPhysBaseLink* link = m_links[index];
    if (link)
    {
        link->SetParent(nullptr);
        m_actLinks.RemoveFast(index);
    }
    delete link;
    m_links[index] = nullptr;
    m_links.RemoveFast(index);
}

void cPhysMan::Clean()
{
    // Runs from the end, so each removal takes the last entry and the indices still to come stay
    // valid.
    for (int i = m_objects.GetLast(); i >= 0; --i)
        DeleteModelAt(i);
    for (int i = m_links.GetLast(); i >= 0; --i)
        DeleteLinkAt(i);
}

// The solver must have been made with new and must not be touched after this call. The destructor
// calls Clean as well, so models and links go even when clean is zero.
void cPhysMan::Destroy(int clean)
{
    if (clean) Clean();
    delete this;
}

int cPhysMan::Save(cByteStream& stream)
{
    MemSave(stream);
    return 1;
}

int cPhysMan::Load(cByteStream& stream)
{
    return MemLoad(stream);
}

// Moves everything from the other solver behind what this one holds: with 3 models here, the first
// one taken over gets index 3. Links point at models directly, so the shift does not affect them.
void cPhysMan::Adopt(cPhysMan& from)
{
    for (int i = 0; i < from.m_objects.Count(); ++i)
        Append(from.m_objects[i]);
    for (int i = 0; i < from.m_links.Count(); ++i)
        Append(from.m_links[i]);
    // Emptying the source lists keeps its destructor from deleting the models and links that now
    // belong here.
    ClearList(from.m_objects);
    ClearList(from.m_actObjects);
    ClearList(from.m_links);
    ClearList(from.m_actLinks);
    from.CountAll();
}

void cPhysMan::CountActors()
{
    CountAll();
}

void cPhysMan::ComputeForces()
{
    for (int i = 0; i < PhaseCount(m_numActObj, m_actObjects); ++i)
        m_actObjects[i]->ComputeForces();
}

void cPhysMan::ComputeConstraints()
{
    // Links with a missing model, detached by a removal or left unresolved by a load, are skipped
    // because Compute uses the models unchecked.
    for (int i = 0; i < PhaseCount(m_numActLinks, m_actLinks); ++i)
        if (m_actLinks[i]->HasModels()) m_actLinks[i]->Compute();
}

void cPhysMan::Integrate(float dt)
{
    for (int i = 0; i < PhaseCount(m_numActObj, m_actObjects); ++i)
        m_actObjects[i]->Integrate(dt);
    // Run before the links, so that one model's NaN or infinity does not spread to its neighbours
    // through a constraint.
    ContainNonFinite();
}

void cPhysMan::ApplyConstraints()
{
    for (int i = 0; i < PhaseCount(m_numActLinks, m_actLinks); ++i)
        if (m_actLinks[i]->HasModels()) m_actLinks[i]->Apply();
    ContainNonFinite();
}

void cPhysMan::SolveCollisions()
{
    for (int i = 0; i < PhaseCount(m_numActObj, m_actObjects); ++i)
        m_actObjects[i]->SolveCollisions();
    ContainNonFinite();
}

// Integrate, ApplyConstraints and SolveCollisions each end here, so a model that breaks goes back
// to the state kept after the last phase it passed, and the others carry on.
void cPhysMan::ContainNonFinite()
{
    for (int i = 0; i < PhaseCount(m_numActObj, m_actObjects); ++i)
    {
        cPhysBase* model = m_actObjects[i];
        if (model->HasFiniteState())
        {
            // Kept only after the check has passed, so a broken state never replaces the good one.
            model->KeepFiniteState();
            continue;
        }
        model->RestoreFiniteState();
        const tVect3& at = model->GetPosition();
        cDebugSystem::SendToLog(kPhysChannel,
                                "model %d: state not finite; put back at rest at (%g, %g, %g)\n", i,
                                double(at.x), double(at.y), double(at.z));
    }
}
