// cVMachine: calls of exported engine functions (group 6 and system instructions 40 .. 49) and
// the script's trace and format output.
#include "quorblet/script_vm.h"

#include "quorblet/class_manager.h"
#include "quorblet/debug_system.h"
#include "quorblet/script_export.h"
#include "quorblet/script_object.h"
#include "quorblet/script_state.h"
#include "quorblet/script_strings.h"
#include "script/instruction_set.h"
#include "script/vm/vm_engine_call.h"
#include "script/vm/vm_values.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int kInScriptChannel = LOG_CHANNEL_INSCRIPT; // "INSCRIPT"
// Trace output is kept in parameter buffer 1 from this word on: the format, then its arguments.
constexpr int kTraceFormatWord = 2;
constexpr int kMaxOutputWords = 10 - kTraceFormatWord;

enum
{
    ENG_REF = SYS_ENG_CALL_REF - SYS_ENG_CALL_FIRST,
    ENG_CALL = SYS_ENG_CALL - SYS_ENG_CALL_FIRST,
    ENG_LATENT = SYS_ENG_CALL_LATENT - SYS_ENG_CALL_FIRST,
    ENG_SELF = SYS_ENG_CALL_SELF - SYS_ENG_CALL_FIRST,
    ENG_STATIC = SYS_ENG_CALL_STATIC - SYS_ENG_CALL_FIRST,
};

// Words an engine function takes from the stack: what its adapter reads.
int ArgWords(const cExportKey* key)
{
    return key->m_call.GetArgWords();
}

// The escapes of a trace or format text: \" \' \\ \a \b \f \n \r \t \v; any other backslash stays.
std::string ReplaceSlashes(const char* text)
{
    std::string out;
    for (const char* c = text; *c; ++c)
    {
        if (*c != '\\' || !c[1])
        {
            out += *c;
            continue;
        }
        const char* escapes = "\"\"''\\\\a\ab\bf\fn\nr\rt\tv\v";
        const char* found = nullptr;
        for (const char* e = escapes; *e; e += 2)
        {
            if (*e == c[1]) found = e;
        }
        if (found)
        {
            out += found[1];
            ++c;
        }
        else
            out += '\\';
    }
    return out;
}

// The key of function `function` of the engine class of a class import; null when either is out
// of range. Read in place: a frame's engine calls take it once each.
cExportKey* MemberKey(int import, uint32_t function)
{
    const std::vector<int>& classes = cClassManager::m_coreC;
    if (import < 0 || import >= static_cast<int>(classes.size())) return nullptr;
    const cClassReplicator* record =
        classes[import] == -1 ? &cBaseClass::m_replicator : cClassManager::GetReplicator(classes[import]);
    const cExportInf* information = record ? record->exportInf : nullptr;
    const cList<cExportKey*>* functions = information ? information->m_functions : nullptr;
    return functions && function < static_cast<uint32_t>(functions->Count()) ? (*functions)[function]
                                                                             : nullptr;
}
} // namespace

cExportKey* cVMachine::GetClassReference()
{
    return MemberKey(PopInt(), m_operand);
}

bool cVMachine::PopParameters(const cExportKey* key, uint32_t* buffer)
{
    const int words = key ? ArgWords(key) : 0;
    const bool fits = KeyFits(key);
    // The parameters: the last one is on top.
    for (int i = words; i >= 1; --i)
    {
        const uint32_t word = Pop();
        if (fits) buffer[i] = word;
    }
    return fits;
}

bool cVMachine::KeyFits(const cExportKey* key)
{
    return key && ArgWords(key) <= kScrMaxCallWords && key->m_count <= kScrMaxCallWords;
}

void cVMachine::CallKey(cExportKey* key, cBaseClass* object, bool member, uint32_t* buffer)
{
    const bool fits = PopParameters(key, buffer);
    InvokeKey(key, object, member, fits, buffer);
}

void cVMachine::ReportInvalidCall()
{
    OutPutCurrentDebug();
    cDebugSystem::SendToLog(kScriptChannel, "Invalid function call\n");
}

void cVMachine::PushCallResult(int type, const uint32_t* result)
{
    // Always the words the call promised, so that the stack stays balanced.
    const int promised = ScrTypeWords(type);
    for (int i = 0; i < promised; ++i)
    {
        m_return[i] = result[i];
        if (type == SCR_TYPE_STRING && result[i]) RegisterScope(result[i], DataStack()->GetTop() + 1, SCOPE_STRING);
        Push(result[i]);
    }
}

void cVMachine::AbortLatentScript(cBaseClass* object)
{
    if (!object || !object->IsLatent()) return;
    cObjRecord* record = m_manager ? m_manager->GetObjectA(object->GetObjID()) : nullptr;
    if (!record) record = object->GetScr();
    // The current script goes on; it cannot be the one abandoned.
    if (!record || record->m_state == m_current) return;
    record->m_state->m_ip = ~0u;
    Suspend(record->m_state);
}

