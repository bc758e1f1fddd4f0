// cModelAnimBone: a clip with one animation control per bone of its part.
#include "quorblet/anim_clip.h"

#include "quorblet/anim_control.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_file.h"

#include <cmath>
#include <cstring>

// Holds a bone clip's controls, one slot per bone index, and the boxes sampled over its length. A
// slot is empty, owns its control or borrows it from the base clip, and GetAnimSlotType tells
// these apart by the control's parent; destroying, saving, scaling and byte swapping all depend on
// that answer. Load sizes the array with Create and fills it slot by slot through LoadControl and
// SetControl. A clone shares the control and bound arrays of its source, which must therefore
// outlive it.
QB_REGISTER_MODEL_CLASS(cModelAnimBone, "ModelAnimBone", &MODEL_REPLICATOR(cModelAnim), 32, 8);

namespace
{
constexpr float EMPTY_EXTENT = 9999999.0f;

bool IsEmpty(const tAABB& box)
{
    // One inverted axis is enough to make the box empty; a flat box, with min equal to max, is
    // not.
    return box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z;
}
} // namespace

cModelAnimBone::~cModelAnimBone()
{
    // The controls and boxes belong to the source clip, which frees them itself.
    if (IsClone()) return;
    DestroyControls();
    if (m_pBounds) cDebugSystem::SafeFree(m_pBounds);
}

void cModelAnimBone::DestroyControls()
{
    // Borrowed controls are left to the base clip that owns them.
    for (int i = 0; i < m_nControls; ++i)
        if (GetAnimSlotType(i) == SLOT_OWN) m_pControls[i]->Destroy();
    if (m_pControls) cDebugSystem::SafeFree(m_pControls);
    m_pControls = nullptr;
    m_nControls = 0;
}

void cModelAnimBone::Create(uint16_t count)
{
    // A clone merely lets go of the shared array here, since its source still uses it.
    if (!IsClone()) DestroyControls();
    m_nControls = count;
    m_pControls = nullptr;
    if (!count) return;
    const int bytes = static_cast<int>(count * sizeof(cAnimControl*));
    m_pControls = static_cast<cAnimControl**>(cDebugSystem::SafeMalloc(bytes));
    // Slots must start as null: SetControl looks at the old content of a slot and would follow a
    // stray pointer.
    std::memset(m_pControls, 0, static_cast<size_t>(bytes));
}

int cModelAnimBone::GetAnimSlotType(int index) const
{
    const cAnimControl* control = GetControl(index);
    if (!control) return SLOT_NONE;
    // Controls reached through a clone still have the source as their parent, so they count as
    // borrowed and the clone neither destroys nor changes them in the loops over own slots.
    return control->GetParent() == this ? SLOT_OWN : SLOT_BASE;
}

void cModelAnimBone::SetControl(int index, cAnimControl* control)
{
    if (index < 0 || index >= m_nControls)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Clip \"%s\": no control slot %d of %d\n",
                                m_szName ? m_szName : "", index, m_nControls);
        return;
    }
    // Setting the same control again must not destroy it, hence the comparison.
    if (GetAnimSlotType(index) == SLOT_OWN && m_pControls[index] != control) m_pControls[index]->Destroy();
    m_pControls[index] = control;
}

int cModelAnimBone::LoadControl(cModelFileLoad* file, int index)
{
    uint8_t slot = SLOT_NONE;
    if (file->Read(&slot, 1) != 1) return 0;
    if (slot == SLOT_NONE) return 1;
    if (slot == SLOT_OWN)
    {
        cAnimControl* control = LoadAnimControl(file, this);
        // LoadAnimControl has already made this clip the parent, so the control will count as
        // owned once it is in the slot. Until SetControl stores it, a failure has to destroy it
        // here.
        if (!control) return 0;
        // One such value would spoil the bone's pose at every time of the clip.
        if (const char* channel = control->FindNonFiniteChannel(cModelFileSave::IsBigEndian()))
        {
            cDebugSystem::SendToLog(
                MESHMAN_CHANNEL,
                "Clip \"%s\": the %s channel of bone %d holds a key value that is no finite number\n",
                m_szName ? m_szName : "", channel, index);
            control->Destroy();
            return 0;
        }
        SetControl(index, control);
        return 1;
    }
    // The base is cast only once it is known to be a bone clip.
    const bool boneBase = m_pBaseAnim && m_pBaseAnim->IsKindOf(MODEL_REPLICATOR(cModelAnimBone));
    const auto* base = boneBase ? static_cast<const cModelAnimBone*>(m_pBaseAnim) : nullptr;
    if (slot != SLOT_BASE || !base)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Clip \"%s\": slot %d of type %d without a base clip\n",
                                m_szName ? m_szName : "", index, slot);
        return 0;
    }
    // Only the pointer is taken over. The control keeps the base clip as its parent, and the base
    // must stay alive as long as this clip uses it.
    SetControl(index, base->GetControl(index));
    return 1;
}

