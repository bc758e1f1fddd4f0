// Damaged "PhysManager" streams: each fails the load with a message and changes nothing.
#include "particle_fixture.h"

#include "quorblet/phys_complex.h"
#include "quorblet/phys_link.h"
#include "quorblet/phys_mov.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace particle_test;

namespace
{
// Offsets in the reference stream below.
constexpr size_t kModelCount = 12, kLinkCount = 16, kFirstType = 20;
// Three type words of 4 bytes put the link heads at 20 + 12 = 32. A head is 12 bytes: the kind,
// then the indices of its two models.
constexpr size_t kFirstLinkHead = kFirstType + 3 * 4;
// Two link heads later, at 32 + 24 = 56, the model blocks begin, in the order of the type words.
constexpr size_t kFirstBlock = kFirstLinkHead + 2 * 12;

// Three models (a particle, a compound with one member, a plain particle) and two links, one
// of them a plane link.
std::vector<uint8_t> Reference()
{
    cPhysMan solver;
    // The order of the models matters: the damage cases count on a kind 5 particle in the first
    // block and the compound directly behind it.
    solver.AddModel(5u);
    auto* compound = static_cast<cPhysComplex*>(CreatePhysBase(2u));
    compound->AddModel(5u);
    compound->SetReprModelIdx(0);
    solver.AddModel(compound);
    solver.AddModel(1u);
    solver.AddLink(8u);
    solver.GetLink(0)->SetModels(solver.GetModel(0), solver.GetModel(2));
    // The plane link comes last so that its plane model indices close the stream; the last damage
    // case finds them by counting back from the end.
    auto* plane = static_cast<cPhysLinkPlane*>(solver.GetLink(solver.AddLink(4u)));
    plane->SetModels(solver.GetModel(0), solver.GetModel(0));
    plane->SetPlaneModels(solver.GetModel(0), solver.GetModel(1), solver.GetModel(2));
    return Saved(solver);
}

// Loads into a solver that already holds one model, which must be all it holds afterwards.
void ExpectRejected(const std::vector<uint8_t>& bytes, const std::string& message, const std::string& name)
{
    // Capturing starts before the load, so the message is caught wherever the reading stops.
    test::LogCapture log;
    cPhysMan solver;
    // The pointer is kept to show that the very same model survives, not merely one model of some
    // kind.
    cPhysBase* own = solver.GetModel(solver.AddModel(5u));
    Reader reader(bytes);
    EXPECT_EQ(solver.Load(reader.Stream()), 0) << name;
    EXPECT_EQ(solver.GetNumModels(), 1u) << name;
    EXPECT_EQ(solver.GetModel(0), own) << name;
    EXPECT_EQ(solver.GetNumLinks(), 0u) << name;
    EXPECT_EQ(own->GetParent(), &solver) << name;
    EXPECT_NE(log.Text().find(message), std::string::npos) << name << ": " << log.Text();
}

TEST(PhysManDamage, TheReferenceStreamLoads)
{
    cPhysMan solver;
    Reader reader(Reference());
    // This gives the other tests their meaning: undamaged, the stream loads, so a rejection there
    // comes from the damage.
    ASSERT_EQ(solver.Load(reader.Stream()), 1);
    EXPECT_EQ(solver.GetNumModels(), 3u);
    EXPECT_EQ(static_cast<cPhysLinkPlane*>(solver.GetLink(1))->GetPlaneModel(1), solver.GetModel(1));
    auto* compound = static_cast<cPhysComplex*>(solver.GetModel(1));
    EXPECT_EQ(compound->GetReprModel(), compound->GetModel(0));
}

TEST(PhysManDamage, EveryCutIsRejected)
{
    const std::vector<uint8_t> bytes = Reference();
    // The cuts run from an empty stream to one byte short of the whole. The reason differs with
    // the place, so just the common message prefix is expected.
    for (size_t size = 0; size < bytes.size(); ++size)
        ExpectRejected(std::vector<uint8_t>(bytes.begin(), bytes.begin() + size),
                       "PhysManager: ", "cut at " + std::to_string(size));
}

TEST(PhysManDamage, BadCountsKindsAndReferences)
{
    // Index 3 is the first one past the three models. 0xFFFFFFFE reads as -2 and is refused,
    // whereas -1 is a legal way to say that a link has no model. With one model more, the first
    // link's kind is taken for a fourth type word and everything behind it shifts.
    const struct
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    } cases[] = {
        {"wrong tag", [](auto& b) { b[0] = 'p'; },
         "There was an error reading the \t\t\t\t\t\t\tPhysManager"},
        {"tag without its zero", [](auto& b) { b[11] = '!'; }, "PhysManager"},
        {"huge model count", [](auto& b) { SetWord(b, kModelCount, 0xFFFFFFFFu); }, "do not fit"},
        {"huge link count", [](auto& b) { SetWord(b, kLinkCount, 0x10000000u); }, "do not fit"},
        {"one model more", [](auto& b) { SetWord(b, kModelCount, 4); }, "PhysManager: "},
        {"type word of no kind", [](auto& b) { SetWord(b, kFirstType, 0x1000); }, "makes no model"},
        {"other kind than its block", [](auto& b) { SetWord(b, kFirstType, 13); }, "given a block"},
        {"link of no kind", [](auto& b) { SetWord(b, kFirstLinkHead, 3); }, "makes no link"},
        {"link to model past the end", [](auto& b) { SetWord(b, kFirstLinkHead + 8, 3); }, "names model 3"},
        {"link to model -2", [](auto& b) { SetWord(b, kFirstLinkHead + 4, 0xFFFFFFFEu); }, "names model -2"},
        {"force counts past the end",
         [](auto& b)
         {
             // The top bit of the type word announces force counts behind the 56 fixed bytes. The
             // count written there is the largest positive int, far more records than the stream
             // could hold.
             SetWord(b, kFirstBlock, 0x80000005u);
             SetWord(b, kFirstBlock + 56, 0x7FFFFFFFu);
         },
         "cut short"},
        {"member stream with a bad tag", [](auto& b) { b[kFirstBlock + 80 + 16] = 'x'; }, "error reading"},
        {"plane model past the end", [](auto& b) { SetWord(b, b.size() - 8, 3); }, "no model 3"},
    };
    for (const auto& c : cases)
    {
        // Each case damages its own copy, so no change carries over into the next.
        std::vector<uint8_t> bytes = Reference();
        c.damage(bytes);
        ExpectRejected(bytes, c.message, c.name);
    }
}

// A stream of compounds nested `depth` deep.
std::vector<uint8_t> Nested(int depth)
{
    cPhysComplex* outer = new cPhysComplex;
    cPhysComplex* inner = outer;
    // The outer compound is level one, so the loop adds depth - 1 more, each held by the one
    // before.
    for (int i = 1; i < depth; ++i)
    {
        auto* next = new cPhysComplex;
        inner->AddModel(next);
        inner = next;
    }
    cPhysMan solver;
    solver.AddModel(outer);
    return Saved(solver);
}

TEST(PhysManDamage, NestingIsBounded)
{
    cPhysMan solver;
    // 8 levels load and 40 are refused. The exact limit lies between them and is not pinned here.
    Reader shallow(Nested(8));
    EXPECT_EQ(solver.Load(shallow.Stream()), 1);
    ExpectRejected(Nested(40), "nested deeper", "40 levels");
}
} // namespace
