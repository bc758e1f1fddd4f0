// The plain body state machine: commands taken or ignored, the state flags word, states switched
// by name and evaluated when the bits change, the registrations and "Random".
#include "quorblet/body_command.h"
#include "quorblet/body_state.h"
#include "quorblet/body_state_machine_scripted.h"
#include "quorblet/bone.h"
#include "quorblet/model_part.h"
#include "quorblet/random.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Appends "name:B", "name:E" and "name:V" (Begin, End, Evaluate) to the shared log.
class cLoggingState : public cBodyState
{
public:
    // The name goes to the base class, which keeps at most 15 characters. The log entries use
    // GetName(), so a state built as "SixteenCharsLong" writes "SixteenCharsLon:B".
    cLoggingState(const char* name, std::string& log) : cBodyState(name), m_log(log) {}
    void Begin() override { m_log += std::string(GetName()) + ":B "; }
    void End() override { m_log += std::string(GetName()) + ":E "; }
    void Evaluate() override { m_log += std::string(GetName()) + ":V "; }

private:
    // Held by reference, so the string must outlive the state. The tests declare the log before
    // the machine, which makes the machine go first when the scope ends.
    std::string& m_log;
};

// Ends a machine through its own Destroy() where unique_ptr would otherwise use delete, so a
// failed ASSERT still gives the machine back.
struct PlainMachineDeleter
{
    void operator()(cBodyStateMachine* machine) const { machine->Destroy(); }
};
using PlainMachinePtr = std::unique_ptr<cBodyStateMachine, PlainMachineDeleter>;

PlainMachinePtr NewPlainMachine()
{
    return PlainMachinePtr(static_cast<cBodyStateMachine*>(cBodyStateMachine::CreateModel()));
}

// SetCommand takes its record by reference and writes state bits back into it, so the tests keep
// each result in a named variable instead of passing the call directly.
tBodyCommand PlainCommand(uint32_t bits, uint32_t ext = 0, tVect3 turn = nullVect)
{
    tBodyCommand command;
    command.m_nCommand = bits;
    command.m_nExtCommand = ext;
    command.m_vRotation = turn;
    return command;
}

TEST(BodyStateMachine, ANewMachineHoldsNothingAndCountsAsEvaluated)
{
    PlainMachinePtr machine = NewPlainMachine();
    EXPECT_EQ(machine->GetModelPart(), nullptr);
    EXPECT_STREQ(machine->GetCurrentState(), "");
    EXPECT_EQ(machine->IsEvaluated(), 1);
    EXPECT_EQ(machine->IsLoaded(), 0);
    EXPECT_EQ(machine->GetCommand(), 0u);
    EXPECT_EQ(machine->GetStateFlags(), 0u);
    EXPECT_EQ(machine->Create("Anything"), 0) << "a plain machine has no script class";
    EXPECT_STREQ(machine->GetClassType(), "BodyStateMachine");
}

// A second command is dropped when the first has been evaluated, the input and extended bits
// match, and the turn is below the limit. Each case starts from the same first command and shows
// which of these conditions decides.
TEST(BodyStateMachine, RepeatedCommandsAreIgnoredOnlyOnceEvaluatedAndWithoutATurn)
{
    struct tCase
    {
        const char* name;
        tBodyCommand second;
        // Also picks the machine: 1 makes a plain one, which evaluates inside SetCommand, and 0
        // makes a scripted one with no object, which stays unevaluated.
        int evaluatedBefore;
        int taken;
    };
    // The first command is BODYCMD_FORWARD with extended bits 7. The two turn cases place the
    // limit between 0.0031 and 0.00317. BODYCMD_DEAD lies in the state half, which is left out of
    // the comparison, so adding it does not make a new command.
    const tCase cases[] = {
        {"same bits, no turn", PlainCommand(BODYCMD_FORWARD, 7), 1, 0},
        {"same bits, turn just under the limit", PlainCommand(BODYCMD_FORWARD, 7, {0.0031f, 0, 0}), 1, 0},
        {"same bits, turn at the limit", PlainCommand(BODYCMD_FORWARD, 7, {0.00317f, 0, 0}), 1, 1},
        {"other bits", PlainCommand(BODYCMD_BACKWARD, 7), 1, 1},
        {"other extended bits", PlainCommand(BODYCMD_FORWARD, 8), 1, 1},
        {"only the state half differs", PlainCommand(BODYCMD_FORWARD | BODYCMD_DEAD, 7), 1, 0},
        {"same bits before evaluation", PlainCommand(BODYCMD_FORWARD, 7), 0, 1},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without a script object the scripted machine never evaluates.
        PlainMachinePtr machine(static_cast<cBodyStateMachine*>(
            c.evaluatedBefore ? cBodyStateMachine::CreateModel() : cScriptedBodyStateMachine::CreateModel()));
        // The turn gives a nonzero sum to start from, so an ignored second command can be seen to
        // leave it alone and a taken one to add to it.
        tBodyCommand first = PlainCommand(BODYCMD_FORWARD, 7, {1, 2, 3});
        ASSERT_EQ(machine->SetCommand(first), 1);
        ASSERT_EQ(machine->IsEvaluated(), c.evaluatedBefore);
        const uint32_t prev = machine->GetPrevCommand();
        const tVect3 sum = machine->GetRotation();
        // The case table is const and SetCommand may change its argument, so it gets a copy.
        tBodyCommand second = c.second;
        EXPECT_EQ(machine->SetCommand(second), c.taken);
        if (!c.taken)
        {
            EXPECT_EQ(machine->GetPrevCommand(), prev) << "an ignored command changes nothing";
            EXPECT_EQ(machine->GetRotation(), sum);
            continue;
        }
        EXPECT_EQ(machine->GetPrevCommand(), BODYCMD_FORWARD);
        // No state flags were set on this machine, so the stored command is just the input half of
        // what was passed.
        EXPECT_EQ(machine->GetCommand(), c.second.m_nCommand & BODYCMD_INPUT_MASK);
        EXPECT_EQ(machine->GetExtCommand(), c.second.m_nExtCommand);
        // A taken turn is added, not stored in place of the old one: the case at the limit ends
        // with 1.00317, 2, 3.
        EXPECT_EQ(machine->GetRotation(), tVect3(1, 2, 3) + c.second.m_vRotation);
    }
}

