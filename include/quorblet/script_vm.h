// cVMachine: the script virtual machine. It runs compiled script code (8-byte instructions,
// script_instruction.h) in script contexts (cState): each object's script is a coroutine that
// suspends in a latent engine call and is resumed by the class manager when the wait ends.
//
// Words on the stacks are 32 bits and never pointers: strings and engine objects are handles,
// places are address words (script_address.h). Everything an instruction takes from outside (its
// operand, a popped address, an instruction pointer on the call stack) is checked; a bad one is a
// run-time error, logged on channel 31 with the script file and line, that ends the context's run.
// Lookups by name that fail, engine calls on null objects and arithmetic faults are logged and the
// script goes on. No error stops the game.
#pragma once

#include "quorblet/list.h"
#include "quorblet/script_handle.h"
#include "quorblet/script_instruction.h"
#include "quorblet/script_machine.h"
#include "quorblet/script_stack.h"
#include "quorblet/script_state.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class cBaseClass;
class cClassManager;
class cExportKey;
class cFile;
struct cFncHandle;
struct tVarHandle;
struct tPrjStage;
struct tPrjInstance;
class cScrContainer;
struct cObjRecord;
struct cScrClass;
struct tScrEntry;
struct tScrFloatProgram;

// One debug record: global instruction number and source line.
struct _tScrDbgNod
{
    uint16_t key;
    uint16_t line;
};

// A global script function: its entry and what a call needs to know.
struct tScrGlobalFunction
{
    const char* name;
    uint32_t entry; // instruction pointer
    int frameBytes; // frame size in bytes
    int paramCount; // parameter words
    int returnType; // type code
};

// A decoded instruction (vm_fast_path.h): its fast form, the form of its first instruction alone,
// a sub-operation, the instructions it covers, its operands and a jump's target index. A virtual
// call keeps the function it found last for a table word (in b): where its body goes on (body,
// after the opening scope the call takes along when sub is set) and its frame words; entry tables
// live as long as their classes, and those as long as the loaded files. Its target is its own
// index (the return address). A loop's step that jumps back to its test carries a copy of the test
// (its local, constant, relation and exit) and where the loop's body starts, so the test runs
// without first loading the op at the target. A call fused with its scope and argument keeps the
// argument's form (and its local, operation and constant in a, sub and b).
// An arithmetic x (sub) y of two operands that pop nothing, computed in place as an operand of
// the op that holds it.
struct tScrInnerOp
{
    uint8_t sub = 0, floating = 0, kx = 0, ky = 0;
    uint32_t x = 0, y = 0;
};

// An argument a fused call computes from frame words and constants alone: x + y or x - y
// (negate all ones), a plain value being x + 0.
struct tScrCallArgument
{
    uint32_t x = 0, y = 0, negate = 0;
    uint8_t kx = 0, ky = 0;
    // The same value as (frame word `word` & keep) + addend, for a call whose arguments all have
    // that form (a constant keeps nothing of its word).
    uint32_t word = 0, keep = 0, addend = 0;
};

// An element of an array in the frame at a frame word plus a constant: the array's words from frame
// word `first` on (`count` of them), the element the one at index frame word `index` + `offset`.
struct tScrElementAt
{
    uint32_t first = 0, count = 0, index = 0, offset = 0;
};

