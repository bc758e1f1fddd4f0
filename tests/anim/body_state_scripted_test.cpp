// Scripted body state machines over small script classes compiled at test time: commands taken,
// ignored and evaluated by the script, messages, script states, latent waits resumed across
// frames, classes that cannot drive a machine, and the machine's game record.
#include "body_script_fixtures.h"
#include "model_part_fixtures.h"

#include "quorblet/body_command.h"
#include "quorblet/body_state_machine_scripted.h"
#include "quorblet/byte_stream.h"
#include "quorblet/class_manager.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Walker plays "walk" while the forward bit is held and counts its evaluations in the part's speed
// factor (which a new clip resets); in state Walking its Update waits for the clip to end, then plays "idle".
const char* const kBodyScripts = R"(
class Walker extends cScriptedBodyStateMachine
{
    float evaluations;
    void Evaluate()
    {
        if (TestBodyCmd(BODYCMD_FORWARD)) { SetAnim("walk"); } else { SetAnim("idle"); }
        evaluations = evaluations + 1.0;
        SetAnimSpeedFactor(evaluations);
    }
    void OnMessage(int part, int clip)
    {
        if (clip == 1) { SetAnimOnPart(part, "walk"); } else { SetAnimOnPart(part, "idle"); }
    }
    state Walking
    {
        void Update(float t) { WaitForAnimFix(1000); SetAnim("idle"); }
    }
}
class Silent extends cScriptedBodyStateMachine { int unused; }
class Plain extends cBaseClass { int unused; }
)";

// Gives a machine back through Destroy() instead of delete, also when a test stops early at an
// ASSERT.
struct ScriptedMachineDeleter
{
    void operator()(cBodyStateMachine* machine) const { machine->Destroy(); }
};
using ScriptedMachinePtr = std::unique_ptr<cScriptedBodyStateMachine, ScriptedMachineDeleter>;

// Sets just the command bits and leaves the other fields as the record's constructor made them.
// The result must be stored in a variable because SetCommand takes it by reference.
tBodyCommand ScriptedCommand(uint32_t bits)
{
    tBodyCommand command;
    command.m_nCommand = bits;
    return command;
}

class ScriptedMachine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stops the setup if the script classes do not compile or load, since everything after it
        // depends on them.
        ASSERT_NO_FATAL_FAILURE(m_scripts.Load(kBodyScripts));
        m_def = test::NewBodyDef();
        // Both parts get the same two clips, so a test can tell from the clip name alone which
        // part a call reached. "walk" lasts one second and "idle" two, and the waits below count
        // on those lengths.
        for (int part = 0; part < 2; ++part)
        {
            m_def->GetPart(part)->AddAnim(test::NewClip("walk", 1.0f, 0));
            m_def->GetPart(part)->AddAnim(test::NewClip("idle", 2.0f, 1));
        }
        // Read when a part makes its own machine in Init(), as the saved game test does. Machines
        // from the Machine() helper get their class name through Create instead.
        m_def->GetPart(0)->SetParam("bsm", "Walker");
        m_instance = std::make_unique<test::cTestInstance>(m_def.get());
    }
    void TearDown() override
    {
        // Machines give their script objects back while the class manager is there.
        m_machines.clear();
        // Released after the machines because they hold a pointer to its leg part.
        m_instance.reset();
    }

    cModelPart& Legs() { return *m_instance->GetPart(0); }
    cModelPart& Torso() { return *m_instance->GetPart(1); }
    // Returns an empty string when no clip is playing, so tests can compare names without checking
    // for null.
    static std::string Clip(const cModelPart& part)
    {
        const cModelAnim* clip = part.GetCurrentAnim();
        return clip ? clip->GetName() : "";
    }
    // A machine on the legs bound to a script object of the class (unless it cannot be made).
    cScriptedBodyStateMachine* Machine(const char* className)
    {
        // The vector owns the machine from the start, so TearDown releases it even if the test
        // ends early. The raw pointer returned below stays valid until then.
        m_machines.emplace_back(
            static_cast<cScriptedBodyStateMachine*>(cScriptedBodyStateMachine::CreateModel()));
        cScriptedBodyStateMachine* machine = m_machines.back().get();
        // The part is set before Create binds the script object, and the tests expect that object
        // to work on the same part.
        machine->SetPart(&Legs());
        // The result is not checked here because some tests pass a class that is refused. They
        // then get a machine whose object index is -1.
        machine->Create(className);
        return machine;
    }
    // Gives the C++ object behind a script object index. The result is null for an empty slot or
    // an object of another class, so callers check it before use.
    static cScriptedBodyStateMachine* ScriptObject(int index)
    {
        cObjRecord* record = g_pClassManager->GetObjectA(index);
        return record ? dynamic_cast<cScriptedBodyStateMachine*>(g_pClassManager->TakeObject(record))
                      : nullptr;
    }
    // Counts the occupied slots. GetObjectCount() also covers empty ones, so on its own it would
    // not show whether a refused object was given back.
    static int LiveObjects()
    {
        int live = 0;
        for (int i = 0; i < g_pClassManager->GetObjectCount(); ++i)
            live += g_pClassManager->GetObjectA(i) != nullptr;
        return live;
    }
    // One frame: the legs' clock, then the machine.
    void Frame(cBodyStateMachine& machine, float dt)
    {
        // The clip moves first, so a wait sees the new time in the same frame. In the other order
        // the script would go on one frame later than the tests expect.
        Legs().Update(dt);
        machine.Update(dt);
    }

    // Members are destroyed in reverse order, so the scripts outlast the instance and the
    // machines, and the definition outlasts the instance built from it.
    test::cBodyScripts m_scripts;
    test::DefPtr m_def;
    std::unique_ptr<test::cTestInstance> m_instance;
    std::vector<ScriptedMachinePtr> m_machines;
};

