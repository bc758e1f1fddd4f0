// cDynaControl: the common part of every physics control (names, the bone, take-over and
// hand-back, the record of model files, cloning).
#include "quorblet/dyna_control.h"

#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/dyna_skeleton.h"
#include "quorblet/model.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"

#include <cstring>

QB_REGISTER_MODEL_CLASS(cDynaControl, "DynaControl", nullptr, 32, 8);

void SetPhysBonesLerpFact(float) {}

bool cDynaControl::Holds(cModelFileLoad* file, unsigned bytes)
{
    // Lets a loader test for a whole group of bytes before it reads the first of them.
    return file->GetRemaining() >= bytes;
}

cDynaControl::~cDynaControl()
{
    // Deactivate would reach the kind's own part, which is gone by now.
    if (IsActive()) m_pBone->ReleaseDynaControl();
}

// Reads the name, then the bone's name, as Save writes them after the type. The name is already
// replaced if the second read fails.
int cDynaControl::Load(cModelFileLoad* file)
{
    char text[MODEL_STRING_MAX + 2];
    if (!file->ReadStaticString(text)) return 0;
    SetName(text);
    if (!file->ReadStaticString(text)) return 0;
    SetBoneName(text);
    return 1;
}

void cDynaControl::Save(cModelFileSave* file) const
{
    GetReplicator()->WriteType(file);
    file->WriteString(GetName());
    file->WriteString(GetBoneName());
}

void cDynaControl::SetName(const char* name)
{
    SetText(m_name, name);
}

void cDynaControl::SetBoneName(const char* name)
{
    SetText(m_boneName, name);
}

void cDynaControl::SetParam(const char* key, const char* value)
{
    // Keys other than the two below pass without a report, unlike in cBoneStatic::SetParam, where
    // they are fatal.
    if (!key) return;
    if (std::strcmp(key, "name") == 0) SetName(value);
    if (std::strcmp(key, "bone") == 0) SetBoneName(value);
}

// There is no flag of its own: the bone's pointer decides. When another control takes the bone,
// this one becomes inactive without being told.
int cDynaControl::IsActive() const
{
    return m_pBone && m_pBone->GetDynaControl() == this;
}

void cDynaControl::Activate()
{
    // Needs both a bone and a piece to drive it; otherwise, or when already active, the call
    // changes nothing.
    if (!IsActive() && m_pBone && HasPiece()) m_pBone->SetDynaControl(this);
}

void cDynaControl::Deactivate()
{
    // The test keeps a control that has lost its bone from releasing the one that now holds it.
    if (IsActive()) m_pBone->ReleaseDynaControl();
}

tVect3 cDynaControl::GetPos(int)
{
    return nullVect;
}

void cDynaControl::GetRot(m3x3& rotation)
{
    rotation = i3x3;
}

cDynaControl* cDynaControl::Clone(cDynaSkeleton* clone)
{
    return CloneBase(clone);
}

// Makes a control of the same kind through the replicator. Kinds with data of their own must copy
// it themselves after this call. The copy is linked to its bone but does not take it over.
cDynaControl* cDynaControl::CloneBase(cDynaSkeleton* clone) const
{
    auto* control = CreateModelFromReplicator<cDynaControl>(GetReplicator());
    if (!control) return nullptr;
    control->m_name = m_name;
    // Looked up by name in the clone's model, since this control's pointer leads to the original's
    // bone. It is null when the clone has no model or no such bone.
    control->m_pBone = FindBone(clone, GetBoneName());
    control->m_pParent = clone;
    return control;
}

cBone* cDynaControl::FindBone(cDynaSkeleton* clone, const char* name)
{
    cModel* model = clone ? clone->GetModel() : nullptr;
    if (!model || !name) return nullptr;
    // A model answers a name it does not know with itself, which is no bone.
    return dynamic_cast<cBone*>(model->GetTag(name));
}

cBone* cDynaControl::FindSkeletonBone(const char* name) const
{
    cBoneSkeleton* skeleton = m_pBone ? m_pBone->GetBoneSkel() : nullptr;
    // Searches the skeleton that holds this control's bone, so without a bone nothing is found.
    // Bones that are not cBone objects give null as well.
    return skeleton && name ? dynamic_cast<cBone*>(skeleton->GetBone(name)) : nullptr;
}
