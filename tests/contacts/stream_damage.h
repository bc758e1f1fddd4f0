// Damaged forms of a saved stream for the load tests: a table of named changes and every cut-off
// length. Each must fail whole: the loader keeps what it held and the stream stays where it was.
#pragma once

#include "quorblet/byte_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace contact_test
{
struct tDamage
{
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
};

inline void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}
inline void PutFloat(std::vector<uint8_t>& bytes, size_t at, float value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

// `load` loads the stream into a new loader that holds `held` items already and returns the load's
// result and the items held afterwards.
using tTryLoad = std::function<std::pair<int, int>(cByteStream& stream, int held)>;

inline void ExpectDamagedFormsFail(const std::vector<uint8_t>& good, const std::vector<tDamage>& cases,
                                   const tTryLoad& load)
{
    for (const tDamage& damage : cases)
    {
        std::vector<uint8_t> bytes = good;
        damage.apply(bytes);
        cByteStream stream;
        stream.SetBuf(bytes.data(), int(bytes.size()), -1);
        const auto [result, held] = load(stream, 1);
        EXPECT_EQ(result, 0) << damage.name;
        EXPECT_EQ(held, 1) << damage.name;
        EXPECT_EQ(stream.GetCurPos(), 0u) << damage.name;
    }
    for (size_t length = 0; length < good.size(); ++length)
    {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + long(length));
        cByteStream stream;
        stream.SetBuf(bytes.data(), int(bytes.size()), -1);
        const auto [result, held] = load(stream, 0);
        ASSERT_EQ(result, 0) << "length " << length;
        EXPECT_EQ(held, 0) << "length " << length;
    }
}
} // namespace contact_test