TEST_F(ScriptedMachine, CommandsAreEvaluatedByTheScriptOnlyWhenTaken)
{
    cScriptedBodyStateMachine* machine = Machine("Walker");
    ASSERT_NE(machine->GetScrObjIdx(), -1);
    // Two C++ objects are at work: the machine that the game talks to and the one behind its
    // script object. SetCommand on the first copies the command to the second, where the script's
    // TestBodyCmd reads it.
    cScriptedBodyStateMachine* object = ScriptObject(machine->GetScrObjIdx());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetModelPart(), &Legs());
    EXPECT_EQ(object->GetScrObjIdx(), -1) << "the script object makes no object of its own";

    // Script variables start undefined: the count is compared with its first value.
    tBodyCommand forward = ScriptedCommand(BODYCMD_FORWARD);
    EXPECT_EQ(machine->SetCommand(forward), 1);
    EXPECT_EQ(Clip(Legs()), "walk");
    // Evaluate sets the speed factor after SetAnim, so the reset by the new clip does not wipe the
    // count.
    const float first = Legs().GetAnimSpeedFactor();
    EXPECT_EQ(machine->IsEvaluated(), 1);
    EXPECT_EQ(object->GetCommand(), BODYCMD_FORWARD) << "the script reads the command copied to its object";

    tBodyCommand same = ScriptedCommand(BODYCMD_FORWARD);
    EXPECT_EQ(machine->SetCommand(same), 0);
    EXPECT_EQ(Legs().GetAnimSpeedFactor(), first) << "an ignored command is not evaluated";

    tBodyCommand back = ScriptedCommand(BODYCMD_BACKWARD);
    EXPECT_EQ(machine->SetCommand(back), 1);
    EXPECT_EQ(Clip(Legs()), "idle");
    // One more than the first count means the ignored command in between ran no evaluation and
    // this one ran exactly one.
    EXPECT_EQ(Legs().GetAnimSpeedFactor(), first + 1.0f);
    EXPECT_EQ(object->GetCommand(), BODYCMD_BACKWARD);
}

