// cBoneMask: a set of bone indices of one skeleton, bit i for bone i (0 to 63). Offspring masks,
// the skeleton's dirty masks and the bone sets of model parts are masks.
#pragma once

#include <cstdint>

class cBoneMask
{
public:
    static constexpr int BITS = 64;

    void Set(int index) { m_bits |= Bit(index); }
    void Reset(int index) { m_bits &= ~Bit(index); }
    void Add(const cBoneMask& other) { m_bits |= other.m_bits; }
    void Remove(const cBoneMask& other) { m_bits &= ~other.m_bits; }
    // An index past the mask counts as set: a bone without a bit is always out of date.
    int IsSet(int index) const { return index >= BITS || (m_bits & Bit(index)) != 0; }
    void SetAll(int on) { m_bits = on ? ~uint64_t{0} : 0; }
    int IsEmpty() const { return m_bits == 0; }
    uint64_t GetBits() const { return m_bits; }

    bool operator==(const cBoneMask&) const = default;

private:
    static uint64_t Bit(int index) { return uint64_t{1} << (index & (BITS - 1)); }

    uint64_t m_bits = 0;
};
