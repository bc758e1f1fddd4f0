// The class manager's side of running scripts, against a recording stand-in for the machine: what
// it asks the machine to run, with which words, and when.
#include "script_test_classes.h"

#include "quorblet/script_class.h"
#include "quorblet/script_machine.h"
#include "quorblet/script_state.h"
#include "quorblet/script_types.h"
#include "support/test_support.h"

#include <cstdlib>

#include <bit>
#include <string>
#include <vector>

namespace test
{
namespace
{
// Checks what the class manager asks of the script machine by putting a recording substitute in
// its place. The manager creates objects through ConstructClass and starts or resumes scripts
// through ExecuteDirect; the substitute makes a bare engine object for the one and notes a line of
// text for the other, while engine functions leave their traces in g_calls. Tests compare the two
// records to see whether script or engine code ran. The substitute must outlive the objects and be
// detached before the base fixture is torn down. The last two tests run start-up and module
// removal in child processes.
constexpr int kUpdateStart = 1 << 22 | 10;
// Valid instruction indices in file 1 are therefore 0 to 99, and 100 is the first one out of
// range.
constexpr int kCodeLength = 100;

// One script class, named like the engine class it extends, with an Update of its own and a
// state "Lit". Its construction code makes the engine object; runs are recorded, not executed.
class cRecordingMachine : public cVMInterface
{
public:
    cRecordingMachine()
    {
        m_class = cScrClass::Create("cTestLamp", "cTestLamp", 1, CORE_FUNCTION_COUNT);
        // Five words, so a new object's data top, which is the index of its last word, is 4.
        m_class->varSize = 5 * 4;
        m_class->flags = 1;
        m_class->extendsEngine = 1;
        m_class->fncEntryTable[0] = tScrEntry{1 << 22 | 1, 0, 0};
        // An address packs the file number above bit 22 and the instruction index below it: file
        // 1, index 10. The 2 comes back as the frame words in the recorded "10 call 2".
        m_class->coreTable[CORE_UPDATE] = tScrEntry{kUpdateStart, 2, 0};
        // The state gets no core entries, which lets a test see what an update does when the
        // current state has none.
        m_class->AddState(cStaClass::Create("Lit", nullptr, 0, CORE_FUNCTION_COUNT));
    }
    ~cRecordingMachine() override
    {
        cScrClass::Destroy(m_class);
        ++s_destroyed;
    }
    // Static, because the start-up test has to see the count after the machine itself is gone.
    static int s_destroyed;

    // The null test comes first because building a std::string from a null pointer is undefined.
    int GetClassID(const char* name) override { return name && std::string(name) == m_class->name ? 0 : -1; }
    int GetClassCount() const override { return 1; }
    cScrClass* GetClass(int classIndex) const override { return classIndex == 0 ? m_class : nullptr; }
    int IsBasedOn(int, const char*, int& engineBase) override
    {
        engineBase = -1;
        return 0;
    }
    int SearchVar(const char*, cScrClass*, int&) override { return -1; }
    int GetCodeLen(int file) const override { return file == 1 ? kCodeLength : 0; }
    // Records the request and then leaves the stacks as a finished call would, so that the manager
    // can go on. Index 10 with two frame words becomes "10 call 2"; a resumed script at 20 becomes
    // "20 resume".
    int ExecuteDirect(int ip, int frameWords, cState* state, int resume, int) override
    {
        // Read before the unwinding below: once the top is set back, the argument is no longer the
        // top word.
        const uint32_t argument = state->m_data->Top();
        runs.push_back(std::to_string(ip & kScrIpIndexMask) +
                       (resume ? " resume" : " call " + std::to_string(frameWords)));
        // A resumed script gets no new call frame here, so popping in that case would take words
        // that belong to something else.
        if (!resume)
        {
            lastArgument = argument;
            // What the machine unwinds after a call: the saved top, scope count and frame.
            state->m_data->SetTop(static_cast<int>(state->m_call->Pop()));
            state->m_call->Pop();
            state->m_call->Pop();
        }
        return 1;
    }
    // Stores the new object's handle in the first word of the script object, where the manager
    // finds it. The engine object is not destroyed by this class, so the tests delete it.
    int ConstructClass(int, cState* state) override
    {
        // The cast gives both branches of the conditional a common type, as two unrelated pointer
        // types would not compile.
        cBaseClass* object = makeContainers ? static_cast<cBaseClass*>(new cScrContainer) : new cTestLamp;
        *state->m_objectPos.Address() = object->GetHandle();
        return 1;
    }
    void SetClassManager(cClassManager*) override {}
    void SetGlobals(cScrContainer*) override {}

