// cVMachine: the slot instructions (group 4): addresses and values of locals, members, engine
// members and statics, through pointers and references, and lookups by name. Every place is an
// address word resolved through the checked path.
#include "quorblet/script_vm.h"

#include "quorblet/class_manager.h"
#include "quorblet/scr_container.h"
#include "quorblet/script_address.h"
#include "quorblet/script_class.h"
#include "quorblet/script_export.h"
#include "quorblet/script_object.h"
#include "quorblet/script_state.h"
#include "quorblet/script_strings.h"
#include "script/instruction_set.h"
#include "script/vm/vm_values.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace
{
// Value families: first number and whether the family has vector members.
struct tFamily
{
    int first;
    // When false, the variants above SCR_VAR_STR push nothing for this family.
    bool vectors;
};

// An opcode belongs to a family when its distance from first lies between 0 and SCR_VAR_VECT3, and
// that distance is the variant. SltMain searches the rows in order and takes the first match, so
// the families' ranges must not overlap.
const tFamily kFamilies[] = {
    {SLT_ENG_MEMBER, true}, {SLT_MEMBER, true},           {SLT_LOCAL, true},
    {SLT_LOCAL_2, true},    {SLT_STATIC, false},          {SLT_LOCAL_PTR, true},
    {SLT_MEMBER_PTR, true}, {SLT_OBJ_MEMBER, false},      {SLT_OBJ_ENG_MEMBER, true},
    {SLT_PTR_OFFSET, true}, {SLT_STACK_PTR_OFFSET, true},
};
} // namespace

// The operand indexes m_strings, and the entry found there is looked up in cScrStrings. A bad
// index and a failed lookup both fault and return null, so callers must leave without using the
// name.
const char* cVMachine::OperandName()
{
    const char* name = m_operand < m_strings.size() ? cScrStrings::Get(m_strings[m_operand]) : nullptr;
    if (!name) Fault("Name out of range: %u\n", m_operand);
    return name;
}

// Pushes one zero word in place of the missing result, so the script runs on with the stack depth
// it expects. The format must take exactly one string.
void cVMachine::DoRTMError(const char* format, const char* name)
{
    Warn(format, name);
    Push(0);
}

uint32_t cVMachine::EngineMemberAddress(cBaseClass* object, uint32_t wordOffset)
{
    if (!object)
    {
        Fault("Null engine object\n");
        return kNullAddress;
    }
    // The limit is in bytes and the offset in words, so the limit is divided instead of
    // multiplying the offset first. A word offset of 0x40000000 times 4 would wrap to 0 and pass
    // as the start of the object.
    const tScrAddress address = wordOffset <= kAddressMaxEngineOffset / 4
                                    ? ScrEngineAddress(object, static_cast<int>(wordOffset * 4))
                                    : kNullAddress;
    if (!address) Fault("Engine member out of range: %u\n", wordOffset);
    return address;
}

// Word k of the script variables of the object that owns the engine object.
uint32_t cVMachine::ObjectVariables(cBaseClass* object, int k)
{
    cObjRecord* record = object && m_manager ? m_manager->GetObjectA(object->GetObjID()) : nullptr;
    if (!record)
    {
        Fault("No script object for the reference\n");
        return kNullAddress;
    }
    return AddressAt(record->m_basePos, k);
}

// The engine object a reference names: word 0 at the reference's address.
uint32_t cVMachine::ReferencedObject(uint32_t referenceAddress)
{
    uint32_t handle = 0;
    // A failed read gives 0, the same result as a reference that holds 0.
    return Read(referenceAddress, &handle, 1) ? handle : 0;
}

