// cModelAnimBlender: a clip that mixes weighted sub-clips of its part through blend controls.
#include "quorblet/anim_clip.h"

#include "quorblet/anim_blend_control.h"
#include "quorblet/anim_pak.h"
#include "quorblet/debug_system.h"
#include "quorblet/model_file.h"

#include <algorithm>
#include <cstring>

// Mixes clips of the animation pack by weight. The sub-clip and weight arrays run in parallel:
// SetSubAnim and SetSubAnimWeight recompute length and velocities from them, while Create builds a
// blend control for each bone index that some sub-clip animates. Files name a sub-clip by part and
// index in the pack, so Load can resolve it only once the pack holds it. The sub-clips are
// borrowed, except in a clone, which owns the copies it made.
QB_REGISTER_MODEL_CLASS(cModelAnimBlender, "ModelAnimBlender", &MODEL_REPLICATOR(cModelAnimBone), 32, 8);

namespace
{
constexpr uint16_t NONE = 0xFFFF;

const cModelAnimBlender* AsBlender(const cModelAnim* clip)
{
    return clip && clip->IsKindOf(MODEL_REPLICATOR(cModelAnimBlender))
               ? static_cast<const cModelAnimBlender*>(clip)
               : nullptr;
}
} // namespace

cModelAnimBlender::~cModelAnimBlender()
{
    FreeSubAnims();
}

void cModelAnimBlender::FreeSubAnims()
{
    // Only a clone made copies of the clips that must be instanced, so only a clone destroys them.
    // On a source clip the loop ends at once and just the two arrays are freed.
    for (int i = 0; IsClone() && i < m_nSubAnims; ++i)
        if (m_pSubAnims[i] && m_pSubAnims[i]->MustInstanciate()) m_pSubAnims[i]->Destroy();
    if (m_pSubAnims) cDebugSystem::SafeFree(m_pSubAnims);
    if (m_pWeights) cDebugSystem::SafeFree(m_pWeights);
    m_pSubAnims = nullptr;
    m_pWeights = nullptr;
    m_nSubAnims = 0;
}

void cModelAnimBlender::SetSubAnimCount(uint16_t n)
{
    FreeSubAnims();
    m_nSubAnims = n;
    if (!n) return;
    m_pSubAnims =
        static_cast<cModelAnimBone**>(cDebugSystem::SafeMalloc(static_cast<int>(n * sizeof(void*))));
    m_pWeights = static_cast<float*>(cDebugSystem::SafeMalloc(static_cast<int>(n * sizeof(float))));
    std::memset(m_pSubAnims, 0, n * sizeof(void*));
    std::memset(m_pWeights, 0, n * sizeof(float));
    // The first entry starts with the full weight, so a blender whose weights nobody sets plays
    // its first sub-clip alone.
    m_pWeights[0] = 1.0f;
}

void cModelAnimBlender::SetSubAnim(int index, cModelAnimBone* clip)
{
    if (!InSubAnims(index)) return;
    m_pSubAnims[index] = clip;
    UpdateLength();
}

void cModelAnimBlender::SetSubAnimWeight(int index, float weight)
{
    if (!InSubAnims(index)) return;
    m_pWeights[index] = weight;
    UpdateLength();
}

void cModelAnimBlender::UpdateLength()
{
    // Weighted averages over the filled slots; the weight of an empty slot does not count. Lengths
    // 1 s and 3 s with weights 1 and 3 give (1 + 9) / 4 = 2.5 s.
    float total = 0.0f, length = 0.0f;
    tVect3 velocity = nullVect, turn = nullVect;
    for (int i = 0; i < m_nSubAnims; ++i)
    {
        const cModelAnimBone* clip = m_pSubAnims[i];
        if (!clip) continue;
        const float w = m_pWeights[i];
        total += w;
        length += w * clip->GetLength();
        velocity += clip->GetVelocity() * w;
        turn += clip->GetRotVelocity() * w;
    }
    // Weights need not add up to 1. A total of zero gives zero length and velocities instead of a
    // division by zero.
    const float scale = total != 0.0f ? 1.0f / total : 0.0f;
    m_fLength = length * scale;
    m_vVelocity = velocity * scale;
    m_vRotVelocity = turn * scale;
}

void cModelAnimBlender::Create()
{
    uint16_t count = 0;
    m_nDepth = 1;
    for (int i = 0; i < m_nSubAnims; ++i)
        if (const cModelAnimBone* clip = m_pSubAnims[i])
        {
            // The sub-clip with the most controls sets the slot count, so that every bone index
            // used by one of them has a slot.
            count = std::max(count, clip->GetControlCount());
            // A blender counts one level more than its deepest nested blender; without nested ones
            // its depth is 1. Load relies on this value to limit nesting.
            if (const cModelAnimBlender* nested = AsBlender(clip))
                m_nDepth = std::max(m_nDepth, nested->m_nDepth + 1);
        }
    cModelAnimBone::Create(count);
    for (int index = 0; index < count; ++index)
    {
        bool animated = false;
        for (int i = 0; i < m_nSubAnims && !animated; ++i)
            animated = m_pSubAnims[i] && m_pSubAnims[i]->GetControl(index);
        // A bone that no sub-clip animates keeps an empty slot.
        if (!animated) continue;
        auto* control = static_cast<cAnimBlendControl*>(cAnimBlendControl::CreateModel());
        // The parent marks the control as this clip's own in GetAnimSlotType, so DestroyControls
        // will destroy it.
        control->SetParent(this);
        control->SetIndex(static_cast<uint16_t>(index));
        SetControl(index, control);
    }
}

