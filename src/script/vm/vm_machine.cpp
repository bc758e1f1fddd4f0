// cVMachine: construction and registration, the program tables, class lookups, debug lines and
// run-time errors.
#include "quorblet/script_vm.h"

#include "quorblet/debug_system.h"
#include "quorblet/script_address.h"
#include "quorblet/script_class.h"
#include "quorblet/script_state.h"
#include "quorblet/script_strings.h"
#include "script/script_constants.h"

#include <algorithm>
#include <cstring>

// Holds the tables of a loaded script program and answers lookups in them by index or by name. The
// Add functions append an entry and return its index, which stays good until UnloadAll empties the
// tables. Lookups by class climb from a script class through its base names and stop at a class
// with an engine base. Fault and Warn log a message with the script position worked out from the
// current instruction pointer, and Fault also stops the run.
cVMachine* g_pVM = nullptr;
int cVMachine::m_traceScript = 1;

namespace
{
constexpr int kMachineTag = 1;
constexpr int kSuspendedCapacity = 128;

// The machine registers itself at library load; InitScript creates it through the interface.
const struct tMachineFactory
{
    tMachineFactory()
    {
        cVMInterface::m_create = [](int data, int call) -> cVMInterface*
        { return new cVMachine(data, call); };
    }
} g_machineFactory;
} // namespace

// m_machineState must stay declared before m_current: members are initialized in declaration
// order, and m_current starts from its value.
cVMachine::cVMachine(int dataStackSize, int callStackSize)
    : m_machineState(cState::Create(kMachineTag, dataStackSize, callStackSize, script::kRecordScopeCapacity,
                                    script::kRecordScopeGrow)),
      m_current(m_machineState)
{
    m_suspended.reserve(kSuspendedCapacity);
    m_objectPos = m_current->m_objectPos;
    g_pVM = this;
}

cVMachine::~cVMachine()
{
    UnloadAll();
    for (uint32_t held : m_resultStrings)
        cScrStrings::Release(held);
    cState::Destroy(m_machineState);
    // A machine built later has taken over g_pVM, so it is cleared only while it still points
    // here.
    if (g_pVM == this) g_pVM = nullptr;
}

int cVMachine::AddFile(const char* name, const tScrInstruction* code, int count)
{
    if (static_cast<int>(m_files.size()) >= kScrMaxFiles || count < 0) return -1;
    m_files.push_back(tFile{name ? name : "", std::vector<tScrInstruction>(code, code + count)});
    m_totalCode += count;
    return static_cast<int>(m_files.size()) - 1;
}

// The machine owns the class from here on, and UnloadAll destroys it.
int cVMachine::AddClass(cScrClass* scrClass)
{
    // The first class of a name is the one lookups find.
    if (scrClass->name) m_classIds.emplace(scrClass->name, static_cast<int>(m_classes.size()));
    m_classes.push_back(scrClass);
    return static_cast<int>(m_classes.size()) - 1;
}

int cVMachine::AddString(const char* text)
{
    m_strings.push_back(cScrStrings::StoreConstant(text));
    return static_cast<int>(m_strings.size()) - 1;
}

int cVMachine::AddGlobalFunction(const tScrGlobalFunction& function)
{
    // As with classes, emplace keeps the first id of a name, so a later function of that name is
    // reached only by its returned index.
    if (function.name) m_functionIds.emplace(function.name, static_cast<int>(m_functions.size()));
    m_functions.push_back(function);
    return static_cast<int>(m_functions.size()) - 1;
}

void cVMachine::UnloadAll()
{
    for (cScrClass*& scrClass : m_classes)
        cScrClass::Destroy(scrClass);
    m_classes.clear();
    m_classIds.clear();
    for (uint32_t handle : m_strings)
        cScrStrings::ReleaseConstant(handle);
    m_strings.clear();
    m_files.clear();
    m_totalCode = 0;
    m_functions.clear();
    m_functionIds.clear();
    m_globalConsts.clear();
    m_debug.clear();
    m_debugFiles.clear();
    ForgetProjects();
}

cScrClass* cVMachine::GetClass(int classIndex) const
{
    // Null for an index out of range, -1 included, which also ends the climbs over bases.
    return classIndex >= 0 && classIndex < GetClassCount() ? m_classes[classIndex] : nullptr;
}

