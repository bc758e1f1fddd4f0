// cVMachine: the system instructions (group 0): jumps, stack words, frames and scopes, script
// calls and returns, object positions, object creation and references, strings and states.
#include "quorblet/script_vm.h"

#include "quorblet/class_manager.h"
#include "quorblet/script_address.h"
#include "quorblet/script_class.h"
#include "quorblet/script_object.h"
#include "quorblet/script_state.h"
#include "quorblet/script_strings.h"
#include "script/frame_object.h"
#include "script/instruction_set.h"
#include "script/vm/vm_values.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
// Object reference words: engine object handle, function table word, object index.
constexpr int kReferenceWords = 3;
// Most argument words a call of another object passes.
constexpr uint32_t kMaxCallObjectWords = 64;
} // namespace

// Decodes a class index and a state from the table word, then picks the state's function table or,
// for a negative state, the class's own. Null stands for a class, state or function out of range
// or a missing table. The entry's start is not checked here, so CallVirtual and CallObject pass it
// to FetchValid.
const tScrEntry* cVMachine::FunctionEntry(uint32_t tableWord, uint32_t function) const
{
    const int classIndex = ScrFncTableClass(tableWord);
    if (classIndex < 0 || classIndex >= static_cast<int>(m_classes.size())) return nullptr;
    const cScrClass* scrClass = m_classes[classIndex];
    const int state = ScrFncTableState(tableWord);
    const tScrEntry* table = scrClass->fncEntryTable;
    int count = scrClass->fncEntryCount;
    if (state >= 0)
    {
        if (state >= scrClass->GetStateCount()) return nullptr;
        const cStaClass* stateRecord = (*scrClass->states)[state];
        table = stateRecord->fncEntryTable;
        count = stateRecord->fncEntryCount;
    }
    return table && function < static_cast<uint32_t>(count) ? &table[function] : nullptr;
}

