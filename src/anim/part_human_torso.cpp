// cPartHumanTorso: registration, lifetime, the bone names and pitch limits in files and
// parameters, instancing and the machine a torso without a script runs.
#include "quorblet/part_human_torso.h"

#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/model.h"
#include "quorblet/model_file.h"
#include "quorblet/model_part_machine.h"

#include "part_human_record.h"

#include <cstdlib>
#include <cstring>

// Prepares a torso for posing: it stores the names of a yaw bone and up to two pitch bones,
// resolves them to bones when cloned, and makes sure a machine exists. The template owns the name
// strings and its instances borrow the pointers, so the template must outlive them. Init comes
// after cloning; a torso without a machine then gets a plain one and, except on a network client,
// follows the legs.
QB_REGISTER_MODEL_CLASS(cPartHumanTorso, "HumanTorso", &MODEL_REPLICATOR(cModelPart), 32, 8);

namespace
{
// Pitch limit low and high.
constexpr int kTorsoRecordLimits = 2;

// A null or empty value leaves the name null, which FindTorsoBone takes as no bone. The old name
// is freed first, so the value must not point into it.
void SetTorsoBoneName(char*& name, const char* value)
{
    if (name) cDebugSystem::SafeFree(name);
    name = value && *value ? cDebugSystem::sstrdup_dbg(value) : nullptr;
}

// Gives null for a missing skeleton, name or bone, and for a bone that is not a cBone, since the
// cast would be invalid; SetRotAngles skips null bones.
cBone* FindTorsoBone(const cBoneSkeleton* skeleton, const char* name)
{
    cBoneStatic* bone = skeleton && name ? skeleton->GetBone(name) : nullptr;
    return bone && bone->IsKindOf(MODEL_REPLICATOR(cBone)) ? static_cast<cBone*>(bone) : nullptr;
}

const char* TorsoNameOf(const cModelPart& part)
{
    return part.GetName() ? part.GetName() : "";
}
} // namespace

cPartHumanTorso::~cPartHumanTorso()
{
    // An instance only borrows the names; freeing them here would leave the template and its other
    // instances with dangling pointers.
    if (m_bInstance) return;
    SetTorsoBoneName(m_szYawName, nullptr);
    SetTorsoBoneName(m_szPitchName, nullptr);
    SetTorsoBoneName(m_szPitch2Name, nullptr);
}

int cPartHumanTorso::Load(cModelFileLoad* file)
{
    if (!cModelPart::Load(file)) return 0;
    float limits[kTorsoRecordLimits];
    if (!file->ReadString(m_szYawName) || !file->ReadString(m_szPitchName) ||
        !file->ReadString(m_szPitch2Name) || !ReadHumanPartFloats(file, limits))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Damaged torso record of part '%s'\n", TorsoNameOf(*this));
        return 0;
    }
    // The limits are taken over only when the whole record was read, in the order Save writes it.
    m_fPitchLimitLow = limits[0];
    m_fPitchLimitHigh = limits[1];
    return 1;
}

void cPartHumanTorso::Save(cModelFileSave* file) const
{
    cModelPart::Save(file);
    file->WriteString(m_szYawName);
    file->WriteString(m_szPitchName);
    file->WriteString(m_szPitch2Name);
    file->Write(m_fPitchLimitLow);
    file->Write(m_fPitchLimitHigh);
}

// A null value clears a bone name but is ignored for the limits. Bones are looked up in Clone, so
// a new name shows only in clones made afterwards.
void cPartHumanTorso::SetParam(const char* key, const char* value)
{
    cModelPart::SetParam(key, value);
    if (!key) return;
    // Instances share the template's names.
    if (std::strcmp(key, "yaw") == 0 && !m_bInstance)
        SetTorsoBoneName(m_szYawName, value);
    else if (std::strcmp(key, "pitch") == 0 && !m_bInstance)
        SetTorsoBoneName(m_szPitchName, value);
    else if (std::strcmp(key, "pitch2") == 0 && !m_bInstance)
        SetTorsoBoneName(m_szPitch2Name, value);
    else if (std::strcmp(key, "pitch_limit_low") == 0 && value)
        m_fPitchLimitLow = static_cast<float>(std::atof(value));
    else if (std::strcmp(key, "pitch_limit_high") == 0 && value)
        m_fPitchLimitHigh = static_cast<float>(std::atof(value));
}

cModelPart* cPartHumanTorso::Clone(cModel* model) const
{
    auto* torso = static_cast<cPartHumanTorso*>(cModelPart::Clone(model));
    if (!torso) return nullptr;
    torso->m_szYawName = m_szYawName;
    torso->m_szPitchName = m_szPitchName;
    torso->m_szPitch2Name = m_szPitch2Name;
    // Bones come from the clone's own model, not the template's, so each instance poses its own
    // skeleton.
    const cBoneSkeleton* skeleton = model ? model->GetBoneSkel() : nullptr;
    torso->m_pYawBone = FindTorsoBone(skeleton, m_szYawName);
    torso->m_pPitchBone = FindTorsoBone(skeleton, m_szPitchName);
    torso->m_pPitch2Bone = FindTorsoBone(skeleton, m_szPitch2Name);
    torso->m_fPitchLimitLow = m_fPitchLimitLow;
    torso->m_fPitchLimitHigh = m_fPitchLimitHigh;
    // Must come after the bone lookup, because it also writes the zero angles into the bones
    // found.
    torso->SetRotAngles(nullVect);
    return torso;
}

// A machine that already exists goes to Idle unless it reports itself loaded, in which case its
// state is kept.
int cPartHumanTorso::Init()
{
    cModelPart::Init();
    if (!m_pMachine)
        CreatePlainMachine();
    else if (!m_pMachine->IsLoaded())
        m_pMachine->GotoState("Idle");
    return 1;
}

void cPartHumanTorso::CreatePlainMachine()
{
    const cObjEntity* owner = m_pModel ? m_pModel->GetOwner() : nullptr;
    if (!owner) return;
    const cObjManager* manager = owner->GetObjMgr();
    // Without an object manager the part does not count as a client. A client gets a machine only
    // if the owner has ENTITY_PROP_CLIENT_BODY.
    const bool client = manager && !manager->IsServer();
    if (client && !owner->TestProps(ENTITY_PROP_CLIENT_BODY)) return;
    m_pMachine = CreateBodyStateMachine(cModelReplicator::Find(BODY_STATE_MACHINE_CLASS));
    if (!m_pMachine) return;
    m_pMachine->SetPart(this);
    // On a network client the torso keeps its own clips; elsewhere it plays what the legs play.
    if (client) return;
    cModelPart* legs = m_pModel->GetPartCount() ? m_pModel->GetPart(0) : nullptr;
    // The test against this keeps a torso that is itself part 0 from asking to follow itself,
    // which SetSyncWith would refuse.
    if (legs && legs != this) SetSyncWith(legs);
}
