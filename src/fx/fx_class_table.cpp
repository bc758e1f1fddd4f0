// The class table: defined by running the built-in text in a short-lived "FxManager-Define"
// state, then queried by id and name.
#include "quorblet/fx_manager.h"

#include "fx/fx_class_table_text.h"
#include "fx/fx_script_call.h"

#include "quorblet/debug_system.h"
#include "quorblet/fx_property_tree.h"
#include "quorblet/fx_script_run.h"
#include "quorblet/lua_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
constexpr int kDefineStackSize = 512;
constexpr char kLibraryFile[] = "libquorblet7.so";

struct tScriptConstant
{
    const char* name;
    uint32_t value;
};

constexpr tScriptConstant kConstants[] = {
    {"PBROWSER_NONE", PBROWSER_NONE},
    {"PBROWSER_GONE", PBROWSER_GONE},
    {"PBROWSER_GTWO", PBROWSER_GTWO},
    {"PBROWSER_GRGB", PBROWSER_GRGB},
    {"PBROWSER_GRGBA", PBROWSER_GRGBA},
    {"PBROWSER_GONEP", PBROWSER_GONEP},
    {"PBROWSER_GTWOP", PBROWSER_GTWOP},
    {"PBROWSER_GTHREEP", PBROWSER_GTHREEP},
    {"PBROWSER_MAPPING", PBROWSER_MAPPING},
    {"CLASSID_CFXBASE", CLASSID_CFXBASE},
    {"CLASSID_CFXONE", CLASSID_CFXONE},
    {"CLASSID_CFXPS", CLASSID_CFXPS},
    {"CLASSID_CFXGS", CLASSID_CFXGS},
    {"CLASSID_CFXG", CLASSID_CFXG},
    {"CLASSID_CFXL", CLASSID_CFXL},
    {"CLASSID_CFXBS", CLASSID_CFXBS},
    {"CLASSID_CFXPOOL", CLASSID_CFXPOOL},
    {"CLASSID_CFXTRAIL", CLASSID_CFXTRAIL},
    {"CLASSID_CFXSPARKS", CLASSID_CFXSPARKS},
    {"CLASSID_CMODBASE", CLASSID_CMODBASE},
    {"CLASSID_CMODTRAIL", CLASSID_CMODTRAIL},
    {"CLASSID_CMODSPARK", CLASSID_CMODSPARK},
    {"CLASSID_CMODMAGNET", CLASSID_CMODMAGNET},
    {"CLASSID_CMODCOLIDER", CLASSID_CMODCOLIDER},
    {"CLASSID_CMODGENERATOR", CLASSID_CMODGENERATOR},
    {"CLASSID_CMODPERTURBATOR", CLASSID_CMODPERTURBATOR},
    {"CLASSID_CMODLODDEBIT", CLASSID_CMODLODDEBIT},
    {"CLASSID_CMODSPEEDER", CLASSID_CMODSPEEDER},
    {"CLASSID_CMODINPUT", CLASSID_CMODINPUT},
    {"CLASSID_CMODMAGNETS", CLASSID_CMODMAGNETS},
    {"CLASSID_CMODFADER", CLASSID_CMODFADER},
};

// Reads a script number as a class id. NaN, negative numbers and anything from 2 to the power 32
// up become 0, because converting them to uint32_t would be undefined; a fraction is cut off.
uint32_t ClassIdArgument(const cFxScriptCall& call, int i)
{
    const float value = call.Number(i);
    return value > 0.0f && value < 4294967296.0f ? static_cast<uint32_t>(value) : 0;
}

int ScriptDefineClass(lua_State* state)
{
    const cFxScriptCall call(state);
    call.Manager().DefineClass(ClassIdArgument(call, 1), ClassIdArgument(call, 2), call.Text(3), call.Text(4),
                               call.Integer(5));
    return 0;
}

// Script arguments count from 1 and the array from 0. Ids beyond MAX_COMPATIBLE are dropped.
int ScriptDefineClassCompatible(lua_State* state)
{
    const cFxScriptCall call(state);
    uint32_t ids[tFXClass::MAX_COMPATIBLE];
    int count = 0;
    for (int i = 1; i <= call.Count() && count < tFXClass::MAX_COMPATIBLE; ++i)
        ids[count++] = ClassIdArgument(call, i);
    call.Manager().DefineClassCompatible(ids, count);
    return 0;
}

int ScriptDefineProp(lua_State* state)
{
    const cFxScriptCall call(state);
    call.Manager().DefineProp(call.Text(1), call.Text(2), call.Text(3), call.Integer(4), call.Text(5));
    return 0;
}
} // namespace

// Makes the constants global numbers under their own names, so this has to run before any script
// that uses those names.
void cFXManager::RegisterClassID(lua_State* state)
{
    for (const tScriptConstant& constant : kConstants)
    {
        lua_pushnumber(state, constant.value);
        lua_setglobal(state, constant.name);
    }
}

// Fills m_classes by running the table text, whose calls come back into DefineClass,
// DefineClassCompatible and DefineProp. The script state is needed only for this run and is closed
// again; the records stay with the manager.
void cFXManager::DefineClasses()
{
    lua_State* state = lua_open(kDefineStackSize, "FxManager-Define");
    if (!state) return;
    RegisterClassID(state);
    // The functions are registered with this manager, which is how the script callbacks reach the
    // right one.
    RegisterFxFunction(state, this, "DefineClass", ScriptDefineClass);
    RegisterFxFunction(state, this, "DefineClassCompatible", ScriptDefineClassCompatible);
    RegisterFxFunction(state, this, "DefineProp", ScriptDefineProp);
    // Cleared only once a state is open, so a failed lua_open keeps the previous table.
    m_classes.clear();
    // A failed run is logged but not rolled back here: classes defined before the failure stay in
    // the table.
    if (!FXExecuteBuffer(state, kFxClassTableText, kFxClassTableSize, nullptr))
        cDebugSystem::SendToLog(0, "FX: failed to load %s from '%s' resources\n", kFxClassTableName,
                                kLibraryFile);
    lua_close(state);
    // Item 0 of each tree is the group that DefineClass inserted, and the cast relies on that. The
    // properties follow it, so a tree of 6 items has 5. This can be counted only now, because
    // properties arrive after their group.
    for (const auto& record : m_classes)
        if (record->tree && record->tree->GetCount() > 0)
            static_cast<cPTPropGrp*>(record->tree->GetItem(0))->m_nProps = record->tree->GetCount() - 1;
}