// Runs the one instruction held in m_opcode and m_operand. Operands of most instructions come off
// the data stack, while return addresses, scope marks and saved positions live on the call stack,
// so an instruction that pushes there relies on a later one popping the same words in reverse.
void cVMachine::SysMain()
{
    // The context at entry. Instructions that switch contexts change m_current, so the code after
    // such a switch reads m_current again and not this pointer.
    cState* const state = m_current;
    const int op = m_opcode.op;
    switch (op)
    {
    case SYS_NOP:
    case SYS_NOP_FILLER:
        break;
    case SYS_BREAKPOINT:
        // No debugger to break into: the break is logged and the script goes on.
        Warn("Script breakpoint\n");
        break;
    case SYS_JMP:
    case SYS_JMP_ALT:
    case SYS_JMP_GLOBAL:
        Jump(m_operand);
        break;
    case SYS_JMP_FALSE:
        // The tested word is consumed whether or not the jump is taken.
        if (Pop() == 0) Jump(m_operand);
        break;
    case SYS_JMP_TRUE:
        if (Pop() != 0) Jump(m_operand);
        break;
    case SYS_BREAK:
    case SYS_CONTINUE:
        // The count of call-stack words to drop lies on the data stack. Leaving one block drops
        // its two mark words, the scope count and the data top, without releasing anything; the
        // block's entries stay listed until an outer scope goes back to its own lower count. Too
        // large a count faults and the jump is not taken.
        if (DropCallWords(Pop())) Jump(m_operand);
        break;
    case SYS_PUSH_CLASS:
    case SYS_PUSH_CONST:
        Push(m_operand);
        break;
    case SYS_DROP_WORD:
    case SYS_DISCARD_RESULT:
        Pop();
        break;
    case SYS_PUSH_STRING:
        if (m_operand >= m_strings.size())
            Fault("String constant out of range: %u\n", m_operand);
        else
            Push(m_strings[m_operand]);
        break;
    case SYS_COPY_TO_CALL:
        // The word stays on the data stack too. SYS_COPY_FROM_CALL reads the copy without popping
        // it, so several case tests can use it until SYS_DROP_CALL takes it away.
        CallStack()->Push(DataStack()->Top());
        break;
    case SYS_COPY_FROM_CALL:
        Push(CallStack()->Top());
        break;
    case SYS_DROP_CALL:
        CallStack()->Pop();
        break;
    case SYS_FLOAT_TO_DOUBLE:
    {
        // The low half is pushed first and the high half ends on top: 1.0 has the bits
        // 0x3FF0000000000000, which gives 0 and then 0x3FF00000.
        const uint64_t bits = std::bit_cast<uint64_t>(static_cast<double>(PopFloat()));
        Push(static_cast<uint32_t>(bits));
        Push(static_cast<uint32_t>(bits >> 32));
        break;
    }
    case SYS_PUSH_GLOBAL_STRING:
    case SYS_PUSH_GLOBAL_CONST:
    {
        // The top word is discarded; the one below it is the index added to the operand. The sum
        // is made in 64 bits, so 0xFFFFFFFF plus 1 fails the range check instead of wrapping round
        // to entry 0.
        Pop();
        const uint64_t at = static_cast<uint64_t>(m_operand) + Pop();
        if (at >= m_globalConsts.size())
        {
            Fault("Global constant out of range: %llu\n", static_cast<unsigned long long>(at));
            break;
        }
        const uint32_t word = m_globalConsts[at];
        // For a constant the table word is the value itself. For a string it is an index into
        // m_strings and needs a range check of its own.
        if (op == SYS_PUSH_GLOBAL_CONST)
            Push(word);
        else if (word < m_strings.size())
            Push(m_strings[word]);
        else
            Fault("String constant out of range: %u\n", word);
        break;
    }
    case SYS_ENTER_SCOPE_SAVE_FRAME:
        // The frame position goes below the two mark words, so that SYS_LEAVE_SCOPE_RESTORE_FRAME
        // finds it last.
        CallStack()->Push(state->GetFramePosWord());
        [[fallthrough]];
    case SYS_ENTER_SCOPE:
        // The mark is the number of scope entries, then the data top above it. Calls and returns
        // find both words by this order, counting down from the call stack's top.
        CallStack()->Push(static_cast<uint32_t>(state->m_scope->Count()));
        CallStack()->Push(static_cast<uint32_t>(DataStack()->GetTop()));
        break;
    case SYS_LEAVE_SCOPE:
    case SYS_LEAVE_SCOPE_RESTORE_FRAME:
        // Pops in the reverse order of the mark. With a mark of 5 entries and top 12, the data
        // stack goes back to 12 and the scope list to its first 5 entries.
        DataStack()->SetTop(static_cast<int>(CallStack()->Pop()));
        state->ReleaseScope(static_cast<int>(CallStack()->Pop()));
        if (op == SYS_LEAVE_SCOPE_RESTORE_FRAME) state->SetFramePosWord(CallStack()->Pop());
        break;
    case SYS_PUSH_FRAME:
        CallStack()->Push(state->GetFramePosWord());
        break;
    case SYS_POP_FRAME:
        state->SetFramePosWord(CallStack()->Pop());
        break;
    case SYS_ENTER_FRAME:
    {
        // The base is the data top pushed by the scope around the call. It goes back on the call
        // stack because MoveResults later needs it as the caller's top; when SetFrame fails it is
        // not pushed again.
        const int base = static_cast<int>(CallStack()->Pop());
        if (SetFrame(state, base, m_operand)) CallStack()->Push(static_cast<uint32_t>(base));
        break;
    }
    case SYS_PUSH_RETURN:
        // One past this instruction, while the virtual call pushes its own position: the address
        // names the instruction that does the jump, and the return goes on after it.
        CallStack()->Push(state->m_ip + 1);
        break;
    case SYS_RETURN:
        state->m_ip = CallStack()->Pop();
        break;
    case SYS_RET_DROP:
        // The words above the return address must go first, or one of them would be taken for the
        // address.
        if (!DropCallWords(m_operand)) break;
        state->m_ip = CallStack()->Pop();
        break;
    case SYS_MOVE_RESULTS:
        MoveResults();
        break;
    case SYS_PUSH_OBJECT_POS:
        CallStack()->Push(AddressAt(state->m_objectPos, 0));
        break;
    case SYS_POP_OBJECT_POS:
        SetObjectPos(CallStack()->Pop());
        break;
    case SYS_OBJECT_FROM_LOCAL:
        // The position becomes the place of the local itself, whereas SYS_OBJECT_FROM_REF reads an
        // address out of the local and goes there.
        SetObjectPos(AddressAt(state->m_framePos, OperandOffset(m_operand)));
        break;
    case SYS_OBJECT_FROM_MEMBER:
        SetObjectPos(AddressAt(state->m_objectPos, OperandOffset(m_operand)));
        break;
    case SYS_OBJECT_FROM_REF:
        if (const uint32_t* word = WordAt(state->m_framePos, OperandOffset(m_operand))) SetObjectPos(*word);
        break;
    case SYS_CALL_VIRTUAL_BY_CLASS:
    case SYS_CALL_VIRTUAL:
        CallVirtual(op == SYS_CALL_VIRTUAL_BY_CLASS);
        break;
    case SYS_CALL_CONSTRUCTOR:
    {
        const cScrClass* scrClass = GetClass(static_cast<int>(m_operand));
        // Entry 0 of the class's function table is the constructor, so a class without entries
        // cannot be constructed.
        if (!scrClass || scrClass->fncEntryCount < 1 || !CheckTarget(scrClass->fncEntryTable[0].start))
        {
            Fault("Bad class for construction: %u\n", m_operand);
            break;
        }
        CallStack()->Push(state->m_ip);
        Jump(scrClass->fncEntryTable[0].start);
        break;
    }
    case SYS_RESUME_CREATOR:
        if (SwitchBack() && m_current->m_ip == 1) m_current->m_ip = kScrStopIp;
        break;
    case SYS_RESUME_CREATOR_EXIT:
        SwitchBack();
        // The position to go on from must be saved before the next line overwrites it with the
        // stop value.
        m_leaveIp = m_current->m_ip + 1;
        m_current->m_ip = kScrStopIp;
        m_leave = true;
        break;
    case SYS_NEW_LOCAL:
    case SYS_NEW_MEMBER:
        NewScriptObject(op == SYS_NEW_LOCAL ? state->m_framePos : state->m_objectPos);
        break;
    case SYS_NEW_MANAGED_LOCAL:
    case SYS_NEW_MANAGED_ENGINE_LOCAL:
    case SYS_NEW_MANAGED_MEMBER:
    case SYS_NEW_MANAGED_ENGINE_MEMBER:
        // The choice of base depends on the numbering of the opcodes: both local forms must come
        // before both member forms.
        NewManagedObject(op <= SYS_NEW_MANAGED_ENGINE_LOCAL ? state->m_framePos : state->m_objectPos,
                         op == SYS_NEW_MANAGED_LOCAL || op == SYS_NEW_MANAGED_MEMBER);
        break;
    case SYS_CALL_OBJECT:
        CallObject();
        break;
    case SYS_RETURN_FROM_OBJECT:
        ReturnFromObject();
        break;
    case SYS_NEW_ENGINE_LOCAL:
    case SYS_NEW_ENGINE_MEMBER:
        NewEngineObject(op == SYS_NEW_ENGINE_LOCAL ? state->m_framePos : state->m_objectPos);
        break;
    case SYS_CLEAR_REF_LOCAL:
    case SYS_CLEAR_REF_LOCAL_2:
    case SYS_CLEAR_REF_MEMBER:
    case SYS_CLEAR_REF_MEMBER_2:
    {
        const cVMStackAcc& base = op <= SYS_CLEAR_REF_LOCAL_2 ? state->m_framePos : state->m_objectPos;
        const int slot = PopInt();
        // Words 0 and 2 of the reference, object handle and index, are both looked up before
        // either is written, so a slot running off the end changes nothing. Word 1 keeps its
        // value. The index becomes ~0u, meaning no object.
        uint32_t* object = WordAt(base, slot);
        uint32_t* index = object ? WordAt(base, OperandOffset(static_cast<uint32_t>(slot), 2)) : nullptr;
        if (!index) break;
        *object = 0;
        *index = ~0u;
        RegisterLink(base, OperandOffset(static_cast<uint32_t>(slot), 2));
        break;
    }
    case SYS_CLEAR_REF:
    {
        // This form takes a script address from the data stack and zeroes the whole reference, the
        // index word included.
        const uint32_t cleared[kReferenceWords] = {};
        Write(Pop(), cleared, kReferenceWords);
        break;
    }
    case SYS_REF_INDEX:
    {
        uint32_t index = 0;
        // Word 2 of a reference is its object index. When the read fails nothing is pushed.
        if (Read(ScrAddressAdvance(Pop(), 2), &index, 1)) Push(index);
        break;
    }
    case SYS_SET_REF:
    {
        // The index lies on top with the address below it. An index that names no record leaves
        // the array zeroed, so a null reference is written.
        const int index = PopInt();
        const uint32_t address = Pop();
        uint32_t reference[kReferenceWords] = {};
        const cObjRecord* record = m_manager ? m_manager->GetObjectA(index) : nullptr;
        for (int i = 0; record && i < kReferenceWords; ++i)
            reference[i] = record->ObjectWord(i) ? *record->ObjectWord(i) : 0;
        Write(address, reference, kReferenceWords);
        break;
    }
    case SYS_SET_TARGET:
    {
        cObjRecord* record = m_manager ? m_manager->GetObjectA(PopInt()) : nullptr;
        // A record that was not found sets the target to null, which clears an earlier one.
        if (cBaseClass* self = ObjectOfPosition(state->m_objectPos))
            self->SetTarget(record ? m_manager->TakeObject(record) : nullptr);
        break;
    }
    case SYS_BIND_ENGINE_LOCAL:
    case SYS_BIND_ENGINE_MEMBER:
        BindEngine(op == SYS_BIND_ENGINE_LOCAL ? state->m_framePos : state->m_objectPos);
        break;
    case SYS_FRAME_OBJECT_LOCAL:
        NameFrameObject();
        break;
    case SYS_GOTO_STATE:
        GotoState();
        break;
    case SYS_DECL_STR_LOCAL:
    case SYS_DECL_STR_MEMBER:
        DeclareStrings(op == SYS_DECL_STR_LOCAL ? state->m_framePos : state->m_objectPos, 1);
        break;
    case SYS_DECL_STR_ARRAY_LOCAL:
    case SYS_DECL_STR_ARRAY_MEMBER:
        DeclareStrings(op == SYS_DECL_STR_ARRAY_LOCAL ? state->m_framePos : state->m_objectPos, PopInt());
        break;
    case SYS_TRACE:
        Trace(m_operand);
        break;
    case SYS_FORMAT:
        Format(m_operand);
        break;
    default:
        // Engine calls fill one continuous opcode range, and the offset from its first opcode is
        // the call's number. An opcode outside it is reported from SYS_FIRST_UNIMPLEMENTED on and
        // ignored below that.
        if (op >= SYS_ENG_CALL_FIRST && op <= SYS_ENG_CALL_LAST)
            EngineCall(op - SYS_ENG_CALL_FIRST);
        else if (op >= SYS_FIRST_UNIMPLEMENTED)
            Warn("Unimplemented instruction IP: %i\n", static_cast<int>(state->m_ip));
        break;
    }
}