struct tScrFastOp
{
    uint8_t kind;
    uint8_t sub;    // operation or relation
    uint8_t ka, kb; // where operands a and b are
    uint8_t kd;     // a store's slot kind; a branch: the outcome that jumps
    uint8_t pops;   // operands taken from the data stack
    uint8_t length; // instructions covered
    uint8_t cost;   // instructions the budget counts: those covered and the jumps skipped after them
    uint8_t nextExtra = 0, jumpExtra = 0; // a branch: the jumps skipped on either way
    uint32_t a;
    uint32_t b;
    // Operands of kind INNER and INNER_SECOND: the first and the second inner arithmetic.
    tScrInnerOp inner[2];
    uint32_t d; // a store's slot; an element read's element count
    // An op of a shaped kind (a fused call: its plain arguments): the frame words it touches (0 to
    // reach - 1).
    uint32_t reach = 0;
    // A store into an element: where its index is (an operand, or the second inner arithmetic)
    // and the array's element count.
    uint8_t kIndex = 0;
    uint32_t elementIndex = 0, elementCount = 0;
    uint32_t index;                       // of the first instruction covered
    uint32_t target;                      // a jump's target index; a call's own index
    tScrFastOp* next = nullptr;           // where the run goes on
    tScrFastOp* jump = nullptr;           // a branch's destination
    tScrFastOp* alone = nullptr;          // a fused op's first instruction on its own
    tScrFastOp* body = nullptr;           // a call's function
    const tScrFastOp* argument = nullptr; // a fused call's first argument
    uint8_t arguments = 0;                // and how many follow it one after the other
    // The same arguments when every one is a plain sum or difference (their frame words within
    // the op's reach); null otherwise.
    const tScrCallArgument* plainArguments = nullptr;
    uint8_t wordArguments = 0; // and every one has the word form
    // A fused call on another object: the kind that takes it (OBJECT_FROM_LOCAL: the object at
    // frame word objectWord; OBJECT_FROM_MEMBER: the current object's member at objectWord), or 0.
    uint8_t objectFrom = 0;
    uint8_t savesObject = 0; // a fused call that first saves the object position
    // A shaped int store that goes on to a shaped compare-and-branch (a loop's step and its test)
    // carries a copy of it: its kind, relation, outcome that jumps, operands and both ways on.
    uint8_t testKind = 0, testRelation = 0, testOutcome = 0;
    uint32_t testA = 0, testB = 0;
    tScrFastOp* testNext = nullptr;
    tScrFastOp* testJump = nullptr;
    uint32_t objectWord = 0;
    uint32_t calleeFrameWords = 0;
    // A virtual call's function for the class its object had before (its table word, body, opening
    // scope and frame words): a call whose object alternates between two classes swaps it in
    // instead of looking the function up.
    uint32_t otherTable = 0;
    tScrFastOp* otherBody = nullptr;
    uint8_t otherSub = 0;
    uint32_t otherFrameWords = 0;
    // A call: where its return goes on when the op after it leaves the caller's scope (the return
    // takes that along); null otherwise.
    tScrFastOp* landing = nullptr;
    // A switch's selector copy followed by its case tests: where each selector value from caseFirst
    // on (caseCount of them) goes, and caseDefault for any other.
    tScrFastOp* const* cases = nullptr;
    uint32_t caseFirst = 0, caseCount = 0;
    tScrFastOp* caseDefault = nullptr;
    // An element op (an arithmetic, store or compare-and-branch on frame arrays' elements): the
    // elements its operands of kind ELEMENT_AT read (a, b), the element a store writes, and whether
    // it computes on floats.
    tScrElementAt elements[3];
    uint8_t floating = 0;
    // A store into an element at a computed index: the index's outer operation.
    uint8_t indexSub = 0;
    // A float assignment of frame words and constants computed as one program (vm_float_program.h).
    std::shared_ptr<const tScrFloatProgram> floatProgram;
    // A wait call: its engine member's key, found for the imports of generation keyGeneration, and
    // the parameter words the member takes (-1 when the call buffers cannot take them).
    cExportKey* engineKey = nullptr;
    uint32_t keyGeneration = 0;
    int engineWords = -1;
};

template <bool Counted, bool Flat> class cScrRunLoop;

class cVMachine : public cVMInterface
{
public:
    cVMachine(int dataStackSize, int callStackSize);
    ~cVMachine() override;
    cVMachine(const cVMachine&) = delete;
    cVMachine& operator=(const cVMachine&) = delete;

    // --- program tables (filled by the project loader; tests fill them by hand) ---
    // Adds a file's code; its file index, or -1 when the machine holds kScrMaxFiles files.
    int AddFile(const char* name, const tScrInstruction* code, int count);
    // Takes ownership of the class record; its class index.
    int AddClass(cScrClass* scrClass);
    // A string constant; its index in the string table.
    int AddString(const char* text);
    int AddGlobalFunction(const tScrGlobalFunction& function);
    void AddGlobalConst(uint32_t word) { m_globalConsts.push_back(word); }
    // Debug records in ascending key order.
    void SetDebugRecords(std::vector<_tScrDbgNod> records) { m_debug = std::move(records); }
    // Where the source file of the instructions changes, for debuggers: the global instruction
    // number in the low half, the file's index in GetRealFileNames in the high half.
    const std::vector<uint32_t>& GetDebugFileTable() const { return m_debugFiles; }
    // Drops every loaded file, class, string and function.
    void UnloadAll();
    // 1 when the project of this path is loaded already (names compare as ProjectName gives them).
    int TestForDuplicates(const char* path) const;
    // Records a loaded project under its name.
    void AddLoadedProject(const char* path);
    // The name a project is known by: the path cut at its last "." (not a leading one), upper-cased,
    // with "/" for "\"; a path without an extension is taken unchanged.
    static std::string ProjectName(const char* path);
    // Name of a type code: a value type, "obsolete", or the name of a script class (flag 0) or of
    // an engine class import (flag set); "obsolete" for an index that names no class.
    const char* ConvertTypeToString(int type, int flag) const;

