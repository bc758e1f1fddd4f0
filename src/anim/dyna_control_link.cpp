// cDynaControlLink: a bone driven by a link of the particle solver.
#include "quorblet/dyna_control_link.h"

#include "quorblet/bone.h"
#include "quorblet/bone_skeleton.h"
#include "quorblet/coll_model.h"
#include "quorblet/dyna_skeleton.h"
#include "quorblet/model_file.h"
#include "quorblet/model_part.h"
#include "quorblet/phys_complex.h"
#include "quorblet/phys_link.h"

#include "dyna_link_rule.h"

#include <cstdlib>
#include <cstring>

// Drives a bone from the two particles at the ends of a solver link. Clone finds the second bone
// by name and the link by index, then SetRotType builds the rule object that GetRot asks for a
// rotation. At a take-over Preactivate renews the rule, puts both particles on the posed bones and
// folds the bones named with a Phys prefix; from then on GetRot turns the line from particle 0 to
// particle 1 into a rotation. Without a link, GetPos gives the null vector and SetPos does
// nothing.
QB_REGISTER_MODEL_CLASS(cDynaControlLink, "DynaLink", &MODEL_REPLICATOR(cDynaControl), 32, 8);

namespace
{
constexpr const char* kDynaLinkPelvisName = "BipPelvis";
// How far back preactivation samples the animation to give the particles their motion.
constexpr float kDynaLinkMotionTime = 0.01f;
// Thresholds of the automatic rotation type.
constexpr float kDynaLinkAutoLimit = 0.2f;
// A pelvis offset shorter than this (squared) stays where it is.
constexpr float kDynaLinkPelvisOffset = 0.0001f;

bool DynaLinkIsNamed(const cBoneStatic* bone, const char* name)
{
    return bone && bone->GetName() && std::strcmp(bone->GetName(), name) == 0;
}

bool DynaLinkIsPhysBone(const cBoneStatic* bone)
{
    return bone && bone->GetName() && std::strncmp(bone->GetName(), "Phys", 4) == 0;
}
} // namespace

cDynaControlLink::cDynaControlLink() = default;

cDynaControlLink::~cDynaControlLink() = default;

int cDynaControlLink::Load(cModelFileLoad* file)
{
    uint32_t type = 0;
    char name[MODEL_STRING_MAX + 2];
    // The six bytes asked for are the 2-byte link index and the 4-byte type, in the order Save
    // writes them.
    if (!cDynaControl::Load(file) || !Holds(file, 6) || file->Read(&m_nLinkIndex, 1) != 1 ||
        file->Read(&type, 1) != 1 || !file->ReadStaticString(name))
        return 0;
    m_eRotType = static_cast<tRotType>(type);
    SetBone2Name(name);
    return 1;
}

void cDynaControlLink::Save(cModelFileSave* file) const
{
    cDynaControl::Save(file);
    file->Write(m_nLinkIndex);
    file->Write(static_cast<uint32_t>(m_eRotType));
    file->WriteString(GetBone2Name());
}

void cDynaControlLink::SetParam(const char* key, const char* value)
{
    cDynaControl::SetParam(key, value);
    if (!key) return;
    if (std::strcmp(key, "bone2") == 0) SetBone2Name(value);
    // Text without digits gives 0, and the cast keeps the low 16 bits, so "65537" selects link 1.
    if (std::strcmp(key, "link") == 0 && value)
        m_nLinkIndex = static_cast<uint16_t>(std::strtoul(value, nullptr, 10));
}

// The id is the particle's address as an integer: GetPos and SetPos cast it back, Preactivate
// compares it. 0 means no link or no particle at that end.
uintptr_t cDynaControlLink::GetParticleId(int end) const
{
    if (!m_pPhysLink) return 0;
    return reinterpret_cast<uintptr_t>(end ? m_pPhysLink->GetModel2() : m_pPhysLink->GetModel1());
}

