// Matching a project's export names against the engine's export table.
#include "script/project/project_imports.h"

#include "quorblet/class_manager.h"
#include "quorblet/debug_system.h"
#include "quorblet/script_export.h"
#include "quorblet/script_object.h"
#include "quorblet/script_types.h"
#include "quorblet/str_hash.h"

#include <cstring>

namespace
{
// Turns the named entries of a project's export list into positions in the class manager's tables,
// and compares such a list with maps already in use. BuildImports resolves the names into a
// tPrjImports, ApplyImports publishes it in the class manager's static maps, and CheckExp tests a
// later list against maps such as CurrentImports returns. Classes, functions and variables are
// numbered separately, each in list order, so for the entries class, function, class the second
// class is class import 1.
enum
{
    EXP_CLASS = 1,
    EXP_FUNCTION = 3,
    EXP_VARIABLE = 4,
    EXP_CONSTANT = 8,
};

const char kBaseClassName[] = "cBaseClass";
// ApplyImports keeps this bit of the engine's flags and drops the others: engine flags 3 with
// project flags 4 give 4 | 2 = 6.
constexpr int kRootClassFlag = 2;
const char kDifferent[] = "Script projects compiled with different scripter.exp files detected! ";

bool IsVariableKind(int kind)
{
    return kind == EXP_VARIABLE || kind == EXP_CONSTANT;
}

int FindKey(const cList<cExportKey*>* keys, const std::string& name)
{
    // A null list gives -1, null entries and null names are passed over, and the first of several
    // equal names wins.
    for (int i = 0; keys && i < keys->Count(); ++i)
        if ((*keys)[i] && (*keys)[i]->m_name && name == (*keys)[i]->m_name) return i;
    return -1;
}

// An unusable position gives an empty string instead of null, because CheckExp compares the result
// with a std::string.
const char* KeyName(const cList<cExportKey*>* keys, int index)
{
    const cExportKey* key = keys && index >= 0 && index < keys->Count() ? (*keys)[index] : nullptr;
    return key && key->m_name ? key->m_name : "";
}

int FindReplicator(const std::string& name)
{
    const cHNod* node = cClassManager::m_repHash ? cClassManager::m_repHash->Get(name.c_str()) : nullptr;
    return node ? node->value : -1;
}

// The counts of classes, functions and variables the entries hold, by kind.
bool KindCountsMatch(const tXscExp& exp)
{
    int functions = 0, variables = 0, classes = 0;
    for (const tXscExpEntry& entry : exp.entries)
    {
        classes += entry.kind == EXP_CLASS;
        functions += entry.kind == EXP_FUNCTION;
        variables += IsVariableKind(entry.kind);
    }
    // Classes have no stored count, so they must equal the remainder: 10 entries with 4 functions
    // and 3 variables need 3 classes. An entry of an unknown kind leaves that sum short and fails
    // here.
    return functions == exp.functionCount && variables == exp.variableCount &&
           classes == static_cast<int>(exp.entries.size()) - exp.functionCount - exp.variableCount;
}

bool Fail(const char* format, const std::string& name)
{
    cDebugSystem::SendToLog(kScriptChannel, format, name.c_str());
    return false;
}
} // namespace

bool BuildImports(const tXscExp& exp, tPrjImports& imports)
{
    // Entries are appended below, so old contents must go first. After a failure the maps may be
    // partly filled and must not be applied.
    imports = tPrjImports{};
    for (const tXscExpEntry& entry : exp.entries)
    {
        int index = -1;
        switch (entry.kind)
        {
        case EXP_CLASS:
            // cBaseClass is kept as -1 without a lookup, so -1 is an error just for other names.
            index = entry.name == kBaseClassName ? -1 : FindReplicator(entry.name);
            if (index < 0 && entry.name != kBaseClassName)
                return Fail("Loading Error: class invalid %s!\n", entry.name);
            imports.classes.push_back(index);
            imports.classFlags.push_back(entry.classFlags);
            break;
        case EXP_FUNCTION:
            index = FindKey(cClassManager::m_stFnc, entry.name);
            if (index < 0) return Fail("Loading Error: static function invalid %s!\n", entry.name);
            imports.functions.push_back(index);
            break;
        case EXP_VARIABLE:
        case EXP_CONSTANT:
            index = FindKey(cClassManager::m_stVar, entry.name);
            if (index < 0) return Fail("Loading Error: static variabile invalid %s!\n", entry.name);
            imports.variables.push_back(index);
            break;
        default:
            return Fail("Loading Error: description invalid %s!\n", entry.name);
        }
    }
    if (!KindCountsMatch(exp)) return Fail("Loading Error: description invalid %s!\n", "(counts)");
    return true;
}

