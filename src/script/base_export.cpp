// The export of cBaseClass (its variables and core functions) and the helpers every class's
// ScrExport builds its keys with.
#include "quorblet/class_manager.h"
#include "quorblet/debug_system.h"
#include "quorblet/script_object.h"
#include "script/export_lists.h"

#include <bit>

namespace
{
// Builds the keys through which scripts reach engine variables, constants and functions. Keys of
// members go into the cExportInf of their class and carry the member's offset in m_index, while
// keys of statics and constants go into lists shared through cClassManager, where m_index becomes
// the list position. BindCall attaches the adapter through which CallEngine later runs an exported
// function.
cExportKey* VariableKey(const char* name, int type, int index)
{
    cExportKey* key = cExportKey::Create();
    key->m_name = cExportKey::CopyName(name);
    key->m_type = type;
    key->m_index = index;
    return key;
}

// Takes the pointer by reference, so the list made on first use is stored in the caller's static
// and later calls add to the same one.
cList<cExportKey*>& StaticList(cList<cExportKey*>*& list)
{
    if (!list) list = CreateExportKeyList();
    return *list;
}

void AddStaticVariable(cExportKey* key)
{
    // Replaces the 0 that the key was built with by its position in the list.
    key->m_index = StaticList(cClassManager::m_stVar).AddIndex(key);
}

void AddConstant(const char* name, int type, uint32_t value)
{
    cExportKey* key = VariableKey(name, type, 0);
    key->m_count = 1;
    key->m_list = static_cast<uint32_t*>(cExportKey::AllocMem(4));
    // The raw 32 bits are kept in the key's own one-word list; no address is set for a constant.
    key->m_list[0] = value;
    AddStaticVariable(key);
}

// Words a script passes for a key's parameters: an "any class" parameter comes with its class.
int ParameterWords(const cExportKey* key)
{
    // An int followed by an "any class" parameter gives 1 + 2 = 3 words.
    int words = 0;
    for (int i = 0; i < key->m_count; ++i)
        words += key->m_list[i] == static_cast<uint32_t>(SCR_TYPE_ANY_CLASS) ? 2 : 1;
    return words;
}
} // namespace

cExportInf* cBaseClass::ScrExport()
{
    cExportInf* information = cExportInf::Create();
    information->m_objectSize = sizeof(cBaseClass);
    information->SetBaseName("none");
    s_ExportVar(information, "cBaseClass", "m_lifeTime", ScrMemberOffset(this, &cBaseClass::m_lifeTime),
                SCR_TYPE_FLOAT);
    s_ExportVar(information, "cBaseClass", "m_objID", ScrMemberOffset(this, &cBaseClass::m_objID),
                SCR_TYPE_INT);

    using K = cExportKey;
    // CoreKey reads m_functions with the core id as position, so each core function exported here
    // must end up at the position of its CORE_ id.
    s_ExportBaseFunction(information, &cBaseClass::Update,
                         K::ExportFnc("Update", 1, SCR_TYPE_VOID, -1, SCR_TYPE_FLOAT, -1), CORE_UPDATE);
    s_ExportBaseFunction(information, &cBaseClass::Draw, K::ExportFnc("Draw", 0, SCR_TYPE_VOID, -1, -1),
                         CORE_DRAW);
    s_ExportBaseFunction(information, &cBaseClass::Begin, K::ExportFnc("Begin", 0, SCR_TYPE_VOID, -1, -1),
                         CORE_BEGIN);
    s_ExportBaseFunction(information, &cBaseClass::End, K::ExportFnc("End", 0, SCR_TYPE_VOID, -1, -1),
                         CORE_END);
    s_ExportBaseFunction(information, &cBaseClass::Pause,
                         K::ExportFnc("Pause", 1, SCR_TYPE_VOID, -1, SCR_TYPE_FLOAT, -1), CORE_PAUSE);
    s_ExportBaseFunction(information, &cBaseClass::Init, K::ExportFnc("Init", 0, SCR_TYPE_VOID, -1, -1),
                         CORE_INIT);
    s_ExportBaseFunction(information, &cBaseClass::Spawn, K::ExportFnc("Spawn", 0, SCR_TYPE_VOID, -1, -1),
                         CORE_SPAWN);
    s_ExportBaseFunction(information, &cBaseClass::Precache,
                         K::ExportFnc("Precache", 0, SCR_TYPE_VOID, -1, -1), CORE_PRECACHE);
    s_ExportBaseFunction(information, &cBaseClass::WaitForTarget,
                         K::ExportFnc("WaitForTarget", 1, SCR_TYPE_VOID, -1, SCR_TYPE_INT, -1),
                         CORE_WAIT_FOR_TARGET);
    s_ExportFunction(information, &cBaseClass::PauseFix,
                     K::ExportFnc("PauseFix", 1, SCR_TYPE_VOID, -1, SCR_TYPE_INT, -1));
    s_ExportFunction(information, &cBaseClass::SetAutoUpdate,
                     K::ExportFnc("SetAutoUpdate", 0, SCR_TYPE_VOID, -1, SCR_TYPE_INT, -1));
    s_ExportFunction(information, &cBaseClass::SetAutoRemove,
                     K::ExportFnc("SetAutoRemove", 0, SCR_TYPE_VOID, -1, SCR_TYPE_INT, -1));
    // Scripts call this as IsBasedOn, though the C++ member is IsBasedOnFull.
    s_ExportFunction(information, &cBaseClass::IsBasedOnFull,
                     K::ExportFnc("IsBasedOn", 0, SCR_TYPE_BOOL, -1, SCR_TYPE_STRING, -1));
    return information;
}

void cBaseClass::s_ExportVar(cExportInf* information, const char*, const char* name, int offset, int type)
{
    information->AddVariable(VariableKey(name, type, offset));
}

void cBaseClass::s_ExportVarEd(cExportInf* information, const char*, const char* name, int offset, int type,
                               int editorCount)
{
    cExportKey* key = VariableKey(name, type, offset);
    // The count is stored negated, so 3 becomes -3 and cannot be taken for a number of entries in
    // m_list.
    key->m_count = -editorCount;
    information->AddVariable(key);
}

void cBaseClass::AddStaticFunction(cExportKey* key)
{
    // Functions have a list apart from the variables, so a function and a variable may share an
    // index.
    key->m_index = StaticList(cClassManager::m_stFnc).AddIndex(key);
}

void cBaseClass::s_ExportStaticVar(void* address, const char* name, int type, int)
{
    cExportKey* key = VariableKey(name, type, 0);
    // Only the address is kept, so the variable must stay alive as long as the key is in use.
    key->m_address = address;
    AddStaticVariable(key);
}

void cBaseClass::s_ExportConstantInt(const char* name, int value, int)
{
    AddConstant(name, SCR_TYPE_INT, static_cast<uint32_t>(value));
}

void cBaseClass::s_ExportConstantFloat(const char* name, float value, int)
{
    // The bit pattern is kept, not the number: 1.0f is stored as 0x3F800000, where a cast would
    // give 1.
    AddConstant(name, SCR_TYPE_FLOAT, std::bit_cast<uint32_t>(value));
}

void cBaseClass::BindCall(cExportKey* key, const tScrCall& call)
{
    // The declared parameter codes must describe the C++ signature the adapter was made from.
    QB_ASSERT(call.GetArgWords() == ParameterWords(key));
    key->m_call = call;
}