tRotType cDynaControlLink::ResolveAutoType() const
{
    cBoneStatic* parent = m_pBone->GetParent();
    if (!parent) return m_eRotType;
    const m4x4& world = m_pBone->GetTM();
    // n is the normal of the plane through the X axes of bone and parent. For an unrotated bone, a
    // parent X axis of (0,1,0) gives e = 1 and the parent-X type; (0,-1,0) gives e = -1 and the
    // second-bone type; (0,0,1) gives n = (0,-1,0), so e is 0 and the Y test picks the pelvis
    // type.
    const tVect3 n = Unit(Cross(world.Row(0), parent->GetTM().Row(0)));
    const float e = Dot(n, world.Row(2));
    if (e > kDynaLinkAutoLimit) return ROT_TYPE_PARENT_X;
    if (e < -kDynaLinkAutoLimit) return ROT_TYPE_BONE2;
    if (std::abs(Dot(n, world.Row(1))) > kDynaLinkAutoLimit) return ROT_TYPE_PELVIS;
    return m_eRotType;
}

void cDynaControlLink::SetRotType(tRotType type)
{
    if (!m_pBone || !m_pBone2)
    {
        m_eRotType = type;
        return;
    }
    // An automatic type is settled against the present pose and the result is stored, so later
    // calls with m_eRotType keep it. When no threshold is passed, the earlier type stays. The new
    // rule has no memory of the last rotation and starts from identity.
    m_eRotType = type == ROT_TYPE_AUTO ? ResolveAutoType() : type;
    m_pRule = MakeDynaLinkRule(m_eRotType);
}

tVect3 cDynaControlLink::GetPos(int end)
{
    cPhysBase* particle = reinterpret_cast<cPhysBase*>(GetParticleId(end));
    return particle ? particle->GetPosition() : nullVect;
}

void cDynaControlLink::SetPos(int end, const tVect3& position)
{
    if (auto* particle = reinterpret_cast<cPhysBase*>(GetParticleId(end))) particle->SetPosition(position);
}

void cDynaControlLink::GetRot(m3x3& rotation)
{
    if (!m_pRule || !m_pPhysLink || !m_pPhysLink->HasModels() || !m_pPhysLink->GetModel2())
    {
        rotation = i3x3;
        return;
    }
    const tVect3 direction = Unit(GetPos(1) - GetPos(0));
    rotation = m_pRule->Rotation({m_pBone, m_pBone2, direction});
}

void cDynaControlLink::SetCollisionCall(tDynaCollisionCall call, void* user)
{
    cPhysBase* first = reinterpret_cast<cPhysBase*>(GetParticleId(0));
    if (auto* model = first ? static_cast<cCollModel*>(first->GetCollModel()) : nullptr)
        model->SetCollisionCall(call, user);
}

void cDynaControlLink::Draw()
{
    if (m_pPhysLink) m_pPhysLink->Draw();
}

void cDynaControlLink::PlaceParticle(int end, cBone* bone)
{
    auto* particle = reinterpret_cast<cPhysBase*>(GetParticleId(end));
    if (!particle || !bone) return;
    cModelPart* part = bone->GetPart();
    if (part)
    {
        const float now = part->GetAnimElapsedTime();
        // The particle is placed twice: where the bone was 0.01 earlier, then where it is now (at
        // time 2.0, first for 1.99). The gap between the placements carries the motion. The clock
        // is put back and invalidated again so that the second placement reads the present pose.
        part->SetAnimElapsedTime(now - kDynaLinkMotionTime);
        part->InvalidateAnim(0);
        particle->SetPosition(bone->GetTM().Row(3));
        part->SetAnimElapsedTime(now);
        part->InvalidateAnim(0);
    }
    else
        particle->SetPosition(bone->GetTM().Row(3));
    particle->SetPosition(bone->GetTM().Row(3));
}

void cDynaControlLink::PlaceEnds(cBone* first, cBone* second)
{
    PlaceParticle(0, first);
    PlaceParticle(1, second);
}