uint32_t cVMachine::SlotAddress(int single)
{
    cState* state = m_current;
    // The stack cases use k, the operand turned into an offset, while the engine member and static
    // cases use the raw unsigned operand. A return of kNullAddress tells SltMain to push nothing.
    const int k = OperandOffset(m_operand);
    switch (single)
    {
    case SLT_ADDR_ENG_MEMBER:
        return EngineMemberAddress(ObjectOfPosition(state->m_objectPos), m_operand);
    case SLT_ADDR_LOCAL:
        return AddressAt(state->m_framePos, k);
    case SLT_ADDR_MEMBER:
        return AddressAt(state->m_objectPos, k);
    case SLT_ADDR_STATIC:
    {
        // The operand is not the static's own number but an index into this import table. With
        // entries 7, 4, 9, operand 2 resolves static 9.
        const std::vector<int>& statics = cClassManager::m_coreV;
        const tScrAddress address = m_operand < statics.size() ? ScrStaticAddress(statics[m_operand], 0) : 0;
        if (!address) Fault("Static variable import out of range: %u\n", m_operand);
        return address;
    }
    default:
        return kNullAddress;
    }
}

void cVMachine::PushValue(uint32_t address, int variant)
{
    uint32_t words[3] = {};
    // Nothing is pushed when the read fails. The buffer holds three words, the most a variant may
    // ask for.
    if (Read(address, words, VariantWords(variant))) PushConverted(words, variant);
}

// Collects all words before pushing, so a vector whose last word is out of reach leaves the stack
// untouched instead of half filled.
void cVMachine::PushStackValue(const cVMStackAcc& position, int k, int variant)
{
    uint32_t words[3];
    const int count = VariantWords(variant);
    for (int i = 0; i < count; ++i)
    {
        // Holds the sum at INT_MAX, since a signed overflow would be undefined. With k at INT_MAX
        // and i at 1, the index stays INT_MAX.
        const uint32_t* word = WordAt(position, k > INT_MAX - i ? INT_MAX : k + i);
        if (!word) return;
        words[i] = *word;
    }
    PushConverted(words, variant);
}

void cVMachine::PushConverted(const uint32_t* words, int variant)
{
    // In the two converting variants the first type is the one pushed and the second the one
    // stored: SCR_VAR_FLOAT_INT turns a stored integer 3 into 3.0. The other variants push their
    // words unchanged.
    if (variant == SCR_VAR_FLOAT_INT)
        PushFloat(static_cast<float>(WordInt(words[0])));
    else if (variant == SCR_VAR_INT_FLOAT)
        Push(static_cast<uint32_t>(TruncToInt(WordFloat(words[0]))));
    else
        PushWords(words, VariantWords(variant));
}

