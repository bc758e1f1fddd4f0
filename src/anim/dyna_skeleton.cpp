// cDynaSkeleton: controls, cloning, take-over and hand-back, and the addressable physics points
// shared by both kinds of ragdoll.
#include "quorblet/dyna_skeleton.h"

#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/dyna_control_link.h"
#include "quorblet/model.h"
#include "quorblet/model_log.h"
#include "quorblet/model_part.h"
#include "quorblet/obj_entity.h"

#include <algorithm>
#include <cstring>

// Keeps the list of controls that tie bones to physics and runs them as a group. Clone passes the
// physics state to a new ragdoll as a byte stream, and CloneControls copies the source's controls
// into it. PhysActivate hands the bones from animation to physics in two passes over the controls,
// and PhysDeactivate hands them back. The position map gives outside callers one flat index over
// the two ends of the controls.
QB_REGISTER_MODEL_CLASS(cDynaSkeleton, "DynaSkeletonBase", nullptr, 32, 8);

cDynaSkeleton::~cDynaSkeleton()
{
    DestroyControls();
}

void cDynaSkeleton::DestroyControls()
{
    for (cDynaControl* control : m_controls)
        control->Destroy();
    m_controls.clear();
    // The position codes are indices into the control list, so they must go with it.
    m_positions.clear();
}

cDynaControl* cDynaSkeleton::GetControl(const char* name)
{
    for (cDynaControl* control : m_controls)
        if (name && control->GetName() && std::strcmp(control->GetName(), name) == 0) return control;
    return nullptr;
}

cDynaControl* cDynaSkeleton::CreateControl(const char* className)
{
    // A position code is one byte holding control * 2 + end, so control 127 with end 1 makes 255,
    // the highest code possible.
    if (m_controls.size() >= MAX_CONTROLS)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Ragdoll: more than %d controls; '%s' not added\n",
                                MAX_CONTROLS, className ? className : "");
        return nullptr;
    }
    auto* control =
        CreateModelFromReplicator<cDynaControl>(cModelReplicator::Find(className ? className : ""));
    if (!control)
    {
        cDebugSystem::SendToLog(0, "Could not instanciate class, replicator '%s'not found!\n",
                                className ? className : "");
        return nullptr;
    }
    control->SetParent(this);
    m_controls.push_back(control);
    return control;
}

void cDynaSkeleton::SetCollisionCall(tDynaCollisionCall call, void* user)
{
    for (cDynaControl* control : m_controls)
        control->SetCollisionCall(call, user);
}

void cDynaSkeleton::Draw()
{
    for (cDynaControl* control : m_controls)
        control->Draw();
}

cDynaSkeleton* cDynaSkeleton::Clone(cModel* model)
{
    auto* clone = CreateModelFromReplicator<cDynaSkeleton>(GetReplicator());
    if (!clone) return nullptr;
    // Set before Create, since CloneControls reads the source's controls through this pointer.
    clone->m_pSource = this;
    clone->m_pModel = model;
    clone->m_nPhysType = m_nPhysType;
    // A ragdoll built in code has its physics model but no stored state yet.
    cByteStream live(8192, 0);
    // The live state is preferred; if there is none or saving it fails, the stored bytes are used.
    const bool fromLive = HasLivePhysics() && SavePhysState(live);
    cByteStream& state = fromLive ? live : m_physData;
    state.Rewind();
    const int made = clone->Create(state);
    // Create has read from the stream, which may be the stored one; rewinding lets the next clone
    // read it from the start.
    m_physData.Rewind();
    if (made) return clone;
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Ragdoll: its physics state could not be built\n");
    clone->Destroy();
    return nullptr;
}

void cDynaSkeleton::CloneControls()
{
    DestroyControls();
    // A copy joins the list after its Clone has returned, so while cloning, a rigid control sees
    // just the earlier copies when it checks who owns a body. A failed copy is left out, and later
    // controls move up.
    for (cDynaControl* control : m_pSource->m_controls)
        if (cDynaControl* copy = control->Clone(this)) m_controls.push_back(copy);
}