TEST(BodyStateMachine, TheStateFlagsWordReplacesTheHighHalfOfTheCallersRecord)
{
    PlainMachinePtr machine = NewPlainMachine();
    machine->SetStateFlags(BODYCMD_ONGROUND | BODYCMD_INWATER);
    // BODYCMD_DEAD and BODYCMD_HURT are the caller's own state bits. They must vanish in favour of
    // the two flags set on the machine, while the input bit BODYCMD_FORWARD stays.
    tBodyCommand command = PlainCommand(BODYCMD_FORWARD | BODYCMD_DEAD | BODYCMD_HURT, 0, {1, 2, 0});
    ASSERT_EQ(machine->SetCommand(command), 1);
    EXPECT_EQ(command.m_nCommand, BODYCMD_FORWARD | BODYCMD_ONGROUND | BODYCMD_INWATER);
    EXPECT_EQ(machine->GetCommand(), command.m_nCommand);

    // Rotations add up until the sum is cleared.
    tBodyCommand turn = PlainCommand(BODYCMD_FORWARD, 0, {0.5f, -4, 1});
    // The bits repeat the previous command, so it is the turn that gets this one taken. The sum
    // becomes 1 + 0.5, 2 - 4 and 0 + 1.
    ASSERT_EQ(machine->SetCommand(turn), 1);
    EXPECT_EQ(machine->GetRotation(), tVect3(1.5f, -2, 1));
    machine->ClearCommand();
    EXPECT_EQ(machine->GetRotation(), nullVect);
    // Clearing drops the state bits from the stored command as well as the input bits.
    EXPECT_EQ(machine->GetCommand(), 0u);
}

TEST(BodyStateMachine, StatesSwitchByExactNameAndAreEvaluatedWhenTheBitsChange)
{
    std::string log;
    PlainMachinePtr machine = NewPlainMachine();
    // The machine is handed raw pointers, and the test does not delete them.
    machine->AddState(new cLoggingState("Idle", log));
    machine->AddState(new cLoggingState("ExactlyFifteen!", log));
    machine->AddState(new cLoggingState("SixteenCharsLong", log));
    // A refused switch calls neither End nor Begin, which is why the expected log below has no
    // trace of it.
    EXPECT_EQ(machine->GotoState("idle"), 0) << "names compare case-sensitively";
    EXPECT_EQ(machine->GotoState("Idle"), 1);
    EXPECT_EQ(machine->GetPrevState(), nullptr);
    EXPECT_EQ(machine->GotoState("ExactlyFifteen!"), 1);
    EXPECT_STREQ(machine->GetCurrentState(), "ExactlyFifteen!");
    EXPECT_STREQ(machine->GetPrevState()->GetName(), "Idle");
    // The stored name lost its last letter but the requested one is compared in full, so the
    // 16-character name no longer matches its own state. The current state stays ExactlyFifteen!.
    EXPECT_EQ(machine->GotoState("SixteenCharsLong"), 0) << "a name is cut to 15 characters";
    EXPECT_EQ(machine->GotoState("SixteenCharsLon"), 1);
    // Going to the state that is already current is a full switch: it ends and begins again, which
    // gives the last two log entries.
    EXPECT_EQ(machine->GotoState("SixteenCharsLon"), 1);
    EXPECT_EQ(log, "Idle:B Idle:E ExactlyFifteen!:B ExactlyFifteen!:E SixteenCharsLon:B SixteenCharsLon:E "
                   "SixteenCharsLon:B ");

    log.clear();
    tBodyCommand forward = PlainCommand(BODYCMD_FORWARD);
    // The input bits go from 0 to BODYCMD_FORWARD, which logs the first V. The turn that follows
    // logs none, and the change of extended bits from 0 to 1 logs the second.
    machine->SetCommand(forward);
    tBodyCommand turnOnly = PlainCommand(BODYCMD_FORWARD, 0, {0, 30, 0});
    EXPECT_EQ(machine->SetCommand(turnOnly), 1);
    EXPECT_EQ(machine->IsEvaluated(), 1) << "a turn alone is evaluated without the state";
    tBodyCommand extended = PlainCommand(BODYCMD_FORWARD, 1);
    machine->SetCommand(extended);
    // Begin() on the machine is passed on to the current state and gives the closing B.
    machine->Begin();
    EXPECT_EQ(log, "SixteenCharsLon:V SixteenCharsLon:V SixteenCharsLon:B ");
}

