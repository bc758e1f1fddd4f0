// cVMachine: linking a freshly added project and creating its global instances. Each file's link
// records patch only that file's operands and entries, and a class record patches only class
// operands and entries while a global-function record patches only calls, so link ids of
// different files or forms never meet.
#include "quorblet/script_vm.h"

#include "quorblet/class_manager.h"
#include "quorblet/debug_system.h"
#include "quorblet/scr_container.h"
#include "quorblet/script_address.h"
#include "quorblet/script_class.h"
#include "quorblet/script_export.h"
#include "quorblet/script_object.h"
#include "quorblet/script_state.h"
#include "quorblet/script_strings.h"
#include "script/instruction_set.h"
#include "script/project/project_stage.h"

#include <algorithm>
#include <cstring>

namespace
{
// Object words before a class's variables.
constexpr int kHeaderWords = 3;

// An entry whose start has the file field 1023 still waits for a link.
bool IsUnlinked(int start)
{
    return static_cast<uint32_t>(start) >> kScrIpFileShift == 0x3FF;
}

// Entries of `table` that wait for link id take the start at the same position of `source`; the
// number that became linked.
int FillTable(tScrEntry* table, int count, int id, const tScrEntry* source, int sourceCount)
{
    int linked = 0;
    for (int i = 0; table && source && i < count && i < sourceCount; ++i)
    {
        if (table[i].link != id || !IsUnlinked(table[i].start)) continue;
        table[i].start = source[i].start;
        linked += !IsUnlinked(table[i].start);
    }
    return linked;
}

const cStaClass* FindState(const cScrClass& scrClass, const char* name)
{
    for (int i = 0; name && i < scrClass.GetStateCount(); ++i)
        if (std::strcmp((*scrClass.states)[i]->name, name) == 0) return (*scrClass.states)[i];
    return nullptr;
}

// Fills the entries of a class (and its states) that wait for link id from class `source`. A state
// takes its entries from the source's state named `byBaseState ? its base state : itself`, or the
// source's own table.
int FillClass(cScrClass& scrClass, int id, const cScrClass& source, bool byBaseState)
{
    int linked = FillTable(scrClass.fncEntryTable, scrClass.fncEntryCount, id, source.fncEntryTable,
                           source.fncEntryCount);
    for (int s = 0; s < scrClass.GetStateCount(); ++s)
    {
        cStaClass* state = (*scrClass.states)[s];
        const cStaClass* from = FindState(source, byBaseState ? state->baseName : state->name);
        linked += from ? FillTable(state->fncEntryTable, state->fncEntryCount, id, from->fncEntryTable,
                                   from->fncEntryCount)
                       : FillTable(state->fncEntryTable, state->fncEntryCount, id, source.fncEntryTable,
                                   source.fncEntryCount);
    }
    return linked;
}

int FindFunction(const cList<cFncClass*>* functions, const char* name)
{
    for (int i = 0; functions && i < functions->Count(); ++i)
        if (std::strcmp((*functions)[i]->name, name) == 0) return i;
    return -1;
}

// Core entries filled by name: entry k belongs to cBaseClass's k-th exported function. False when
// a function the table waits for is not declared.
void FillCoreTable(tScrEntry* core, int coreCount, const cList<cFncClass*>* functions,
                   const tScrEntry* entries, int entryCount, const char* className, const char* stateName)
{
    const cExportInf* global = cBaseClass::m_replicator.exportInf;
    const cList<cExportKey*>* keys = global ? global->m_functions : nullptr;
    for (int k = 0; core && keys && k < coreCount && k < keys->Count(); ++k)
    {
        if (!IsUnlinked(core[k].start) || core[k].link >= 0) continue;
        const char* name = (*keys)[k]->m_name;
        const int index = name ? FindFunction(functions, name) : -1;
        if (index >= 0 && index + 1 < entryCount)
        {
            core[k].start = entries[index + 1].start;
            core[k].frameWords = entries[index + 1].frameWords;
        }
        else if (stateName)
            cDebugSystem::SendToLog(kScriptChannel, "Unable to link with symbol: %s::%s::%s\n", className,
                                    stateName, name ? name : "");
        else
            cDebugSystem::SendToLog(kScriptChannel, "Unable to link with symbol: %s::%s\n", className,
                                    name ? name : "");
    }
}

// True when the word is a string variable the object's scope releases.
bool IsStringVariable(const cObjRecord& record, const uint32_t* word)
{
    const cState* state = record.m_state;
    for (int i = 0; state && i < state->m_scope->Count(); ++i)
    {
        const tScopeEntry& entry = (*state->m_scope)[i];
        if (entry.kind == SCOPE_STRING_VAR && entry.index >= 0 && state->m_data->GetBase(entry.index) == word)
            return true;
    }
    return false;
}

} // namespace