// Tries the value families first and reaches the switch on single opcodes only when none matches.
// Failures push nothing here, except for lookups by name that go through DoRTMError.
void cVMachine::SltMain()
{
    cState* state = m_current;
    const int op = m_opcode.op;
    const int k = OperandOffset(m_operand);
    for (const tFamily& family : kFamilies)
    {
        const int variant = op - family.first;
        if (variant < 0 || variant > SCR_VAR_VECT3) continue;
        // Returns instead of trying the next row, so an opcode in one of these gaps can never
        // reach the switch below. No operand has been popped yet.
        if (variant == 5 || variant == 6 || (!family.vectors && variant > SCR_VAR_STR)) return;
        // Words of a stack position are read in place: checked against the attached blocks.
        if (family.first == SLT_LOCAL || family.first == SLT_LOCAL_2 || family.first == SLT_MEMBER)
        {
            PushStackValue(family.first == SLT_MEMBER ? state->m_objectPos : state->m_framePos, k, variant);
            return;
        }
        uint32_t address = kNullAddress;
        switch (family.first)
        {
        case SLT_ENG_MEMBER:
            address = SlotAddress(SLT_ADDR_ENG_MEMBER);
            break;
        case SLT_STATIC:
            address = SlotAddress(SLT_ADDR_STATIC);
            break;
        case SLT_LOCAL_PTR:
        case SLT_MEMBER_PTR:
        {
            // The word at k is itself an address, and the value is read from where it points. k
            // only selects the pointer variable and is not added to the address it holds.
            const uint32_t* held =
                WordAt(family.first == SLT_LOCAL_PTR ? state->m_framePos : state->m_objectPos, k);
            address = held ? *held : kNullAddress;
            if (!held) return;
            break;
        }
        case SLT_OBJ_MEMBER:
            // The popped word is the address of a reference, not a handle. The path runs from that
            // address to the handle, the engine object, its script record and finally word k of
            // the record's variables.
            address = ObjectVariables(cBaseClass::FromHandle(ReferencedObject(Pop())), k);
            break;
        case SLT_OBJ_ENG_MEMBER:
            address = EngineMemberAddress(cBaseClass::FromHandle(ReferencedObject(Pop())), m_operand);
            break;
        default: // pointer plus offset
            address = ScrAddressAdvance(Pop(), k);
            break;
        }
        // Resolving the address may have stopped the script, and then nothing is read or pushed.
        if (state->m_ip != kScrStopIp) PushValue(address, variant);
        return;
    }
    switch (op)
    {
    case SLT_ADDR_ENG_MEMBER:
    case SLT_ADDR_LOCAL:
    case SLT_ADDR_MEMBER:
    case SLT_ADDR_STATIC:
        if (const uint32_t address = SlotAddress(op)) Push(address);
        break;
    case SLT_LOCAL_WORD:
    case SLT_MEMBER_WORD:
        if (const uint32_t* word = WordAt(op == SLT_LOCAL_WORD ? state->m_framePos : state->m_objectPos, k))
            Push(*word);
        break;
    case SLT_ADDR_LOCAL_OBJECT:
    case SLT_ADDR_MEMBER_OBJECT:
        // Here the slot holds the object's handle directly, without the extra read through a
        // reference address. k selects the slot, and the result is the address of word 0 of that
        // object's variables.
        if (const uint32_t* word =
                WordAt(op == SLT_ADDR_LOCAL_OBJECT ? state->m_framePos : state->m_objectPos, k))
        {
            if (const uint32_t address = ObjectVariables(cBaseClass::FromHandle(*word), 0)) Push(address);
        }
        break;
    case SLT_ADDR_PTR_OFFSET:
    case SLT_ADDR_STACK_PTR_OFFSET:
        Push(ScrAddressAdvance(Pop(), k));
        break;
    case SLT_ADDR_OBJ_ENG_MEMBER:
        if (const uint32_t address =
                EngineMemberAddress(cBaseClass::FromHandle(ReferencedObject(Pop())), m_operand))
            Push(address);
        break;
    case SLT_ADDR_OBJ_MEMBER:
        if (const uint32_t address = ObjectVariables(cBaseClass::FromHandle(ReferencedObject(Pop())), k))
            Push(address);
        break;
    case SLT_ADDR_ELEMENT:
    case SLT_ELEMENT:
    {
        // The array's address is on top, the index below it; the operand is the element count.
        const uint32_t array = Pop();
        const int index = PopInt();
        // The sign is tested before the cast to unsigned. With an operand of 4 the indexes 0 to 3
        // pass, and with 0 none does. Both operands are already off the stack when this faults.
        if (index < 0 || static_cast<uint32_t>(index) >= m_operand)
        {
            Fault("Array index out of range: %i of %u\n", index, m_operand);
            break;
        }
        const uint32_t address = ScrAddressAdvance(array, index);
        if (op == SLT_ADDR_ELEMENT)
            Push(address);
        else
            PushValue(address, SCR_VAR_INT);
        break;
    }
    case SLT_ADDR_GLOBAL_OBJECT:
    case SLT_GLOBAL_OBJECT_WORD:
    {
        const char* name = OperandName();
        cObjRecord* record = name && m_manager ? m_manager->GetObjectA(name) : nullptr;
        // OperandName has already faulted, so no zero is pushed. An unknown name only warns and
        // pushes zero, as does a missing manager.
        if (!name) break;
        if (!record)
        {
            DoRTMError("Global name not found: %s\n", name);
            break;
        }
        if (op == SLT_ADDR_GLOBAL_OBJECT)
            Push(AddressAt(record->m_basePos, 0));
        else if (const uint32_t* word = WordAt(record->m_basePos, 0))
            Push(*word);
        break;
    }
    case SLT_GLOBAL_BY_NAME:
    {
        const char* name = OperandName();
        if (!name) break;
        cBaseClass* element = m_globals ? m_globals->GetElement(name) : nullptr;
        if (element)
            Push(element->GetHandle());
        else
            DoRTMError("Global name not found: %s\n", name);
        break;
    }
    case SLT_CALL_BY_NAME:
        CallByName();
        break;
    default:
        if (op >= SLT_ELEMENT_BY_NAME && op <= SLT_MEMBER_BY_NAME_VECT3) PushByName(op);
        break;
    }
}