TEST_F(ScriptedMachine, MessagesReachOnMessageAndPartIndicesAreChecked)
{
    cScriptedBodyStateMachine* machine = Machine("Walker");
    // The arguments reach the script unchanged as part and clip: clip 1 plays "walk" on the torso
    // and any other value plays "idle".
    machine->OnMessage(1, 1);
    EXPECT_EQ(Clip(Torso()), "walk");
    machine->OnMessage(1, 0);
    EXPECT_EQ(Clip(Torso()), "idle");

    test::LogCapture log;
    // 2 is the first index past the two parts. Clip 1 asks for "walk", so an index wrongly moved
    // to a valid part would show as "walk" on the torso or the legs.
    for (int part : {2, -1, 1000})
        machine->OnMessage(part, 1);
    EXPECT_EQ(Clip(Torso()), "idle");
    EXPECT_EQ(Clip(Legs()), "");
    EXPECT_NE(log.Text().find("SetAnimOnPart: the model has no part 2"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("SetAnimOnPart: the model has no part -1"), std::string::npos);
}

TEST_F(ScriptedMachine, ALatentWaitHoldsTheScriptUntilTheClipReachesItsStatus)
{
    cScriptedBodyStateMachine* machine = Machine("Walker");
    cScriptedBodyStateMachine* object = ScriptObject(machine->GetScrObjIdx());
    ASSERT_NE(object, nullptr);
    // The wait in Walking needs a running clip. "walk" lasts one second, so four frames of 0.25
    // take it exactly to its end, with no rounding in the sum.
    ASSERT_EQ(Legs().SetAnim("walk", 0), 1);
    EXPECT_EQ(machine->GotoState("Walking"), 1);
    EXPECT_STREQ(machine->GetCurrentState(), "Walking");

    // The first Update enters the script's wait. WaitForAnimFix counts in thousandths, so 1000
    // becomes the threshold 1.0.
    Frame(*machine, 0.25f);
    ASSERT_EQ(object->IsLatent(), 1);
    EXPECT_EQ(object->GetLatentKind(), LATENT_ANIM_STATUS);
    EXPECT_EQ(object->GetWaitThreshold(), 1.0f);

    // While the script waits, a command is held for later and the current state stays.
    tBodyCommand forward = ScriptedCommand(BODYCMD_FORWARD);
    // Returns 1 because the command is stored, but IsEvaluated stays 0: Evaluate cannot run while
    // the script is in the middle of its Update.
    EXPECT_EQ(machine->SetCommand(forward), 1);
    EXPECT_EQ(machine->IsEvaluated(), 0);
    EXPECT_EQ(machine->GotoState("Walking"), 1);
    // These two frames bring the clip to 0.5 and 0.75, both short of the threshold, so the script
    // must not go on yet.
    for (int frame = 0; frame < 2; ++frame)
    {
        Frame(*machine, 0.25f);
        EXPECT_EQ(Clip(Legs()), "walk") << frame;
        EXPECT_EQ(object->IsLatent(), 1) << frame;
    }
    // The clip reaches 1.0. The same machine update notices it and resumes the script after its
    // wait, which plays "idle" and ends the Update.
    Frame(*machine, 0.25f);
    EXPECT_EQ(object->IsLatent(), 0);
    EXPECT_EQ(Clip(Legs()), "idle") << "the script went on after its wait";

    // With the wait over, evaluating by hand picks up the stored BODYCMD_FORWARD and replaces
    // "idle" with "walk".
    machine->Evaluate();
    EXPECT_EQ(machine->IsEvaluated(), 1);
    EXPECT_EQ(Clip(Legs()), "walk") << "the held command, evaluated now";
}

TEST_F(ScriptedMachine, AWaitAlreadyReachedEndsAtTheFirstPollAndKillingItEndsItAtOnce)
{
    cScriptedBodyStateMachine* machine = Machine("Walker");
    cScriptedBodyStateMachine* object = ScriptObject(machine->GetScrObjIdx());
    ASSERT_EQ(Legs().SetAnim("idle", 0), 1);
    // At 1.5 of its 2 seconds "idle" has the status 0.75, which is past the wait for 0.5 and short
    // of the later one for 1.0. Comparing seconds instead would end both waits.
    Legs().SetAnimElapsedTime(1.5f);
    object->WaitForAnim(0.5f);
    // LatentCare polls the wait and returns 1 once it is over, clearing the latent state, or 0
    // while it must go on.
    EXPECT_EQ(object->LatentCare(), 1);
    EXPECT_EQ(object->IsLatent(), 0);

    object->WaitForAnimFix(1000);
    EXPECT_EQ(object->LatentCare(), 0);
    // Called on the machine, yet it ends the wait held by its script object.
    machine->LatentKill();
    EXPECT_EQ(object->IsLatent(), 0);

    test::LogCapture log;
    object->WaitForAnimFixOnChannel(500, 0);
    // If the wait were started anyway, no status could ever end it and the script would hang.
    EXPECT_EQ(object->IsLatent(), 0) << "a part without channels has nothing to wait for";
    EXPECT_NE(log.Text().find("WaitForAnimFixOnChannel: the part has no animation channel 0"),
              std::string::npos);
}

TEST_F(ScriptedMachine, AClassWithoutEvaluateTakesCommandsButNeverEvaluatesThem)
{
    cScriptedBodyStateMachine* machine = Machine("Silent");
    ASSERT_NE(machine->GetScrObjIdx(), -1);
    // The second, identical command is taken too. Repeats are dropped just when the earlier
    // command was evaluated, and without an Evaluate in the script that does not happen.
    for (int i = 0; i < 2; ++i)
    {
        tBodyCommand forward = ScriptedCommand(BODYCMD_FORWARD);
        EXPECT_EQ(machine->SetCommand(forward), 1) << "an unevaluated command is always taken";
        EXPECT_EQ(machine->IsEvaluated(), 0);
    }
    // A message to a class without OnMessage is dropped without touching any part.
    machine->OnMessage(1, 1);
    EXPECT_EQ(Clip(Torso()), "");
    // A bound script object is in "Default State" until it is switched. A machine with no object
    // reports an empty name instead.
    EXPECT_STREQ(machine->GetCurrentState(), "Default State");
}

TEST_F(ScriptedMachine, ClassesThatCannotDriveAMachineAreRefusedAndLeaveNoObject)
{
    struct tCase
    {
        const char* className;
        const char* message;
    };
    // "Nope" is not defined at all, while "Plain" exists but extends cBaseClass, so the two fail
    // at different checks with different messages.
    const tCase cases[] = {
        {"Nope", "Could not create scripted body state machine with class Nope"},
        {"Plain", "Script class Plain is not a cScriptedBodyStateMachine"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.className);
        const int before = LiveObjects();
        // Must exist before Machine() is called, because the refusal is logged while the machine
        // is being created.
        test::LogCapture log;
        cScriptedBodyStateMachine* machine = Machine(c.className);
        EXPECT_NE(log.Text().find(c.message), std::string::npos) << log.Text();
        EXPECT_EQ(machine->GetScrObjIdx(), -1);
        // An object made before the class was found unsuitable must be given back, or the count
        // would have grown by one.
        EXPECT_EQ(LiveObjects(), before);
        EXPECT_EQ(machine->GotoState("Walking"), 0);
        EXPECT_STREQ(machine->GetCurrentState(), "");
        tBodyCommand forward = ScriptedCommand(BODYCMD_FORWARD);
        // The command is still stored without a script object, but nothing evaluates it.
        EXPECT_EQ(machine->SetCommand(forward), 1);
        EXPECT_EQ(machine->IsEvaluated(), 0);
        machine->Update(0.1f);
        cByteStream stream(64, 0);
        ASSERT_EQ(machine->GameSave(stream), 1);
        // The four-byte index comes first, and the wait threshold follows it just when there is an
        // object.
        EXPECT_EQ(stream.GetSize(), 4) << "the index -1 alone";
    }
}

// Parts make their machine from their "bsm" parameter; the machine's record goes with the part's.
TEST_F(ScriptedMachine, APartsMachineComesBackFromASavedGameWithItsScriptObject)
{
    // Without a custom factory the part makes a real scripted machine, which the cast below needs.
    // The previous factory is kept so that it can be put back at the end.
    const tBodyStateMachineFactory doubles = SetBodyStateMachineFactory(nullptr);
    ASSERT_EQ(Legs().Init(), 1);
    auto* machine = dynamic_cast<cScriptedBodyStateMachine*>(Legs().GetBodyStateMachine());
    ASSERT_NE(machine, nullptr);
    tBodyCommand forward = ScriptedCommand(BODYCMD_FORWARD);
    EXPECT_EQ(Legs().SetCommand(forward), 1);
    EXPECT_EQ(Clip(Legs()), "walk");
    ASSERT_EQ(machine->GotoState("Walking"), 1);
    // The part updates its own machine, so this one call moves the clip and also starts the
    // script's wait.
    Legs().Update(0.25f);
    // Read before loading, because the load may give the script object another index and GetNewIdx
    // needs the old one.
    const int savedIndex = machine->GetScrObjIdx();
    ASSERT_EQ(ScriptObject(savedIndex)->IsLatent(), 1);

    cByteStream world(256, 0), part(256, 0);
    // Script objects are saved with the class manager and the part's record just refers to them by
    // index. The world must therefore be loaded first, so that the part can translate its saved
    // index.
    ASSERT_EQ(g_pClassManager->Save(world), 1);
    ASSERT_EQ(Legs().GameSave(part), 1);
    world.Rewind();
    ASSERT_EQ(g_pClassManager->Load(world), 1);
    part.Rewind();
    ASSERT_EQ(Legs().GameLoad(part), 1);

    // Fetched again because loading may replace the part's machine; the earlier pointer is not
    // used from here on.
    auto* loaded = dynamic_cast<cScriptedBodyStateMachine*>(Legs().GetBodyStateMachine());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->IsLoaded(), 1);
    EXPECT_EQ(loaded->GetModelPart(), &Legs());
    ASSERT_EQ(loaded->GetScrObjIdx(), g_pClassManager->GetNewIdx(savedIndex));
    cScriptedBodyStateMachine* object = ScriptObject(loaded->GetScrObjIdx());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetModelPart(), &Legs());
    // The threshold of the interrupted wait comes back from the machine's record.
    EXPECT_EQ(object->GetWaitThreshold(), 1.0f);
    EXPECT_STREQ(loaded->GetCurrentState(), "Walking");
    tBodyCommand back = ScriptedCommand(BODYCMD_BACKWARD);
    // The wait has to end before the next command. While the script is latent the command would
    // just be held, and the clip would not change to "idle".
    loaded->LatentKill();
    EXPECT_EQ(object->IsLatent(), 0);
    EXPECT_EQ(Legs().SetCommand(back), 1);
    EXPECT_EQ(Clip(Legs()), "idle") << "the loaded machine drives its script";
    SetBodyStateMachineFactory(doubles);
}