// Keeps two copies in step, the context's position and the machine's own. An address that does not
// resolve faults and leaves both as they were.
void cVMachine::SetObjectPos(uint32_t address)
{
    cVMStackAcc position;
    const eScrAddressFault fault = ScrAddressPosition(address, position);
    if (fault != SCR_ADDR_OK)
    {
        Fault("Invalid object position 0x%08X: %s\n", address, ScrAddressFaultText(fault));
        return;
    }
    m_current->m_objectPos = position;
    m_objectPos = position;
}

// Lists word k of the base as an object link of the current scope. A base in another memory, such
// as a member of an object kept elsewhere, gets no entry, because scope entries are indexes into
// the current context's data stack.
void cVMachine::RegisterLink(const cVMStackAcc& base, int k)
{
    if (!base.IsNull() && base.stack == DataStack())
        RegisterScope(0, base.AbsoluteIndex(k), SCOPE_OBJECT_LINK);
}

// Zeroes `count` string variables from the operand's offset on and lists those on the own stack
// for release. A count of zero or less does nothing.
void cVMachine::DeclareStrings(const cVMStackAcc& base, int count)
{
    // A count beyond the stack faults before any word is declared, not after a scope entry per word.
    if (count > 0 && !WordAt(base, OperandOffset(m_operand, count - 1))) return;
    // Room for all the entries is made at once, so that a large array does not grow the list step
    // by step.
    if (base.stack == DataStack() && count > 0)
        m_current->m_scope->Reserve(m_current->m_scope->Count() + count);
    for (int i = 0; i < count; ++i)
    {
        const int k = OperandOffset(m_operand, i);
        uint32_t* word = WordAt(base, k);
        if (!word) return;
        *word = 0;
        // Only words of the current context's own stack are released with its scopes.
        if (base.stack == DataStack()) RegisterScope(0, base.AbsoluteIndex(k), SCOPE_STRING_VAR);
        // Registering an entry can stop the script; the remaining words are then left alone.
        if (m_current->m_ip == kScrStopIp) return;
    }
}