    // --- cVMInterface ---
    int GetClassID(const char* name) override;
    int GetClassCount() const override { return static_cast<int>(m_classes.size()); }
    cScrClass* GetClass(int classIndex) const override;
    int IsBasedOn(int classIndex, const char* name, int& engineBase) override;
    int SearchVar(const char* name, cScrClass* scrClass, int& classIndex) override;
    int GetCodeLen(int file) const override;
    bool IsResumePoint(uint32_t ip) const override;
    int ExecuteDirect(int ip, int frameWords, cState* state, int resume, int reserved) override;
    // ExecuteDirect for a run whose waits are refused with `waitRefusal`, or allowed when it is null.
    int RunDirect(int ip, int frameWords, cState* state, int resume, const char* waitRefusal);
    int ConstructClass(int ip, cState* state) override;
    void ResumeWait(cState* state, uint32_t ip) override;
    void SetClassManager(cClassManager* manager) override { m_manager = manager; }
    void SetGlobals(cScrContainer* globals) override { m_globals = globals; }
    cClassManager* GetClassManager() const { return m_manager; }
    cScrContainer* GetGlobals() const { return m_globals; }

    // --- execution ---
    // Runs the current context from ip: 1 when it stopped, 0 when it suspended in a latent call.
    int ExecuteFrom(uint32_t ip);
    // Calls a global script function with up to 10 argument words; its result goes to the return
    // value words. 0 when the function is unknown, takes more than 10 words, ends in a run-time
    // error or suspends.
    int CallScriptGlobal(int function, const uint32_t* args, int count);
    int Execute(const char* name, const uint32_t* args, int count);
    int GetFunctionIndex(const char* name) const;
    // Writes the trace kept in parameter buffer 1 (format in word 2, count arguments after it, at
    // most 7) to the "INSCRIPT" channel; SysTrace fills the buffer.
    void VMTrace(int count);
    const uint32_t* GetReturnValue() const { return m_return; }
    int GetLastReturnType() const { return m_lastReturnType; }
    cState* GetState() const { return m_current; }
    cState* GetMachineState() const { return m_machineState; }

    // --- debug information ---
    // Sets the current file and line for the current instruction pointer; 0 when none matches.
    int FindDebugInfo();
    const char* GetCurFile() const { return m_curFile.c_str(); }
    // The names of the loaded files, in file-index order.
    std::vector<std::string> GetFileNames() const;
    int GetCurLine() const { return m_curLine; }
    // "Script file: %s on line %i" when the position is known.
    void OutPutCurrentDebug();

    // --- compiled projects (vm_project_load.cpp, vm_project_link.cpp, vm_handles.cpp) ---
    // Loads a project by name: name + ".xsc", checked whole, linked, its instances created.
    // Loading accumulates until UnloadAll; a project already loaded gives 1 at once. A bad project
    // gives 0 with a logged reason and leaves the machine as it was.
    int SmartLoadPrj(const char* name, unsigned flags);
    int SmartLoadPrj(cFile* file, unsigned flags);
    int DumbLoadPrj(cFile* file, unsigned flags, const char* name);
    // The same from bytes in memory; name may be null.
    int LoadProjectBytes(const uint8_t* data, size_t size, unsigned flags, const char* name);
    const std::vector<std::string>& GetProjectNames() const { return m_projects; }
    // A global instance created while m_infoInstances was set: the container (by handle, so a
    // removed one reads as null) and its source file's index in GetRealFileNames (-1 when its
    // project named no path for it).
    struct tInstanceInfo
    {
        tScrHandle container;
        int realFile;
    };
    // Source paths of the loaded projects (kept while m_infoInstances is set), and the instances.
    const std::vector<std::string>& GetRealFileNames() const { return m_realFiles; }
    const std::vector<tInstanceInfo>& GetCreatedInstances() const { return m_createdInstances; }
    // Non-zero: loads keep their projects' source paths and list the global instances they create.
    static int m_infoInstances;
    int GetFileCount() const { return static_cast<int>(m_files.size()); }
    int GetStringCount() const { return static_cast<int>(m_strings.size()); }
    // Lookups of a member by name for engine code: the class, its script bases, then the engine
    // classes it extends. Null when absent; the caller owns a new handle.
    cFncHandle* GetFncHandle(int classIndex, const char* name, cFncHandle* handle);
    tVarHandle* GetVarHandle(int classIndex, const char* name);
    // Sets the return words and type after an engine-side call (at most 3 words).
    void SetResults(const uint32_t* words, int count, int type);
    // A call run to its end leaves the strings its result words hold in the state's scope list
    // from the mark pushed before it; engine code that reads the result hands them here. The
    // return area owns them until the next result with strings of its own replaces them (engine
    // code that keeps a returned string longer copies its text).
    void KeepResultStrings(cState& state, int mark);
    // The machine's copy of a name, valid until UnloadAll.
    const char* Intern(const std::string& name);
    static constexpr unsigned kLoadFlags = 0x7DFE;