void cVMachine::Relink(tPrjStage& stage, int firstFile, int firstClass)
{
    // Records whose name is a class, per file, for the sweeps below.
    std::vector<std::vector<std::pair<int, int>>> classLinks(stage.files.size());
    for (size_t f = 0; f < stage.files.size(); ++f)
    {
        const tPrjFile& file = stage.files[f];
        std::vector<tScrInstruction>& code = m_files[static_cast<size_t>(firstFile) + f].code;
        for (const auto& [id, name] : file.links)
        {
            const int target = GetClassID(name.c_str());
            const int function = target < 0 ? GetFunctionIndex(name.c_str()) : -1;
            if (target < 0 && function < 0)
            {
                cDebugSystem::SendToLog(kScriptChannel, "Unable to link with symbol: %s\n", name.c_str());
                continue;
            }
            for (int index : file.linkIps)
            {
                tScrInstruction& instruction = code[static_cast<size_t>(index)];
                if (instruction.operand != static_cast<uint32_t>(id)) continue;
                if (instruction.op == SYS_JMP_GLOBAL && function >= 0)
                    instruction.operand = m_functions[static_cast<size_t>(function)].entry;
                else if (ScrSysTakesClass(instruction.op) && target >= 0)
                    instruction.operand = static_cast<uint32_t>(target);
            }
            if (target < 0) continue;
            classLinks[f].emplace_back(id, target);
            for (int c = 0; c < file.classCount; ++c)
                FillClass(*m_classes[static_cast<size_t>(firstClass + file.firstClass + c)], id,
                          *m_classes[static_cast<size_t>(target)], false);
        }
    }
    // Bases in other files may themselves wait for a base: sweep until a sweep links nothing, which
    // ends since entries only ever go from unlinked to linked.
    for (int linked = 1; linked > 0;)
    {
        linked = 0;
        for (size_t f = 0; f < stage.files.size(); ++f)
            for (const auto& [id, target] : classLinks[f])
                for (int c = 0; c < stage.files[f].classCount; ++c)
                    linked +=
                        FillClass(*m_classes[static_cast<size_t>(firstClass + stage.files[f].firstClass + c)],
                                  id, *m_classes[static_cast<size_t>(target)], true);
    }
    LinkCoreEntries(firstClass);
}

void cVMachine::LinkCoreEntries(int firstClass)
{
    for (size_t c = static_cast<size_t>(firstClass); c < m_classes.size(); ++c)
    {
        cScrClass& scrClass = *m_classes[c];
        FillCoreTable(scrClass.coreTable, scrClass.coreEntryCount, scrClass.functions, scrClass.fncEntryTable,
                      scrClass.fncEntryCount, scrClass.name, nullptr);
        for (int s = 0; s < scrClass.GetStateCount(); ++s)
        {
            cStaClass& state = *(*scrClass.states)[s];
            FillCoreTable(state.coreTable, state.coreEntryCount, state.functions, state.fncEntryTable,
                          state.fncEntryCount, scrClass.name, state.name);
        }
    }
}

void cVMachine::CreateContainers(const tPrjStage& stage)
{
    std::vector<cScrContainer*> created(stage.instances.size(), nullptr);
    for (size_t i = 0; i < stage.instances.size(); ++i)
    {
        const tXscInstance& record = stage.instances[i].record;
        const char* className = cScrStrings::Get(m_strings[static_cast<size_t>(record.classString)]);
        const char* name = cScrStrings::Get(m_strings[static_cast<size_t>(record.nameString)]);
        created[i] = m_manager ? m_manager->CreateContainer(className, name) : nullptr;
        if (!created[i])
            cDebugSystem::SendToLog(kScriptChannel, "Unable to instance container: %s\n",
                                    className ? className : "");
        else if (m_infoInstances)
            m_createdInstances.push_back(tInstanceInfo{created[i]->GetHandle(), RealFileOf(record.file)});
    }
    for (size_t i = 0; i < stage.instances.size(); ++i)
    {
        if (!created[i]) continue;
        const tPrjInstance& instance = stage.instances[i];
        const int parentIndex = instance.record.parent;
        cScrContainer* parent = parentIndex < 0 ? m_globals : created[static_cast<size_t>(parentIndex)];
        if (parent) parent->AddElement(created[i]);
        SetInstanceValues(created[i], stage, instance);
    }
}

int cVMachine::RealFileOf(int file) const
{
    const int index = file + m_realFileBase;
    return m_realFileBase >= 0 && index < static_cast<int>(m_realFiles.size()) ? index : -1;
}

void cVMachine::SetInstanceValues(cScrContainer* container, const tPrjStage& stage,
                                  const tPrjInstance& instance)
{
    cObjRecord* record = container->GetScr();
    for (int v = 0; v < instance.record.valueCount; ++v)
    {
        const tXscValue& value = stage.values[static_cast<size_t>(instance.firstValue + v)];
        if (value.flags & kXscValueEngine)
        {
            // Only an exported variable of the engine object can be written.
            const eScrAddressFault fault =
                ScrAddressWrite(ScrEngineAddress(container, value.offset), &value.value, 4);
            if (fault != SCR_ADDR_OK)
                cDebugSystem::SendToLog(kScriptChannel, "Instance value of '%s' at %d: %s\n",
                                        container->GetName(), value.offset, ScrAddressFaultText(fault));
            continue;
        }
        if (value.offset < 0)
        {
            cDebugSystem::SendToLog(kScriptChannel, "SCRIPT STACK UNDERFLOW ERROR!\n");
            continue;
        }
        const int word = value.offset / 4;
        const int words =
            record && record->m_scrClass ? std::max(record->m_scrClass->GetVarWords(), kHeaderWords) : 0;
        uint32_t* target = word >= kHeaderWords && word < words ? record->ObjectWord(word) : nullptr;
        if (!target)
        {
            cDebugSystem::SendToLog(kScriptChannel, "Instance value of '%s' at %d outside its variables\n",
                                    container->GetName(), value.offset);
            continue;
        }
        // A text goes only into a declared string variable, which owns it, and nothing else does.
        const bool text = (value.flags & 0xF) == kXscValueString;
        if (text != IsStringVariable(*record, target))
        {
            cDebugSystem::SendToLog(kScriptChannel,
                                    "Instance value of '%s' at %d does not fit its variable\n",
                                    container->GetName(), value.offset);
            continue;
        }
        *target = text ? cScrStrings::Assign(*target, cScrStrings::Get(m_strings[value.value])) : value.value;
    }
}
