// cAnimLight: evenly spaced keys of a light's colour, intensity, parameters and placement.
#include "quorblet/anim_light.h"

#include "anim_even_keys.h"

#include "quorblet/bone_light.h"
#include "quorblet/byte_block.h"
#include "quorblet/model_file.h"

// Plays the key streams of a light: Transform blends them at the clip's phase, writes colour,
// intensity and parameters straight into the light bone, and hands position and rotation back to
// the caller. Streams go by ids 1 to 10 in files and calls, while their counts and key pointers
// sit in arrays ordered by slot, with SLOT_OF_ID leading from one to the other. The keys lie in
// the canvas's byte block, so a canvas must be set while keys are allocated, loaded or saved.
QB_REGISTER_MODEL_CLASS(cAnimLight, "AnimLight", &MODEL_REPLICATOR(cAnimControl), 32, 8);

namespace
{
// Slot of each stream id (1 to 10) in the control's arrays.
constexpr int SLOT_OF_ID[] = {-1, 8, 9, 0, 6, 7, 4, 1, 2, 3, 5};
// The order ids are written in.
constexpr int WRITE_ORDER[] = {3, 1, 2, 4, 5, 6, 7, 8, 9, 10};
// The name of each stream id (1 to 10) in log lines.
constexpr const char* STREAM_NAMES[] = {
    "",          "position",    "rotation",    "colour",     "parameter 5", "parameter 6", "parameter 4",
    "intensity", "parameter 1", "parameter 2", "parameter 3"};
// Transform takes the slots between colour and position as single floats, so these numbers must
// agree with SLOT_OF_ID.
constexpr int COLOR_SLOT = 0, POSITION_SLOT = 8, ROTATION_SLOT = 9;
// The light parameter each float slot (1 to 7) drives: intensity, then parameters 1, 2, 4, 3, 5, 6.
constexpr int PARAM_OF_SLOT[] = {-1, -1, 0, 1, 3, 2, 4, 5};

bool ValidId(int id)
{
    return id >= 1 && id <= cAnimLight::STREAMS;
}

// Bytes per key: three floats, a packed quaternion of four 16-bit words, or one float.
uint32_t KeySize(int id)
{
    return id == cAnimLight::STREAM_POSITION || id == cAnimLight::STREAM_COLOR ? 12
           : id == cAnimLight::STREAM_ROTATION                                 ? 8
                                                                               : 4;
}

uint32_t KeyAlignment(int id)
{
    return id == cAnimLight::STREAM_ROTATION ? 2 : 4;
}

// Null for no bone or a bone of another kind; Transform then passes over the light streams but
// still blends the placement.
cBoneLight* LightTarget(cBone* bone)
{
    return bone && bone->IsKindOf(MODEL_REPLICATOR(cBoneLight)) ? static_cast<cBoneLight*>(bone) : nullptr;
}
} // namespace

int cAnimLight::GetKeyCount(int id) const
{
    return ValidId(id) ? m_nCounts[SLOT_OF_ID[id]] : 0;
}

void* cAnimLight::GetKeys(int id) const
{
    return ValidId(id) ? m_pKeys[SLOT_OF_ID[id]] : nullptr;
}

// The slot is written only after the keys are taken, so a failure leaves the stream as it was. A
// count of 0 succeeds and empties the stream.
int cAnimLight::AllocKeys(int id, int count)
{
    if (!ValidId(id) || count < 0 || count > 0xFFFF) return 0;
    const int slot = SLOT_OF_ID[id];
    cByteBlock* block = cModelAnim::GetCanvasBlock();
    void* keys =
        count && block ? block->Take(static_cast<uint32_t>(count) * KeySize(id), KeyAlignment(id)) : nullptr;
    if (count && !keys) return 0;
    m_nCounts[slot] = static_cast<uint16_t>(count);
    m_pKeys[slot] = keys;
    return 1;
}