    static int m_traceScript;
    float m_tolerance = 0.0001f;
    // Most instructions one run (with the runs nested in it) may execute before it is ended as a
    // run-time error; 0: no limit.
    // A guard for untrusted code (the fuzz target); games run without it.
    int64_t m_stepLimit = 0;

private:
    struct tFile
    {
        std::string name;
        std::vector<tScrInstruction> code;
        std::vector<tScrFastOp> fast = {};            // decoded when the file first runs
        std::vector<tScrFastOp> alone = {};           // each instruction's own form (for fused ops)
        std::vector<tScrFastOp*> cases = {};          // the switches' jump tables, one after the other
        std::vector<tScrCallArgument> arguments = {}; // the fused calls' plain arguments, likewise
    };

    // Group handlers.
    void SysMain();
    void MatMain();
    void BinMain();
    void AssMain();
    void SltMain();
    void FncMain();
    void ExtCall();

    // --- context switching (vm_run.cpp) and suspension (vm_engine_call.h) ---
    void SwitchTo(cState* state);
    bool SwitchBack();
    // Saves the context's positions and resume point and stops its run; onOwnObject: its object
    // position is the object it rests on already.
    void Suspend(cState* state, bool onOwnObject = false);
    // Enters a function frame above the base popped from the call stack.
    void EnterFunction(cState* state, int frameWords, uint32_t returnIp);
    // F := word base + 1 of the data stack, top := base + frameWords; a bad frame is a fault.
    bool SetFrame(cState* state, int64_t base, int64_t frameWords);
    // Pops the caller's data top, scope mark and frame position pushed before a call.
    void LeaveFunction(cState* state);
    void PopResults(cState* state, int type);

