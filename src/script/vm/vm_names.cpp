// cVMachine: lookups by name (classes, global functions, loaded projects) and type names.
#include "quorblet/class_manager.h"
#include "quorblet/class_replicator.h"
#include "quorblet/script_class.h"
#include "quorblet/script_export.h"
#include "quorblet/script_object.h"
#include "quorblet/script_vm.h"

#include <algorithm>
#include <cctype>
#include <cstring>

// Gives the position in m_classes that Relink indexes with. A null or unknown name gives -1, and
// Relink then tries the name as a global function.
int cVMachine::GetClassID(const char* name)
{
    if (!name) return -1;
    const auto found = m_classIds.find(std::string_view(name));
    return found != m_classIds.end() ? found->second : -1;
}

int cVMachine::GetFunctionIndex(const char* name) const
{
    if (!name) return -1;
    const auto found = m_functionIds.find(std::string_view(name));
    return found != m_functionIds.end() ? found->second : -1;
}

// Cuts at the last dot, then upper-cases and turns backslashes to slashes: "scripts\main.sc" gives
// "SCRIPTS/MAIN". Null gives an empty name.
std::string cVMachine::ProjectName(const char* path)
{
    std::string name = path ? path : "";
    const size_t dot = name.rfind('.');
    // Without an extension, or with the last dot in first place, the text comes back untouched,
    // its case and slashes kept.
    if (dot == std::string::npos || dot == 0) return name;
    name.resize(dot);
    for (char& c : name)
        c = c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// The entries of m_projects went through ProjectName too, so paths that differ only in case, slash
// or extension count as one project.
int cVMachine::TestForDuplicates(const char* path) const
{
    const std::string name = ProjectName(path);
    return std::find(m_projects.begin(), m_projects.end(), name) != m_projects.end() ? 1 : 0;
}

void cVMachine::AddLoadedProject(const char* path)
{
    if (!TestForDuplicates(path)) m_projects.push_back(ProjectName(path));
}

const char* cVMachine::ConvertTypeToString(int type, int flag) const
{
    // Value types share the export table's names; "object" is the one it does not list.
    if (type == SCR_TYPE_OBJECT) return "object";
    if (type > kScrTypeLastClass) return ExportTypeName(type);
    // With flag zero, type is a script class index. Otherwise it indexes m_coreC, which leads to
    // an engine class's replicator.
    if (!flag)
    {
        const cScrClass* scrClass = GetClass(type);
        return scrClass && scrClass->name ? scrClass->name : "obsolete";
    }
    if (type < 0) return cBaseClass::m_replicator.className;
    // Negative types have returned above, so this bound is all the index below still needs.
    if (type >= static_cast<int>(cClassManager::m_coreC.size())) return "obsolete";
    const int replicator = cClassManager::m_coreC[type];
    if (replicator < 0) return cBaseClass::m_replicator.className;
    const cClassReplicator* record = cClassManager::GetReplicator(replicator);
    return record && record->className ? record->className : "obsolete";
}