    cScrClass* m_class;
    std::vector<std::string> runs;
    uint32_t lastArgument = 0;
    // Switches the kind of engine object for constructions from then on; objects already made keep
    // theirs.
    bool makeContainers = false;
};

int cRecordingMachine::s_destroyed = 0;

class ScriptMachineSeam : public ScriptWorld
{
protected:
    // The machine made by the base fixture is deleted before its pointer is replaced, since
    // nothing here would hold it afterwards.
    void SetUp() override
    {
        ScriptWorld::SetUp();
        delete g_pClassManager->GetVM();
        g_pClassManager->SetVM(&m_machine);
    }
    // Objects go first, while the machine and its class still exist. The pointer is then cleared
    // because m_machine is a member of the fixture and must not be deleted as a heap object.
    void TearDown() override
    {
        g_pClassManager->RemoveAllObjects(1);
        g_pClassManager->SetVM(nullptr);
        ScriptWorld::TearDown();
    }
    cObjRecord* Record(int index) { return g_pClassManager->GetObjectA(index); }
    // The machine suspended the script at a latent call that continues at resumeIndex.
    void Suspend(cObjRecord* record, int resumeIndex)
    {
        cState* state = record->m_state;
        state->m_savedObjectPos = state->m_objectPos;
        state->m_savedFramePos = state->m_framePos;
        state->m_resume = resumeIndex < 0 ? kScrStopIp : static_cast<uint32_t>(1 << 22 | resumeIndex);
    }

    cRecordingMachine m_machine;
};

TEST_F(ScriptMachineSeam, AScriptClassNamedLikeAnEngineClassIsCreatedAsTheScriptClass)
{
    ASSERT_EQ(Make("cTestLamp"), 0);
    cObjRecord* record = Record(0);
    EXPECT_EQ(record->m_scrClass, m_machine.m_class);
    EXPECT_EQ(record->m_classIdx, 0);
    EXPECT_EQ(record->m_state->m_data->GetTop(), 4);
    // Word 1 combines the class index with the state index, -1 standing for no state; word 2 is
    // the object's slot.
    EXPECT_EQ(*record->ObjectWord(1), ScrFncTableWord(0, -1));
    EXPECT_EQ(*record->ObjectWord(2), 0u);
    cBaseClass* object = g_pClassManager->TakeObject(record);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetObjID(), 0);
    EXPECT_EQ(object->GetClassID(), 0);
    delete object;
}

// The script class has an Update but no Draw. The update shows up only in the machine's record and
// the draw only in g_calls, so neither side runs twice.
TEST_F(ScriptMachineSeam, ScriptUpdateRunsWithTheFrameTimeAndEngineDrawStandsInForAMissingScriptDraw)
{
    Make("cTestLamp");
    g_pClassManager->UpdateAll(0.25f);
    g_pClassManager->DrawAll();
    ASSERT_EQ(m_machine.runs, std::vector<std::string>{"10 call 2"});
    EXPECT_EQ(m_machine.lastArgument, std::bit_cast<uint32_t>(0.25f));
    EXPECT_EQ(g_calls, "D0 ");
    EXPECT_EQ(Record(0)->m_state->m_call->GetTop(), 0) << "only the construction mark is left";
    delete Record(0)->GetObject();
}

TEST_F(ScriptMachineSeam, AnEndedWaitResumesTheScriptOrRunsUpdateWhenThereIsNothingToResume)
{
    Make("cTestLamp");
    Make("cTestLamp");
    // Both wait 0.1 seconds. After the first step of 0.05 nothing may run; the second ends both
    // waits, and the two resume addresses then lead to different outcomes.
    for (int i : {0, 1})
        g_pClassManager->TakeObject(Record(i))->Pause(0.1f);
    Suspend(Record(0), 20);
    Suspend(Record(1), -1);
    g_pClassManager->UpdateAll(0.05f);
    EXPECT_TRUE(m_machine.runs.empty());
    g_pClassManager->UpdateAll(0.05f);
    EXPECT_EQ(m_machine.runs, (std::vector<std::string>{"20 resume", "10 call 2"}));

    // A resume point beyond the loaded code is not resumed.
    g_pClassManager->TakeObject(Record(0))->Pause(0);
    // Index 100 is one past the last instruction, the nearest value that has to be rejected.
    Suspend(Record(0), kCodeLength);
    m_machine.runs.clear();
    g_pClassManager->UpdateOne(0, 0.05f);
    EXPECT_TRUE(m_machine.runs.empty());
    for (int i : {0, 1})
        delete Record(i)->GetObject();
}

TEST_F(ScriptMachineSeam, AScriptClassContainerIsANamedSavedObjectOfTheTable)
{
    Make("cTestLamp");
    // Set after the first Make, so slot 0 holds a lamp and only the object created next is a
    // container.
    m_machine.makeContainers = true;
    cScrContainer* box = g_pClassManager->CreateContainer("cTestLamp", "box");
    ASSERT_NE(box, nullptr);
    cObjRecord* record = g_pClassManager->GetObjectA("box");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record, box->GetScr());
    EXPECT_EQ(record->m_index, 1);
    EXPECT_EQ(box->GetObjID(), 1);
    EXPECT_EQ(*record->ObjectWord(2), 1u);
    EXPECT_EQ(record->m_flags & OBJ_SAVED, OBJ_SAVED);
    g_pClassManager->UpdateAll(0.5f);
    EXPECT_EQ(m_machine.runs, (std::vector<std::string>{"10 call 2", "10 call 2"}));

