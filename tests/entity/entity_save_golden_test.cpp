// The save stream of a small manager, byte for byte: the slot list, each entity's state record
// at its fixed offsets, strings, presence words and the attachment words.
#include "entity_save_fixture.h"

#include <cstring>

namespace
{
using EntitySaveTestGolden = test::EntitySaveTest;

// Appends values in the stream's little-endian order.
class cBytes
{
public:
    template <class T> cBytes& Put(T value)
    {
        m_bytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
        return *this;
    }
    cBytes& Text(const char* text)
    {
        m_bytes.append(text, std::strlen(text) + 1);
        return *this;
    }
    cBytes& Vect(const tVect3& v) { return Put(v.x).Put(v.y).Put(v.z); }
    cBytes& Zeros(size_t count)
    {
        m_bytes.append(count, '\0');
        return *this;
    }
    const std::string& Get() const { return m_bytes; }

private:
    std::string m_bytes;
};

// One base entity without model or body: the 176-byte state, then the other seventeen fields
// and the light count.
void PutEntity(cBytes& out, int16_t index, const tVect3& position, int16_t parent, const tVect3& offset,
               int16_t child, const tVect3& localPos)
{
    out.Put(index).Put(int16_t(0)).Put(uint16_t(ENTITY_RFLAG_LIT)).Put(int16_t(ENTITY_NO_MODEL));
    out.Vect(localPos).Vect(nullVect).Vect(offset).Zeros(116);
    const uint8_t attachFlags = parent == -1 ? 1 : uint8_t(ENTITY_ATTACH_FOLLOW_ANGLE | ENTITY_ATTACH_OFFSET);
    out.Put(parent)
        .Put(int8_t(-1))
        .Put(uint8_t(0))
        .Put(attachFlags)
        .Put(uint8_t(1))
        .Zeros(3)
        .Put(uint8_t(255))
        .Zeros(6);
    out.Put(uint32_t(1)).Put(uint16_t(0));                // flags, props
    out.Zeros(24).Put(int32_t(0));                        // bound, updated
    out.Put(int32_t(0)).Put(int32_t(0));                  // null model name, no model
    out.Vect(position).Vect(nullVect).Put(int32_t(0));    // position, angles, no body
    out.Put(int32_t(-1)).Put(int32_t(-1)).Zeros(24 + 24); // link words, link bounds
    out.Put(int32_t(0)).Put(int32_t(0));                  // state words (the first left as built)
    out.Put(child);
    for (int i = 1; i < ENTITY_MAX_CHILDREN; ++i)
        out.Put(int16_t(-1));
    out.Put(int32_t(child == -1 ? 0 : 1)).Put(uint8_t(0)); // child count, no lights
}

TEST_F(EntitySaveTestGolden, ASmallManagerSavesToTheHandCheckedStream)
{
    cObjEntity* first = test::AddEntity(manager);
    test::AddEntity(manager);
    cObjEntity* third = test::AddEntity(manager);
    manager.RemoveEntity(1, 1);
    first->SetPos({1, 2, 3});
    third->SetPos(nullVect);
    ASSERT_EQ(third->Attach(0, -1, 1, {0, 1, 0}), 1);

    cBytes expected;
    expected.Put(int32_t(3));
    expected.Put(int32_t(1)).Text("base_entity").Put(int32_t(0)).Put(int32_t(1)).Text("base_entity");
    PutEntity(expected, 0, {1, 2, 3}, -1, nullVect, 2, {1, 2, 3});
    PutEntity(expected, 2, {1, 3, 3}, 0, {0, 1, 0}, -1, nullVect);
    EXPECT_EQ(Save(), expected.Get());
    EXPECT_EQ(expected.Get().size(), 4u + 2 * (4 + 12) + 4 + 2 * 347);
}
} // namespace
