// Key-frame channels: the keys of one animated value (position, rotation, scale or visibility)
// of one bone in one clip. The keys live in the key block of the animation canvas (the definition
// or pack being loaded, saved or built); channels hold pointers into it. Two templates over the
// seven key kinds make the fourteen registered classes: cAnimKeyChannel only holds keys,
// cAnimKeyTimeChannel adds a u16 time per key (the clip phase times 65535) and evaluates.
//
// Loading checks every array against the used bytes of the canvas block, its alignment, and the
// key times against their order; a channel that fails leaves its load failed.
#pragma once

#include "quorblet/anim_keys.h"
#include "quorblet/model_replicator.h"

#include <cstdint>
#include <type_traits>

class cDataItemNode;
class cModelFileLoad;
class cModelFileSave;

// What a channel's values are: what a control may read them into.
enum eAnimValueKind
{
    ANIM_VALUE_NONE,
    ANIM_VALUE_VECT3,
    ANIM_VALUE_QUAT,
    ANIM_VALUE_BYTE,
};

class cAnimChannelBase
{
    QB_MODEL_ROOT_CLASS(cAnimChannelBase)

public:
    cAnimChannelBase() = default;
    virtual ~cAnimChannelBase() = default;

    // 1, or 0 when the record is damaged.
    virtual int Load(cModelFileLoad*) { return 1; }
    // The class name.
    virtual void Save(cModelFileSave* file) const;
    // The value at the clip phase into out (a tVect3, tQuat or byte by kind); out is left as it is
    // without keys.
    virtual void GetValue(float, void*) const {}
    // Builds the keys from a data-item node into the canvas block; 0 when they cannot be built.
    virtual int Create(cDataItemNode*) { return 0; }
    // Swaps the byte order of the keys (and times) in place.
    virtual void ConvertBEndian() {}
    // Makes the keys relative to a reference rotation or position (additive clips).
    virtual void GetOffsetFromRefKey(const tQuat&) {}
    virtual void GetOffsetFromRefKey(const tVect3&) {}
    // One key's value and time; an index outside the keys leaves out unchanged.
    virtual void GetKeyValue(int, void*) const {}
    virtual void GetKeyTime(int, uint16_t&) const {}
    virtual int GetNrOfKeys() const { return 0; }
    // An eAnimValueKind.
    virtual int GetValueKind() const { return ANIM_VALUE_NONE; }
    // The index of the first key holding a value that is no finite number, read as stored
    // (byte-swapped when swapped, as keys are before the load converts them); -1 when none does.
    virtual int FindNonFiniteKey(bool) const { return -1; }
};

template <class T> class cAnimKeyChannel : public cAnimChannelBase
{
    QB_MODEL_CLASS(cAnimKeyChannel)

public:
    using tValue = typename T::tValue;

    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    int Create(cDataItemNode* node) override;
    void ConvertBEndian() override;
    int GetNrOfKeys() const override { return m_nKeys; }
    int FindNonFiniteKey(bool swapped) const override
    {
        return FirstNonFiniteKey(m_pKeys, m_nKeys, sizeof(T), T::FLOATS, swapped);
    }
    int GetValueKind() const override
    {
        if constexpr (std::is_same_v<tValue, tVect3>) return ANIM_VALUE_VECT3;
        if constexpr (std::is_same_v<tValue, tQuat>) return ANIM_VALUE_QUAT;
        return ANIM_VALUE_BYTE;
    }
    // Room for count keys in the canvas block; 0 (nothing taken) when it does not fit.
    virtual int AllocKeys(int count);

    T* GetKeys() const { return m_pKeys; }
    int GetKeyCount() const { return m_nKeys; }

protected:
    // Sets the keys from the node's key item; 0 when it is missing or not of the kind's shape.
    int FillKeys(cDataItemNode* node);

    T* m_pKeys = nullptr;
    uint16_t m_nKeys = 0;
};

template <class T> class cAnimKeyTimeChannel : public cAnimKeyChannel<T>
{
    QB_MODEL_CLASS(cAnimKeyTimeChannel)

public:
    using typename cAnimKeyChannel<T>::tValue;

    int Load(cModelFileLoad* file) override;
    void Save(cModelFileSave* file) const override;
    void GetValue(float phase, void* out) const override;
    int Create(cDataItemNode* node) override;
    void ConvertBEndian() override;
    void GetOffsetFromRefKey(const tQuat& reference) override;
    void GetOffsetFromRefKey(const tVect3& reference) override;
    void GetKeyValue(int index, void* out) const override;
    void GetKeyTime(int index, uint16_t& out) const override;
    int AllocKeys(int count) override;

    uint16_t* GetTimes() const { return this->m_pTimes; }
    // The value at the phase, typed.
    void Sample(float phase, tValue& out) const;

private:
    template <class R> void Offset(const R& reference);

    uint16_t* m_pTimes = nullptr;
};

#define QB_ANIM_KEY_CHANNEL_SPECIALISE(Channel, Key)                                                         \
    template <> cModelReplicator Channel<Key>::m_replModel;                                                  \
    template <> cMemFreeListAllocator Channel<Key>::m_freeList;

#define QB_ANIM_KEY_KINDS(APPLY)                                                                             \
    APPLY(tSimplePosKey)                                                                                     \
    APPLY(tCosinePosKey)                                                                                     \
    APPLY(tHermitePosKey)                                                                                    \
    APPLY(tSimpleRotKey)                                                                                     \
    APPLY(tCosineRotKey)                                                                                     \
    APPLY(tHermiteRotKey)                                                                                    \
    APPLY(tAnimVisKey)

#define QB_ANIM_KEY_CHANNEL_DECLARE(Key)                                                                     \
    QB_ANIM_KEY_CHANNEL_SPECIALISE(cAnimKeyChannel, Key)                                                     \
    QB_ANIM_KEY_CHANNEL_SPECIALISE(cAnimKeyTimeChannel, Key)                                                 \
    extern template class cAnimKeyChannel<Key>;                                                              \
    extern template class cAnimKeyTimeChannel<Key>;

QB_ANIM_KEY_KINDS(QB_ANIM_KEY_CHANNEL_DECLARE)