// Appends a class record. It becomes the last one, which the compatibility and property calls that
// follow refer to. Calls beyond MAX_CLASSES are ignored, and names or descriptions that are too
// long are cut to fit.
void cFXManager::DefineClass(uint32_t id, uint32_t baseId, const char* name, const char* description,
                             int option)
{
    if (GetClassCount() >= MAX_CLASSES) return;
    auto record = std::make_unique<tFXClass>();
    record->id = id;
    record->baseId = baseId;
    std::snprintf(record->name, sizeof(record->name), "%s", name);
    std::snprintf(record->description, sizeof(record->description), "%s", description);
    record->option = option;
    // Only tree mode builds a property tree. In other modes the pointer stays null and DefineProp
    // returns without doing anything.
    if (m_nMode == FX_MODE_TREE)
    {
        record->tree = std::make_unique<cPT>();
        cPTPropGrp group;
        group.SetName(record->name);
        group.SetDescription(record->description);
        group.m_nClassId = static_cast<int>(id);
        record->tree->InsertGrp(0, group);
    }
    m_classes.push_back(std::move(record));
}

// Sets the list of the class defined last, so it must follow that class's DefineClass. A second
// call replaces the list instead of adding to it.
void cFXManager::DefineClassCompatible(const uint32_t* ids, int count)
{
    if (m_classes.empty()) return;
    tFXClass& last = *m_classes.back();
    // Limited before the copy, so the copy stays within the record's array.
    last.compatibleCount = std::min(count, static_cast<int>(tFXClass::MAX_COMPATIBLE));
    std::memcpy(last.compatible, ids, static_cast<size_t>(last.compatibleCount) * sizeof(uint32_t));
}

// Adds a property to the class defined last, behind its group and earlier properties, which keeps
// the order of the script. Once the tree is full, further properties are ignored.
void cFXManager::DefineProp(const char* name, const char* format, const char* description, int editor,
                            const char* defaults)
{
    if (m_nMode != FX_MODE_TREE || m_classes.empty()) return;
    cPT* tree = m_classes.back()->tree.get();
    if (!tree || tree->GetCount() >= cPT::MAX_ITEMS) return;
    cPTPropCmd command;
    command.SetName(name);
    command.SetFormat(format);
    command.SetDescription(description);
    command.m_nEditor = editor;
    command.SetValues(defaults);
    // Rewrites the default values in place, so it has to come after SetValues and before the
    // command is inserted.
    FormatStringFloats(command.m_szValues);
    tree->InsertCmd(tree->GetCount(), command);
}

// Accepts the -1 of a failed GetClassIndex and returns null for it, so the lookups below can nest
// the two calls and test only the record.
const tFXClass* cFXManager::GetClass(int index) const
{
    return index >= 0 && index < GetClassCount() ? m_classes[static_cast<size_t>(index)].get() : nullptr;
}

int cFXManager::GetClassIndex(uint32_t id) const
{
    for (size_t i = 0; i < m_classes.size(); ++i)
        if (m_classes[i]->id == id) return static_cast<int>(i);
    return -1;
}

// Upper and lower case count as the same. Where two names match, the class defined first is found.
int cFXManager::GetClassIndex(const char* name) const
{
    if (!name) return -1;
    for (size_t i = 0; i < m_classes.size(); ++i)
        if (!strcasecmp(m_classes[i]->name, name)) return static_cast<int>(i);
    return -1;
}

// The text lies inside the record, so the pointer must not be kept across DefineClasses, which
// clears the table. Adding classes does not move the records.
const char* cFXManager::GetClassNameA(uint32_t id) const
{
    const tFXClass* record = GetClass(GetClassIndex(id));
    return record ? record->name : nullptr;
}

// Returns 0 for an unknown name; as a base id, 0 likewise means that there is none.
uint32_t cFXManager::GetClassID(const char* name) const
{
    const tFXClass* record = GetClass(GetClassIndex(name));
    return record ? record->id : 0;
}

// Follows the base ids up to the root and returns the root's id. If 30 has base 20 and 20 has base
// 0, both give 20. An id missing anywhere on the way gives 0.
uint32_t cFXManager::GetBaseClass(uint32_t id) const
{
    // At most one step per class: a table whose bases form a loop has no root.
    for (int steps = 0; steps <= GetClassCount(); ++steps)
    {
        const tFXClass* record = GetClass(GetClassIndex(id));
        if (!record) return 0;
        if (!record->baseId) return record->id;
        id = record->baseId;
    }
    return 0;
}

// Looks only in the list of the first class, so the answer may differ when the two are exchanged.
// A class is not compatible with itself unless it lists its own id.
int cFXManager::GetClassesCompatibility(uint32_t id, uint32_t other) const
{
    const tFXClass* record = GetClass(GetClassIndex(id));
    if (!record) return 0;
    for (int i = 0; i < record->compatibleCount; ++i)
        if (record->compatible[i] == other) return 1;
    return 0;
}