TEST_F(ScriptedMachine, ADamagedRecordFailsTheLoadAndChangesNothing)
{
    // A saved world with a machine's script object and an object of another class.
    cScriptedBodyStateMachine* saved = Machine("Walker");
    // A live object with a valid index but the wrong class, used by the last damaged record below.
    const int plain = g_pClassManager->CreateInstance("Plain", nullptr, 1, nullptr);
    ASSERT_GE(plain, 0);
    cByteStream world(256, 0);
    // Saving and loading the world fills the table that maps old indices to new ones, so the
    // indices in the records below can be resolved.
    ASSERT_EQ(g_pClassManager->Save(world), 1);
    world.Rewind();
    ASSERT_EQ(g_pClassManager->Load(world), 1);
    const int savedIndex = saved->GetScrObjIdx();

    // Made after the load and bound to an object of its own. Each failed GameLoad below must leave
    // this binding as it is.
    cScriptedBodyStateMachine* machine = Machine("Walker");
    const int bound = machine->GetScrObjIdx();
    ASSERT_NE(bound, -1);
    struct tCase
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Builds a record of a four-byte index and a four-byte threshold, then cuts it to the first
    // keep bytes. With keep at 6, half of the threshold is missing.
    auto record = [](int32_t index, float threshold, size_t keep = 8)
    {
        std::vector<uint8_t> bytes(8);
        std::memcpy(bytes.data(), &index, 4);
        std::memcpy(bytes.data() + 4, &threshold, 4);
        bytes.resize(keep);
        return bytes;
    };
    // Each record is wrong in one way. The short ones and those with a bad threshold use an index
    // that resolves, so the failure cannot come from the index.
    const tCase cases[] = {
        {"empty", {}},
        {"index cut short", record(savedIndex, 0.5f, 3)},
        {"threshold missing", record(savedIndex, 0.5f, 4)},
        {"threshold cut short", record(savedIndex, 0.5f, 6)},
        {"threshold not a number", record(savedIndex, std::numeric_limits<float>::quiet_NaN())},
        {"threshold infinite", record(savedIndex, std::numeric_limits<float>::infinity())},
        {"index below -1", record(-2, 0.5f)},
        {"object of another class", record(plain, 0.5f)},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cByteStream stream(64, 0);
        stream.Write(c.bytes.data(), static_cast<int>(c.bytes.size()));
        stream.Rewind();
        test::LogCapture log;
        EXPECT_EQ(machine->GameLoad(stream), 0);
        EXPECT_NE(log.Text().find("Body state machine game record"), std::string::npos);
        // The index is read before the threshold, so a load that bound the object too early would
        // show here as a changed index.
        EXPECT_EQ(machine->GetScrObjIdx(), bound);
        EXPECT_EQ(machine->IsLoaded(), 0);
    }
    // Equal indices alone would not show that the script object still works, so a command is sent
    // through it.
    tBodyCommand forward = ScriptedCommand(BODYCMD_FORWARD);
    EXPECT_EQ(machine->SetCommand(forward), 1);
    EXPECT_EQ(Clip(Legs()), "walk") << "the machine still drives its script";

    // An index the load did not map keeps no object; -1 alone is a whole record.
    for (const std::vector<uint8_t>& bytes : {record(savedIndex + 40, 0.5f), record(-1, 0, 4)})
    {
        cByteStream stream(64, 0);
        stream.Write(bytes.data(), static_cast<int>(bytes.size()));
        stream.Rewind();
        ScriptedMachinePtr fresh(
            static_cast<cScriptedBodyStateMachine*>(cScriptedBodyStateMachine::CreateModel()));
        EXPECT_EQ(fresh->GameLoad(stream), 1);
        EXPECT_EQ(fresh->GetScrObjIdx(), -1);
        // A new machine has the index -1 anyway, so this flag is what shows that the record was
        // read.
        EXPECT_EQ(fresh->IsLoaded(), 1);
    }
}