TEST(BodyStateMachine, AddedStatesWorkOnTheMachinesPart)
{
    std::string log;
    PlainMachinePtr machine = NewPlainMachine();
    auto* state = new cLoggingState("Idle", log);
    machine->AddState(state);
    EXPECT_EQ(state->GetParent(), nullptr);
    cModelPart part;
    machine->SetPart(&part);
    // SetPart also reaches states that were added before the machine had a part.
    EXPECT_EQ(state->GetParent(), &part);
    EXPECT_EQ(machine->GetModelPart(), &part);
}

TEST(BodyStateMachine, MachinesComeFromTheirRecordsAndOnlyMachineRecordsMakeThem)
{
    cBodyStateMachine* plain = CreateBodyStateMachine(cModelReplicator::Find(BODY_STATE_MACHINE_CLASS));
    cBodyStateMachine* scripted =
        CreateBodyStateMachine(cModelReplicator::Find(SCRIPTED_BODY_STATE_MACHINE_CLASS));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(scripted, nullptr);
    EXPECT_FALSE(plain->IsKindOf(MODEL_REPLICATOR(cScriptedBodyStateMachine)));
    EXPECT_NE(dynamic_cast<cScriptedBodyStateMachine*>(scripted), nullptr);
    // IsKindOf by name takes the class name without the leading "c", while className in the record
    // keeps it.
    EXPECT_TRUE(scripted->IsKindOf("BodyStateMachine"));
    EXPECT_STREQ(scripted->GetManager()->className, "cScriptedBodyStateMachine");
    EXPECT_STREQ(scripted->GetManager()->base->className, "cBodyStateMachine");
    EXPECT_STREQ(plain->GetManager()->base->className, "cBaseClass");
    plain->Destroy();
    scripted->Destroy();

    // Capturing starts here so that the text holds just what the two refused calls log.
    test::LogCapture log;
    EXPECT_EQ(CreateBodyStateMachine(nullptr), nullptr);
    EXPECT_EQ(CreateBodyStateMachine(&MODEL_REPLICATOR(cBone)), nullptr);
    EXPECT_NE(log.Text().find("Class Bone is not a body state machine"), std::string::npos);
}

// Seed that makes the next Rand() give value: the generator's step inverted.
uint32_t SeedBefore(uint32_t value)
{
    // An inverse exists because the multiplier 214013 is odd. It is 1 modulo 4, so the starting
    // guess 1 has two correct low bits. Each round doubles them, 4, 8, 16, 32, so four rounds are
    // enough and the fifth changes nothing.
    uint32_t inverse = 1;
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - 214013u * inverse; // Newton's step for the inverse modulo 2^32
    // Solves seed * 214013 + 2531011 = value << 16 for the seed, with unsigned wraparound doing
    // the modulo 2^32. For 16384 the state after the step is 0x40000000, whose bits from 16
    // upwards are 16384 again.
    return (value << 16) * inverse - 2531011u * inverse;
}

TEST(BodyStateMachine, RandomSpansZeroToOneInclusive)
{
    // The generator's seed is global, so it is put back at the end to keep other tests independent
    // of this one.
    const uint32_t saved = GetSrand();
    SetSrand(SeedBefore(0));
    EXPECT_EQ(cBodyStateMachine::Random(), 0.0f);
    SetSrand(SeedBefore(32767));
    // The largest Rand() value gives exactly 1, so the divisor is 32767 and not 32768. Code that
    // scales Random() by a count can therefore get the count itself.
    EXPECT_EQ(cBodyStateMachine::Random(), 1.0f);
    SetSrand(SeedBefore(16384));
    // 16384 / 32767 is about 0.500015, hence the tolerance.
    EXPECT_NEAR(cBodyStateMachine::Random(), 0.5f, 0.0001f);
    SetSrand(saved);
}
} // namespace