bool cVMachine::DropCallWords(uint32_t count)
{
    // GetTop is the index of the last word, so the number of words is one more. With top 4 there
    // are 5 words: dropping 5 leaves -1, the empty stack, and dropping 6 faults.
    if (count > static_cast<uint32_t>(CallStack()->GetTop() + 1))
    {
        Fault("Bad call-stack count: %u\n", count);
        return false;
    }
    CallStack()->SetTop(CallStack()->GetTop() - static_cast<int>(count));
    return true;
}

// A variable's entry names a place and its handle is read there at release. Results copied over
// that place would make the release act on the result's string. Entries from `mark` on whose words
// lie in first..last are therefore changed to hold the handle itself, which has to happen before
// the copy.
void cVMachine::KeepScopeOfOverwrittenWords(int mark, int first, int last)
{
    cList<tScopeEntry>& scope = *m_current->m_scope;
    for (int i = std::max(mark, 0); i < scope.Count(); ++i)
    {
        tScopeEntry& entry = scope[i];
        if (entry.kind != SCOPE_STRING_VAR || entry.index < first || entry.index > last) continue;
        // The variable's string is still released with the scope, by its handle.
        const uint32_t* word = DataStack()->WordIfAttached(entry.index);
        entry = tScopeEntry{word ? *word : 0, entry.index, SCOPE_STRING};
    }
}