TEST_F(ScriptedMachine, ScriptCallsOnThePartAndItsModel)
{
    // Silent has no handlers of its own, so the clips change just through the direct calls below.
    cScriptedBodyStateMachine* machine = Machine("Silent");
    EXPECT_EQ(machine->GetPartIndex(), 0);
    EXPECT_TRUE(machine->SetAnimBlend("walk", 250));
    EXPECT_EQ(Clip(Legs()), "walk");
    machine->SetAnimStatus(0.5f);
    // Half of the one-second "walk" is 0.5 seconds.
    EXPECT_FLOAT_EQ(machine->GetAnimElapsedTime(), 0.5f);
    EXPECT_FLOAT_EQ(machine->GetAnimLength(), 1.0f);
    EXPECT_TRUE(machine->SetAnimOnPart(1, "idle"));
    Torso().SetAnimElapsedTime(0.75f);
    // Copies the clip together with its position, so the legs take over "idle" at 0.75 seconds
    // instead of starting it from zero.
    machine->CopyAnimFromPart(1);
    EXPECT_EQ(Clip(Legs()), "idle");
    EXPECT_FLOAT_EQ(machine->GetAnimElapsedTime(), 0.75f);
    machine->StopAnim();
    EXPECT_EQ(Clip(Legs()), "");
    // With no clip playing the length is 0, not that of the last clip.
    EXPECT_EQ(machine->GetAnimLength(), 0.0f);

    test::LogCapture log;
    // The legs have no clip at this point, so the empty name checked below shows that none of the
    // failing calls started one.
    machine->CopyAnimFromPart(5);
    EXPECT_FALSE(machine->SetAnimOnPart(2, "walk"));
    EXPECT_FALSE(machine->SetAnimOnChannel("walk", 0));
    // An index below zero is refused like one past the end, and the status reads as 0.
    EXPECT_EQ(machine->GetAnimStatusOnChannel(-1), 0.0f);
    EXPECT_EQ(machine->CreateBlendNode(), 0) << "no mixed control";
    EXPECT_EQ(Clip(Legs()), "");
    for (const char* line :
         {"CopyAnimFromPart: the model has no part 5", "SetAnimOnPart: the model has no part 2",
          "SetAnimOnChannel: the part has no animation channel 0",
          "GetAnimStatusOnChannel: the part has no animation channel -1"})
        EXPECT_NE(log.Text().find(line), std::string::npos) << line;
}
} // namespace