void cDynaSkeleton::BuildPositionMap(bool unique)
{
    m_positions.clear();
    std::vector<uintptr_t> seen;
    for (size_t i = 0; i < m_controls.size() && i < MAX_CONTROLS; ++i)
        for (int end = 0; end < 2; ++end)
        {
            auto* link = dynamic_cast<cDynaControlLink*>(m_controls[i]);
            const uintptr_t id = link ? link->GetParticleId(end) : 0;
            // With unique set, ends without a particle and particles already listed are skipped.
            // Two links A-B and B-C give the codes 0, 1, 3; without it they give 0, 1, 2, 3.
            if (unique && (!id || std::find(seen.begin(), seen.end(), id) != seen.end())) continue;
            seen.push_back(id);
            m_positions.push_back(static_cast<uint8_t>(i * 2 + size_t(end)));
        }
}

tVect3 cDynaSkeleton::GetPos(int index)
{
    if (index < 0 || size_t(index) >= m_positions.size()) return nullVect;
    const uint8_t code = m_positions[size_t(index)];
    // Code 7 is end 1 of control 3. For a rigid control with a body, end 1 returns angles instead
    // of a position.
    return m_controls[code / 2]->GetPos(code % 2);
}

void cDynaSkeleton::SetPos(int index, const tVect3& position)
{
    if (index < 0 || size_t(index) >= m_positions.size()) return;
    const uint8_t code = m_positions[size_t(index)];
    m_controls[code / 2]->SetPos(code % 2, position);
}

cBone* cDynaSkeleton::FindSkeletonBone(const char* name) const
{
    cBoneSkeleton* skeleton = m_pModel ? m_pModel->GetBoneSkel() : nullptr;
    // Gives null without a model or skeleton, or when the bone found is not a cBone.
    return skeleton ? dynamic_cast<cBone*>(skeleton->GetBone(name)) : nullptr;
}

void cDynaSkeleton::SetPartsForTakeOver(int keepParts)
{
    for (int i = 0; i < m_pModel->GetPartCount(); ++i)
    {
        cModelPart* part = m_pModel->GetPart(i);
        if (!part) continue;
        if (keepParts)
            part->SetFlag(PART_FLAG_PLAIN);
        else
        {
            // Unless the parts are kept, their animation is stopped here, so this must follow the
            // Preactivate pass.
            part->ResetFlag(PART_FLAG_PLAIN);
            part->StopAnimation(0, 0);
        }
    }
}

void cDynaSkeleton::PhysActivate(int, int keepParts)
{
    if (m_bActivated) return;
    m_bActivated = 1;
    // All controls read the animated pose before any part is stopped or any control activated;
    // link controls also move the animation clock back to find the particles' motion.
    for (cDynaControl* control : m_controls)
        control->Preactivate();
    if (m_pModel) SetPartsForTakeOver(keepParts);
    cBoneSkeleton* skeleton = m_pModel ? m_pModel->GetBoneSkel() : nullptr;
    if (skeleton) skeleton->ActivateCompensators(0);
    for (cDynaControl* control : m_controls)
        control->Activate();
    if (cBone* pelvis = FindSkeletonBone("CtrlPelvis")) pelvis->SetRotRel(i3x3);
}

void cDynaSkeleton::PhysDeactivate(int)
{
    if (!m_bActivated) return;
    // The flag drops before the owner's CheckPhysics call, and a repeated call returns above.
    m_bActivated = 0;
    if (m_pModel && m_pModel->GetOwner()) m_pModel->GetOwner()->CheckPhysics();
    for (cDynaControl* control : m_controls)
        control->Deactivate();
    cBoneSkeleton* skeleton = m_pModel ? m_pModel->GetBoneSkel() : nullptr;
    if (skeleton) skeleton->ActivateCompensators(1);
}