// Each entry is an id byte, a 16-bit count and a 32-bit offset into the key block. The ids may
// come in any order, and for a repeated id the last entry stands.
int cAnimLight::Load(cModelFileLoad* file)
{
    uint16_t streams = 0;
    if (file->Read(&streams, 1) != 1) return 0;
    const cByteBlock* block = cModelAnim::GetCanvasBlock();
    for (int s = 0; s < streams; ++s)
    {
        uint8_t id = 0;
        uint16_t count = 0;
        uint32_t offset = 0;
        if (file->Read(&id, 1) != 1 || file->Read(&count, 1) != 1 || file->Read(&offset, 1) != 1) return 0;
        if (!ValidId(id))
        {
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Invalid AnimLight chunk: %d\n", id);
            return 0;
        }
        const int slot = SLOT_OF_ID[id];
        void* keys = count && block ? block->Resolve(offset, count, KeySize(id), KeyAlignment(id)) : nullptr;
        // An empty stream is accepted with null keys, whatever its offset; keys without a block to
        // resolve them in are refused.
        if (count && !keys)
        {
            cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Key array (%u keys at %u) lies outside the key block\n",
                                    count, offset);
            return 0;
        }
        m_nCounts[slot] = count;
        m_pKeys[slot] = keys;
    }
    return 1;
}

void cAnimLight::Save(cModelFileSave* file) const
{
    cAnimControl::Save(file);
    // Empty streams are written too, with a count of 0, so this number is fixed and must match the
    // length of WRITE_ORDER.
    file->Write(static_cast<uint16_t>(STREAMS));
    const cByteBlock* block = cModelAnim::GetCanvasBlock();
    for (const int id : WRITE_ORDER)
    {
        const int slot = SLOT_OF_ID[id];
        file->Write(static_cast<uint8_t>(id));
        file->Write(m_nCounts[slot]);
        // A pointer means nothing in a file, so the key's offset in the block is stored, and Load
        // resolves it again.
        file->Write(block->OffsetOf(m_pKeys[slot]));
    }
}

uint16_t cAnimLight::Transform(float phase, tVect3& position, tQuat& rotation, tVect3&, cBone* bone, int)
{
    const tEvenKeyClip clip(m_pParent);
    if (cBoneLight* target = LightTarget(bone))
    {
        tAnimLightParams& light = target->GetLightParams();
        if (const int n = m_nCounts[COLOR_SLOT])
            light.color = EvenKeyBlend(static_cast<const tVect3*>(m_pKeys[COLOR_SLOT]), clip.Pair(phase, n));
        // Stream 10, for example, sits in slot 5, which PARAM_OF_SLOT sends to params[2]. A stream
        // without keys leaves the light's value alone.
        for (int slot = 1; slot < POSITION_SLOT; ++slot)
        {
            const int n = m_nCounts[slot];
            if (!n) continue;
            const float value = EvenKeyBlend(static_cast<const float*>(m_pKeys[slot]), clip.Pair(phase, n));
            (slot == 1 ? light.intensity : light.params[PARAM_OF_SLOT[slot]]) = value;
        }
    }
    // The mask covers only position and rotation: an output without keys stays as the caller
    // passed it, and the light's values are not reported.
    uint16_t mask = 0;
    if (const int n = m_nCounts[POSITION_SLOT])
    {
        position = EvenKeyBlend(static_cast<const tVect3*>(m_pKeys[POSITION_SLOT]), clip.Pair(phase, n));
        mask |= ANIM_WROTE_POSITION;
    }
    if (const int n = m_nCounts[ROTATION_SLOT])
    {
        rotation = EvenKeyBlend(static_cast<const tPackedQuat*>(m_pKeys[ROTATION_SLOT]), clip.Pair(phase, n));
        mask |= ANIM_WROTE_ROTATION;
    }
    return mask;
}

void cAnimLight::ConvertBEndian()
{
    for (int id = 1; id <= STREAMS; ++id)
    {
        const int slot = SLOT_OF_ID[id];
        // Rotations swap as four 16-bit words a key. The others are counted in 32-bit words, so 5
        // colour keys make 5 * 12 / 4 = 15.
        if (id == STREAM_ROTATION)
            SwapKeyWords16(m_pKeys[slot], m_nCounts[slot] * 4);
        else
            SwapKeyWords32(m_pKeys[slot], static_cast<int>(m_nCounts[slot] * KeySize(id) / 4));
    }
}

const char* cAnimLight::FindNonFiniteChannel(bool swapped) const
{
    for (int id = 1; id <= STREAMS; ++id)
    {
        const int slot = SLOT_OF_ID[id];
        // Packed rotations hold no floats, and a width of 0 makes the scan return -1 at once.
        const int floats = id == STREAM_ROTATION ? 0 : static_cast<int>(KeySize(id) / 4);
        if (FirstNonFiniteKey(m_pKeys[slot], m_nCounts[slot], KeySize(id), floats, swapped) >= 0)
            return STREAM_NAMES[id];
    }
    return nullptr;
}
