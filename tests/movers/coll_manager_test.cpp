// The mover collision manager: kinds and errors, removal with the list of reporting models,
// groups, and the "CollManager" stream with its damaged forms.
#include "contacts/level_double.h"
#include "contacts/stream_damage.h"
#include "quorblet/byte_stream.h"
#include "quorblet/coll_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace
{
using contact_test::cHandLevel;
using contact_test::ExpectDamagedFormsFail;
using contact_test::PutWord;
using contact_test::tDamage;

TEST(CollManager, KindsAndErrors)
{
    // The manager holds a single last error, so each code is read straight after the call that
    // should set it, before another failure can replace it.
    cCollManager man;
    EXPECT_EQ(man.AddModel(5), -1);
    EXPECT_EQ(man.GetLastError(), uint32_t(COLLMAN_UNKNOWNTYPE));
    ASSERT_EQ(man.AddModel(8), 0);
    ASSERT_EQ(man.AddModel(16), 1);
    // The words 8 and 16 are different requests that end in the same model type.
    EXPECT_EQ(man.GetModel(0)->GetType(), man.GetModel(1)->GetType());
    EXPECT_EQ(man.GetModel(0)->GetParent(), &man);
    EXPECT_EQ(man.GetModel(2), nullptr);
    EXPECT_EQ(man.GetLastError(), uint32_t(COLLMAN_NOTNUMBER));
    EXPECT_EQ(man.AddModel(static_cast<cCollModel*>(nullptr)), -1);
    EXPECT_EQ(man.GetLastError(), uint32_t(COLLMAN_MEMORY));
    // This model was never added, so its removal has to be refused. The unsigned 7 below picks the
    // removal by index, which fails because only indices 0 and 1 exist.
    cCMBox stranger;
    EXPECT_EQ(man.RemoveModel(&stranger, 0), 0);
    EXPECT_EQ(man.GetLastError(), uint32_t(COLLMAN_INVALIDOBJECT));
    EXPECT_EQ(man.RemoveModel(7u, 0), 0);
    man.SetBsp(nullptr);
    EXPECT_EQ(man.GetLastError(), uint32_t(COLLMAN_INVALIDBSP));
    // Dumping takes the code as an argument and leaves the stored error alone: the check after
    // Clean still finds the one set by SetBsp.
    for (uint32_t code : {1u, 5u, 6u, 9u, 42u})
        man.DumpError(code);
    // Clean keeps the last error.
    EXPECT_EQ(man.Clean(), 1);
    EXPECT_EQ(man.GetModelCount(), 0);
    EXPECT_EQ(man.GetLastError(), uint32_t(COLLMAN_INVALIDBSP));
    man.ResetLastError();
    EXPECT_EQ(man.GetLastError(), 0u);
}

TEST(CollManager, RemovalMovesTheLastModelAndTheReportingList)
{
    cHandLevel level;
    level.AddFloor(0.0f, -5, 5, -5, 5);
    cCollManager man;
    // Only the first and third particles are near enough to the floor at 0 to report, so after
    // Update the list of reporting models holds the indices 0 and 2.
    for (float y : {0.05f, 3.0f, 0.05f})
    {
        auto* model = new cCMParticle;
        model->SetBsp(&level);
        model->SetPos({0, y, 0});
        man.AddModel(model);
    }
    // Kept as a pointer because the removal below changes this model's index from 2 to 0.
    cCollModel* last = man.GetModel(2);
    man.Update();
    ASSERT_EQ(man.GetNumColls(), 2);
    EXPECT_EQ(man.GetActModel(1), 2);

    cCollModel* first = man.GetModel(0);
    EXPECT_EQ(man.RemoveModel(first, 0), 1);
    EXPECT_EQ(first->GetParent(), nullptr);
    // With 0 as its second argument RemoveModel only detaches the model, so the caller has to
    // delete it.
    delete first;
    EXPECT_EQ(man.GetModel(0), last);
    EXPECT_EQ(man.GetNumModels(), 3); // until recounted
    man.ComputeNumActors();
    EXPECT_EQ(man.GetNumModels(), 2);
    // The reporting list names the moved model by its new index and forgets the removed one.
    ASSERT_EQ(man.GetNumColls(), 1);
    EXPECT_EQ(man.GetActModel(0), 0);
}

TEST(CollManager, UpdateListsOnlyReportingModels)
{
    cHandLevel level;
    level.AddFloor(0.0f, -5, 5, -5, 5);
    cCollManager man;
    auto* ellipsoid = new cCMEllipsys;
    ellipsoid->SetBsp(&level);
    man.AddModel(ellipsoid);
    // The second SetPos makes the first one the previous position, which gives the ellipsoid a
    // move from 1 down through the floor at 0. That crossing leaves records, but the ellipsoid's
    // test returns 0 for it, so Update must not list the model even though its own GetNumColls is
    // above zero.
    ellipsoid->SetPos({0, 1, 0});
    ellipsoid->SetPos({0, 0, 0});
    man.Update();
    EXPECT_EQ(man.GetNumColls(), 0);
    EXPECT_GT(ellipsoid->GetNumColls(), 0);
}

TEST(CollManager, Groups)
{
    cCollManager man;
    // A pair has no order: enabling 3 with 5 also allows 5 with 3, and disabling it in the
    // opposite order clears both directions.
    man.EnableCollGroup(3, 5);
    EXPECT_TRUE(man.CanTestCollision(3, 5));
    EXPECT_TRUE(man.CanTestCollision(5, 3));
    man.DisableCollGroup(5, 3);
    EXPECT_FALSE(man.CanTestCollision(3, 5));
    EXPECT_FALSE(man.CanTestCollision(5, 3));
    // Group numbers run from 1 to 32. Numbers outside that range are ignored when enabled and
    // never test as allowed, while 32 itself, checked below, still works.
    for (int bad : {0, 33, -1})
    {
        man.EnableCollGroup(bad, 1);
        EXPECT_FALSE(man.CanTestCollision(bad, 1));
    }
    man.EnableCollGroup(32, 1);
    EXPECT_TRUE(man.CanTestCollision(1, 32));
}

// One particle model and a compound of two particle members.
void Fill(cCollManager& man)
{
    auto* particle = new cCMParticle;
    particle->SetDimension({0.1f, 0.2f, 0.3f});
    particle->GroupMember(4);
    man.AddModel(particle);
    auto* compound = new cCMComplex;
    // The words 4 and 128 create members whose types read 5 and 133, the values the round trip
    // checks after loading.
    compound->AddModel(4);
    compound->AddModel(128);
    man.AddModel(compound);
}

std::vector<uint8_t> Saved(cCollManager& man)
{
    cByteStream stream;
    man.Save(stream);
    // The bytes are copied out because the stream that holds them ends with this function.
    return std::vector<uint8_t>(stream.GetBuf(), stream.GetBuf() + stream.GetSize());
}

TEST(CollManagerStream, RoundTripWithANestedCompound)
{
    cCollManager man;
    Fill(man);
    man.GetModel(0)->SetFlag(CM_BOUND_VALID | CM_FOUND_CONTACTS);
    const std::vector<uint8_t> bytes = Saved(man);
    // In stream order: a 12-byte tag, the model count, one type word per model, then a 24-byte
    // block each for the particle and the compound. The compound's own stream follows with its
    // tag, count, two type words and two blocks, 144 bytes in all.
    EXPECT_EQ(bytes.size(), 12u + 4 + 2 * 4 + 24 + 24 + 12 + 4 + 2 * 4 + 2 * 24);
    std::vector<uint8_t> copy = bytes;
    cByteStream stream;
    stream.SetBuf(copy.data(), int(copy.size()), -1);
    cCollManager loaded;
    ASSERT_EQ(loaded.Load(stream), 1);
    ASSERT_EQ(loaded.GetModelCount(), 2);
    EXPECT_EQ(loaded.GetModel(0)->GetType(), 5u);
    EXPECT_EQ(loaded.GetModel(0)->GetDimension(), (tVect3{0.1f, 0.2f, 0.3f}));
    EXPECT_TRUE(loaded.GetModel(0)->IsGrpMember(4));
    // Cache and result bits are not taken from the stream.
    EXPECT_FALSE(loaded.GetModel(0)->IsFlagSet(CM_BOUND_VALID | CM_FOUND_CONTACTS));
    auto* compound = dynamic_cast<cCMComplex*>(loaded.GetModel(1));
    ASSERT_NE(compound, nullptr);
    ASSERT_EQ(compound->GetModelCount(), 2);
    EXPECT_EQ(compound->GetModel(0)->GetType(), 5u);
    EXPECT_EQ(compound->GetModel(1)->GetType(), 133u);
    EXPECT_EQ(compound->GetModel(1)->GetParent(), compound);
}

TEST(CollManagerStream, DamagedStreamsFailWhole)
{
    cCollManager source;
    Fill(source);
    const std::vector<uint8_t> good = Saved(source);
    // The tag, count and two type words put the first block at byte 24. The nested stream starts
    // two 24-byte blocks later, at byte 72, so both offsets have to change if Fill adds models or
    // the layout changes.
    const size_t firstBlock = 12 + 4 + 8;
    const size_t nestedTag = firstBlock + 48;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // PutWord writes whole words, so the NaN is carried over by its bit pattern; converting the
    // float to an integer would lose it.
    uint32_t nanWord;
    std::memcpy(&nanWord, &nan, 4);
    // Each case makes one change to a good stream. CreateCollModel accepts stray bits, giving type
    // 5 for 0x24, but Load has to refuse such a word. A block starts with its model's type, so 17
    // in the particle's block contradicts its type word. The nested count of 3 claims one member
    // more than the stream holds.
    const std::vector<tDamage> cases = {
        {"tag", [](auto& b) { b[0] = 'X'; }},
        {"tag's zero byte", [](auto& b) { b[11] = '!'; }},
        {"count beyond the bytes", [](auto& b) { PutWord(b, 12, 1000); }},
        {"unknown type word", [](auto& b) { PutWord(b, 16, 0x20); }},
        {"type word with stray bits", [](auto& b) { PutWord(b, 16, 0x25); }},
        {"block of another kind", [&](auto& b) { PutWord(b, firstBlock, 17); }},
        {"NaN dimension", [&](auto& b) { PutWord(b, firstBlock + 12, nanWord); }},
        {"nested tag", [&](auto& b) { b[nestedTag] = 'c'; }},
        {"nested count", [&](auto& b) { PutWord(b, nestedTag + 12, 3); }},
    };
    ExpectDamagedFormsFail(good, cases,
                           [](cByteStream& stream, int held)
                           {
                               cCollManager man;
                               // The manager already holds models before the load, and the count
                               // is returned with the result, so the checker can see what a failed
                               // load does to them.
                               for (int i = 0; i < held; ++i)
                                   man.AddModel(4);
                               return std::pair{man.Load(stream), man.GetModelCount()};
                           });
}

TEST(CollManagerStream, CompoundsNestedTooDeepAreRefused)
{
    // Each level: the tag, one compound, its block; the innermost stream is empty.
    auto stream = [](int depth)
    {
        cCollManager man;
        cCollManager* at = &man;
        // Each compound is both a model of the level above and the manager of the next, so the
        // chain grows from the outside in. The outermost manager is not counted in depth.
        for (int i = 0; i < depth; ++i)
        {
            auto* compound = new cCMComplex;
            at->AddModel(compound);
            at = compound;
        }
        return Saved(man);
    };
    // Checks both sides of the limit: a chain of exactly MAX_NESTING compounds loads, and one more
    // makes the whole load return 0.
    for (int depth : {cCollManager::MAX_NESTING, cCollManager::MAX_NESTING + 1})
    {
        std::vector<uint8_t> bytes = stream(depth);
        cByteStream in;
        in.SetBuf(bytes.data(), int(bytes.size()), -1);
        cCollManager man;
        EXPECT_EQ(man.Load(in), depth <= cCollManager::MAX_NESTING ? 1 : 0) << depth;
    }
}
} // namespace