    // Removal empties the slot, frees the name and cuts the container's link to its record, but
    // the C++ object stays alive, so GetScr can still be asked.
    g_pClassManager->RemoveAllContainers();
    EXPECT_EQ(g_pClassManager->GetObjectA(1), nullptr);
    EXPECT_EQ(g_pClassManager->GetObjectA("box"), nullptr);
    EXPECT_EQ(box->GetScr(), nullptr);
    delete box; // this machine's construction code leaves the engine object to the test
    delete Record(0)->GetObject();
}

// A waiting object refuses the switch with 0 and keeps its state; ending the wait with LatentKill
// makes the same call succeed.
TEST_F(ScriptMachineSeam, StatesSwitchOnlyOutsideWaits)
{
    Make("cTestLamp");
    EXPECT_STREQ(g_pClassManager->GetCurrentStateName(0), "Default State");
    EXPECT_EQ(g_pClassManager->GetStateID(0, "Lit"), 0);
    // An unknown name gives -2, which stays distinct from the -1 that stands for no current state.
    EXPECT_EQ(g_pClassManager->GetStateID(0, "Dark"), -2);
    cBaseClass* object = g_pClassManager->TakeObject(Record(0));
    object->Pause(-1);
    EXPECT_EQ(g_pClassManager->SetState(0, "Lit"), 0);
    object->LatentKill();
    EXPECT_EQ(g_pClassManager->SetState(0, "Lit"), 1);
    EXPECT_EQ(g_pClassManager->GetCurrentState(0), 0);
    EXPECT_STREQ(g_pClassManager->GetCurrentStateName(0), "Lit");
    EXPECT_EQ(*Record(0)->ObjectWord(1), ScrFncTableWord(0, 0));
    // The literal 0 picks the overload taking a state index. The class has one state, so index 1
    // is refused.
    EXPECT_EQ(g_pClassManager->SetState(0, 0), 1);
    EXPECT_EQ(g_pClassManager->SetState(0, 1), 0);

    // The state has no Update of its own: the engine's runs.
    g_pClassManager->UpdateAll(0.1f);
    EXPECT_EQ(g_calls, "U0 ");
    // Leaves the state: the index returns to -1, and word 1 of the object must follow it.
    g_pClassManager->ForceReturn(0);
    EXPECT_EQ(g_pClassManager->GetCurrentState(0), -1);
    EXPECT_EQ(*Record(0)->ObjectWord(1), ScrFncTableWord(0, -1));
    delete object;
}

