// The key-frame channel templates: keys in the canvas block, their records in model files, their
// building from data items, and their evaluation (anim_key_sampling.h).
#include "quorblet/anim_channel.h"

#include "anim_key_sampling.h"

#include "quorblet/anim_clip.h"
#include "quorblet/byte_block.h"
#include "quorblet/data_item.h"
#include "quorblet/model_file.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
// The array of count records at offset in the canvas block, or null (logged) when there is no
// canvas or the array lies outside its used bytes or is misaligned.
void* ResolveKeys(uint32_t offset, uint32_t count, uint32_t size, uint32_t alignment)
{
    // The result points into the canvas block itself, so the keys live only as long as that block,
    // and the canvas must be set before a channel is loaded.
    const cByteBlock* block = cModelAnim::GetCanvasBlock();
    void* keys = block ? block->Resolve(offset, count, size, alignment) : nullptr;
    if (!keys)
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Key array (%u keys at %u) lies outside the key block\n",
                                count, offset);
    return keys;
}

// Room for new keys comes from the canvas block, not from the channel, and is null (logged)
// without a canvas or when the block is full.
void* TakeKeys(uint32_t bytes, uint32_t alignment)
{
    cByteBlock* block = cModelAnim::GetCanvasBlock();
    void* keys = block ? block->Take(bytes, alignment) : nullptr;
    if (!keys)
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Key block has no room for %u bytes of keys\n", bytes);
    return keys;
}

// Times as stored, read in the order they will have once converted.
bool TimesInOrder(const uint16_t* times, int count, bool swapped)
{
    // Equal neighbours pass; only a step backwards fails. Swapping works on copies, so the stored
    // words stay as they are.
    for (int i = 1; i < count; ++i)
    {
        const uint16_t a = swapped ? ModelSwap16(times[i - 1]) : times[i - 1];
        const uint16_t b = swapped ? ModelSwap16(times[i]) : times[i];
        if (b < a) return false;
    }
    return true;
}

// Clamps to 0..1 before scaling, so the cast cannot overflow: -0.5 gives 0 and 1.5 gives
// TIME_SCALE. A NaN fails the first comparison and also gives 0. Fractions are cut off, not
// rounded.
uint16_t KeyTime(float time)
{
    return static_cast<uint16_t>((time > 0.0f ? (time < 1.0f ? time : 1.0f) : 0.0f) *
                                 key_sampling::TIME_SCALE);
}

// The item holds the kind's row: FIELDS float sub-items, or one float for single values.
template <class T> bool HasKindShape(const cDataItem* item)
{
    if constexpr (T::FIELDS == 1)
        return item->GetWidth() == 1 && item->GetType() == cDataItem::FLOAT;
    else
        return item->GetType() == cDataItem::CUSTOM &&
               static_cast<const cDataItemCustom*>(item)->GetSubItemCount() == T::FIELDS;
}
} // namespace

// The type goes first because the loader needs it to make the channel before that channel's Load
// can read the rest.
void cAnimChannelBase::Save(cModelFileSave* file) const
{
    GetReplicator()->WriteType(file);
}

// Reads a 16-bit count and a 32-bit offset into the canvas block. An empty channel is valid, and
// its offset is not resolved. When the keys cannot be resolved the count drops to 0, so loops over
// the keys do nothing.
template <class T> int cAnimKeyChannel<T>::Load(cModelFileLoad* file)
{
    uint16_t count = 0;
    uint32_t offset = 0;
    if (file->Read(&count, 1) != 1 || file->Read(&offset, 1) != 1) return 0;
    m_nKeys = count;
    m_pKeys = nullptr;
    if (count == 0) return 1;
    m_pKeys = static_cast<T*>(ResolveKeys(offset, count, sizeof(T), T::ALIGNMENT));
    if (!m_pKeys) m_nKeys = 0;
    return m_pKeys != nullptr;
}

// Writes where the keys lie, not the keys themselves: the canvas block must be the one that holds
// them, and it has to be stored along with the record for the offset to mean anything.
template <class T> void cAnimKeyChannel<T>::Save(cModelFileSave* file) const
{
    cAnimChannelBase::Save(file);
    file->Write(m_nKeys);
    file->Write(cModelAnim::GetCanvasBlock()->OffsetOf(m_pKeys));
}

