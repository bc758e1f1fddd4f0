// Address words: every kind resolved, ranges, stale and malformed words refused, word-by-word
// access across stack blocks, and the out parameters and vectors of the call adapters.
#include "script_test_classes.h"

#include "quorblet/script_address.h"
#include "quorblet/script_state.h"
#include "quorblet/script_types.h"
#include "support/test_support.h"

#include <bit>
#include <cstring>
#include <memory>

namespace test
{
namespace
{
// Searches by name because the index depends on the order of registration. An unknown name gives
// -1.
int StaticIndex(const char* name)
{
    for (int i = 0; i < cClassManager::m_stVar->Count(); ++i)
    {
        if (std::strcmp((*cClassManager::m_stVar)[i]->m_name, name) == 0) return i;
    }
    return -1;
}

// Gives 0 when the read fails, so a caller that expects a failure should ask for the fault instead
// of judging by the word.
uint32_t ReadWord(tScrAddress address, eScrAddressFault* fault = nullptr)
{
    uint32_t word = 0;
    const eScrAddressFault result = ScrAddressRead(address, &word, 4);
    if (fault) *fault = result;
    return word;
}

// Provides a separate context and an engine object as address owners, built on the world that
// ScriptWorld sets up.
class AddressWords : public ScriptWorld
{
protected:
    void SetUp() override
    {
        ScriptWorld::SetUp();
        m_state = cState::Create(0, 256, 256, 4, 1);
        // Makes data words 0 to 40 part of the stack, which covers the positions the tests use
        // directly.
        m_state->m_data->SetTop(40);
    }
    void TearDown() override
    {
        // The context goes before the world it was created in, the reverse of SetUp.
        cState::Destroy(m_state);
        ScriptWorld::TearDown();
    }
    uint32_t& DataWord(int i) { return *m_state->m_data->GetBase(i); }

