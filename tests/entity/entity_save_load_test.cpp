// Loading saved entities: every field code read back (one record of each), references relinked
// to the same entities (an owned entity listed before others included), bodies taken over, and
// damaged saves failing with the world left as it was.
#include "entity_save_fixture.h"

#include "quorblet/debug_system.h"

#include "support/test_support.h"

#include <cstring>
#include <functional>

namespace
{
using test::cCountedBody;
using test::cFieldEntity;
using EntityLoad = test::EntitySaveTest;

// Saves a world, sometimes alters the bytes, and loads them into the same manager. The first tests
// compare the new entities with what was saved: values, references and the managed body. The later
// ones write bad values at known offsets or cut the stream, then check that the load returns 0 and
// that a tWorldPrint taken beforehand still matches. The offsets follow the record layout, so a
// field added to the base entity or to cFieldEntity's table can shift them and the sums built on
// them.
struct tFieldCase
{
    uint32_t code;
    std::function<bool(const cFieldEntity& saved, const cFieldEntity& loaded, const cObjManager& into)> same;
};

// Compares bit for bit, so 0.1f must come back as the same four bytes, and a sign lost from a zero
// would show, which == would miss.
bool SameBytes(const void* a, const void* b, size_t size)
{
    return std::memcmp(a, b, size) == 0;
}

TEST_F(EntityLoad, EveryFieldCodeReadsBackWhatWasSaved)
{
    BuildPair();
    cFieldEntity* saved = BuildFieldEntity();
    saved->AddRef(); // kept past the load, to compare with
    const std::string bytes = Save();

    ASSERT_EQ(Load(bytes, manager), 1);
    const cObjManager& into = manager;
    const auto* loaded = dynamic_cast<const cFieldEntity*>(into.Get(2));
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded, saved);

    const tFieldCase cases[] = {
        {EV_BYTE, [](auto& s, auto& l, auto&) { return s.byte0 == l.byte0; }},
        {EV_CHAR, [](auto& s, auto& l, auto&) { return s.char1 == l.char1; }},
        {EV_WORD, [](auto& s, auto& l, auto&) { return s.word2 == l.word2; }},
        {EV_DWORD, [](auto& s, auto& l, auto&) { return s.dword3 == l.dword3; }},
        {EV_BOOL8, [](auto& s, auto& l, auto&) { return s.bool4 == l.bool4; }},
        {EV_SHORT, [](auto& s, auto& l, auto&) { return s.short5 == l.short5; }},
        {EV_INT, [](auto& s, auto& l, auto&) { return s.int6 == l.int6; }},
        {EV_FLOAT, [](auto& s, auto& l, auto&) { return SameBytes(&s.float7, &l.float7, 4); }},
        {EV_INT64, [](auto& s, auto& l, auto&) { return s.int64_8 == l.int64_8; }},
        {EV_BOOL32, [](auto& s, auto& l, auto&) { return s.bool9 == l.bool9; }},
        {EV_DOUBLE, [](auto& s, auto& l, auto&) { return SameBytes(&s.double10, &l.double10, 8); }},
        {EV_VECT3, [](auto& s, auto& l, auto&) { return SameBytes(&s.vect11, &l.vect11, 12); }},
        {EV_M3X3, [](auto& s, auto& l, auto&) { return SameBytes(&s.m3x3_12, &l.m3x3_12, 36); }},
        {EV_M4X4, [](auto& s, auto& l, auto&) { return SameBytes(&s.m4x4_13, &l.m4x4_13, 64); }},
        {EV_STRING,
         [](auto&, auto& l, auto&) { return l.string14 && std::strcmp(l.string14, "marker") == 0; }},
        {EV_MODEL, [](auto&, auto& l, auto&) { return l.model15 == nullptr; }},
        {EV_OWNED_ENTITY,
         [](auto&, auto& l, auto&) { return l.owned16 && l.owned16->GetPos() == tVect3(4, 5, 6); }},
        {EV_SAFE_PTR, [](auto&, auto& l, auto& m)
         { return l.ref17[0].Get() == m.Get(1) && l.ref17[1].Get() == l.owned16; }},
        {EV_SAFE_PTR_ARRAY,
         [](auto&, auto& l, auto& m)
         {
             // Entry 1 was saved unset and must still be there as null, not left out: the size
             // stays 3.
             return l.refs18.size() == 3 && l.refs18[0].Get() == m.Get(0) && !l.refs18[1].Get() &&
                    l.refs18[2].Get() == m.Get(1);
         }},
        {EV_CALLBACK,
         [](auto&, auto& l, auto&)
         {
             // The body was saved with null callback data; after loading, the data is the loaded
             // entity itself.
             const cPhysicsObject* body = l.body20;
             return body && body->callback == &test::FieldCallback && body->callbackData == &l &&
                    body->callbackFlags == 11;
         }},
        {EV_PHYSICS,
         [](auto&, auto& l, auto&)
         {
             // The saved body was in no physics manager, so a new sphere comes back, also outside
             // any manager and now belonging to the loaded entity.
             const cPhysicsObject* body = l.body20;
             return body && test::Position(*body) == tVect3(9, 8, 7) && body->GetEntity() == &l &&
                    body->GetType() == PHYS_OBJ_SPHERE && !body->GetPhysManager();
         }},
        {EV_JOINT, [this](auto&, auto& l, auto&) { return l.joint21 == physManager.GetJoint(2); }},
        {EV_STRUCT,
         [](auto& s, auto& l, auto&) { return SameBytes(s.struct22, l.struct22, sizeof(s.struct22)); }},
        {EV_STRUCT_PTR,
         [](auto& s, auto& l, auto&) { return l.struct23 && SameBytes(s.struct23, l.struct23, 12); }},
        {EV_SHADER,
         [](auto& s, auto& l, auto&) { return l.shader24[0] == s.shader24[0] && l.shader24[1] == -1; }},
        // Without a script world no saved script object has a new index.
        {EV_SCRIPT_INDEX, [](auto&, auto& l, auto&) { return l.script25[0] == -1 && l.script25[1] == -1; }},
        {EV_SCRIPT_OBJECT, [](auto&, auto& l, auto&) { return l.script26 == nullptr; }},
        {EV_SCRIPT_FUNCTION, [](auto&, auto& l, auto&) { return l.function27 == nullptr; }},
    };
    ASSERT_EQ(std::size(cases), size_t(EV_TYPE_COUNT));
    for (const tFieldCase& c : cases)
        EXPECT_TRUE(c.same(*saved, *loaded, into)) << "field code " << c.code;
    EXPECT_EQ(into.Get(0)->GetPos(), tVect3(1, 2, 3));
    EXPECT_EQ(into.Get(1)->GetParentIdx(), 0);
    EXPECT_EQ(into.Get(0)->GetChildId(0), 1);
    saved->Release();
}