// Moves a function's results down to just above the caller's top and returns. The call stack
// holds, from the top: the function's data top and scope count, `m_operand` further words, the
// return address and the caller's top. With caller top 10, saved top 20 and current top 22, words
// 21 and 22 go to 11 and 12, and 12 is pushed.
void cVMachine::MoveResults()
{
    const int64_t saved = static_cast<int>(CallStack()->Pop());
    const int mark = static_cast<int>(CallStack()->Pop());
    if (!DropCallWords(m_operand)) return;
    // The words above the function's saved top are its results. The arithmetic is in 64 bits so
    // that odd values from the call stack reach the checks without overflowing.
    const int64_t count = DataStack()->GetTop() - saved;
    // Without results the return address and the caller's top stay on the call stack.
    if (count <= 0) return;
    m_current->m_ip = CallStack()->Pop();
    const int64_t callerTop = static_cast<int>(CallStack()->Pop());
    if (saved < -1 || callerTop < -1 || callerTop + count + 3 >= kVMStackMaxWords)
    {
        Fault("Bad result frame\n");
        return;
    }
    const int top = DataStack()->GetTop();
    DataStack()->SetTop(static_cast<int>(callerTop + count + 3));
    DataStack()->SetTop(top);
    // Must come before the copy, while the variables' words still hold their own handles.
    KeepScopeOfOverwrittenWords(mark, static_cast<int>(callerTop + 1), static_cast<int>(callerTop + count));
    // Going upward lets the two ranges overlap when results move down: from 12..14 to 11..13, each
    // word is read before it is written over.
    for (int64_t i = 1; i <= count; ++i)
        *DataStack()->GetBase(static_cast<int>(callerTop + i)) =
            *DataStack()->GetBase(static_cast<int>(saved + i));
    // A return into script code finds the mark of the scope around its call below the caller's top.
    const uint32_t back = m_current->m_ip;
    // 2 is the return address CallObject pushes; strings returned that way are handed over by
    // ReturnFromObject, between two contexts.
    if (back != 0 && back != 2 && back < kScrStopIp && CallStack()->GetTop() >= 0)
        HandResultStringsToCaller(*CallStack()->GetBase(CallStack()->GetTop()),
                                  static_cast<int>(callerTop + 1), static_cast<int>(callerTop + count));
    // Takes the place of the top the caller saved, so that leaving the scope around the call keeps
    // the results on the data stack.
    CallStack()->Push(static_cast<uint32_t>(callerTop + count));
}

namespace
{
// The entry from `first` on that releases the string `handle`: its own or a variable's; -1 when none.
int OwnerOfString(const cState& state, int first, uint32_t handle)
{
    const cList<tScopeEntry>& scope = *state.m_scope;
    for (int i = std::max(first, 0); i < scope.Count(); ++i)
    {
        const tScopeEntry& entry = scope[i];
        // A variable's entry holds an index, not a handle, so the handle is read from the
        // context's data stack as it is now.
        const uint32_t* variable = entry.kind == SCOPE_STRING_VAR && state.m_data
                                       ? state.m_data->WordIfAttached(entry.index)
                                       : nullptr;
        if ((entry.kind == SCOPE_STRING && entry.word == handle) || (variable && *variable == handle))
            return i;
    }
    return -1;
}
} // namespace

// Hands over the strings found in words first..last. The owning entry leaves the list of `from`
// and enters that of `to` at `toMark`, which rises by one, so leaving the marked scope no longer
// releases the string and an outer scope does. With one list, mark 3 and the owner at 5, the entry
// moves to 3 and the mark becomes 4.
void cVMachine::MoveResultStrings(cState& from, int fromMark, cState& to, uint32_t& toMark, int first,
                                  int last)
{
    const bool sameScope = &from == &to;
    for (int at = std::max(first, 0); at <= last; ++at)
    {
        const uint32_t* result = to.m_data->WordIfAttached(at);
        // Within one scope list the entries already moved lie below the raised mark.
        const int searchFrom = sameScope ? static_cast<int>(toMark) : fromMark;
        // A zero word is a null string and has no owner. A result without an owner from the mark
        // on is skipped, as its string belongs to something outside the scope being left.
        const int owner = result && *result ? OwnerOfString(from, searchFrom, *result) : -1;
        if (owner < 0) continue;
        // Removing comes first: within one list the insertion lies at or below the owner and would
        // push its index up by one.
        from.m_scope->Remove(owner);
        to.m_scope->Insert(static_cast<int>(toMark++), tScopeEntry{*result, at, SCOPE_STRING});
    }
}

void cVMachine::HandResultStringsToCaller(uint32_t& callerMark, int first, int last)
{
    // Nothing was listed after the mark, so there is no string to move. `callerMark` refers to the
    // word on the call stack, which the move raises in place.
    if (callerMark >= static_cast<uint32_t>(m_current->m_scope->Count())) return;
    MoveResultStrings(*m_current, static_cast<int>(callerMark), *m_current, callerMark, first, last);
}

void cVMachine::KeepCallResultStrings(cState& state, int callTop, int callerTop)
{
    // The words under the call's: the caller's frame position, its scope mark, the results' top.
    if (callTop < 1 || callTop != state.m_call->GetTop()) return;
    uint32_t& mark = *state.m_call->GetBase(callTop - 1);
    const int resultsTop = static_cast<int>(*state.m_call->GetBase(callTop));
    // More than three result words are not taken for a call's results. The difference is made in
    // 64 bits, as either top could be an extreme value.
    if (mark >= static_cast<uint32_t>(state.m_scope->Count()) || int64_t{resultsTop} - callerTop > 3) return;
    MoveResultStrings(state, static_cast<int>(mark), state, mark, callerTop + 1, resultsTop);
}