// Returns 1 only when the name is a variable, with its address in m_rtmAddress and its type in
// m_rtmType. On 0 the result, an element's handle or an error's zero, is already pushed, or the
// name faulted, so the caller must push nothing more.
int cVMachine::GetRTMPointer()
{
    cBaseClass* object = cBaseClass::FromHandle(Pop());
    const char* name = OperandName();
    if (!name) return 0;
    if (!object)
    {
        DoRTMError("Invalid Parent for: %s\n", name);
        return 0;
    }
    // Elements are searched first, so an element hides a variable of the same name.
    if (cBaseClass* element = object->GetElement(name))
    {
        Push(element->GetHandle());
        return 0;
    }
    m_rtmAddress = object->GetVarAddressWord(name, m_rtmType);
    if (m_rtmAddress) return 1;
    DoRTMError("Member name not found: %s\n", name);
    return 0;
}

void cVMachine::PushByName(int op)
{
    if (!GetRTMPointer()) return;
    // These opcodes want the place, not the value, so the address goes out unread and unconverted.
    if (op == SLT_ELEMENT_BY_NAME || op == SLT_ELEMENT_BY_NAME_2)
    {
        Push(m_rtmAddress);
        return;
    }
    uint32_t word = 0;
    if (!Read(m_rtmAddress, &word, 1)) return;
    const bool wantInt = op == SLT_MEMBER_BY_NAME_INT;
    const bool wantFloat = op == SLT_MEMBER_BY_NAME_FLOAT || op >= SLT_MEMBER_BY_NAME_VECT2;
    // The stored type decides the conversion: a string "42" read as an integer gives 42, and an
    // integer 3 read as a float gives the word for 3.0. Text that is missing or does not start
    // with a number gives 0. When the types agree, the word passes unchanged.
    if (wantInt && m_rtmType == SCR_TYPE_STRING)
    {
        const char* text = cScrStrings::Get(word);
        word = static_cast<uint32_t>(text ? std::atoi(text) : 0);
    }
    else if (wantInt && m_rtmType == SCR_TYPE_FLOAT)
        word = static_cast<uint32_t>(TruncToInt(WordFloat(word)));
    else if (wantFloat && m_rtmType == SCR_TYPE_STRING)
    {
        const char* text = cScrStrings::Get(word);
        word = FloatWord(text ? static_cast<float>(std::atof(text)) : 0.0f);
    }
    else if (wantFloat && m_rtmType == SCR_TYPE_INT)
        word = FloatWord(static_cast<float>(WordInt(word)));
    Push(word);
}