TEST_F(EntityLoad, AnOwnedEntityListedFirstKeepsLaterReferencesOnTheirEntities)
{
    // The owner sits in slot 0; the references of slot 2 name slots 1 and 2's own owned entity.
    auto* owner = new cFieldEntity;
    manager.AddEntity(owner);
    // This entity has no slot in the manager and is reached only through its owner, so the list of
    // saved entities is longer than the slot table. A list number taken for a slot number would
    // lead to the wrong entity.
    owner->owned16 = new cObjEntity;
    cObjEntity* target = test::AddEntity(manager);
    auto* holder = new cFieldEntity;
    manager.AddEntity(holder);
    holder->ref17[0].Set(target);
    holder->ref17[1].Set(owner->owned16);
    const std::string bytes = Save();

    ASSERT_EQ(Load(bytes, manager), 1);
    const auto* loadedOwner = static_cast<const cFieldEntity*>(manager.Get(0));
    const auto* loadedHolder = static_cast<const cFieldEntity*>(manager.Get(2));
    EXPECT_EQ(loadedHolder->ref17[0].Get(), manager.Get(1));
    EXPECT_EQ(loadedHolder->ref17[1].Get(), loadedOwner->owned16);
    EXPECT_EQ(manager.Get(1)->GetRefCount(), 2) << "its own reference and the relinked one";
}

TEST_F(EntityLoad, ALoadTakesOverTheBodiesOfThePhysicsManager)
{
    BuildPair();
    cPhysicsObject* body = physManager.GetObjectA(0);
    const std::string bytes = Save();
    // Counted after saving; an equal count later, with the same pointer in slot 0, means the body
    // was neither deleted nor copied.
    const int liveBodies = cCountedBody::s_nLive;

    ASSERT_EQ(Load(bytes, manager), 1);
    EXPECT_EQ(cCountedBody::s_nLive, liveBodies) << "the body lives on";
    EXPECT_EQ(manager.Get(0)->GetPhysicsObject(), body);
    EXPECT_EQ(physManager.GetObjectA(0), body) << "still in its slot";
    EXPECT_EQ(body->GetEntity(), manager.Get(0));
    EXPECT_NE(manager.Get(0), parent);
}