void cVMachine::TakeCallResultStrings(cState& callee, int calleeMark, int results)
{
    // A callee in the caller's own context left them at the end of the caller's list already.
    if (&callee == m_current || calleeMark >= callee.m_scope->Count()) return;
    // The mark is a local copy at the list's end, so the entries are appended to the caller's
    // current scope and will be released with it.
    uint32_t end = static_cast<uint32_t>(m_current->m_scope->Count());
    MoveResultStrings(callee, calleeMark, *m_current, end, DataStack()->GetTop() - results + 1,
                      DataStack()->GetTop());
    // Releases what the callee still lists from its mark on. It has to follow the move, or the
    // results' strings would go with the rest.
    callee.ReleaseScope(calleeMark);
}

void cVMachine::HandObjectStringsToCaller(cState& callee, uint32_t& callerMark, int results)
{
    const int calleeTop = callee.m_call->GetTop();
    // A mark equal to the count is accepted here, unlike in HandResultStringsToCaller: the entries
    // come from another context's list and can be added at the end.
    if (&callee == m_current || calleeTop < 1 ||
        callerMark > static_cast<uint32_t>(m_current->m_scope->Count()))
        return;
    // The callee's scope count lies one below its data top on its call stack, so this has to run
    // before LeaveFunction takes those words off.
    const int calleeMark = static_cast<int>(*callee.m_call->GetBase(calleeTop - 1));
    MoveResultStrings(callee, calleeMark, *m_current, callerMark, DataStack()->GetTop() - results + 1,
                      DataStack()->GetTop());
}

// Finds the function through a table word and enters it. Normally the word is word 1 of the
// current object, so the object's state decides which function runs; with `byClass` it is made
// from a class index on the data stack with state -1, which picks the class's own table.
void cVMachine::CallVirtual(bool byClass)
{
    cState* state = m_current;
    m_objectPos = state->m_objectPos;
    uint32_t tableWord = 0;
    if (byClass)
    {
        tableWord = ScrFncTableWord(PopInt(), -1);
        CallStack()->Pop();
    }
    else if (const uint32_t* word = WordAt(state->m_objectPos, 1))
        tableWord = *word;
    else
        return;
    const tScrEntry* entry = FunctionEntry(tableWord, m_operand);
    if (!entry || !FetchValid(static_cast<uint32_t>(entry->start)))
    {
        Fault("Bad function for a call: %u\n", m_operand);
        return;
    }
    // The data top saved by the scope around the call becomes the frame's base. It goes back below
    // the return address, the layout MoveResults takes apart.
    const int base = static_cast<int>(CallStack()->Pop());
    if (!SetFrame(state, base, entry->frameWords)) return;
    CallStack()->Push(static_cast<uint32_t>(base));
    CallStack()->Push(state->m_ip);
    // One less than the start, since the step to the next instruction adds the one back.
    state->m_ip = static_cast<uint32_t>(entry->start) - 1;
}

cBaseClass* cVMachine::ObjectOfPosition(const cVMStackAcc& position)
{
    // Word 0 of an object is its engine object's handle. A position that is not attached gives
    // null.
    const uint32_t* word = position.AttachedWord();
    return word ? cBaseClass::FromHandle(*word) : nullptr;
}

void cVMachine::NewScriptObject(const cVMStackAcc& base)
{
    const cScrClass* scrClass = GetClass(static_cast<int>(m_operand));
    const int slot = PopInt();
    if (!scrClass || scrClass->fncEntryCount < 1 ||
        !FetchValid(static_cast<uint32_t>(scrClass->fncEntryTable[0].start)))
    {
        Fault("Bad class for construction: %u\n", m_operand);
        return;
    }
    const uint32_t address = AddressAt(base, slot);
    // Address 0 means the slot does not resolve, so no construction is begun.
    if (!address) return;
    SetObjectPos(address);
    uint32_t* tableWord = WordAt(m_current->m_objectPos, 1);
    if (!tableWord) return;
    *tableWord = ScrFncTableWord(static_cast<int>(m_operand), -1);
    CallStack()->Push(m_current->m_ip);
    m_current->m_ip = static_cast<uint32_t>(scrClass->fncEntryTable[0].start) - 1;
}

