// The plane link: keeps a model on the plane through three others.
#include "quorblet/phys_base.h"
#include "quorblet/phys_link.h"
#include "quorblet/phys_man.h"

#include "physics/particles/particle_stream.h"

#include "quorblet/debug_system.h"

#include <algorithm>
#include <bit>

using namespace particles;

namespace
{
// Slots 0-2 receive the normal, 3 the distance; 4-6 carry the plane models' indices in streams.
constexpr int kDistanceSlot = 3;
constexpr int kFirstModelSlot = 4;
} // namespace

void cPhysLinkPlane::SetPlaneModels(cPhysBase* p, cPhysBase* q, cPhysBase* r)
{
    m_pPlaneModels[0] = p;
    m_pPlaneModels[1] = q;
    m_pPlaneModels[2] = r;
}

// The base slots and the plane models are all checked, because one model can serve in several
// places and each pointer to it has to go.
bool cPhysLinkPlane::ForgetModel(const cPhysBase* model)
{
    bool named = cPhysBaseLink::ForgetModel(model);
    for (cPhysBase*& planeModel : m_pPlaneModels)
    {
        if (planeModel != model) continue;
        planeModel = nullptr;
        named = true;
    }
    return named;
}

// Rebuilds the plane from the current positions at each call, so it follows its three models; only
// the first model of the link is moved.
void cPhysLinkPlane::Apply()
{
    // ForgetModel or a load can leave a plane model empty; the link then does nothing.
    if (!m_pPlaneModels[0] || !m_pPlaneModels[1] || !m_pPlaneModels[2]) return;
    const tVect3 p = m_pPlaneModels[0]->GetPosition();
    const tVect3 q = m_pPlaneModels[1]->GetPosition();
    const tVect3 r = m_pPlaneModels[2]->GetPosition();
    // For p (0,0,0), q (1,0,0) and r (0,1,0) this gives (0,0,1).
    const tVect3 normal = Unit(Cross(p - q, q - r));
    m_params[0] = normal.x;
    m_params[1] = normal.y;
    m_params[2] = normal.z;
    m_params[kDistanceSlot] = Dot(normal, p);
    const tVect3 pos = m_pModel1->GetPosition();
    const float side = Dot(pos - p, normal);
    // Covers half the distance per call, from either side: a model 4 above the plane goes to 2,
    // then to 1 at the next call.
    m_pModel1->SetActPos(pos - 0.5f * side * normal);
}

// Pointers mean nothing in a stream, so the indices go into a copy of the parameters and m_params
// stays as it is.
void cPhysLinkPlane::Save(cByteStream& stream)
{
    float params[PARAM_COUNT];
    std::copy(m_params, m_params + PARAM_COUNT, params);
    for (int i = 0; i < 3; ++i)
    {
        const int index = m_pParent && m_pPlaneModels[i] ? m_pParent->FindObj(m_pPlaneModels[i]) : -1;
        // Stores the integer's bits, not its value as a float; Load must undo it with the same
        // cast.
        params[kFirstModelSlot + i] = std::bit_cast<float>(int32_t(index));
    }
    WriteBlock(stream, params);
}

// The parent and its models must be in place first, because the indices are resolved through the
// parent; cPhysMan's load appends models and links before it reads blocks.
int cPhysLinkPlane::Load(cByteStream& stream)
{
    if (!cPhysBaseLink::Load(stream)) return 0;
    cPhysBase* models[3];
    for (int i = 0; i < 3; ++i)
    {
        const int32_t index = std::bit_cast<int32_t>(m_params[kFirstModelSlot + i]);
        models[i] = m_pParent && index >= 0 ? m_pParent->GetModel(index) : nullptr;
        // An index of -1 is a valid empty slot; another index that finds no model fails the load.
        if (index != -1 && !models[i])
        {
            cDebugSystem::SendToLog(kPhysChannel, "plane link: no model %d in the solver\n", index);
            return 0;
        }
    }
    // Set only once all three indices have resolved, so a failure leaves the plane models as they
    // were.
    SetPlaneModels(models[0], models[1], models[2]);
    return 1;
}