// Calls an exported key at once if the object has one for the name. Otherwise it runs the object's
// script function to its end on the object's own state, then puts that state and the caller's
// back.
void cVMachine::CallByName()
{
    cBaseClass* object = cBaseClass::FromHandle(Pop());
    const char* name = OperandName();
    if (!name) return;
    if (!object)
    {
        Warn("Function not found for: %s\n", name);
        return;
    }
    // The index stays negative unless the lookup finds a script function, which is tested below.
    // frameBytes counts bytes and is shifted to words for the run, so 12 becomes 3.
    int frameBytes = 0, index = -1, paramCount = 0, returnType = SCR_TYPE_VOID, latent = 0;
    cExportKey* key = object->GetFncAddress(name, frameBytes, index, paramCount, returnType, latent);
    if (key)
    {
        CallKey(key, object, true, key->IsFloatOnly() ? m_params2 : m_params1);
        if (key->m_latent) AbortLatentScript(object);
        return;
    }
    cObjRecord* record = object->GetScr();
    if (index < 0 || !record)
    {
        Warn("Invalid function name for: %s\n", name);
        return;
    }
    // Exactly the parameter words leave the caller's stack, however many there are.
    std::vector<uint32_t> params(static_cast<size_t>(std::max(paramCount, 0)));
    PopWords(params.data(), paramCount);
    cState* callee = record->m_state;
    // The object's own words: a frame's object shares its context with the frame.
    const uint32_t* tableWord =
        record->m_basePos.IsNull() ? record->ObjectWord(1) : record->m_basePos.WordAt(1);
    // Word 1 of the object's variables leads to its function table, and index selects the entry.
    // The entry and its start are checked before the callee's state is changed, so a bad one needs
    // no restoring.
    const tScrEntry* entry = tableWord ? FunctionEntry(*tableWord, static_cast<uint32_t>(index)) : nullptr;
    if (!entry || !FetchValid(static_cast<uint32_t>(entry->start)))
    {
        Warn("Invalid function name for: %s\n", name);
        return;
    }
    // The callee's state may be in the middle of other work, or be the caller's own when an object
    // calls itself, so its positions are saved before the run overwrites them.
    const cVMStackAcc objectPos = callee->m_objectPos, framePos = callee->m_framePos;
    const uint32_t calleeIp = callee->m_ip;
    cState* caller = m_current;
    const uint32_t callerIp = caller->m_ip;
    callee->m_objectPos = record->m_basePos;
    const int mark = callee->m_scope->Count();
    // The call record is frame position, scope mark and data top, in that order. It must be
    // written before the parameters are pushed, so that the recorded top lies below them.
    callee->m_call->Push(callee->GetFramePosWord());
    callee->m_call->Push(static_cast<uint32_t>(mark));
    callee->m_call->Push(static_cast<uint32_t>(callee->m_data->GetTop()));
    for (uint32_t word : params)
        callee->m_data->Push(word);
    // The caller takes the result at once: a wait would leave it with none.
    const int finished = RunDirect(entry->start, frameBytes >> 2, callee, 0, "A function called by name");
    // Restored before the outcome is looked at, so that an unfinished or faulted run also leaves
    // both states as they were. m_objectPos is the machine's own copy and must follow the
    // caller's.
    callee->m_objectPos = objectPos;
    callee->m_framePos = framePos;
    callee->m_ip = calleeIp;
    m_current = caller;
    caller->m_ip = callerIp;
    m_objectPos = caller->m_objectPos;
    if (!finished) return;
    // A callee that failed left no result: zero words keep the caller's stack in step.
    if (finished == kScrRunFaulted)
        std::fill_n(m_return, 3, 0u);
    else
        PopResults(callee, returnType);
    // A negative word count from the type is treated as no result. Words are pushed from
    // m_return[0] upward, so the last one ends on top.
    const int results = std::max(ScrTypeWords(returnType), 0);
    for (int i = 0; i < results; ++i)
        Push(m_return[i]);
    // Comes after the results are on the caller's stack, with mark separating the scope entries
    // made before the call from those made during it. After a fault the results are zero words, so
    // there is no string to take over.
    if (finished != kScrRunFaulted) TakeCallResultStrings(*callee, mark, results);
}
