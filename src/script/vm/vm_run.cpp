// cVMachine: the run loop, calls on behalf of engine code, context switches and suspension.
#include "quorblet/script_vm.h"

#include "quorblet/script_address.h"
#include "quorblet/script_state.h"
#include "quorblet/script_strings.h"
#include "script/vm/vm_fast_path.h"

#include <bit>

float cVMachine::PopFloat()
{
    return std::bit_cast<float>(Pop());
}

void cVMachine::PushFloat(float value)
{
    Push(std::bit_cast<uint32_t>(value));
}

void cVMachine::PopWords(uint32_t* words, int count)
{
    for (int i = count - 1; i >= 0; --i)
        words[i] = Pop();
}

void cVMachine::PushWords(const uint32_t* words, int count)
{
    for (int i = 0; i < count; ++i)
        Push(words[i]);
}

uint32_t cVMachine::AddressAt(const cVMStackAcc& position, int k)
{
    const tScrAddress address = position.IsNull()
                                    ? kNullAddress
                                    : ScrStackAddress(position.stack->GetOwner(), position.AbsoluteIndex(k));
    if (address == kNullAddress) Fault("Stack word out of range: %i\n", k);
    return address;
}

uint32_t* cVMachine::WordAt(const cVMStackAcc& position, int k)
{
    uint32_t* word = position.IsNull() ? nullptr : position.stack->WordIfAttached(position.AbsoluteIndex(k));
    if (!word) Fault("Stack word out of range: %i\n", k);
    return word;
}

bool cVMachine::Read(uint32_t address, uint32_t* words, int count)
{
    const eScrAddressFault fault = ScrAddressRead(address, words, count * 4);
    if (fault == SCR_ADDR_OK) return true;
    Fault("Invalid script address 0x%08X: %s\n", address, ScrAddressFaultText(fault));
    return false;
}

bool cVMachine::Write(uint32_t address, const uint32_t* words, int count)
{
    const eScrAddressFault fault = ScrAddressWrite(address, words, count * 4);
    if (fault == SCR_ADDR_OK) return true;
    Fault("Invalid script address 0x%08X: %s\n", address, ScrAddressFaultText(fault));
    return false;
}

void cVMachine::RegisterScope(uint32_t word, int index, int kind)
{
    // More values to release than a stack has words: a script that never leaves its scope.
    if (m_current->m_scope->Count() >= kVMStackMaxWords)
    {
        Fault("Scope list overflow\n");
        return;
    }
    m_current->m_scope->Add(tScopeEntry{word, index, kind});
}

uint32_t cVMachine::NewStringResult(const char* text)
{
    const uint32_t handle = cScrStrings::Store(text);
    // Freed with the scope that receives it.
    RegisterScope(handle, D()->GetTop() + 1, SCOPE_STRING);
    Push(handle);
    return handle;
}

void cVMachine::SwitchTo(cState* state)
{
    m_suspended.push_back(m_current);
    m_current = state;
    m_objectPos = state->m_objectPos;
}

bool cVMachine::SwitchBack()
{
    if (m_suspended.empty())
    {
        Warn("No context to switch back to\n");
        return false;
    }
    m_current = m_suspended.back();
    m_suspended.pop_back();
    m_objectPos = m_current->m_objectPos;
    return true;
}

void cVMachine::Suspend(cState* state)
{
    state->m_savedObjectPos = state->m_objectPos;
    state->m_savedFramePos = state->m_framePos;
    state->m_resume = state->m_ip + 1;
    state->m_objectPos = state->FirstDataWord();
    state->m_ip = kScrStopIp;
}

bool cVMachine::SetFrame(cState* state, int64_t base, int64_t frameWords)
{
    if (base < -1 || frameWords < 0 || base + frameWords >= kVMStackMaxWords)
    {
        Fault("Bad frame: base %lld, %lld words\n", static_cast<long long>(base),
              static_cast<long long>(frameWords));
        return false;
    }
    state->m_framePos = cVMStackAcc::AtIndex(state->m_data, static_cast<int>(base + 1));
    state->m_data->SetTop(static_cast<int>(base + frameWords));
    return true;
}

void cVMachine::EnterFunction(cState* state, int frameWords, uint32_t returnIp)
{
    const int base = static_cast<int>(state->m_call->Pop());
    SetFrame(state, base, frameWords);
    state->m_call->Push(static_cast<uint32_t>(base));
    state->m_call->Push(returnIp);
}

void cVMachine::LeaveFunction(cState* state)
{
    state->m_data->SetTop(static_cast<int>(state->m_call->Pop()));
    state->ReleaseScope(static_cast<int>(state->m_call->Pop()));
    state->SetFramePosWord(state->m_call->Pop());
}

void cVMachine::PopResults(cState* state, int type)
{
    m_lastReturnType = type;
    const int words = ScrTypeWords(type);
    for (int i = words - 1; i >= 0; --i)
        m_return[i] = state->m_data->Pop();
}