void cVMachine::NewEngineObject(const cVMStackAcc& base)
{
    const int slot = PopInt();
    const int import = static_cast<int>(m_operand);
    if (import < 0 || import >= static_cast<int>(cClassManager::m_coreC.size()))
    {
        Fault("Engine class import out of range: %i\n", import);
        return;
    }
    // The slot is checked before the object is created, so that none is made without a place for
    // its handle.
    uint32_t* word = WordAt(base, slot);
    if (!word) return;
    cBaseClass* object = cClassManager::CreateClass(cClassManager::m_coreC[import]);
    if (!object) return;
    // The scope that created it destroys it.
    if (base.stack == DataStack()) RegisterScope(object->GetHandle(), base.AbsoluteIndex(slot), SCOPE_OBJECT);
    *word = object->GetHandle();
    // Word 2 ties the slot to a managed record. The record takes the new object only when it has
    // none yet.
    const uint32_t* index = WordAt(base, OperandOffset(static_cast<uint32_t>(slot), 2));
    cObjRecord* record = index && m_manager ? m_manager->GetObjectA(WordInt(*index)) : nullptr;
    if (record && !record->GetObject()) record->m_object = object->GetHandle();
}

void cVMachine::BindEngine(const cVMStackAcc& base)
{
    uint32_t* word = WordAt(base, OperandOffset(m_operand));
    const uint32_t* index = word ? WordAt(base, OperandOffset(m_operand, 2)) : nullptr;
    cObjRecord* record = index && m_manager ? m_manager->GetObjectA(WordInt(*index)) : nullptr;
    cBaseClass* object = record ? m_manager->TakeObject(record) : nullptr;
    if (!object) return;
    *word = object->GetHandle();
    object->SetObjID(WordInt(*index));
    object->SetAutoUpdate(1);
    object->SetAutoRemove(1);
}

// A plain object in the frame gets an engine object in its word 0, destroyed with the scope, so
// an `object` value of it reads null once the frame is gone.
void cVMachine::NameFrameObject()
{
    if (m_current->m_framePos.IsNull()) return;
    const cVMStackAcc base = m_current->m_framePos.Advanced(OperandOffset(m_operand));
    uint32_t* word = WordAt(base, 0);
    const uint32_t* tableWord = word ? WordAt(base, 1) : nullptr;
    const int classIndex = tableWord ? ScrFncTableClass(*tableWord) : -1;
    cScrClass* scrClass = GetClass(classIndex);
    // The object is tied to the frame's lifetime through a scope entry, so a base outside the
    // current data stack gets none.
    if (!scrClass || base.stack != DataStack()) return;
    auto* object = new cFrameObject(m_current, base, classIndex, scrClass);
    // Without an entry no scope would destroy the object, so it is destroyed here and word 0 keeps
    // its value.
    if (!RegisterScope(object->GetHandle(), base.AbsoluteIndex(), SCOPE_OBJECT))
    {
        object->DestroyClass();
        return;
    }
    *word = object->GetHandle();
}

void cVMachine::GotoState()
{
    const uint32_t* index = WordAt(m_current->m_objectPos, 2);
    cObjRecord* record = index && m_manager ? m_manager->GetObjectA(WordInt(*index)) : nullptr;
    if (!record || !record->m_scrClass) return;
    const cBaseClass* object = record->GetObject();
    const int target = static_cast<int>(m_operand);
    // Going to the state already set does nothing, so that state is neither ended nor begun again.
    // A latent object is left in its state.
    if ((object && object->IsLatent()) || record->m_stateIdx == target) return;
    if (target < -1 || target >= record->m_scrClass->GetStateCount())
    {
        Fault("State out of range: %i\n", target);
        return;
    }
    // Ending and beginning a state can change the machine's context, opcode and object position.
    // They are saved here and put back, so that the script goes on after this instruction.
    cState* state = m_current;
    const uint32_t ip = state->m_ip;
    const cVMStackAcc objectPos = state->m_objectPos;
    const tScrInstruction opcode = m_opcode;
    m_manager->EndOne(record);
    // The state index changes between the two calls: EndOne sees the old state and BeginOne the
    // new one. The table word follows it, so that virtual calls use the new state's functions.
    record->m_stateIdx = target;
    if (uint32_t* tableWord = record->ObjectWord(1)) *tableWord = ScrFncTableWord(record->m_classIdx, target);
    m_manager->BeginOne(record);
    m_current = state;
    m_opcode = opcode;
    m_operand = opcode.operand;
    state->m_ip = ip;
    state->m_objectPos = objectPos;
    m_objectPos = objectPos;
}

void cVMachine::NewManagedObject(const cVMStackAcc& base, bool script)
{
    const int slot = PopInt();
    const char* name = cScrStrings::Get(Pop());
    // All three words are looked up before anything is created, so a slot that does not fit leaves
    // no object behind.
    uint32_t* words[kReferenceWords] = {};
    for (int i = 0; i < kReferenceWords; ++i)
    {
        if (!(words[i] = WordAt(base, OperandOffset(static_cast<uint32_t>(slot), i)))) return;
    }
    int index = static_cast<int>(m_operand);
    // An engine class is named by its place in the import list. One out of range becomes -2, which
    // fails the check below, and the slot then gets a null reference with index ~0u.
    if (!script) index = m_operand < cClassManager::m_coreC.size() ? cClassManager::m_coreC[m_operand] : -2;
    // The class manager runs the construction code while it creates the object.
    cObjRecord* record =
        m_manager && index >= -1 ? m_manager->CreateManaged(index, name, script, 1, nullptr) : nullptr;
    // A reference holds what GetInstance gives: engine object handle, function table word, index.
    const cBaseClass* object = record ? m_manager->TakeObject(record) : nullptr;
    *words[0] = object ? object->GetHandle() : 0;
    *words[1] = record && record->ObjectWord(1) ? *record->ObjectWord(1) : 0;
    *words[2] = record ? static_cast<uint32_t>(record->m_index) : ~0u;
    RegisterLink(base, OperandOffset(static_cast<uint32_t>(slot), 2));
}