void cDynaControlLink::TakePelvisOffset(cBone* pelvis, cBone* bone)
{
    const tVect3 offset = pelvis->GetPosRel();
    // The limit is a squared length: (0.005,0,0) gives 0.000025 and stays, (0.02,0,0) gives 0.0004
    // and is handed to the bone.
    if (VectLenSquared(offset) <= kDynaLinkPelvisOffset || !bone) return;
    bone->SetPosRel(offset);
    pelvis->ReleaseAnimControl();
    pelvis->SetPosRel(nullVect);
}

void cDynaControlLink::FoldPhysBone(cBone* bone)
{
    // The flag stops a second fold, which would multiply the grandchild's rotation in again when
    // two links share the bone.
    if (!DynaLinkIsPhysBone(bone) || bone->IsFlagSet(BONE_PHYS_FOLDED)) return;
    cBoneStatic* child = bone->GetChild(0);
    cBoneStatic* grandchild = child ? child->GetChild(0) : nullptr;
    if (!grandchild) return;
    const m3x3 folded = bone->GetRotRel() * grandchild->GetRotRel();
    bone->SetRotRel(folded);
    // The child undoes the fold, so the grandchild keeps its world rotation.
    m3x3 inverse;
    // The inverse of a pure rotation is its transpose, so no general matrix inversion is needed.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            inverse.m[row][column] = folded.m[column][row];
    child->SetRotRel(inverse);
    bone->SetFlag(BONE_PHYS_FOLDED);
}

void cDynaControlLink::Preactivate()
{
    if (!m_pBone || !m_pPhysLink) return;
    SetRotType(m_eRotType);
    auto* model = m_pParent ? dynamic_cast<cPhysComplex*>(m_pParent->GetPhysModel()) : nullptr;
    const uintptr_t representative = reinterpret_cast<uintptr_t>(model ? model->GetReprModel() : nullptr);
    cBone* pelvis = FindSkeletonBone(kDynaLinkPelvisName);
    // The particle that represents the whole model goes to the pelvis in place of the link's own
    // bone. The test for a non-zero representative keeps a missing model from matching a missing
    // particle, as both would be 0.
    if (pelvis && representative && representative == GetParticleId(0) &&
        !DynaLinkIsNamed(m_pBone, kDynaLinkPelvisName))
    {
        PlaceEnds(pelvis, m_pBone2);
        // Comes after the placement, which must still see the pelvis at its offset.
        TakePelvisOffset(pelvis, m_pBone);
    }
    else if (pelvis && representative && representative == GetParticleId(1) &&
             !DynaLinkIsNamed(m_pBone2, kDynaLinkPelvisName))
    {
        PlaceEnds(m_pBone, pelvis);
        TakePelvisOffset(pelvis, m_pBone2);
    }
    else
        PlaceEnds(m_pBone, m_pBone2);
    // Folding changes bone rotations, so it waits until both particles have been placed from the
    // unfolded pose.
    FoldPhysBone(m_pBone);
    FoldPhysBone(m_pBone2);
}

void cDynaControlLink::Deactivate()
{
    cDynaControl::Deactivate();
    // Clearing the flag lets the next take-over fold the bone again; the rotations are not
    // restored here.
    for (cBone* bone : {m_pBone, m_pBone2})
        if (DynaLinkIsPhysBone(bone)) bone->ResetFlag(BONE_PHYS_FOLDED);
}

cDynaControl* cDynaControlLink::Clone(cDynaSkeleton* clone)
{
    auto* control = static_cast<cDynaControlLink*>(CloneBase(clone));
    if (!control) return nullptr;
    control->m_bone2Name = m_bone2Name;
    control->m_nLinkIndex = m_nLinkIndex;
    control->m_pBone2 = FindBone(clone, GetBone2Name());
    auto* model = dynamic_cast<cPhysComplex*>(clone->GetPhysModel());
    // A link the model lacks leaves the control without its piece: it never activates.
    control->m_pPhysLink = model && m_nLinkIndex != NO_LINK ? model->GetLink(m_nLinkIndex) : nullptr;
    // Needs both bones in place: with one missing, the type is stored but no rule is built.
    control->SetRotType(m_eRotType);
    return control;
}