int cVMachine::ExecuteFrom(uint32_t ip)
{
    if (!FetchValid(ip)) return 1;
    m_leave = false;
    m_suspendedRun = false;
    m_current->m_ip = ip;
    cVMStack::m_stackOvf = 0;
    int64_t steps = 0;
    do
    {
        if (m_stepLimit && ++steps > m_stepLimit)
        {
            Fault("Instruction budget spent\n");
            break;
        }
        // The current context may have changed during the previous instruction.
        const uint32_t at = m_current->m_ip;
        const size_t file = static_cast<size_t>(ScrIpFile(at));
        const size_t index = static_cast<size_t>(ScrIpIndex(at));
        if (file >= m_files.size() || index >= m_files[file].code.size())
        {
            Fault("Instruction pointer outside the program: 0x%08X\n", at);
            break;
        }
        const tScrInstruction& instruction = m_files[file].code[index];
        // The hot instructions run in place; the rest through their group handler.
        if (!FastStep(instruction))
        {
            m_opcode = instruction;
            m_operand = m_opcode.operand;
            switch (m_opcode.group)
            {
            case SCR_GROUP_SYS:
                SysMain();
                break;
            case SCR_GROUP_MAT:
                MatMain();
                break;
            case SCR_GROUP_BIN:
                BinMain();
                break;
            case SCR_GROUP_ASS:
                AssMain();
                break;
            case SCR_GROUP_SLT:
                SltMain();
                break;
            case SCR_GROUP_FNC:
                FncMain();
                break;
            case SCR_GROUP_EXT:
                ExtCall();
                if (m_suspendedRun) return 0;
                break;
            default:
                m_current->m_ip = kScrStopIp;
                break;
            }
        }
        // A stack that refused to grow (runaway recursion) ends the run.
        if (cVMStack::m_stackOvf)
        {
            cVMStack::m_stackOvf = 0;
            Fault("Script stack overflow\n");
        }
        ++m_current->m_ip;
    } while (m_current->m_ip < kScrStopIp);
    if (m_leave) m_current->m_ip = m_leaveIp;
    return 1;
}

int cVMachine::ExecuteDirect(int ip, int frameWords, cState* state, int resume, int)
{
    if (!state || !state->m_data || !state->m_call) return 1;
    const size_t depth = m_suspended.size();
    const int callTop = state->m_call->GetTop();
    SwitchTo(state);
    if (!resume) EnterFunction(state, frameWords, 0);
    if (!ExecuteFrom(static_cast<uint32_t>(ip)))
    {
        SwitchBack();
        return 0;
    }
    // A run that ended in a run-time error did not switch back by itself.
    while (m_suspended.size() > depth)
        SwitchBack();
    // A fresh call knows where its frame words lie even after a run-time error.
    if (!resume && state->m_call->GetTop() != callTop) state->m_call->SetTop(callTop);
    LeaveFunction(state);
    return 1;
}

int cVMachine::ConstructClass(int ip, cState* state)
{
    if (!state || !state->m_data || !state->m_call) return 0;
    const size_t depth = m_suspended.size();
    const uint32_t stateIp = state->m_ip;
    const cVMStackAcc objectPos = m_objectPos;
    SwitchTo(state);
    if (!ExecuteFrom(static_cast<uint32_t>(ip)))
    {
        SwitchBack();
        return 0;
    }
    while (m_suspended.size() > depth)
        SwitchBack();
    state->m_ip = stateIp;
    m_objectPos = objectPos;
    return 1;
}

int cVMachine::CallScriptGlobal(int function, const uint32_t* args, int count)
{
    if (function < 0 || function >= static_cast<int>(m_functions.size())) return 0;
    const tScrGlobalFunction& called = m_functions[function];
    if (called.paramCount > 10 || count < called.paramCount) return 0;
    cState* state = m_current;
    const int callTop = state->m_call->GetTop();
    state->m_call->Push(state->GetFramePosWord());
    state->m_call->Push(static_cast<uint32_t>(state->m_scope->Count()));
    state->m_call->Push(static_cast<uint32_t>(state->m_data->GetTop()));
    for (int i = 0; i < called.paramCount; ++i)
        state->m_data->Push(args[i]);
    EnterFunction(state, 1 + (called.frameBytes >> 2), kScrStopIp);
    const size_t depth = m_suspended.size();
    ExecuteFrom(called.entry);
    while (m_suspended.size() > depth)
        SwitchBack();
    if (state->m_call->GetTop() != callTop + 3) state->m_call->SetTop(callTop + 3);
    LeaveFunction(state);
    PopResults(state, called.returnType);
    return 1;
}

int cVMachine::Execute(const char* name, const uint32_t* args, int count)
{
    const int function = GetFunctionIndex(name);
    return function >= 0 ? CallScriptGlobal(function, args, count) : 0;
}