// The context of the object whose index is word 2 of the current object position.
cObjRecord* cVMachine::ObjectOfCall()
{
    const uint32_t* index = WordAt(m_current->m_objectPos, 2);
    cObjRecord* record = index && m_manager ? m_manager->GetObjectA(WordInt(*index)) : nullptr;
    // An index that names no record faults here; a missing index word just gives null.
    if (index && !record) Fault("No object for a call: %i\n", WordInt(*index));
    return record;
}

// Calls a function of another object in that object's own context: arguments move from the
// caller's data stack to the callee's, a frame is set there, and the machine switches over.
// ReturnFromObject undoes it.
void cVMachine::CallObject()
{
    m_objectPos = m_current->m_objectPos;
    const uint32_t count = Pop();
    const int size = PopInt();
    cObjRecord* record = ObjectOfCall();
    if (!record) return;
    cState* callee = record->m_state;
    // The table word is read from the callee's object, so its current state decides which function
    // runs.
    const uint32_t* tableWord = WordAt(callee->m_objectPos, 1);
    const tScrEntry* entry = tableWord ? FunctionEntry(*tableWord, m_operand) : nullptr;
    if (!entry || !FetchValid(static_cast<uint32_t>(entry->start)) || count > kMaxCallObjectWords || size < 0)
    {
        Fault("Bad call of an object: function %u, %u words\n", m_operand, count);
        return;
    }
    // The arguments leave the caller's stack, so that the result takes their place.
    uint32_t args[kMaxCallObjectWords];
    PopWords(args, static_cast<int>(count));
    // Saves the callee's object position, frame, scope count and data top in this order; on return
    // they come off in reverse, the position last.
    callee->m_call->Push(AddressAt(callee->m_objectPos, 0));
    callee->m_call->Push(callee->GetFramePosWord());
    callee->m_call->Push(static_cast<uint32_t>(callee->m_scope->Count()));
    callee->m_call->Push(static_cast<uint32_t>(callee->m_data->GetTop()));
    for (uint32_t i = 0; size > 0 && i < count; ++i)
        callee->m_data->Push(args[i]);
    // The top from before the arguments were pushed, so the frame starts below them.
    const int base = static_cast<int>(callee->m_call->Pop());
    if (!SetFrame(callee, base, size)) return;
    SwitchTo(callee);
    callee->m_call->Push(static_cast<uint32_t>(base));
    callee->m_call->Push(2); // returns to the fixed instruction that switches back
    callee->m_ip = static_cast<uint32_t>(entry->start) - 1;
}

void cVMachine::ReturnFromObject()
{
    cObjRecord* record = ObjectOfCall();
    if (!record) return;
    cState* callee = record->m_state;
    if (m_operand > 3)
    {
        Fault("Bad result count: %u\n", m_operand);
        return;
    }
    if (m_operand > 0)
    {
        // The results are the callee's topmost words: with top 7 and two results, words 6 and 7,
        // pushed in that order.
        const int from = callee->m_data->GetTop() - static_cast<int>(m_operand) + 1;
        for (int i = 0; i < static_cast<int>(m_operand); ++i)
        {
            const uint32_t* word = from + i >= 0 ? callee->m_data->WordIfAttached(from + i) : nullptr;
            Push(word ? *word : 0);
        }
        // `a` is the saved object position and `b` the saved data top below it. Raising `b` by the
        // number of results, from 12 to 14 for two, keeps them when the caller's scope is left.
        const uint32_t a = CallStack()->Pop(), b = CallStack()->Pop();
        CallStack()->Push(b + m_operand);
        CallStack()->Push(a);
        // The caller's scope mark lies under its saved top and object position.
        if (CallStack()->GetTop() >= 2)
            HandObjectStringsToCaller(*callee, *CallStack()->GetBase(CallStack()->GetTop() - 2),
                                      static_cast<int>(m_operand));
    }
    // Comes after the results and their strings are taken, as both are found through the words the
    // callee still has.
    LeaveFunction(callee);
    cVMStackAcc position;
    // The first word CallObject saved is the last to come off. The callee's position changes only
    // when the address still resolves.
    if (ScrAddressPosition(callee->m_call->Pop(), position) == SCR_ADDR_OK) callee->m_objectPos = position;
}
