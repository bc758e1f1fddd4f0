// cAnimKeyFrame: evenly spaced position, rotation, scale and visibility keys.
#include "quorblet/anim_key_frame.h"

#include "anim_even_keys.h"

#include "quorblet/byte_block.h"
#include "quorblet/model_file.h"

#include <cstdarg>

QB_REGISTER_MODEL_CLASS(cAnimKeyFrame, "AnimKeyframe", &MODEL_REPLICATOR(cAnimControl), 32, 8);

namespace
{
// Record size and alignment of each array; visibility is counted in 16-bit words of 16 keys.
constexpr uint32_t RECORD_SIZE[] = {12, 8, 12, 2};
constexpr uint32_t ALIGNMENT[] = {4, 2, 4, 2};
constexpr int VIS_ARRAY = 3;

// Visibility key index in the words of count keys; 0 beyond the words. Not GetVisKey: sampling
// would call it through the library's symbol table.
int VisBit(const uint16_t* words, int count, unsigned index)
{
    if (static_cast<int>(index >> 4) >= cAnimKeyFrame::VisWords(count)) return 0;
    return (words[index >> 4] >> (index & 15)) & 1;
}

void LogOutside(unsigned count, unsigned offset)
{
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Key array (%u keys at %u) lies outside the key block\n", count,
                            offset);
}
} // namespace

uint32_t cAnimKeyFrame::ArrayBytes(int array, int count)
{
    const int records = array == VIS_ARRAY ? VisWords(count) : count;
    return static_cast<uint32_t>(records) * RECORD_SIZE[array];
}

void cAnimKeyFrame::Reset()
{
    for (int i = 0; i < ARRAYS; ++i)
    {
        m_nCounts[i] = 0;
        m_pArrays[i] = nullptr;
    }
    CountsSet();
}

void cAnimKeyFrame::CountsSet()
{
    m_nWrites = static_cast<uint16_t>((m_nCounts[POS] ? ANIM_WROTE_POSITION : 0) |
                                      (m_nCounts[ROT] ? ANIM_WROTE_ROTATION : 0) |
                                      (m_nCounts[SCALE] ? ANIM_WROTE_SCALE : 0));
}

int cAnimKeyFrame::Create(unsigned flags, ...)
{
    Reset();
    cByteBlock* block = cModelAnim::GetCanvasBlock();
    va_list counts;
    va_start(counts, flags);
    int ok = 1;
    for (int i = 0; i < ARRAYS && ok; ++i)
    {
        if (!(flags & (1u << i))) continue;
        const int count = va_arg(counts, int);
        ok = count >= 0 && count <= 0xFFFF;
        if (!ok || count == 0) continue;
        m_pArrays[i] = block ? block->Take(ArrayBytes(i, count), ALIGNMENT[i]) : nullptr;
        m_nCounts[i] = static_cast<uint16_t>(count);
        ok = m_pArrays[i] != nullptr;
    }
    va_end(counts);
    CountsSet();
    if (ok) return 1;
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Key-frame control: the key block has no room for its keys\n");
    Reset();
    return 0;
}

int cAnimKeyFrame::Load(cModelFileLoad* file)
{
    Reset();
    uint16_t mask = 0;
    if (file->Read(&mask, 1) != 1) return 0;
    const cByteBlock* block = cModelAnim::GetCanvasBlock();
    for (int i = 0; i < ARRAYS; ++i)
    {
        if (!(mask & (1u << i))) continue;
        uint16_t count = 0;
        uint32_t offset = 0;
        if (file->Read(&count, 1) != 1 || file->Read(&offset, 1) != 1) return Reset(), 0;
        if (count == 0) continue;
        const uint32_t records = ArrayBytes(i, count) / RECORD_SIZE[i];
        m_pArrays[i] = block ? block->Resolve(offset, records, RECORD_SIZE[i], ALIGNMENT[i]) : nullptr;
        if (!m_pArrays[i]) return LogOutside(count, offset), Reset(), 0;
        m_nCounts[i] = count;
    }
    CountsSet();
    return 1;
}

void cAnimKeyFrame::Save(cModelFileSave* file) const
{
    cAnimControl::Save(file);
    uint16_t mask = 0;
    for (int i = 0; i < ARRAYS; ++i)
        if (m_nCounts[i]) mask = static_cast<uint16_t>(mask | (1u << i));
    file->Write(mask);
    const cByteBlock* block = cModelAnim::GetCanvasBlock();
    for (int i = 0; i < ARRAYS; ++i)
    {
        if (!m_nCounts[i]) continue;
        file->Write(m_nCounts[i]);
        file->Write(block->OffsetOf(m_pArrays[i]));
    }
}