int cModelAnimBlender::Load(cModelFileLoad* file)
{
    if (!cModelAnimBone::Load(file)) return 0;
    uint16_t count = 0;
    // A sub-clip record takes 8 bytes: two 16-bit indices and a float. Checking the count against
    // the bytes left keeps a damaged one from causing a large allocation.
    if (file->Read(&count, 1) != 1 || count * 8u > file->GetRemaining()) return 0;
    SetSubAnimCount(count);
    for (int i = 0; i < count; ++i)
    {
        uint16_t indices[2] = {};
        float weight = 0.0f;
        if (file->Read(indices, 2) != 2 || file->Read(&weight, 1) != 1) return 0;
        cModelAnimBone* clip = GetSubAnimByIndex(indices[0], indices[1]);
        const bool none = indices[0] == NONE || indices[1] == NONE;
        const cModelAnimBlender* nested = AsBlender(clip);
        // An entry with NONE in either index is a valid empty slot; any other entry must resolve
        // to a bone clip. Refusing a nested depth of MAX_DEPTH keeps this clip's own depth, one
        // more, within the limit.
        if ((!clip && !none) || (nested && nested->m_nDepth >= MAX_DEPTH))
        {
            cDebugSystem::SendToLog(MESHMAN_CHANNEL,
                                    "Blender \"%s\": sub-clip %d of part %d cannot be used\n",
                                    m_szName ? m_szName : "", indices[1], indices[0]);
            return 0;
        }
        m_pSubAnims[i] = clip;
        m_pWeights[i] = weight;
    }
    // Comes after the loop because the slot count, the depth and the choice of animated bones are
    // taken from the resolved sub-clips.
    Create();
    return 1;
}

void cModelAnimBlender::Save(cModelFileSave* file) const
{
    cModelAnimBone::Save(file);
    file->Write(m_nSubAnims);
    for (int i = 0; i < m_nSubAnims; ++i)
    {
        // GetSubAnimIndex leaves part alone for a null clip, so NONE must be set beforehand. An
        // empty slot, or a clip that is not in the pack, is written as NONE twice and loads as an
        // empty slot.
        uint16_t part = NONE;
        const uint16_t index = GetSubAnimIndex(m_pSubAnims[i], part);
        file->Write(part);
        file->Write(index);
        file->Write(m_pWeights[i]);
    }
}

cModelAnim* cModelAnimBlender::Clone() const
{
    auto* clone = static_cast<cModelAnimBlender*>(cModelAnimBone::Clone());
    if (!clone) return nullptr;
    clone->SetSubAnimCount(m_nSubAnims);
    for (int i = 0; i < m_nSubAnims; ++i)
    {
        cModelAnimBone* clip = m_pSubAnims[i];
        // Clips that need no instance of their own are shared with the source; the others are
        // copied, and FreeSubAnims destroys those copies with the clone.
        clone->m_pSubAnims[i] =
            clip && clip->MustInstanciate() ? static_cast<cModelAnimBone*>(clip->Clone()) : clip;
        clone->m_pWeights[i] = m_pWeights[i];
    }
    clone->m_nDepth = m_nDepth;
    return clone;
}

uint16_t cModelAnimBlender::GetSubAnimIndex(const cModelAnim* clip, uint16_t& part)
{
    if (!clip) return NONE;
    part = NONE;
    const cModelAnimPak* pack = GetAnimCanvasPak();
    for (int p = 0; pack && p < pack->GetPartCount(); ++p)
    {
        const uint16_t index = pack->GetAnimIndex(static_cast<uint16_t>(p), const_cast<cModelAnim*>(clip));
        if (index == NONE) continue;
        part = static_cast<uint16_t>(p);
        return index;
    }
    return NONE;
}

cModelAnimBone* cModelAnimBlender::GetSubAnimByIndex(uint16_t part, uint16_t index)
{
    const cModelAnimPak* pack = GetAnimCanvasPak();
    // Part is checked before GetAnimCount is asked about it, so the order of these tests matters.
    if (part == NONE || index == NONE || !pack || part >= pack->GetPartCount() ||
        index >= pack->GetAnimCount(part))
        return nullptr;
    cModelAnim* clip = pack->GetAnim(part, index);
    return clip->IsKindOf(MODEL_REPLICATOR(cModelAnimBone)) ? static_cast<cModelAnimBone*>(clip) : nullptr;
}