// The count must fit the 16 bits it has in the record. Members change only once the room is taken,
// so a failure here leaves the former keys in place.
template <class T> int cAnimKeyChannel<T>::AllocKeys(int count)
{
    if (count < 0 || count > 0xFFFF) return 0;
    T* keys =
        count ? static_cast<T*>(TakeKeys(static_cast<uint32_t>(count * sizeof(T)), T::ALIGNMENT)) : nullptr;
    if (count && !keys) return 0;
    m_pKeys = keys;
    m_nKeys = static_cast<uint16_t>(count);
    return 1;
}

// Turns the rows of the item named T::ITEM into keys, one key for each row. Count and shape are
// checked before AllocKeys, so a bad item takes no room from the block.
template <class T> int cAnimKeyChannel<T>::FillKeys(cDataItemNode* node)
{
    const cDataItem* item = node->Get(T::ITEM);
    if (!item) return 0;
    const int count = item->GetItemCount();
    if (count <= 0)
    {
        cDebugSystem::SendToLog(0, "Animation key channel(%s) must have at least 1 key!\n", node->GetName());
        return 0;
    }
    if (!HasKindShape<T>(item))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Animation key channel(%s): \"%s\" is not %d floats wide\n",
                                node->GetName(), T::ITEM, T::FIELDS);
        return 0;
    }
    if (!AllocKeys(count)) return 0;
    for (int i = 0; i < count; ++i)
    {
        // Sub-item f of row i becomes field f, so the order of the sub-items in the data must
        // match what the kind's Fill expects.
        float fields[T::FIELDS];
        for (int f = 0; f < T::FIELDS; ++f)
            fields[f] = DataItemFloat(item, f, i);
        m_pKeys[i].Fill(fields);
    }
    return 1;
}

template <class T> int cAnimKeyChannel<T>::Create(cDataItemNode* node)
{
    return FillKeys(node);
}

// Swaps the keys in place inside the canvas block, so a second call would undo the first.
template <class T> void cAnimKeyChannel<T>::ConvertBEndian()
{
    for (int i = 0; i < m_nKeys; ++i)
        m_pKeys[i].Swap();
}

// The base record is followed by the offset of the times. That offset is read even for zero keys,
// because Save writes it in every case and the reader must end up behind it.
template <class T> int cAnimKeyTimeChannel<T>::Load(cModelFileLoad* file)
{
    m_pTimes = nullptr;
    if (!cAnimKeyChannel<T>::Load(file)) return 0;
    uint32_t offset = 0;
    if (file->Read(&offset, 1) != 1) return 0;
    const int count = this->m_nKeys;
    if (count == 0) return 1;
    m_pTimes = static_cast<uint16_t*>(ResolveKeys(offset, static_cast<uint32_t>(count), 2, 2));
    // With IsBigEndian() set the times are still unconverted here, hence the order test on swapped
    // values. Sampling depends on ascending times, so a channel that fails the test is left
    // without keys.
    if (m_pTimes && TimesInOrder(m_pTimes, count, cModelFileSave::IsBigEndian())) return 1;
    if (m_pTimes) cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Key times at %u are not in order\n", offset);
    m_pTimes = nullptr;
    this->m_nKeys = 0;
    return 0;
}

template <class T> void cAnimKeyTimeChannel<T>::Save(cModelFileSave* file) const
{
    cAnimKeyChannel<T>::Save(file);
    file->Write(cModelAnim::GetCanvasBlock()->OffsetOf(m_pTimes));
}

// Keys and times are two separate arrays of the same length. If the times find no room the count
// returns to 0, so no key is left without its time.
template <class T> int cAnimKeyTimeChannel<T>::AllocKeys(int count)
{
    if (!cAnimKeyChannel<T>::AllocKeys(count)) return 0;
    m_pTimes = count ? static_cast<uint16_t*>(TakeKeys(static_cast<uint32_t>(count * 2), 2)) : nullptr;
    if (count && !m_pTimes) this->m_nKeys = 0;
    return !count || m_pTimes;
}

// Needs FillKeys to allocate through this class's AllocKeys, which provides m_pTimes. "key_time"
// must hold exactly one time per key: 5 keys with 4 times fail.
template <class T> int cAnimKeyTimeChannel<T>::Create(cDataItemNode* node)
{
    if (!this->FillKeys(node)) return 0;
    const cDataItem* times = node->Get("key_time");
    if (!times || times->GetItemCount() != this->m_nKeys) return 0;
    for (int i = 0; i < this->m_nKeys; ++i)
        m_pTimes[i] = KeyTime(DataItemFloat(times, 0, i));
    // Checked after clamping, so times 1.5 and then 1.2 pass, both having become TIME_SCALE.
    if (TimesInOrder(m_pTimes, this->m_nKeys, false)) return 1;
    cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Animation key channel(%s): key times are not in order\n",
                            node->GetName());
    return 0;
}