int cModelAnimBone::Load(cModelFileLoad* file)
{
    if (!cModelAnim::Load(file)) return 0;
    float blend[2] = {};
    uint16_t count = 0;
    // Each slot takes at least its type byte, so a count above the bytes left cannot be right and
    // is refused before anything is allocated.
    if (file->Read(blend, 2) != 2 || file->Read(&count, 1) != 1 || count > file->GetRemaining()) return 0;
    m_fBlendIn = blend[0];
    m_fBlendOut = blend[1];
    Create(count);
    for (int i = 0; i < count; ++i)
        if (!LoadControl(file, i)) return 0;
    return 1;
}

void cModelAnimBone::Save(cModelFileSave* file) const
{
    cModelAnim::Save(file);
    file->Write(m_fBlendIn);
    file->Write(m_fBlendOut);
    file->Write(m_nControls);
    for (int i = 0; i < m_nControls; ++i)
    {
        const int slot = GetAnimSlotType(i);
        file->Write(static_cast<uint8_t>(slot));
        // A borrowed control is saved as its slot type alone; LoadControl fetches it again from
        // the base clip at the same index.
        if (slot == SLOT_OWN) m_pControls[i]->Save(file);
    }
    const tVect3 velocity = GetVelocity();
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Write anim%3d %4.3fs %3.2fm/s \"%s\"\n", m_nControls, m_fLength,
                            std::sqrt(velocity | velocity), m_szName ? m_szName : "");
}

void cModelAnimBone::SetScale(const tVect3& scale)
{
    cModelAnim::SetScale(scale);
    // Scaling a borrowed control would change the base clip as well.
    for (int i = 0; i < m_nControls; ++i)
        if (GetAnimSlotType(i) == SLOT_OWN) m_pControls[i]->SetScale(scale);
}

void cModelAnimBone::ConvertBEndian()
{
    // A borrowed control is swapped by its owner; a second swap here would undo that one.
    for (int i = 0; i < m_nControls; ++i)
        if (GetAnimSlotType(i) == SLOT_OWN) m_pControls[i]->ConvertBEndian();
}

cModelAnim* cModelAnimBone::Clone() const
{
    auto* clone = static_cast<cModelAnimBone*>(cModelAnim::Clone());
    if (!clone) return nullptr;
    clone->m_fBlendIn = m_fBlendIn;
    clone->m_fBlendOut = m_fBlendOut;
    clone->m_nBounds = m_nBounds;
    clone->m_pBounds = m_pBounds;
    clone->m_nControls = m_nControls;
    clone->m_pControls = m_pControls;
    return clone;
}

int cModelAnimBone::GetBound(tAABB& out, float t) const
{
    if (m_nBounds == 0)
    {
        // Min lies above max on every axis, the form that IsEmpty recognises.
        out = tAABB(EMPTY_EXTENT, EMPTY_EXTENT, EMPTY_EXTENT, -EMPTY_EXTENT, -EMPTY_EXTENT, -EMPTY_EXTENT);
        return 0;
    }
    if (m_nBounds == 1 || !(m_fLength > 0.0f))
        out = m_pBounds[0];
    else
    {
        // Here t is in seconds, wrapped to the clip's length. With length 2, 4 boxes and t = 1.75,
        // b is 3.5: i is 3, j wraps to 0, and the result lies halfway between the last box and the
        // first.
        float b = std::fmod(t, m_fLength) / m_fLength * m_nBounds;
        // Written as a negation so that a NaN becomes 0 too, like a negative time; either would
        // make a bad index.
        if (!(b >= 0.0f)) b = 0.0f;
        const int i = std::min(static_cast<int>(b), m_nBounds - 1);
        const int j = (i + 1) % m_nBounds;
        const float f = b - static_cast<float>(i);
        out.min = VectLerp(m_pBounds[i].min, m_pBounds[j].min, f);
        out.max = VectLerp(m_pBounds[i].max, m_pBounds[j].max, f);
    }
    return !IsEmpty(out);
}

int cModelAnimBone::MakeAdditive(float t, cModelAnimBone* reference)
{
    if (!m_pControls) return 1;
    if (reference && reference->GetControlCount() != m_nControls)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Clip \"%s\": reference clip has %d controls, not %d\n",
                                m_szName ? m_szName : "", reference->GetControlCount(), m_nControls);
        return 0;
    }
    for (int i = 0; i < m_nControls; ++i)
    {
        cAnimControl* control = m_pControls[i];
        // Without a reference clip, each control is made relative to its own pose at t.
        cAnimControl* source = reference ? reference->GetControl(i) : control;
        if (!control || !source) continue;
        // A channel the source lacks leaves these neutral values in place, so nothing is taken off
        // for it.
        tVect3 position = nullVect;
        tQuat rotation = nullQuat;
        source->GetPosAndRot(t, position, rotation);
        control->MakeAdditive(position, rotation);
    }
    return 1;
}