void cVMachine::EngineCall(int form)
{
    cState* state = m_current;
    const uint32_t ip = state->m_ip;
    const cVMStackAcc objectPos = state->m_objectPos;
    uint32_t* buffer = form & 1 ? m_params2 : m_params1;
    const int kind = form & ~1;
    if (kind == ENG_STATIC)
    {
        const std::vector<int>& statics = cClassManager::m_coreF;
        const cList<cExportKey*>* functions = cClassManager::m_stFnc;
        const int at = m_operand < statics.size() ? statics[m_operand] : -1;
        cExportKey* key = functions && at >= 0 && at < functions->Count() ? (*functions)[at] : nullptr;
        if (!key)
            Fault("Static function import out of range: %u\n", m_operand);
        else
            CallKey(key, nullptr, false, buffer);
        return;
    }
    cExportKey* key = GetClassReference();
    cBaseClass* object = nullptr;
    if (kind == ENG_REF)
    {
        uint32_t handle = 0;
        if (Read(Pop(), &handle, 1)) object = cBaseClass::FromHandle(handle);
    }
    else if (kind == ENG_SELF)
        object = ObjectOfPosition(state->m_objectPos);
    else
        object = cBaseClass::FromHandle(Pop());
    if (state->m_ip == kScrStopIp) return; // a bad reference address ended the run
    CallKey(key, object, true, buffer);
    state->m_ip = ip;
    state->m_objectPos = objectPos;
    m_objectPos = objectPos;
    if (kind == ENG_LATENT) AbortLatentScript(object);
}

void cVMachine::ExtCall()
{
    if (m_opcode.op > EXT_CALL + SCR_VAR_FLOAT) return;
    cExportKey* key = GetClassReference();
    const uint32_t* self = m_current->m_objectPos.AttachedWord();
    uint32_t* buffer = CallBuffer(m_opcode.op);
    const bool fits = PopParameters(key, buffer);
    CallOnSelf(key, self, fits, buffer);
}

void cVMachine::FindWaitKey(tScrFastOp& op)
{
    op.engineKey = MemberKey(static_cast<int>(op.b), op.a);
    op.keyGeneration = cClassManager::m_importsGeneration;
    op.engineWords = KeyFits(op.engineKey) ? ArgWords(op.engineKey) : -1;
}

cState* cVMachine::WaitingContext(cBaseClass* object)
{
    if (m_waitRefusal)
    {
        // Nothing would resume it: whoever called the function waits for its result now.
        object->UnSetLatent(static_cast<char>(object->GetLatentKind()));
        Fault("%s cannot wait\n", m_waitRefusal);
        return nullptr;
    }
    cObjRecord* record = m_manager ? m_manager->GetObjectA(object->GetObjID()) : nullptr;
    if (!record) record = object->GetScr();
    return record ? record->m_state : nullptr;
}

std::string cVMachine::FormatWords(const uint32_t* words, int count)
{
    const char* format = cScrStrings::Get(words[0]);
    const std::string text = ReplaceSlashes(format ? format : "");
    std::string out;
    int next = 1;
    auto argument = [&]() { return next < count ? words[next++] : 0u; };
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            out += text[i];
            continue;
        }
        // One conversion: flags, width, precision; length modifiers are dropped, since every
        // argument is one script word whose type the conversion names.
        std::string spec = "%";
        size_t j = i + 1;
        while (j < text.size() && std::strchr("-+ #0", text[j]))
            spec += text[j++];
        while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.'))
            spec += text[j++];
        while (j < text.size() && std::strchr("hlLqjzt", text[j]))
            ++j;
        if (j >= text.size()) break;
        const char conversion = text[j];
        char piece[128] = {};
        if (std::strchr("diouxXc", conversion))
            std::snprintf(piece, sizeof piece, (spec + conversion).c_str(), WordInt(argument()));
        else if (std::strchr("fFeEgGaA", conversion))
            std::snprintf(piece, sizeof piece, (spec + conversion).c_str(),
                          static_cast<double>(WordFloat(argument())));
        else if (conversion == 's')
        {
            const char* string = cScrStrings::Get(argument());
            std::snprintf(piece, sizeof piece, (spec + 's').c_str(), string ? string : "");
        }
        else if (conversion == '%')
            piece[0] = '%';
        else
            std::snprintf(piece, sizeof piece, "%%%c", conversion);
        out += piece;
        i = j;
    }
    return out;
}

void cVMachine::DropWords(int count)
{
    if (count <= 0) return;
    const int available = DataStack()->GetTop() + 1;
    DataStack()->SetTop(available - std::min(count, available) - 1);
    // Words that were never there: one underflow report, not one per word.
    if (count > available) DataStack()->Pop();
}

void cVMachine::VMTrace(int count)
{
    const int words = std::clamp(count, 0, kMaxOutputWords - 1) + 1;
    if (m_traceScript)
        cDebugSystem::SendToLog(kInScriptChannel, "%s",
                                FormatWords(&m_params1[kTraceFormatWord], words).c_str());
}

void cVMachine::Trace(uint32_t count)
{
    if (count < 1 || count > kMaxOutputWords)
    {
        DropWords(OperandOffset(count));
        return;
    }
    PopWords(&m_params1[kTraceFormatWord], static_cast<int>(count));
    VMTrace(static_cast<int>(count) - 1);
}

void cVMachine::Format(uint32_t count)
{
    uint32_t words[kMaxOutputWords] = {};
    const bool fits = count >= 2 && count <= kMaxOutputWords;
    if (fits)
        PopWords(words, static_cast<int>(count) - 1);
    else
        DropWords(OperandOffset(count, -1));
    const uint32_t target = Pop();
    if (fits) cScrStrings::WriteCut(target, FormatWords(words, static_cast<int>(count) - 1).c_str());
}
