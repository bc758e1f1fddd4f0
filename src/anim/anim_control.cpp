// The base of animation controls: its registration, file name and record.
#include "quorblet/anim_control.h"

#include "anim_record.h"

#include "quorblet/debug_system.h"
#include "quorblet/model_file.h"

// Gives controls their shared record handling: Save writes the class type ahead of a subclass's
// data, and LoadAnimControl builds the control and lets it read the rest.
QB_REGISTER_MODEL_CLASS(cAnimControl, "AnimControl", nullptr, 32, 8);

cAnimControl::~cAnimControl()
{
    SetFileName(nullptr);
}

void cAnimControl::Save(cModelFileSave* file) const
{
    GetReplicator()->WriteType(file);
}

void cAnimControl::SetFileName(const char* name)
{
    if (m_szFileName) cDebugSystem::SafeFree(m_szFileName);
    // An empty name is stored as null, like no name.
    m_szFileName = name && *name ? cDebugSystem::sstrdup_dbg(name) : nullptr;
}

cAnimControl* LoadAnimControl(cModelFileLoad* file, cModelAnimBone* parent)
{
    cAnimControl* control = ReadAnimObject<cAnimControl>(file);
    if (!control) return nullptr;
    // This parent makes the control count as the clip's own in GetAnimSlotType.
    control->SetParent(parent);
    if (control->Load(file)) return control;
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Damaged record of control '%s'\n", control->GetClassType());
    control->Destroy();
    return nullptr;
}
