// cModelPart: registration, lifetime, identity, instancing and the body state machine.
#include "quorblet/model_part.h"

#include "quorblet/anim_clip.h"
#include "quorblet/body_command.h"
#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/model.h"
#include "quorblet/model_part_machine.h"

#include <cstring>

// Manages a model part's clips, bones and body state machine, both for templates and for the
// instances cloned from them. Clone borrows the template's texts and shares its clips unless a
// clip asks for its own copy, then binds to the matching bones of the new model's skeleton. The
// m_bInstance flag decides what is owned, so the setters and the destructor consult it before
// freeing. Because of this borrowing, a template must outlive its instances. Init runs later and
// may start a default clip and create the state machine.
QB_REGISTER_MODEL_CLASS(cModelPart, "ModelPart", nullptr, 32, 8);

namespace
{
// Frees the old text before copying, so value must not point into it. An empty string is stored as
// null, which lets callers test for a missing name with a plain null check.
void SetPartText(char*& text, const char* value)
{
    if (text) cDebugSystem::SafeFree(text);
    text = value && *value ? cDebugSystem::sstrdup_dbg(value) : nullptr;
}
} // namespace

cModelPart::cModelPart()
{
    m_qInvAnimRot.ConvertFromMatrix(i4x4);
}

cModelPart::~cModelPart()
{
    ReleaseAnims();
    if (!m_bInstance)
    {
        SetPartText(m_szName, nullptr);
        SetPartText(m_szBaseName, nullptr);
        SetPartText(m_szMachineClass, nullptr);
    }
    // Frees the pointer array only; the bones themselves are not destroyed here.
    SetBones(0);
    if (m_pMachine) m_pMachine->Destroy();
}

void cModelPart::ReleaseAnims()
{
    // An instance owns only the copies it made; a template owns every clip.
    for (int i = m_nAnims - 1; i >= 0; --i)
        if (!m_bInstance || m_pAnims[i]->GetCloneSource()) m_pAnims[i]->Destroy();
    if (m_pAnims) cDebugSystem::SafeFree(m_pAnims);
    m_pAnims = nullptr;
    m_nAnims = 0;
    m_nCurrentAnim = -1;
}

// Drops the old list and sets the count, but fills in no entries, so the caller must do so before
// the list is read.
void cModelPart::SetBones(int count)
{
    if (m_pBones) cDebugSystem::SafeFree(m_pBones);
    m_pBones = count
                   ? static_cast<cBone**>(cDebugSystem::SafeMalloc(count * static_cast<int>(sizeof(cBone*))))
                   : nullptr;
    m_nBones = static_cast<uint16_t>(count);
}

void cModelPart::SetName(const char* name)
{
    // An instance's text pointer is the template's, so replacing it here would free text the
    // template still uses.
    if (!m_bInstance) SetPartText(m_szName, name);
}

void cModelPart::SetBase(const char* name)
{
    if (!m_bInstance) SetPartText(m_szBaseName, name);
}

void cModelPart::SetParam(const char* key, const char* value)
{
    if (m_bInstance || !key) return;
    if (std::strcmp(key, "base") == 0)
        SetPartText(m_szBaseName, value);
    else if (std::strcmp(key, "bsm") == 0)
        SetPartText(m_szMachineClass, value);
}

// Clips shared between a template and its instances are scaled for all of them, whichever part
// this is called on.
void cModelPart::SetScale(const tVect3& scale)
{
    for (int i = 0; i < m_nAnims; ++i)
        m_pAnims[i]->SetScale(scale);
}

void cModelPart::ConvertBEndian()
{
    for (int i = 0; i < m_nAnims; ++i)
        m_pAnims[i]->ConvertBEndian();
}

int cModelPart::GetPartIndex() const
{
    for (int i = 0; m_pModel && i < m_pModel->GetPartCount(); ++i)
        if (m_pModel->GetPart(i) == this) return i;
    return -1;
}

// The base bone is preferred, which still finds the skeleton when the part has no bones of its
// own.
cBoneSkeleton* cModelPart::GetSkeleton() const
{
    if (m_pBaseBone) return m_pBaseBone->GetBoneSkel();
    return m_nBones ? m_pBones[0]->GetBoneSkel() : nullptr;
}

void cModelPart::MarkBonesDirty() const
{
    cBoneSkeleton* skeleton = GetSkeleton();
    if (!skeleton) return;
    skeleton->InvalidateAnim(m_selfMask);
    // The part's own bones lose both animation and transforms. Offspring bones keep their
    // animation and lose only transforms, which depend on the bones above them.
    skeleton->InvalidateTM(m_selfMask);
    skeleton->InvalidateTM(m_offspringMask);
}

