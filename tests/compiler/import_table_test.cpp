// The export table reader: the test table read back, and every truncation or damaged count
// refused without reading past the data.
#include "compiler_fixture.h"

#include "quorblet/script_types.h"
#include "script/compiler/import_table.h"

#include <gtest/gtest.h>

namespace test
{
namespace
{
TEST(ScrImports, ReadsClassesKeysAndStatics)
{
    const std::vector<uint8_t> bytes = TestExportTable();
    cScrImports imports;
    ASSERT_TRUE(imports.Read(bytes.data(), bytes.size()));
    ASSERT_EQ(imports.ClassCount(), 3);
    EXPECT_EQ(imports.CoreFunctionCount(), 2);
    const tImpClass& actor = imports.Class(imports.FindClass("cActor"));
    EXPECT_EQ(actor.size, 128);
    EXPECT_EQ(actor.baseId, 0);
    ASSERT_EQ(actor.functions.size(), 4u);
    EXPECT_EQ(actor.functions[0].params, (std::vector<int>{SCR_TYPE_FLOAT, SCR_TYPE_FLOAT, SCR_TYPE_FLOAT}));
    EXPECT_EQ(actor.functions[1].latent, 1);
    EXPECT_EQ(imports.FindMemberVariable(1, "ammo")->index, 68);
    EXPECT_TRUE(imports.DerivesFromBase(1));
    EXPECT_FALSE(imports.DerivesFromBase(2));
    ASSERT_EQ(imports.StaticVariables().size(), 2u);
    EXPECT_EQ(imports.StaticVariables()[1].kind, IMP_CONSTANT);
    EXPECT_EQ(imports.StaticVariables()[1].values, std::vector<uint32_t>{100});
    EXPECT_EQ(imports.StaticFunctions().size(), 3u);
}

TEST(ScrImports, EveryTruncationFails)
{
    const std::vector<uint8_t> bytes = TestExportTable();
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        // A copy of exactly that length, so that the sanitizer sees any read past it.
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(length));
        cScrImports imports;
        EXPECT_FALSE(imports.Read(cut.data(), cut.size())) << length;
        EXPECT_EQ(imports.ClassCount(), 0);
    }
}

TEST(ScrImports, DamagedCountsAndBasesFail)
{
    // Offsets in the table: u32 class count, then cBaseClass's header (functions, variables,
    // name length, size, reserved, base id).
    struct
    {
        size_t offset;
        uint32_t value;
    } damage[] = {
        {0, 0xFFFFFFFFu},  // class count
        {4, 0x7FFFFFFFu},  // function count of cBaseClass
        {12, 0xFFFFFF00u}, // name length of cBaseClass
        {24, 0},           // cBaseClass names itself as its base
        {24, 7},           // a base id beyond the table
    };
    const std::vector<uint8_t> bytes = TestExportTable();
    for (const auto& d : damage)
    {
        std::vector<uint8_t> copy = bytes;
        for (size_t i = 0; i < 4; ++i)
            copy[d.offset + i] = static_cast<uint8_t>(d.value >> (8 * i));
        cScrImports imports;
        EXPECT_FALSE(imports.Read(copy.data(), copy.size())) << d.offset << " " << d.value;
    }
}
} // namespace
} // namespace test