bool CheckExp(const tXscExp& exp, const tPrjImports& current)
{
    const int classes = static_cast<int>(exp.entries.size()) - exp.functionCount - exp.variableCount;
    // These sizes, together with KindCountsMatch, keep c, f and v below within their maps; without
    // them a longer list would read past the end.
    if (classes != static_cast<int>(current.classes.size()) ||
        exp.functionCount != static_cast<int>(current.functions.size()) ||
        exp.variableCount != static_cast<int>(current.variables.size()) || !KindCountsMatch(exp))
        return Fail("%s(wrong objects number)\n", kDifferent);
    size_t c = 0, f = 0, v = 0;
    for (const tXscExpEntry& entry : exp.entries)
    {
        if (entry.kind == EXP_CLASS)
        {
            const int mapped = current.classes[c++];
            if (entry.name == kBaseClassName ? mapped != -1 : mapped < 0)
                return Fail("%s(base class index)\n", kDifferent);
            // A valid index does not prove that the name is the same, so the class name registered
            // there is compared too. cBaseClass has no index and needs no such test.
            const cClassReplicator* replicator = mapped >= 0 ? cClassManager::GetReplicator(mapped) : nullptr;
            if (mapped >= 0 && (!replicator || entry.name != replicator->className))
                return Fail("%s(class index)\n", kDifferent);
        }
        else if (entry.kind == EXP_FUNCTION)
        {
            if (entry.name != KeyName(cClassManager::m_stFnc, current.functions[f++]))
                return Fail("%s(global function index)\n", kDifferent);
        }
        else if (IsVariableKind(entry.kind))
        {
            if (entry.name != KeyName(cClassManager::m_stVar, current.variables[v++]))
                return Fail("%s(global variabiles/constants index)\n", kDifferent);
        }
        else
            return Fail("Loading Error: description invalid (check) %s!\n", entry.name);
    }
    return true;
}

// Needs imports filled by BuildImports: classFlags is read at the same index as classes, and
// CurrentImports leaves it empty.
void ApplyImports(const tPrjImports& imports)
{
    cClassManager::m_coreC = imports.classes;
    cClassManager::m_coreF = imports.functions;
    cClassManager::m_coreV = imports.variables;
    ++cClassManager::m_importsGeneration;
    cExportInf* global = cBaseClass::m_replicator.exportInf;
    for (size_t i = 0; i < imports.classes.size(); ++i)
    {
        const int index = imports.classes[i];
        cClassReplicator* replicator = index >= 0 ? cClassManager::GetReplicator(index) : nullptr;
        // Index -1 selects cBaseClass's own export information. A class without a replicator or
        // without information is skipped, and only a replicator that lacks the information is
        // logged.
        cExportInf* information = index >= 0 ? (replicator ? replicator->exportInf : nullptr) : global;
        if (!information)
        {
            if (replicator)
                cDebugSystem::SendToLog(kScriptChannel, "Replicator export member not found: %s\n",
                                        replicator->className);
            continue;
        }
        // The root mark is the engine's own; the rest comes from the project.
        information->m_flags = imports.classFlags[i] | (information->m_flags & kRootClassFlag);
        if (replicator && replicator->base) information->m_baseIndex = replicator->base->index;
    }
}

tPrjImports CurrentImports()
{
    tPrjImports imports;
    imports.classes = cClassManager::m_coreC;
    imports.functions = cClassManager::m_coreF;
    imports.variables = cClassManager::m_coreV;
    return imports;
}