namespace
{
// The position, rotation and scale keys of the control at the cycle's place, for a clip known to
// loop or not.
template <bool LOOP>
void BlendKeyFrameArrays(const cAnimKeyFrame& control, const tEvenKeyCycle& cycle, tVect3& position,
                         tQuat& rotation, tVect3& scale)
{
    if (const int n = control.GetPosCount())
        position = EvenKeyBlendIn<LOOP>(cycle, control.GetPosChannel(), n);
    if (const int n = control.GetRotCount())
        rotation = EvenKeyBlendIn<LOOP>(cycle, control.GetRotChannel(), n);
    if (const int n = control.GetScaleCount())
        scale = EvenKeyBlendIn<LOOP>(cycle, control.GetScaleChannel(), n);
}
} // namespace

uint16_t cAnimKeyFrame::Transform(float phase, tVect3& position, tQuat& rotation, tVect3& scale, cBone* bone,
                                  int)
{
    const tEvenKeyCycle cycle(tEvenKeyClip(m_pParent), phase);
    // One branch on the loop flag, predicted per clip, in place of a select in every key pair.
    if (cycle.loop)
        BlendKeyFrameArrays<true>(*this, cycle, position, rotation, scale);
    else
        BlendKeyFrameArrays<false>(*this, cycle, position, rotation, scale);
    TransformVis(phase, bone);
    // The mask read after the call: only the control lives across it, and the blends keep to
    // registers that need no saving.
    return m_nWrites;
}

void cAnimKeyFrame::GetPosAndRot(float phase, tVect3& position, tQuat& rotation)
{
    const tEvenKeyCycle cycle(tEvenKeyClip(m_pParent), phase);
    if (const int n = m_nCounts[POS]) position = EvenKeyBlend(GetPosChannel(), cycle.Pair(n));
    if (const int n = m_nCounts[ROT]) rotation = EvenKeyBlend(GetRotChannel(), cycle.Pair(n));
}

void cAnimKeyFrame::TransformVis(float phase, cBone* bone)
{
    if (!bone) return;
    // Written on a change only: every control of the bone would rewrite the word of flags, and a
    // wider read of a word just written in part waits for the write to reach the cache.
    const int n = m_nCounts[VIS];
    if (!n)
    {
        // Shown without keys, the usual case: settled before the clip is read.
        if (!bone->IsFlagSet(BONE_VISIBLE)) bone->SetFlag(BONE_VISIBLE);
        return;
    }
    const bool visible =
        VisBit(GetVisChannel(), n, static_cast<unsigned>(tEvenKeyClip(m_pParent).StepKey(phase, n)));
    if (bone->IsFlagSet(BONE_VISIBLE) != visible) bone->SetFlag(BONE_VISIBLE, visible);
}

void cAnimKeyFrame::SetScale(const tVect3& scale)
{
    tVect3* positions = GetPosChannel();
    for (int i = 0; i < m_nCounts[POS]; ++i)
        positions[i] *= scale;
}

void cAnimKeyFrame::ConvertBEndian()
{
    SwapKeyWords32(m_pArrays[POS], m_nCounts[POS] * 3);
    SwapKeyWords16(m_pArrays[ROT], m_nCounts[ROT] * 4);
    SwapKeyWords32(m_pArrays[SCALE], m_nCounts[SCALE] * 3);
    SwapKeyWords16(m_pArrays[VIS], VisWords(m_nCounts[VIS]));
}

const char* cAnimKeyFrame::FindNonFiniteChannel(bool swapped) const
{
    if (FirstNonFiniteKey(m_pArrays[POS], m_nCounts[POS], RECORD_SIZE[POS], 3, swapped) >= 0)
        return "position";
    if (FirstNonFiniteKey(m_pArrays[SCALE], m_nCounts[SCALE], RECORD_SIZE[SCALE], 3, swapped) >= 0)
        return "scale";
    return nullptr;
}

void cAnimKeyFrame::SetVisKey(unsigned index, int visible)
{
    if (static_cast<int>(index >> 4) >= GetVisBytes() / 2)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Key-frame control: visibility key %u out of range\n",
                                index);
        return;
    }
    const uint16_t bit = static_cast<uint16_t>(1u << (index & 15));
    uint16_t& word = GetVisChannel()[index >> 4];
    word = static_cast<uint16_t>(visible ? word | bit : word & ~bit);
}

int cAnimKeyFrame::GetVisKey(unsigned index) const
{
    return VisBit(GetVisChannel(), m_nCounts[VIS], index);
}
