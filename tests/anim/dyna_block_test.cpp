// The ragdoll chunk of definition files and ragdoll game records: round trips of both kinds, a
// loaded-only ragdoll written back unchanged, damaged blocks failing the load by chunk, limits,
// and game records read back exactly as written or refused whole.
#include "dyna_fixtures.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace dyna_test;

namespace
{
// Definitions are released through cModelDef::Destroy rather than delete. Held in a unique_ptr,
// one is also released when a failed ASSERT leaves the test early.
struct DollDefDeleter
{
    void operator()(cModelDef* def) const { cModelDef::Destroy(def); }
};
using DollDefPtr = std::unique_ptr<cModelDef, DollDefDeleter>;

// One row of the parameter table. The name ends up in the test's name, so it must be unique and
// purely alphanumeric. The className is passed to CreateDynaSkel and compared with GetClassType
// after loading, and build fills the empty ragdoll.
struct tBlockKind
{
    const char* name;
    const char* className;
    std::function<void(cDynaSkeleton&)> build;
};

// The two rigid rows share a ragdoll class and differ only in the class of their controls, so both
// control classes pass through the same block code.
const tBlockKind kBlockKinds[] = {
    {"Particles", "DynaSkeleton", [](cDynaSkeleton& doll) { BuildComplexDoll(doll); }},
    {"Bodies", "DynaSkeletonRigid", [](cDynaSkeleton& doll) { BuildRigidDoll(doll); }},
    {"BodiesWithOffsets", "DynaSkeletonRigid",
     [](cDynaSkeleton& doll) { BuildRigidDoll(doll, "DynaRigid2"); }},
};

// A definition of the doll skeleton with a ragdoll built in code.
DollDefPtr NewDollDef(const tBlockKind& kind)
{
    DollDefPtr def(cModelDef::Create());
    def->SetName("doll");
    // The release gives up the smart pointer's ownership. Without it the skeleton would be
    // destroyed at the end of this statement and the definition would keep a dangling pointer.
    def->SetBoneSkel(NewDollSkeleton().release());
    kind.build(*def->CreateDynaSkel(kind.className));
    return def;
}

std::string SavedDef(const cModelDef& def)
{
    return test::ModelFileBytes(
        [&](cModelFileSave* file)
        {
            def.Save(file, "doll", 0);
            // The end chunk is added by hand after Save, in the same way as DefBytes closes its
            // files.
            file->BeginChunk(MCT_END);
        });
}

class DynaBlockKinds : public ::testing::TestWithParam<tBlockKind>
{
};

TEST_P(DynaBlockKinds, DefinitionRoundTripKeepsTheRagdollAndItsBytes)
{
    // The world comes first because the ragdolls use its globals. Being declared first, it is also
    // destroyed last, after both definitions.
    cDynaWorld world;
    const DollDefPtr built = NewDollDef(GetParam());
    const std::string bytes = SavedDef(*built);
    DollDefPtr loaded(cModelDef::Create());
    loaded->SetName("doll");
    ASSERT_EQ(LoadDef(*loaded, bytes), MODEL_DEF_OK);
    cDynaSkeleton* doll = loaded->GetDynaSkel();
    ASSERT_NE(doll, nullptr);
    EXPECT_STREQ(doll->GetClassType(), GetParam().className);
    // A fatal check, because the loop below indexes three controls on both sides.
    ASSERT_EQ(doll->GetControlCount(), 3);
    for (uint16_t i = 0; i < 3; ++i)
    {
        cDynaControl* control = doll->GetControl(i);
        EXPECT_STREQ(control->GetClassType(), built->GetDynaSkel()->GetControl(i)->GetClassType());
        EXPECT_STREQ(control->GetName(), built->GetDynaSkel()->GetControl(i)->GetName());
        EXPECT_STREQ(control->GetBoneName(), kBones[i]);
        // Finding the control by its name must give the same object as finding it by index.
        EXPECT_EQ(doll->GetControl(control->GetName()), control);
    }
    // Only loaded, it has no physics model: its stored state is written back as read.
    const auto block = [](cDynaSkeleton& ragdoll)
    { return test::ModelFileBytes([&](cModelFileSave* file) { EXPECT_EQ(ragdoll.Save(file), 1); }); };
    EXPECT_EQ(block(*doll), block(*built->GetDynaSkel()));

    // An instance built from the loaded state takes over.
    cDollModel model(*loaded->GetBoneSkel());
    // The clone binds to this model's own bones. The activation below then shows that the loaded
    // controls found both a bone and a piece, since a control lacking either stays inactive.
    model.doll.reset(doll->Clone(&model));
    ASSERT_NE(model.doll, nullptr);
    model.doll->PhysActivate(1, 0);
    for (uint16_t i = 0; i < 3; ++i)
        EXPECT_TRUE(model.doll->GetControl(i)->IsActive());
}

TEST_P(DynaBlockKinds, GameRecordReadsBackWhatWasWrittenAndRefusesDamage)
{
    cDynaWorld world;
    const DollDefPtr def = NewDollDef(GetParam());
    cDollModel model(*def->GetBoneSkel());
    model.doll.reset(def->GetDynaSkel()->Clone(&model));
    cDynaSkeleton& doll = *model.doll;
    // After a fall and a hand-back, the pieces are where physics left them.
    doll.PhysActivate(1, 0);
    // Ten steps of 0.016 add up to 0.16 of simulated time, enough to move the pieces away from the
    // pose of a fresh clone.
    for (int frame = 0; frame < 10; ++frame)
        world.bridge.Update(0.016f);
    doll.PhysDeactivate(1);
    cByteStream save;
    ASSERT_EQ(doll.GameSave(save), 1);
    // A marker right behind the record. If GameLoad took one byte too many or too few, the read
    // below would not return 0xC0FFEE.
    save.WriteDWord(0xC0FFEE);

    // The second instance is cloned from the same definition and never simulated before the load,
    // so matching positions can only come from the record.
    cDollModel other(*def->GetBoneSkel());
    other.doll.reset(def->GetDynaSkel()->Clone(&other));
    save.Rewind();
    ASSERT_EQ(other.doll->GameLoad(save), 1);
    EXPECT_EQ(save.ReadDWord(), 0xC0FFEEu) << "the record is read to its end";
    ASSERT_EQ(other.doll->GetPosCount(), doll.GetPosCount());
    for (int i = 0; i < doll.GetPosCount(); ++i)
        EXPECT_NEAR(VectLen(other.doll->GetPos(i) - doll.GetPos(i)), 0.0f, 1e-4f) << i;
    other.doll->PhysActivate(1, 0);
    for (uint16_t i = 0; i < other.doll->GetControlCount(); ++i)
        EXPECT_TRUE(other.doll->GetControl(i)->IsActive()) << "control " << i << " found its piece";
    other.doll->PhysDeactivate(1);

    // Cut short or with a damaged state, the record changes nothing.
    const std::vector<tVect3> kept = [&]
    {
        std::vector<tVect3> positions;
        for (int i = 0; i < other.doll->GetPosCount(); ++i)
            positions.push_back(other.doll->GetPos(i));
        return positions;
    }();
    // The first pass announces 100000 bytes while only 64 follow, so the length is wrong. The
    // second announces exactly the 64 that follow, so the length holds and only the contents can
    // be refused.
    for (int damage = 0; damage < 2; ++damage)
    {
        cByteStream bad;
        bad.WriteDWord(damage ? 64u : 100000u);
        for (int i = 0; i < 64; ++i)
            bad.WriteByte(uint8_t(0xA5));
        bad.Rewind();
        // A new capture for each pass keeps the first pass's message from satisfying the second
        // check.
        const test::LogCapture log;
        EXPECT_EQ(other.doll->GameLoad(bad), 0);
        EXPECT_NE(log.Text().find("Ragdoll game record"), std::string::npos) << log.Text();
        // Compared exactly, not within a tolerance: a refused record must not have written a
        // position at all, not even a nearly equal one.
        for (int i = 0; i < other.doll->GetPosCount(); ++i)
            EXPECT_EQ(other.doll->GetPos(i), kept[size_t(i)]);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DynaBlockKinds, ::testing::ValuesIn(kBlockKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// The ragdoll chunk of the particle doll, with a hook to damage its body.
std::string RagdollChunk(const std::function<void(cModelFileSave*)>& body)
{
    return DefBytes(
        [&](cModelFileSave* file)
        {
            // The chunk is opened and closed properly around the body, so each case damages only
            // the contents and never the framing of the file.
            file->BeginChunk(MCT_DYNA_SKELETON);
            body(file);
            file->EndChunk();
        });
}

TEST(DynaBlock, DamagedBlocksFailTheDefinitionByChunk)
{
    cDynaWorld world;
    // A sound particle state to put damaged controls behind.
    DollPtr source = NewComplexDoll();
    cByteStream state;
    ASSERT_EQ(source->GetPhysModel()->Save(state), 1);
    // Writes the sound front of a block: class name, kind flags, 16-bit state size, then the state
    // itself. Whatever a case appends is read as the control list, so a failure there cannot come
    // from the state.
    const auto withState = [&](cModelFileSave* file)
    {
        file->WriteString("DynaSkeleton");
        file->Write(uint32_t(PHYS_KIND_BASE | PHYS_KIND_COMPLEX));
        file->Write(uint16_t(state.GetSize()));
        file->WriteMem(state.GetBuf(), state.GetSize());
    };
    struct tDamage
    {
        const char* what;
        std::function<void(cModelFileSave*)> body;
        const char* logged;
    };
    const tDamage cases[] = {
        {"unknown ragdoll class", [](cModelFileSave* f) { f->WriteString("DynaSkeletonX"); },
         "unknown ragdoll class"},
        {"a control class as the ragdoll", [](cModelFileSave* f) { f->WriteString("DynaLink"); },
         "unknown ragdoll class"},
        {"state past the block",
         [](cModelFileSave* f)
         {
             // Announces 5000 bytes of state and writes none, so the size alone must be refused
             // against the end of the chunk.
             f->WriteString("DynaSkeleton");
             f->Write(uint32_t(3));
             f->Write(uint16_t(5000));
         },
         "runs past the block"},
        {"garbage state",
         [](cModelFileSave* f)
         {
             // The size of 8 matches the two dwords that follow, so the bounds check passes and
             // the state itself has to be rejected. The closing zero is a valid empty control
             // list.
             f->WriteString("DynaSkeleton");
             f->Write(uint32_t(3));
             f->Write(uint16_t(8));
             f->Write(uint32_t(0xFFFFFFFF));
             f->Write(uint32_t(0xFFFFFFFF));
             f->Write(uint16_t(0));
         },
         "is damaged"},
        {"a particle state in a rigid ragdoll",
         [&](cModelFileSave* f)
         {
             // The state is intact but was saved by a particle model, so a rigid ragdoll must
             // reject it as damaged.
             f->WriteString("DynaSkeletonRigid");
             f->Write(uint32_t(0));
             f->Write(uint16_t(state.GetSize()));
             f->WriteMem(state.GetBuf(), state.GetSize());
             f->Write(uint16_t(0));
         },
         "is damaged"},
        {"129 controls",
         [&](cModelFileSave* f)
         {
             // One more than the 128 controls a ragdoll may hold. No control data follows, and the
             // expected message shows that the count is refused before a control is read.
             withState(f);
             f->Write(uint16_t(129));
         },
         "more controls than position codes"},
        {"unknown control class",
         [&](cModelFileSave* f)
         {
             withState(f);
             f->Write(uint16_t(1));
             f->WriteString("DynaNothing");
         },
         "replicator 'DynaNothing'not found"},
        {"a ragdoll class as a control",
         [&](cModelFileSave* f)
         {
             // DynaSkeleton is a registered class, unlike DynaNothing above, so it gets past the
             // class lookup and must be refused for being no control. The two cases therefore
             // expect different messages.
             withState(f);
             f->Write(uint16_t(1));
             f->WriteString("DynaSkeleton");
         },
         "unknown class"},
        {"control cut short",
         [&](cModelFileSave* f)
         {
             // The control ends after its class, two strings and one 16-bit value, so reading has
             // to stop in the middle of its fields.
             withState(f);
             f->Write(uint16_t(1));
             f->WriteString("DynaLink");
             f->WriteString("c0");
             f->WriteString("Spine");
             f->Write(uint16_t(1));
         },
         "cut short"},
    };
    for (const tDamage& damage : cases)
    {
        SCOPED_TRACE(damage.what);
        const test::LogCapture log;
        DollDefPtr def(cModelDef::Create());
        def->SetName("doll");
        // The result must lie strictly below MODEL_DEF_BAD_HEADER, so a file already rejected at
        // its header would not pass as a damaged chunk.
        EXPECT_LT(LoadDef(*def, RagdollChunk(damage.body)), MODEL_DEF_BAD_HEADER);
        EXPECT_EQ(def->GetDynaSkel(), nullptr);
        EXPECT_NE(log.Text().find("chunk efe2 (ragdoll skeleton)"), std::string::npos) << log.Text();
        EXPECT_NE(log.Text().find(damage.logged), std::string::npos) << log.Text();
    }
}

TEST(DynaBlock, LimitsOfControlsAndOfTheStoredState)
{
    DollPtr doll = NewComplexDoll();
    // Counting starts at the three controls the doll already has, so 125 more fill it up to 128
    // and the next request is the first to be refused.
    for (int i = doll->GetControlCount(); i < cDynaSkeleton::MAX_CONTROLS; ++i)
        ASSERT_NE(doll->CreateControl("DynaControl"), nullptr);
    {
        const test::LogCapture log;
        EXPECT_EQ(doll->CreateControl("DynaControl"), nullptr);
        EXPECT_NE(log.Text().find("more than 128 controls"), std::string::npos) << log.Text();
    }
    // A state above 65,535 bytes cannot be stored: the save refuses it and writes nothing.
    auto* model = static_cast<cDynaSkeletonComplex&>(*doll).GetParticleModel();
    // Adds particles 200 at a time until a saved state exceeds the limit. The stream is new in
    // each round, so its size is that of one state and not a running sum.
    while (true)
    {
        cByteStream state;
        model->Save(state);
        if (state.GetSize() > cDynaSkeleton::MAX_PHYS_DATA) break;
        for (int i = 0; i < 200; ++i)
            model->AddModel(PHYS_KIND_BASE | PHYS_KIND_MOV);
    }
    const test::LogCapture log;
    const std::string written =
        test::ModelFileBytes([&](cModelFileSave* file) { EXPECT_EQ(doll->Save(file), 0); });
    EXPECT_TRUE(written.empty());
    EXPECT_NE(log.Text().find("does not fit"), std::string::npos) << log.Text();
}
} // namespace