TEST_F(ScriptMachineSeam, TheExportedGetInstanceWritesWordByWordThroughTheAddressScheme)
{
    Make("cTestLamp");
    const cExportKey* key = (*cClassManager::m_stFnc)[0];
    ASSERT_STREQ(key->m_name, "GetInstance");
    EXPECT_EQ(key->m_call.GetArgWords(), 3);

    // The reference lies in words 15 .. 17 of another context's data stack: across two blocks.
    cState* caller = cState::Create(0, 256, 256, 4, 1);
    // A second stack filled with a marker value shows whether a write that crosses the block
    // boundary strays into another context.
    cState* neighbour = cState::Create(0, 256, 256, 4, 1);
    caller->m_data->SetTop(40);
    neighbour->m_data->SetTop(40);
    // The top is the index of the last word, so a top of 40 means 41 words and the loop includes
    // 40.
    for (int i = 0; i <= 40; ++i)
        *neighbour->m_data->GetBase(i) = 0xABCD;
    // A script object's class id is its script class index: the filter 0 names class 0.
    const uint32_t words[] = {0, ScrStackAddress(caller, 15), 0};
    uint32_t result[3];
    EXPECT_EQ(key->m_call.Invoke(nullptr, words, result), 0);
    cBaseClass* object = Record(0)->GetObject();
    EXPECT_EQ(*caller->m_data->GetBase(15), object->GetHandle());
    EXPECT_EQ(*caller->m_data->GetBase(16), ScrFncTableWord(0, -1));
    EXPECT_EQ(*caller->m_data->GetBase(17), 0u);
    for (int i = 0; i <= 40; ++i)
        EXPECT_EQ(*neighbour->m_data->GetBase(i), 0xABCDu) << "word " << i << " of another stack";

    // A stale address writes nothing and is reported.
    const uint32_t stale[] = {0, ScrStackAddress(neighbour, 0), 0};
    cState::Destroy(neighbour);
    LogCapture log;
    EXPECT_EQ(key->m_call.Invoke(nullptr, stale, result), 0);
    EXPECT_NE(log.Text().find("Invalid script address"), std::string::npos);
    cState::Destroy(caller);
    delete object;
}

// Start-up and shut-down end the registry, so they run in a child process of their own.
TEST(ScriptStartUp, InitScriptBuildsTheWorldAndTheShutdownListTearsItAllDown)
{
    auto run = []
    {
        // The death test matches its pattern against stderr only, so the shutdown text printed to
        // stdout has to be redirected.
        test::StdoutToStderr();
        // Returns null for any other pair of stack sizes, so that wrong sizes reach the parent as
        // a failed start.
        cVMInterface::m_create = [](int dataStack, int callStack) -> cVMInterface*
        { return dataStack == 128 && callStack == 128 ? new cRecordingMachine : nullptr; };
        const int destroyedBefore = cRecordingMachine::s_destroyed;
        InitScript();
        const bool started = g_pClassManager && g_pClassManager->GetVM() && cExportKey::s_allocator &&
                             std::string(g_pClassManager->GetGlobals()->GetName()) == "Globals" &&
                             cBaseClass::m_replicator.exportInf && cTestLamp::m_replicator.exportInf;
        cDebugSystem::CallShutdownFunctions();
        // Everything that start-up set must be cleared again, and the machine must be destroyed
        // exactly once.
        const bool stopped = !g_pClassManager && cRecordingMachine::s_destroyed == destroyedBefore + 1 &&
                             !cExportKey::s_allocator && !cBaseClass::m_replicator.exportInf &&
                             cClassManager::GetReplicatorCount() == 0;
        // Checks made in the child are not seen by the parent, so the outcome travels as the exit
        // code: 0 only if both halves held.
        std::exit(started && stopped ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "call 'DoneScript'");
}

TEST(ScriptStartUp, RemovingAModuleTakesItsObjectsContainersAndClasses)
{
    auto run = []
    {
        test::StdoutToStderr();
        ScripterRestart();
        cExportInf* lamp = cTestLamp::m_replicator.exportInf;
        lamp->m_flags |= 1;
        g_pClassManager->CreateInstance("cTestLamp", "porch", 0, nullptr);
        g_pClassManager->GetGlobals()->CreateAndAdd("cScrContainer", "north");
        // Read before the removal, which needs the number as its argument.
        const int module = cTestLamp::m_replicator.moduleID;
        cClassManager::RemoveModuleReplicators(module);
        const bool removed = !g_pClassManager->GetObjectA(0) && !g_pClassManager->GetObjectA("porch") &&
                             !cClassManager::GetReplicator(cTestLamp::m_replicator.index) &&
                             !cTestLamp::m_replicator.exportInf;
        // The library's own classes and containers belong to another module.
        const bool kept =
            cClassManager::GetReplicator(cScrContainer::m_replicator.index) == &cScrContainer::m_replicator &&
            cScrContainer::m_replicator.exportInf && g_pClassManager->GetGlobals()->GetElement("north");
        // Freed registry slots are reused smallest first.
        static cClassReplicator again = cTestCrate::m_replicator;
        const bool reused = cClassManager::AddReplicator(&again) == cTestLamp::m_replicator.index;
        std::exit(removed && kept && reused ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}
} // namespace
} // namespace test