// Damages a valid save in place.
struct tDamage
{
    const char* what;
    // Part of the expected log text; it makes sure the load failed for the intended reason.
    const char* logged;
    std::function<void(std::string& bytes)> apply;
};

// A base entity's record without model or body, and what a body of the physics manager adds
// (index, kind byte, callback position and parameter after the presence word).
constexpr size_t kBaseRecord = 347;
// The sum is 4 + 1 + 4 + 4 bytes. Everything after the body in such a record lies this much
// further on.
constexpr size_t kManagedBody = 13;
// Offsets in a base record.
constexpr size_t kParentAt = 160;
// The body's presence word, after 176 bytes of state, 6 of flags and props, 28 of bound and
// updated, 8 for the model and 24 for position and angles.
constexpr size_t kBodyAt = 242;
// Past the body, so right as it stands only for a record without one, such as the child's.
constexpr size_t kChildIdsAt = 310;
// The 16 child ids of two bytes each lie between: 310 + 32 = 342.
constexpr size_t kChildCountAt = 342;

// Copies bytes, since the offsets need not be aligned. The length of the save stays the same, and
// the caller must keep at + sizeof(T) within it.
template <class T> void Poke(std::string& bytes, size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

TEST_F(EntityLoad, DamagedSavesFailAndLeaveTheWorldAsItWas)
{
    BuildPair();
    BuildFieldEntity();
    const std::string good = Save();
    // Slot list: count, then "base_entity" twice and "field_entity" with their presence words;
    // the parent's record holds a managed body.
    const size_t record1 = 4 + 2 * (4 + 12) + (4 + 13) + kBaseRecord + kManagedBody;
    // With the sizes above, record1 is 4 + 32 + 17 + 347 + 13 = 413. The field entity's own fields
    // are found by this text instead of by counting.
    const size_t marker = good.find("marker");
    ASSERT_NE(marker, std::string::npos);
    // Skips six letters and the terminator to reach model15's presence word; owned16's follows at
    // +4 and its class name at +8.
    const size_t afterString = marker + 7;

    // Offset 8 + 10 is the last letter of the first class name, after the count and a presence
    // word, so "base_entity" becomes "base_entitx". For the string field, marker - 4 is the length
    // word and marker + 6 the terminator.
    const tDamage damages[] = {
        {"a table beyond 1024 slots", "a table size beyond 1024 slots",
         [](std::string& b) { Poke(b, 0, int32_t(2000)); }},
        {"a presence word of 2", "a presence word that is neither 0 nor 1",
         [](std::string& b) { Poke(b, 4, int32_t(2)); }},
        {"an unknown entity type", "entity 0: an unknown entity type",
         [](std::string& b) { b[8 + 10] = 'x'; }},
        {"a parent in no slot", "a child that does not name the entity",
         [&](std::string& b) { Poke(b, record1 + kParentAt, int16_t(7)); }},
        {"a child count that lies", "entity 1: a child count that differs",
         [&](std::string& b) { Poke(b, record1 + kChildCountAt, int32_t(5)); }},
        {"a string longer than the save", "field 'string14': a string longer than the rest",
         [&](std::string& b) { Poke(b, marker - 4, int32_t(1 << 30)); }},
        {"a negative string length", "field 'string14': a negative string length",
         [&](std::string& b) { Poke(b, marker - 4, int32_t(-2)); }},
        {"a string without its terminator", "field 'string14': a string without its terminator",
         [&](std::string& b) { b[marker + 6] = 'X'; }},
        {"a model presence word of 9", "field 'model15': a presence word",
         [&](std::string& b) { Poke(b, afterString, int32_t(9)); }},
        {"a named model the cache cannot make", "field 'model15': a model the model cache cannot make",
         [&](std::string& b)
         {
             Poke(b, afterString, int32_t(1));
             // The length 2 counts the terminator of "m". The 6 is needed because the literal
             // holds zero bytes, at the first of which the string would otherwise end.
             b.insert(afterString + 4, std::string("\x02\x00\x00\x00m\x00", 6));
         }},
        {"an owned entity of an unknown class", "field 'owned16': an owned entity of an unknown class",
         [&](std::string& b) { b[afterString + 8 + 2] = 'q'; }},
        {"a reference of -5", "field 'ref17': a negative entity reference",
         [&](std::string& b)
         {
             // The search starts here because the slot list holds the same class name twice. Past
             // the 12 bytes of the name and the owned entity's record come the two ref17 words.
             const size_t owned = b.find("base_entity", afterString);
             Poke(b, owned + 12 + kBaseRecord, int32_t(-5));
         }},
        {"a reference array count beyond the save", "field 'refs18': a count beyond",
         [&](std::string& b)
         {
             const size_t owned = b.find("base_entity", afterString);
             Poke(b, owned + 12 + kBaseRecord + 8, int32_t(1 << 28));
         }},
    };
    const test::tWorldPrint before = test::tWorldPrint::Of(manager, physManager);
    for (const tDamage& damage : damages)
    {
        std::string bytes = good;
        damage.apply(bytes);
        test::LogCapture log;
        EXPECT_EQ(Load(bytes, manager), 0) << damage.what;
        EXPECT_NE(log.Text().find(damage.logged), std::string::npos) << damage.what << ": " << log.Text();
        EXPECT_TRUE(test::tWorldPrint::Of(manager, physManager) == before) << damage.what;
    }
}

TEST_F(EntityLoad, EveryCutShortSaveFails)
{
    BuildPair();
    BuildFieldEntity();
    const std::string good = Save();
    const test::tWorldPrint before = test::tWorldPrint::Of(manager, physManager);
    test::LogCapture log;
    // From the empty save up to one byte short, so cuts fall inside fields as well as between
    // them.
    for (size_t length = 0; length < good.size(); ++length)
    {
        ASSERT_EQ(Load(good.substr(0, length), manager), 0) << length;
        ASSERT_TRUE(test::tWorldPrint::Of(manager, physManager) == before) << length;
    }
    // The whole save must load, or the failures above would prove nothing. It comes last because
    // it replaces the entities that the print was taken of.
    EXPECT_EQ(Load(good, manager), 1);
}

TEST_F(EntityLoad, AttachmentLoopsAndBodiesClaimedTwiceAreRefused)
{
    BuildPair();
    const std::string good = Save();
    const size_t record0 = 4 + 2 * (4 + 12);
    // The parent's body: presence, index, kind 1 (managed).
    const size_t body0 = record0 + kBodyAt;
    // With no field entity here, record0 is 4 + 32 = 36 and record1 is 36 + 347 + 13 = 396.
    const size_t record1 = record0 + kBaseRecord + kManagedBody;
    const test::tWorldPrint before = test::tWorldPrint::Of(manager, physManager);

    // Both records are changed so that each names the other as parent and as child. A check that
    // the two sides agree would pass; only following the parents round (0, 1, 0) shows the loop.
    std::string loop = good;
    Poke(loop, record0 + kParentAt, int16_t(1));   // the parent names the child as its parent
    Poke(loop, record1 + kChildIdsAt, int16_t(0)); // and the child lists the parent
    Poke(loop, record1 + kChildCountAt, int32_t(1));
    // The index follows the four bytes of the presence word; only body 0 exists, not 40.
    std::string badBody = good;
    Poke(badBody, body0 + 4, int32_t(40));
    std::string badKind = good;
    badKind[body0 + 8] = 7;
    for (const std::string* bytes : {&loop, &badBody, &badKind})
    {
        test::LogCapture log;
        EXPECT_EQ(Load(*bytes, manager), 0);
        EXPECT_TRUE(test::tWorldPrint::Of(manager, physManager) == before);
    }
}
// The field entity's own body field names the parent's managed body: the load refuses the claim,
// and throwing the new entities away must leave that body, and its callback, to the parent.
TEST_F(EntityLoad, AFailedLoadLeavesAManagedBodyClaimedByAFieldToItsManager)
{
    BuildPair();
    cFieldEntity* holder = BuildFieldEntity();
    cPhysicsObject* managed = physManager.GetObjectA(0);
    // The parent as callback data lets the last check see whether discarding the new entities
    // touched the callback.
    managed->SetCallBack(&test::FieldCallback, parent, 11);
    delete holder->body20;
    holder->body20 = managed;
    const std::string claimedTwice = Save();
    // Cleared before anything can destroy holder, whose destructor deletes body20.
    holder->body20 = nullptr; // the parent owns it
    const test::tWorldPrint before = test::tWorldPrint::Of(manager, physManager);
    const int liveBodies = cCountedBody::s_nLive;

    test::LogCapture log;
    EXPECT_EQ(Load(claimedTwice, manager), 0);
    EXPECT_NE(log.Text().find("a body claimed twice"), std::string::npos) << log.Text();
    EXPECT_EQ(cCountedBody::s_nLive, liveBodies) << "the managed body was deleted with the discarded entity";
    EXPECT_TRUE(test::tWorldPrint::Of(manager, physManager) == before);
    EXPECT_EQ(parent->GetPhysicsObject(), managed);
    EXPECT_EQ(managed->callbackData, parent) << "its callback still calls the parent, not a discarded entity";
}
} // namespace