// The class itself counts as a match. On 0, engineBase holds the value of the class where the
// climb met the engine, and stays -1 when it met none.
int cVMachine::IsBasedOn(int classIndex, const char* name, int& engineBase)
{
    engineBase = -1;
    // A chain of bases that loops is cut after one visit of every class.
    for (int steps = 0; name && steps <= GetClassCount(); ++steps)
    {
        const cScrClass* scrClass = GetClass(classIndex);
        if (!scrClass) return 0;
        if (scrClass->name && std::strcmp(scrClass->name, name) == 0) return 1;
        if (scrClass->engineBase >= 0 || scrClass->extendsEngine)
        {
            engineBase = scrClass->engineBase;
            return 0;
        }
        classIndex = GetClassID(scrClass->baseName);
    }
    return 0;
}

// The result indexes the declaring class's own list, so it means something only together with
// classIndex, which is written only on a hit.
int cVMachine::SearchVar(const char* name, cScrClass* scrClass, int& classIndex)
{
    for (int steps = 0; name && scrClass && steps <= GetClassCount(); ++steps)
    {
        for (int i = 0; scrClass->variables && i < scrClass->variables->Count(); ++i)
        {
            if (std::strcmp((*scrClass->variables)[i]->name, name) == 0)
            {
                classIndex = GetClassID(scrClass->name);
                return i;
            }
        }
        if (scrClass->engineBase >= 0 || scrClass->extendsEngine) return -1;
        scrClass = GetClass(GetClassID(scrClass->baseName));
    }
    return -1;
}

int cVMachine::GetCodeLen(int file) const
{
    return file >= 0 && file < static_cast<int>(m_files.size()) ? static_cast<int>(m_files[file].code.size())
                                                                : 0;
}

// True just after an SCR_GROUP_EXT instruction: with one at index 4, index 5 is a resume point if
// the file has at least 6 instructions.
bool cVMachine::IsResumePoint(uint32_t ip) const
{
    const uint32_t file = ip >> kScrIpFileShift;
    const size_t index = ScrIpIndex(ip);
    return ip < kScrStopIp && file < m_files.size() && index >= 1 && index < m_files[file].code.size() &&
           m_files[file].code[index - 1].group == SCR_GROUP_EXT;
}

std::vector<std::string> cVMachine::GetFileNames() const
{
    std::vector<std::string> names;
    names.reserve(m_files.size());
    for (const tFile& file : m_files)
        names.push_back(file.name);
    return names;
}

int cVMachine::FindDebugInfo()
{
    const uint32_t ip = m_current->m_ip;
    const int file = ScrIpFile(ip);
    if (m_debug.size() < 2 || file >= static_cast<int>(m_files.size())) return 0;
    // Debug keys count instructions across all files in order and must be sorted. With 100
    // instructions in file 0, index 20 of file 1 becomes 120; among keys 90, 115 and 130 the
    // record at 115 covers it.
    int global = ScrIpIndex(ip);
    for (int i = 0; i < file; ++i)
        global += static_cast<int>(m_files[i].code.size());
    // The last record at or below the instruction covers it.
    auto after = std::upper_bound(m_debug.begin(), m_debug.end(), global,
                                  [](int key, const _tScrDbgNod& record) { return key < record.key; });
    if (after == m_debug.begin()) return 0;
    m_curLine = std::prev(after)->line;
    m_curFile = m_files[file].name;
    return 1;
}

void cVMachine::OutPutCurrentDebug()
{
    if (FindDebugInfo())
        cDebugSystem::SendToLog(kScriptChannel, "Script file: %s on line %i\n", m_curFile.c_str(), m_curLine);
}

void cVMachine::LogWithPosition(const char* format, va_list args)
{
    cDebugSystem::SendToLogv(kScriptChannel, format, args);
    OutPutCurrentDebug();
}

void cVMachine::Fault(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogWithPosition(format, args);
    va_end(args);
    // Set only after logging, since the position is looked up from m_ip. Fault returns normally,
    // so its caller must leave by itself.
    m_current->m_ip = kScrStopIp;
    m_faulted = true;
}

void cVMachine::Warn(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogWithPosition(format, args);
    va_end(args);
}

// On false the fault is already raised, and its logged position is the current instruction's, not
// the target's.
bool cVMachine::CheckTarget(uint32_t ip)
{
    if (FetchValid(ip)) return true;
    Fault("Jump outside the program: 0x%08X\n", ip);
    return false;
}