    // --- checks and errors (vm_machine.cpp) ---
    // Logs a run-time error with the source position and ends the current context's run.
    void Fault(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Logs a run-time error with the source position; the script goes on.
    void Warn(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogWithPosition(const char* format, va_list args);
    // A jump target the program holds; reports and stops otherwise.
    bool CheckTarget(uint32_t ip);
    void Jump(uint32_t ip)
    {
        // The run loop adds one after every instruction.
        if (CheckTarget(ip)) m_current->m_ip = ip - 1;
    }
    bool FetchValid(uint32_t ip) const
    {
        const size_t file = static_cast<size_t>(ScrIpFile(ip));
        return file < m_files.size() && static_cast<size_t>(ScrIpIndex(ip)) < m_files[file].code.size();
    }
    // Decodes a file's code into its fast forms (vm_decode.cpp).
    void Decode(int file);
    // Counts a run open while it lives.
    struct tRunNesting
    {
        int& runs;
        explicit tRunNesting(int& count) : runs(++count) {}
        ~tRunNesting() { --runs; }
        tRunNesting(const tRunNesting&) = delete;
        tRunNesting& operator=(const tRunNesting&) = delete;
    };
    // A run's first instruction pointer, its flags cleared.
    void StartRun(uint32_t ip);
    // Runs the current context on from its instruction pointer: 1 when it stopped, 0 when it
    // suspended in a latent call.
    int RunOn();
    // Whether a resume at a valid resume point (vm_resume.cpp) may enter the run loop at once: no
    // budget, room for one more run.
    bool CanResumeInLoop() const;
    // Runs the current context from such a resume point: ExecuteFrom without its general checks.
    int ResumeInLoop(uint32_t ip);
    // After a run on a context switched to when depth contexts were suspended: false when the run
    // suspended (switched back from it), else true with every context the run left switched back.
    bool SwitchBackAfter(bool stopped, size_t depth);
    // The resume of a suspended context (whose stacks exist) at ip, in the run loop at once when
    // inLoop (CanResumeInLoop at a valid ip).
    int RunResumed(cState* state, uint32_t ip, const char* waitRefusal, bool inLoop);
    // A resume's steps around `run` (the run from the resume point): the switch to the context, a
    // fault state of its own, and the switch back; RunResumed's result.
    template <class Run> int ResumeWith(cState* state, const char* waitRefusal, Run&& run);
    // After a resumed run that stopped: its call left, the object position back on a fault.
    [[gnu::noinline]] int FinishResumed(cState* state, bool faulted);
    // Runs `run` (true: the run stopped; false: it suspended) with a fault state of its own and
    // waits refused with `waitRefusal` (allowed when null); `faulted` receives its fault.
    template <class Run> bool RunApart(const char* waitRefusal, bool& faulted, Run&& run)
    {
        const bool outerFaulted = std::exchange(m_faulted, false);
        const char* outerRefusal = std::exchange(m_waitRefusal, waitRefusal);
        const bool stopped = run() != 0;
        m_waitRefusal = outerRefusal;
        faulted = std::exchange(m_faulted, outerFaulted);
        return stopped;
    }
    // Runs the current context inside the file of ip (vm_run.cpp) until it leaves the file or the
    // context changes; false when the run suspended. Counted: each instruction spends the budget.
    // Flat: both stacks of the context keep their words in one array.
    template <bool Counted, bool Flat> bool RunInFile(uint32_t ip, int64_t& steps);
    // The run loop's words and its handlers (vm_run_loop.h).
    template <bool Counted, bool Flat> friend class cScrRunLoop;
    // Points a virtual call's fast form (file fileBits, count instructions) at the function the
    // table word at `table` names when it names another one than the form holds; false when there
    // is nothing to change or the loop cannot enter that function (vm_run.cpp).
    bool CacheCallee(tScrFastOp& call, const uint32_t* table, uint32_t fileBits, uint32_t count);
    // Runs a store form whose slot the run loop cannot reach; false when it faulted.
    bool StoreChecked(const tScrFastOp& op);
    // Runs one instruction through its group handler and moves on; false when the run suspended.
    bool Step(const tScrInstruction& instruction);
    // What ends every step: a stack that refused to grow faults, and the run moves on.
    void FinishStep();

    // --- stack words of the current context ---
    cVMStack* DataStack() const { return m_current->m_data; }
    cVMStack* CallStack() const { return m_current->m_call; }
    uint32_t Pop() { return DataStack()->Pop(); }
    void Push(uint32_t word) { DataStack()->Push(word); }
    int PopInt() { return static_cast<int>(Pop()); }
    float PopFloat();
    void PushFloat(float value);
    void PopWords(uint32_t* words, int count);
    // Pops count words without reading them (a hostile count costs no more than the stack holds).
    void DropWords(int count);
    void PushWords(const uint32_t* words, int count);

    // --- addresses ---
    // The address word of word k after a position; null (and a fault) when it cannot be named.
    uint32_t AddressAt(const cVMStackAcc& position, int k);
    bool Read(uint32_t address, uint32_t* words, int count);
    bool Write(uint32_t address, const uint32_t* words, int count);
    // Word k after a position of any stack; null (and a fault) when it is not attached.
    uint32_t* WordAt(const cVMStackAcc& position, int k);

    // --- values (vm_arith.cpp) ---
    // a op b for a variant; the result words go to out; returns their number.
    int Compute(int family, int variant, const uint32_t* a, const uint32_t* b, uint32_t* out);
    int Compare(int relation, int variant, const uint32_t* a, const uint32_t* b);
    int IntDivide(int a, int b, bool remainder);

    // --- strings ---
    bool RegisterScope(uint32_t word, int index, int kind);
    uint32_t NewStringResult(const char* text);

    // --- system instructions (vm_system.cpp) ---
    // The entry of a function in the table a function table word names (class, state); null
    // when it names none.
    const tScrEntry* FunctionEntry(uint32_t tableWord, uint32_t function) const;
    void SetObjectPos(uint32_t address);
    void RegisterLink(const cVMStackAcc& base, int k);
    void DeclareStrings(const cVMStackAcc& base, int count);
    void MoveResults();
    // String variables of the callee's scope (from mark) in words first .. last, which results are
    // about to overwrite, are released by the handle they hold instead of by their word.
    void KeepScopeOfOverwrittenWords(int mark, int first, int last);
    // Strings that the scope around a call (its mark at `callerMark`) owns and that result words
    // first .. last hold: they move below that mark, to live as long as the caller's words.
    void HandResultStringsToCaller(uint32_t& callerMark, int first, int last);
    // The same for the last `results` words of the current data stack, which a call of an object
    // running in its own context handed back: its strings move from its scope into the caller's.
    void HandObjectStringsToCaller(cState& callee, uint32_t& callerMark, int results);
    // The mover for them all: the strings that `from`'s scope entries from fromMark on own and that data
    // words first .. last of `to` hold move into the scope list of `to` at toMark, raising it.
    void MoveResultStrings(cState& from, int fromMark, cState& to, uint32_t& toMark, int first, int last);
    // A call the engine or a by-name call made, run to its end with its results above callerTop:
    // the strings of its scope they hold move below the mark under the call's words at callTop,
    // so that leaving the function leaves them for whoever made the call.
    void KeepCallResultStrings(cState& state, int callTop, int callerTop);
    // After a by-name call into another context: the strings the callee left from calleeMark on
    // for its last `results` words go to the current scope, released with the scope of the call.
    void TakeCallResultStrings(cState& callee, int calleeMark, int results);
    // Lowers the call stack by count words; a count beyond it is a fault.
    bool DropCallWords(uint32_t count);
    void CallVirtual(bool byClass);
    void NewScriptObject(const cVMStackAcc& base);
    void NewEngineObject(const cVMStackAcc& base);
    void NewManagedObject(const cVMStackAcc& base, bool script);
    cObjRecord* ObjectOfCall();
    void CallObject();
    void ReturnFromObject();
    void BindEngine(const cVMStackAcc& base);
    void NameFrameObject();
    void GotoState();
    cBaseClass* ObjectOfPosition(const cVMStackAcc& position);

    // --- slots (vm_slots.cpp) ---
    uint32_t SlotAddress(int single);
    void PushValue(uint32_t address, int variant);
    void PushStackValue(const cVMStackAcc& position, int k, int variant);
    void PushConverted(const uint32_t* words, int variant);
    uint32_t EngineMemberAddress(cBaseClass* object, uint32_t wordOffset);
    uint32_t ObjectVariables(cBaseClass* object, int k);
    uint32_t ReferencedObject(uint32_t referenceAddress);
    const char* OperandName();
    // A run-time error of a lookup by name: logged with the name and position, and a 0 pushed.
    void DoRTMError(const char* format, const char* name);
    int GetRTMPointer();
    void PushByName(int op);
    void CallByName();

    // --- engine calls and output (vm_engine.cpp; the calls on the running object inline in
    // vm_engine_call.h) ---
    // The key of the popped class import index and the operand; null when either is out of range.
    cExportKey* GetClassReference();
    // Pops the key's parameter words, calls it and pushes its result (0 words for a failed call).
    void CallKey(cExportKey* key, cBaseClass* object, bool member, uint32_t* buffer);
    // Pops the key's parameter words into the buffer (from word 1 on); false when they do not fit
    // it (nothing is kept then).
    bool PopParameters(const cExportKey* key, uint32_t* buffer);
    static bool KeyFits(const cExportKey* key);
    // Calls the key with the parameters in the buffer and pushes its result, as CallKey.
    void InvokeKey(cExportKey* key, cBaseClass* object, bool member, bool fits, uint32_t* buffer);
    // Logs an engine call that could not be made (no function, no object, an object of another
    // class).
    void ReportInvalidCall();
    // Pushes the words an engine call of that result type promises (its result words, zeros for
    // a call that failed).
    void PushCallResult(int type, const uint32_t* result);
    // A latent member of the running object (its handle word `self`) with its parameters in the
    // buffer (the object keeps its position); a wait it began suspends the run: `owner`'s when
    // the object is known to be that context's own, else its record's.
    void CallOnSelf(cExportKey* key, const uint32_t* self, bool fits, uint32_t* buffer,
                    cState* owner = nullptr);
    // A decoded wait call's key and parameter words (op.engineWords), found again after the
    // project's engine imports changed.
    static void FindWaitKey(tScrFastOp& op);
    uint32_t* CallBuffer(int second) { return second ? m_params2 : m_params1; }
    // Engine call instructions 40 .. 49 (form 0 .. 9).
    void EngineCall(int form);
    // Suspends the object's own context when the call started a wait.
    void AbortLatentScript(cBaseClass* object);
    // After a member call of the running script that left its object waiting: suspends the
    // object's context (`owner` when known, else its record's), or refuses the wait in a run that
    // may not wait; true when it suspended.
    bool SuspendForWait(cBaseClass* object, cState* owner = nullptr);
    // SuspendForWait's rare cases: null (a fault) in a run that may not wait, else the context of
    // the object's record (null without one).
    cState* WaitingContext(cBaseClass* object);
    // Output of `count` pushed words (the format first); a count beyond 8 drops them.
    void Trace(uint32_t count);
    void Format(uint32_t count);
    std::string FormatWords(const uint32_t* words, int count);

    cClassManager* m_manager = nullptr;
    cScrContainer* m_globals = nullptr;

    cState* m_machineState;
    cState* m_current;
    std::vector<cState*> m_suspended;
    tScrInstruction m_opcode;
    uint32_t m_operand = 0;
    cVMStackAcc m_objectPos;

    uint32_t m_params1[10] = {};
    uint32_t m_params2[10] = {};
    uint32_t m_return[3] = {};
    std::vector<uint32_t> m_resultStrings; // strings of the return area (KeepResultStrings)
    int m_lastReturnType = SCR_TYPE_VOID;
    bool m_leave = false;
    uint32_t m_leaveIp = kScrStopIp;
    bool m_faulted = false; // a run-time error ended a run since the flag was last cleared
    // Runs open inside one another (construction code that creates objects runs its own): past
    // kMaxNestedRuns a run is a run-time error, not a native stack overflow.
    static constexpr int kMaxNestedRuns = 64;
    int m_nestedRuns = 0;
    // Instructions spent by the outermost run and every run nested in it (see m_stepLimit).
    int64_t m_steps = 0;
    bool m_suspendedRun = false;
    // Why the innermost run may not end in a wait (its caller waits for its result and nothing
    // would resume it), as the start of the fault line; null when it may.
    const char* m_waitRefusal = nullptr;
    uint32_t m_rtmAddress = 0; // the variable a lookup by name found, and its type
    int m_rtmType = 0;

    std::vector<tFile> m_files;
    int m_totalCode = 0;
    std::vector<uint32_t> m_strings; // constant string handles by index
    std::vector<uint32_t> m_globalConsts;
    // Names hash as views, so that lookups by a C string allocate nothing.
    struct tNameHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    using tNameIndex = std::unordered_map<std::string, int, tNameHash, std::equal_to<>>;

    std::vector<cScrClass*> m_classes;
    tNameIndex m_classIds;
    tNameIndex m_functionIds;
    std::vector<tScrGlobalFunction> m_functions;
    std::vector<_tScrDbgNod> m_debug;
    std::vector<uint32_t> m_debugFiles;
    std::string m_curFile;
    int m_curLine = 0;

    // --- compiled projects ---
    // Adds a checked, relocated project to the tables; nothing here can fail.
    void CommitProject(tPrjStage& stage, const char* name);
    // Completes links of the staged code and of the classes from firstClass on.
    void Relink(tPrjStage& stage, int firstFile, int firstClass);
    void LinkCoreEntries(int firstClass);
    void CreateContainers(const tPrjStage& stage);
    void SetInstanceValues(cScrContainer* container, const tPrjStage& stage, const tPrjInstance& instance);
    // The index in m_realFiles of a file of the project loaded last; -1 when it has no path there.
    int RealFileOf(int file) const;
    void ForgetProjects();

    std::vector<std::string> m_projects;     // normalised names of the loaded projects
    std::unordered_set<std::string> m_names; // interned class, function and state names
    std::vector<std::string> m_realFiles;
    int m_realFileBase = -1; // where the last project's paths start in m_realFiles; -1: it had none
    std::vector<tInstanceInfo> m_createdInstances;
};

extern cVMachine* g_pVM;