template <class T> void cAnimKeyTimeChannel<T>::Sample(float phase, tValue& out) const
{
    key_sampling::SampleChannel(*this, phase, out);
}

// The untyped form of Sample: out must point to a tValue of this channel's key kind, which is why
// the value kind is compared when a channel is loaded or created.
template <class T> void cAnimKeyTimeChannel<T>::GetValue(float phase, void* out) const
{
    key_sampling::SampleChannel(*this, phase, *static_cast<tValue*>(out));
}

template <class T> void cAnimKeyTimeChannel<T>::ConvertBEndian()
{
    cAnimKeyChannel<T>::ConvertBEndian();
    SwapKeyWords16(m_pTimes, this->m_nKeys);
}

// Changes the keys in place, so each call adds a further offset. When the reference is not of the
// channel's value type the body compiles to nothing: a rotation reference leaves a position
// channel alone, and both overloads below can exist for every kind.
template <class T> template <class R> void cAnimKeyTimeChannel<T>::Offset(const R& reference)
{
    if constexpr (std::is_same_v<tValue, R>)
        for (int i = 0; i < this->m_nKeys; ++i)
            this->m_pKeys[i].Offset(reference);
}

template <class T> void cAnimKeyTimeChannel<T>::GetOffsetFromRefKey(const tQuat& reference)
{
    Offset(reference);
}

template <class T> void cAnimKeyTimeChannel<T>::GetOffsetFromRefKey(const tVect3& reference)
{
    Offset(reference);
}

// An index out of range leaves out untouched, so the caller should preset it.
template <class T> void cAnimKeyTimeChannel<T>::GetKeyValue(int index, void* out) const
{
    if (index >= 0 && index < this->m_nKeys) this->m_pKeys[index].Get(*static_cast<tValue*>(out));
}

// Gives the stored 16-bit time, still multiplied by TIME_SCALE; an index out of range leaves out
// as it was.
template <class T> void cAnimKeyTimeChannel<T>::GetKeyTime(int index, uint16_t& out) const
{
    if (index >= 0 && index < this->m_nKeys) out = m_pTimes[index];
}

QB_REGISTER_MODEL_CLASS(cAnimChannelBase, "AnimChannelBase", nullptr, 512, 8);

// Defines the pool and the replicator of both channel classes for one key kind. The replicators
// chain from time channel to key channel to cAnimChannelBase. The specialised statics must come
// before the explicit instantiations, which emit the member functions whose bodies exist only in
// this source file. The registered names identify the classes in records, so renaming one makes
// existing records unreadable.
#define QB_ANIM_KEY_CHANNEL_REGISTER(Key)                                                                    \
    template <>                                                                                              \
    QB_POOL_INIT_PRIORITY cMemFreeListAllocator cAnimKeyChannel<Key>::m_freeList(                            \
        "cAnimKeyChannel<" #Key ">", sizeof(cAnimKeyChannel<Key>), 512, alignof(cAnimKeyChannel<Key>));      \
    template <>                                                                                              \
    cModelReplicator cAnimKeyChannel<Key>::m_replModel("AnimKeyChannel<" #Key ">", &CreateModel,             \
                                                       &MODEL_REPLICATOR(cAnimChannelBase));                 \
    template <>                                                                                              \
    QB_POOL_INIT_PRIORITY cMemFreeListAllocator cAnimKeyTimeChannel<Key>::m_freeList(                        \
        "cAnimKeyTimeChannel<" #Key ">", sizeof(cAnimKeyTimeChannel<Key>), 512,                              \
        alignof(cAnimKeyTimeChannel<Key>));                                                                  \
    template <>                                                                                              \
    cModelReplicator cAnimKeyTimeChannel<Key>::m_replModel("AnimKeyTimeChannel<" #Key ">", &CreateModel,     \
                                                           &MODEL_REPLICATOR(cAnimKeyChannel<Key>));         \
    template class cAnimKeyChannel<Key>;                                                                     \
    template class cAnimKeyTimeChannel<Key>;

QB_ANIM_KEY_KINDS(QB_ANIM_KEY_CHANNEL_REGISTER)