cModelPart* cModelPart::Clone(cModel* model) const
{
    auto* part = static_cast<cModelPart*>(GetReplicator()->CreateInstance());
    if (!part) return nullptr;
    // Set before the texts are copied, as it marks them as borrowed for the setters and the
    // destructor.
    part->m_bInstance = true;
    part->m_szName = m_szName;
    part->m_szBaseName = m_szBaseName;
    part->m_szMachineClass = m_szMachineClass;
    part->m_pModel = model;
    cBoneSkeleton* skeleton = model ? model->GetBoneSkel() : nullptr;
    cBoneStatic* base = skeleton && m_szBaseName ? skeleton->GetBone(m_szBaseName) : nullptr;
    part->m_pBaseBone = base && base->IsKindOf(MODEL_REPLICATOR(cBone)) ? static_cast<cBone*>(base) : nullptr;
    for (int i = 0; i < m_nAnims; ++i)
        part->AddAnim(m_pAnims[i]->MustInstanciate() ? m_pAnims[i]->Clone() : m_pAnims[i]);
    part->SetBones(m_nBones);
    int taken = 0;
    for (int i = 0; i < m_nBones; ++i)
    {
        // Bones are matched by their index in the model, so both skeletons must number them alike.
        const unsigned index = m_pBones[i]->GetIndexInModel();
        cBoneStatic* bone = skeleton && index < skeleton->GetBoneCount()
                                ? skeleton->GetBone(static_cast<int>(index))
                                : nullptr;
        // A skeleton that does not match its definition leaves the bone out.
        if (!bone || !bone->IsKindOf(MODEL_REPLICATOR(cBone))) continue;
        auto* own = static_cast<cBone*>(bone);
        own->SetPart(part);
        // Indices count only the bones taken, so they have no gaps: if the second of three is left
        // out, the others get 0 and 1.
        own->SetIndexInPart(static_cast<uint16_t>(taken));
        part->m_pBones[taken++] = own;
    }
    // The list was allocated for all the template's bones; the count is cut to those filled, so
    // the unset tail is not read.
    part->m_nBones = static_cast<uint16_t>(taken);
    part->m_selfMask = m_selfMask;
    part->m_offspringMask = m_offspringMask;
    if (part->m_pBaseBone) part->m_vRotAngles = part->m_pBaseBone->GetRotRelAngles();
    return part;
}

int cModelPart::SetCommand(tBodyCommand& command)
{
    return m_pMachine ? m_pMachine->SetCommand(command) : 0;
}

int cModelPart::Init()
{
    // A lone clip named "default" starts at once on channel 0, before any state machine exists.
    if (m_nAnims == 1 && m_pAnims[0]->GetName() && std::strcmp(m_pAnims[0]->GetName(), "default") == 0)
        SetAnim(0, 0.0f, -1.0f, 0);
    const cObjEntity* owner = m_pModel ? m_pModel->GetOwner() : nullptr;
    const cObjManager* manager = owner ? owner->GetObjMgr() : nullptr;
    // Clients stop here with 0, whether or not a machine was made, and never create the scripted
    // one. A part without an owner or manager takes the server path below.
    if (manager && !manager->IsServer())
    {
        if (!m_pMachine && owner->TestProps(ENTITY_PROP_CLIENT_BODY))
        {
            m_pMachine = CreateBodyStateMachine(cModelReplicator::Find(BODY_STATE_MACHINE_CLASS));
            if (m_pMachine) m_pMachine->SetPart(this);
        }
        return 0;
    }
    if (!m_szMachineClass) return 0;
    // A repeated Init keeps the existing machine and its state.
    if (m_pMachine) return 1;
    m_pMachine = CreateBodyStateMachine(cModelReplicator::Find(SCRIPTED_BODY_STATE_MACHINE_CLASS));
    if (m_pMachine)
    {
        m_pMachine->SetPart(this);
        if (m_pMachine->Create(m_szMachineClass)) return 1;
        // A machine whose script could not be created is removed again, so m_pMachine is either
        // usable or null for SetCommand and Reset.
        m_pMachine->Destroy();
        m_pMachine = nullptr;
    }
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Could not create scripted body state machine: %s\n",
                            m_szMachineClass);
    return 0;
}

void cModelPart::Reset()
{
    if (m_pMachine)
    {
        m_pMachine->GotoState("Idle");
        m_pMachine->ClearCommand();
    }
    SetRotAngles(nullVect);
}