    cState* m_state = nullptr;
    cTestLamp m_lamp;
};

TEST_F(AddressWords, EveryKindReadsAndWritesItsOwnPlace)
{
    const int countOffset = ScrMemberOffset(&m_lamp, &cTestLamp::m_count);
    // Each case pairs an address with a plain pointer to the same place, so access through the
    // address can be checked against direct access.
    const struct
    {
        const char* what;
        tScrAddress address;
        uint32_t* place;
    } cases[] = {
        {"stack word", ScrStackAddress(m_state, 20), &DataWord(20)},
        {"engine member", ScrEngineAddress(&m_lamp, countOffset),
         reinterpret_cast<uint32_t*>(&m_lamp.m_count)},
        {"static variable", ScrStaticAddress(StaticIndex("g_lampStatic"), 0),
         reinterpret_cast<uint32_t*>(&g_lampStatic)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(IsAddressWord(c.address));
        // Writing goes through the address and is checked directly; then 99 is stored directly and
        // read through the address. Both directions are needed, since a consistent error in the
        // address would cancel itself out in a round trip.
        const uint32_t value = 0x1234567;
        EXPECT_EQ(ScrAddressWrite(c.address, &value, 4), SCR_ADDR_OK);
        EXPECT_EQ(*c.place, value);
        *c.place = 99;
        EXPECT_EQ(ReadWord(c.address), 99u);
    }
    // A constant reads its value and refuses writes.
    const tScrAddress constant = ScrStaticAddress(StaticIndex("LAMP_MAX"), 0);
    // A constant has an address like a variable, but a write must fail with its own fault and
    // leave the 12 in place.
    EXPECT_EQ(ReadWord(constant), 12u);
    const uint32_t value = 5;
    EXPECT_EQ(ScrAddressWrite(constant, &value, 4), SCR_ADDR_READ_ONLY);
    EXPECT_EQ(ReadWord(constant), 12u);

    int type = 0;
    const tScrAddress byName = m_lamp.GetVarAddressWord("m_level", type);
    EXPECT_EQ(type, SCR_TYPE_FLOAT);
    const float level = 0.75f;
    EXPECT_EQ(ScrAddressWrite(byName, &level, 4), SCR_ADDR_OK);
    EXPECT_EQ(m_lamp.m_level, 0.75f);
    // An unknown name gives the null address, which no later access accepts.
    EXPECT_EQ(m_lamp.GetVarAddressWord("m_missing", type), kNullAddress);

    cVMStackAcc position;
    ASSERT_EQ(ScrAddressPosition(ScrStackAddress(m_state, 20), position), SCR_ADDR_OK);
    EXPECT_EQ(position.Address(), &DataWord(20));
    EXPECT_EQ(ScrStackAddress(position), ScrStackAddress(m_state, 20)) << "a context keeps its id";
    // Only stack addresses can be turned into a stack position; an engine address is refused even
    // though it is valid in itself.
    EXPECT_EQ(ScrAddressPosition(ScrEngineAddress(&m_lamp, countOffset), position), SCR_ADDR_MALFORMED);
}

TEST_F(AddressWords, AccessesOutsideTheOwnerAreRefusedAndTouchNothing)
{
    const int capacity = m_state->m_data->GetCapacity();
    const int lampSize = static_cast<int>(sizeof(cTestLamp));
    // Several cases start inside their owner and end outside. A 12-byte vector at capacity - 2
    // needs words capacity - 2 to capacity, the last of them one too far; offset 2 in a 4-byte
    // constant covers bytes 2 to 5. Checking just the start would accept both.
    const struct
    {
        const char* what;
        tScrAddress address;
        int bytes;
    } cases[] = {
        {"stack word past the attached blocks", ScrStackAddress(m_state, capacity), 4},
        {"vector running past the attached blocks", ScrStackAddress(m_state, capacity - 2), 12},
        {"engine word past the object", ScrEngineAddress(&m_lamp, lampSize - 2), 4},
        {"engine word that is no exported variable", ScrEngineAddress(&m_lamp, 0), 4},
        {"engine vector running past its variable",
         ScrEngineAddress(&m_lamp, ScrMemberOffset(&m_lamp, &cTestLamp::m_uv)), 12},
        {"static word past the variable", ScrStaticAddress(StaticIndex("g_lampStatic"), 4), 4},
        {"constant word past its value", ScrStaticAddress(StaticIndex("LAMP_MAX"), 2), 4},
        {"static that does not exist", ScrStaticAddress(4000, 0), 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The 7s act as markers: a refused read must not have stored anything in the caller's
        // buffer.
        uint32_t words[3] = {7, 7, 7};
        EXPECT_NE(ScrAddressRead(c.address, words, c.bytes), SCR_ADDR_OK);
        EXPECT_EQ(words[0], 7u);
        EXPECT_NE(ScrAddressWrite(c.address, words, c.bytes), SCR_ADDR_OK);
    }
    EXPECT_EQ(ScrAddressAdvance(ScrStackAddress(m_state, 3), kVMStackMaxWords), kNullAddress);
    // Word 3 moved back by 4 would be word -1. It must become null instead of sliding into the
    // range of another owner.
    EXPECT_EQ(ScrAddressAdvance(ScrStackAddress(m_state, 3), -4), kNullAddress);
    EXPECT_EQ(ScrAddressAdvance(ScrEngineAddress(&m_lamp, 0), lampSize), kNullAddress) << "past the object";
    EXPECT_EQ(ScrStackAddress(m_state, m_state->m_addressRange.words), kNullAddress) << "beyond its range";
}

TEST_F(AddressWords, StaleAndMalformedWordsAreRefused)
{
    // These owners exist only to be destroyed, leaving behind words that were valid when they were
    // made.
    cState* gone = cState::Create(0, 256, 256, 4, 1);
    const tScrAddress stackWord = ScrStackAddress(gone, 0);
    auto lamp = std::make_unique<cTestLamp>();
    const tScrAddress member = ScrEngineAddress(lamp.get(), 0);
    const int ownersBefore = ScrAddressOwnersLive();
    cState::Destroy(gone);
    lamp.reset();
    // Two owners end here, yet the count falls by one: the context's range is free at once, while
    // the engine object still counts.
    EXPECT_EQ(ScrAddressOwnersLive(), ownersBefore - 1) << "a context gives its range back at once";
    // New owners take new ranges; the old words stay stale.
    cState* next = cState::Create(0, 256, 256, 4, 1);
    cTestLamp other;
    // If a new owner received the old range straight away, a leftover word would quietly reach the
    // wrong object.
    EXPECT_NE(ScrStackAddress(next, 0), stackWord);
    EXPECT_NE(ScrEngineAddress(&other, 0), member);

    // The last two words are well formed and lie at the very end of their ranges, where nobody
    // owns them, so they count as stale and not as malformed.
    const struct
    {
        uint32_t word;
        eScrAddressFault fault;
    } cases[] = {
        {stackWord, SCR_ADDR_STALE},
        {member, SCR_ADDR_STALE},
        {kNullAddress, SCR_ADDR_NULL},
        {0x12345678, SCR_ADDR_MALFORMED},
        {kScrStopIp, SCR_ADDR_MALFORMED},
        {0xF0000001u, SCR_ADDR_MALFORMED},
        {MakeStackAddress(kStackAddressWords - 1), SCR_ADDR_STALE},
        {MakeEngineAddress(kEngineAddressBytes - 4), SCR_ADDR_STALE},
    };
    for (const auto& c : cases)
    {
        eScrAddressFault fault = SCR_ADDR_OK;
        ReadWord(c.word, &fault);
        EXPECT_EQ(fault, c.fault) << std::hex << c.word;
    }
    LogCapture log;
    ScrReportAddressFault(stackWord, SCR_ADDR_STALE);
    EXPECT_NE(log.Text().find("Invalid script address 0x"), std::string::npos);
    cState::Destroy(next);
}

TEST_F(AddressWords, MultiWordValuesCrossStackBlocksWordByWord)
{
    cState* neighbour = cState::Create(0, 256, 256, 4, 1);
    neighbour->m_data->SetTop(40);
    // The neighbour is filled with a marker, so a vector written straight on past the end of a
    // block would show up if it landed there.
    for (int i = 0; i <= 40; ++i)
        *neighbour->m_data->GetBase(i) = 0xEE;
    const uint32_t vector[3] = {1, 2, 3};
    const tScrAddress address = ScrStackAddress(m_state, 15);
    ASSERT_EQ(ScrAddressWrite(address, vector, sizeof vector), SCR_ADDR_OK);
    EXPECT_EQ(DataWord(15), 1u);
    EXPECT_EQ(DataWord(16), 2u);
    EXPECT_EQ(DataWord(17), 3u);
    // Advancing counts in words: two on from word 15 is word 17, which holds 3.
    EXPECT_EQ(ReadWord(ScrAddressAdvance(address, 2)), 3u);
    for (int i = 0; i <= 40; ++i)
        EXPECT_EQ(*neighbour->m_data->GetBase(i), 0xEEu) << i;
    cState::Destroy(neighbour);
}

// Engine functions with vectors and out parameters, as scripts reach them.
struct cProbe : cTestLamp
{
    // Mixes x and z and keeps y, so components passed in the wrong order change the result: (1, 2,
    // 3) gives (4, 2).
    tVect2 Flatten(tVect3 v) { return tVect2(v.x + v.z, v.y); }
    void Measure(int* count, tVect3* position, float* level)
    {
        *count += 1;
        *position = tVect3(position->x, 5, 6);
        *level = 0.5f;
        ++m_calls;
    }
    int m_calls = 0;
};

TEST_F(AddressWords, AdaptersPassVectorsAndOutParametersThroughAddresses)
{
    cProbe probe;
    const tScrCall flatten = tScrCall::Member(&cProbe::Flatten);
    // A vector passed by value takes one argument word for each component.
    EXPECT_EQ(flatten.GetArgWords(), 3);
    const uint32_t v[3] = {std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(2.0f),
                           std::bit_cast<uint32_t>(3.0f)};
    uint32_t result[3] = {};
    // The return value is the number of result words, two for the two-component vector.
    ASSERT_EQ(flatten.Invoke(&probe, v, result), 2);
    EXPECT_EQ(std::bit_cast<float>(result[0]), 4.0f);
    EXPECT_EQ(std::bit_cast<float>(result[1]), 2.0f);

    // The vector lies in words 14 .. 16: across two stack blocks.
    const tScrCall measure = tScrCall::Member(&cProbe::Measure);
    // Here the three words are three addresses: a pointer takes one word whatever it points to,
    // even a vector.
    EXPECT_EQ(measure.GetArgWords(), 3);
    DataWord(3) = 41;
    DataWord(14) = std::bit_cast<uint32_t>(9.0f);
    // The targets are a stack word, a stack vector and an engine member, so one call writes back
    // to two kinds of owner.
    const uint32_t out[3] = {ScrStackAddress(m_state, 3), ScrStackAddress(m_state, 14),
                             ScrEngineAddress(&m_lamp, ScrMemberOffset(&m_lamp, &cTestLamp::m_level))};
    EXPECT_EQ(measure.Invoke(&probe, out, result), 0);
    EXPECT_EQ(DataWord(3), 42u);
    EXPECT_EQ(std::bit_cast<float>(DataWord(14)), 9.0f) << "read in before the call";
    EXPECT_EQ(std::bit_cast<float>(DataWord(15)), 5.0f);
    EXPECT_EQ(std::bit_cast<float>(DataWord(16)), 6.0f);
    EXPECT_EQ(m_lamp.m_level, 0.5f);

    // A bad address is reported; the function still runs, on a copy that goes nowhere.
    LogCapture log;
    // The first word is no address, the last is null, and the middle one is valid. The vector now
    // starts at word 3, which held the count in the call before.
    const uint32_t bad[3] = {0x1234, ScrStackAddress(m_state, 3), kNullAddress};
    EXPECT_EQ(measure.Invoke(&probe, bad, result), 0);
    // The counter proves that the function ran for the second time in spite of the bad arguments.
    EXPECT_EQ(probe.m_calls, 2);
    // Measure replaces y and z but keeps x, so word 3 travels through a float and back and must
    // return with the same bits, 42.
    EXPECT_EQ(DataWord(3), 42u) << "the vector's x goes back as it came";
    EXPECT_NE(log.Text().find("Invalid script address 0x00001234: not an address"), std::string::npos);
}
} // namespace
} // namespace test
