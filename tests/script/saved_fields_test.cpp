// Field tables of engine objects written and read back: every field type, references queued until
// the load ends, and damaged field data refused.
#include "quorblet/byte_stream.h"
#include "quorblet/debug_system.h"
#include "quorblet/script_object.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace test
{
namespace
{
// Stands outside the objects, to be reached through a table entry that holds an address instead of
// an offset.
int g_absolute = 0;

// An object with one field of each type.
class cFieldsObject : public cBaseClass
{
public:
    // The text is owned by the object and comes from SafeMalloc in Fill, so it has to go back
    // through the matching SafeFree.
    ~cFieldsObject() override { cDebugSystem::SafeFree(m_text); }

    char m_char = 0;
    uint8_t m_byte = 0;
    int16_t m_short = 0;
    int32_t m_long = 0;
    uint32_t m_dword = 0;
    float m_float = 0;
    int64_t m_int64 = 0;
    int m_int = 0;
    double m_double = 0;
    float m_vect[3] = {};
    float m_m3[9] = {};
    float m_m4[16] = {};
    char* m_text = nullptr;
    // Listed in the table twice, under types that carry no data, so it must be neither saved nor
    // overwritten.
    int m_untouched = 0;
    uint8_t m_block[2][3] = {};
    tScrHandle m_ref = kNullHandle;

    // The order of the entries is the order of the saved bytes. SavedSize, the damage offsets and
    // the index read from the end all depend on it, so an entry added or moved here changes them
    // too.
    std::vector<tScriptVar> Table() const
    {
        // Offsets are measured on this very object. Arrays such as the vector keep a count of 1
        // because their type implies the size; the block states its own, 2 elements of 3 bytes,
        // which is 6 bytes.
        auto field = [this](int type, auto member, int count = 1, int16_t elementSize = 0) {
            return tScriptVar{type, ScrMemberOffset(this, member), count, 0, elementSize};
        };
        return {field(SCR_FIELD_CHAR, &cFieldsObject::m_char),
                field(SCR_FIELD_BYTE, &cFieldsObject::m_byte),
                field(SCR_FIELD_SHORT, &cFieldsObject::m_short),
                field(SCR_FIELD_LONG, &cFieldsObject::m_long),
                field(SCR_FIELD_DWORD, &cFieldsObject::m_dword),
                field(SCR_FIELD_FLOAT, &cFieldsObject::m_float),
                field(SCR_FIELD_INT64, &cFieldsObject::m_int64),
                field(SCR_FIELD_INT, &cFieldsObject::m_int),
                field(SCR_FIELD_DOUBLE, &cFieldsObject::m_double),
                field(SCR_FIELD_VECT3, &cFieldsObject::m_vect),
                field(SCR_FIELD_M3X3, &cFieldsObject::m_m3),
                field(SCR_FIELD_M4X4, &cFieldsObject::m_m4),
                field(SCR_FIELD_STRING, &cFieldsObject::m_text),
                field(SCR_FIELD_NONE, &cFieldsObject::m_untouched),
                field(SCR_FIELD_BLOCK, &cFieldsObject::m_block, 2, 3),
                field(16, &cFieldsObject::m_untouched),
                field(SCR_FIELD_OBJECT, &cFieldsObject::m_ref),
                tScriptVar{SCR_FIELD_INT, reinterpret_cast<intptr_t>(&g_absolute), 1, kScrFieldAbsolute, 0}};
    }
    // Use it once per object: the text pointer is replaced without freeing an earlier one. A null
    // text leaves the pointer null, while "" allocates a single zero byte.
    void Fill(const char* text, const cBaseClass* ref)
    {
        m_char = 'c';
        m_byte = 200;
        m_short = -3;
        m_long = -70000;
        m_dword = 0xDEADBEEF;
        m_float = 1.5f;
        m_int64 = -(int64_t{1} << 40);
        m_int = 42;
        m_double = 0.25;
        // Only the last element of each array is set, so a copy that stops early loses it.
        m_vect[2] = 3;
        m_m3[8] = 9;
        m_m4[15] = 16;
        m_text = text ? static_cast<char*>(cDebugSystem::SafeMalloc(static_cast<int>(std::strlen(text)) + 1))
                      : nullptr;
        if (text) std::strcpy(m_text, text);
        m_untouched = 77;
        m_block[1][2] = 5;
        m_ref = ref ? ref->GetHandle() : kNullHandle;
    }
};

// Bytes the table writes for a string of n characters (without its zero).
constexpr size_t kPlainBytes = 1 + 1 + 2 + 4 + 4 + 4 + 8 + 4 + 8 + 12 + 36 + 64;
// Adds to the 148 plain bytes a 4-byte length, the text with its zero, 6 block bytes, 4 for the
// reference and 4 for the absolute int. "lamp" gives 148 + 4 + 5 + 14 = 171; with length 0 no text
// bytes are counted, giving 166, the size for a null text.
size_t SavedSize(size_t textLength)
{
    return kPlainBytes + 4 + (textLength ? textLength + 1 : 0) + 6 + 4 + 4;
}

class SavedFields : public ::testing::Test
{
protected:
    // The queue is static and its entries lead to references inside objects local to a test, so it
    // must be empty before the next test runs.
    void TearDown() override { cBaseClass::m_loader.clear(); }
    std::vector<uint8_t> Save(cFieldsObject& object)
    {
        const std::vector<tScriptVar> table = object.Table();
        cByteStream stream;
        EXPECT_EQ(
            ScrSaveFields(stream, "cFieldsObject", &object, table.data(), static_cast<int>(table.size())), 1);
        // The bytes are copied out because the buffer belongs to the stream, which ends with this
        // method.
        return std::vector<uint8_t>(stream.GetBuf(), stream.GetBuf() + stream.GetSize());
    }
    // Takes its own copy of the bytes, which stays alive and writable while the stream reads from
    // it.
    int Load(cFieldsObject& object, std::vector<uint8_t> bytes)
    {
        const std::vector<tScriptVar> table = object.Table();
        cByteStream stream;
        stream.SetBuf(bytes.data(), static_cast<int>(bytes.size()), 0);
        return ScrLoadFields(stream, "cFieldsObject", &object, table.data(), static_cast<int>(table.size()));
    }
};

TEST_F(SavedFields, EveryTypeComesBackAndReferencesWaitForTheLoadsEnd)
{
    cBaseClass target;
    target.SetObjID(6);
    cFieldsObject saved;
    saved.Fill("lamp", &target);
    g_absolute = 11;
    const std::vector<uint8_t> bytes = Save(saved);
    ASSERT_EQ(bytes.size(), SavedSize(4));
    int32_t index = 0;
    // The last 8 bytes are the reference and then the absolute int, so the index starts at byte
    // 163 of 171.
    std::memcpy(&index, bytes.data() + bytes.size() - 8, 4);
    EXPECT_EQ(index, 6) << "a reference is saved as its object's index";

    // Cleared between saving and loading; reading 11 afterwards proves that the load wrote to the
    // address itself.
    g_absolute = 0;
    cFieldsObject loaded;
    // Starts out as a valid handle, so finding null later shows that the load reset the field
    // instead of leaving it alone.
    loaded.m_ref = target.GetHandle();
    ASSERT_EQ(Load(loaded, bytes), 1);
    EXPECT_EQ(loaded.m_char, 'c');
    EXPECT_EQ(loaded.m_byte, 200);
    EXPECT_EQ(loaded.m_short, -3);
    EXPECT_EQ(loaded.m_long, -70000);
    EXPECT_EQ(loaded.m_dword, 0xDEADBEEFu);
    EXPECT_EQ(loaded.m_float, 1.5f);
    EXPECT_EQ(loaded.m_int64, -(int64_t{1} << 40));
    EXPECT_EQ(loaded.m_int, 42);
    EXPECT_EQ(loaded.m_double, 0.25);
    EXPECT_EQ(loaded.m_vect[2], 3.0f);
    EXPECT_EQ(loaded.m_m3[8], 9.0f);
    EXPECT_EQ(loaded.m_m4[15], 16.0f);
    EXPECT_STREQ(loaded.m_text, "lamp");
    EXPECT_EQ(loaded.m_untouched, 0) << "type 13 and types above 15 move nothing";
    EXPECT_EQ(loaded.m_block[1][2], 5);
    EXPECT_EQ(g_absolute, 11);
    EXPECT_EQ(loaded.m_ref, kNullHandle) << "null until the load resolves it";
    ASSERT_EQ(cBaseClass::m_loader.size(), 1u);
    EXPECT_EQ(cBaseClass::m_loader[0].savedIndex, 6);
    // The queued entry must lead back to the field itself, so that whoever ends the load can store
    // the resolved handle there.
    EXPECT_EQ(ScrFieldLinkTarget(cBaseClass::m_loader[0]), &loaded.m_ref);
}

TEST_F(SavedFields, NullAndEmptyTextsAndReferencesToNothing)
{
    cFieldsObject empty;
    empty.Fill("", nullptr);
    cFieldsObject none;
    none.Fill(nullptr, nullptr);
    const std::vector<uint8_t> emptyBytes = Save(empty);
    const std::vector<uint8_t> noneBytes = Save(none);
    // The empty text takes one byte more than a null one, 167 against 166, and that byte is what
    // tells the two apart when loading.
    EXPECT_EQ(emptyBytes.size(), SavedSize(0) + 1) << "an empty text keeps its zero";
    EXPECT_EQ(noneBytes.size(), SavedSize(0));
    cFieldsObject loaded;
    ASSERT_EQ(Load(loaded, emptyBytes), 1);
    ASSERT_NE(loaded.m_text, nullptr);
    EXPECT_STREQ(loaded.m_text, "");
    cFieldsObject loadedNone;
    ASSERT_EQ(Load(loadedNone, noneBytes), 1);
    EXPECT_EQ(loadedNone.m_text, nullptr);
    ASSERT_EQ(cBaseClass::m_loader.size(), 2u);
    // Entry 1 comes from the second load. A null reference is queued as well, with -1 for no
    // object.
    EXPECT_EQ(cBaseClass::m_loader[1].savedIndex, -1);
}

// A damage to the saved bytes of a field table holding the text "lamp".
struct tFieldDamage
{
    const char* what;
    size_t offset;
    // Written over four bytes at the offset; 0 means nothing is overwritten.
    int32_t value;
    size_t cut; // bytes kept; 0: all
};

// The text's length word sits at byte 148 and holds 5, with 19 bytes behind it. Length 30
// therefore runs past the end, and length 4 stops before the zero. A cut at 10 ends inside the
// dword, which covers bytes 8 to 11, and a cut at 165 leaves two bytes of the reference.
const tFieldDamage kFieldDamages[] = {
    {"a plain field cut short", 0, 0, 10},
    {"a text length cut short", 0, 0, kPlainBytes + 2},
    {"a text longer than the save", kPlainBytes, 0x7FFFFFF0, 0},
    {"a text just past the save", kPlainBytes, 30, 0},
    {"a text without its zero", kPlainBytes, 4, 0},
    {"a reference cut short", 0, 0, SavedSize(4) - 6},
};

class FieldDamage : public SavedFields, public ::testing::WithParamInterface<tFieldDamage>
{
};

TEST_P(FieldDamage, FailsTheLoadWithAReason)
{
    cFieldsObject saved;
    saved.Fill("lamp", nullptr);
    std::vector<uint8_t> bytes = Save(saved);
    // The bytes are shortened before any value is written, and each case uses one of the two
    // changes.
    if (GetParam().cut) bytes.resize(GetParam().cut);
    if (GetParam().value) std::memcpy(bytes.data() + GetParam().offset, &GetParam().value, 4);
    LogCapture log;
    cFieldsObject loaded;
    EXPECT_EQ(Load(loaded, bytes), 0);
    EXPECT_NE(log.Text().find("Saved fields of 'cFieldsObject' refused"), std::string::npos) << log.Text();
}

INSTANTIATE_TEST_SUITE_P(Cases, FieldDamage, ::testing::ValuesIn(kFieldDamages),
                         [](const auto& info)
                         {
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
} // namespace
} // namespace test
