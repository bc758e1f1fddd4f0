// cExportInf: the export information of one engine class.
#include "quorblet/script_export.h"

#include "quorblet/debug_system.h"
#include "script/export_lists.h"
#include "script/script_memory.h"

#include <cstring>
#include <new>

// Keeps what one engine class shows to scripts: its base name and two lists of keys, one for
// functions and one for variables. Create makes both lists, so the adding and listing methods use
// them without a null check. The record owns the name, the lists and the keys in them, and Destroy
// releases them all.
QB_DEFINE_CLASS_POOL(cExportInf, 32, 4);

const char* ExportTypeName(int type)
{
    switch (type)
    {
    case SCR_TYPE_VOID:
        return "void";
    case SCR_TYPE_BOOL:
        return "bool";
    case SCR_TYPE_STRING:
        return "string";
    case SCR_TYPE_CHAR:
        return "char";
    case SCR_TYPE_FLOAT:
        return "float";
    case SCR_TYPE_INT:
        return "int";
    default:
        // Types without a case above land here, SCR_TYPE_OBJECT among them, so ListInfo shows the
        // "m_owner" of cScrContainer as "obsolete".
        return "obsolete";
    }
}

cExportInf* cExportInf::Create()
{
    auto* information = new cExportInf;
    information->m_functions = CreateExportKeyList();
    information->m_variables = CreateExportKeyList();
    return information;
}

void cExportInf::Destroy(cExportInf*& information)
{
    if (!information) return;
    // The parts go before the record that points to them. The base name goes back through FreeMem
    // because CopyName took it from the export allocator.
    DestroyExportKeyList(information->m_functions);
    DestroyExportKeyList(information->m_variables);
    cExportKey::FreeMem(information->m_baseName);
    delete information;
    // The parameter is a reference, so the caller's pointer is cleared and a second call does
    // nothing.
    information = nullptr;
}

void cExportInf::Destroy()
{
    // The other overload needs a pointer it can clear, and `this` isn't one. Only this local copy
    // becomes null; the caller's own pointer still holds the old address and must not be used
    // again.
    cExportInf* self = this;
    Destroy(self);
}

void cExportInf::SetBaseName(const char* name)
{
    // The old name is freed before the new one is copied, so `name` must not point into the
    // current m_baseName.
    cExportKey::FreeMem(m_baseName);
    m_baseName = cExportKey::CopyName(name);
}

int cExportInf::Search(const cList<cExportKey*>* keys, const char* name)
{
    if (!keys || !name) return -1;
    for (int i = 0; i < keys->Count(); ++i)
    {
        const char* candidate = (*keys)[i]->m_name;
        // Keys without a name are passed over, and of two equal names the first one added is
        // found.
        if (candidate && std::strcmp(candidate, name) == 0) return i;
    }
    return -1;
}

int cExportInf::SearchFnc(const char* name) const
{
    return Search(m_functions, name);
}

int cExportInf::SearchVar(const char* name) const
{
    return Search(m_variables, name);
}

void cExportInf::AddFunction(cExportKey* key)
{
    // The index given to the key at its creation is replaced by the one the list returns.
    key->m_index = m_functions->AddIndex(key);
}

void cExportInf::AddVariable(cExportKey* key)
{
    // Unlike a function, a variable keeps its own m_index, which ListInfo prints as its offset.
    m_variables->Add(key);
}

void cExportInf::ListInfo(const char* label, const char* indent) const
{
    cDebugSystem::SendToLog(kScriptChannel, "%sVariabiles:\n", indent);
    for (int i = 0; i < m_variables->Count(); ++i)
    {
        const cExportKey* key = (*m_variables)[i];
        cDebugSystem::SendToLog(kScriptChannel, "\t%s%s%s : %s \toff: %d\n", indent, label, key->m_name,
                                ExportTypeName(key->m_type), key->m_index);
    }
    cDebugSystem::SendToLog(kScriptChannel, "%sFunctions:\n", indent);
    for (int i = 0; i < m_functions->Count(); ++i)
    {
        const cExportKey* key = (*m_functions)[i];
        cDebugSystem::SendToLog(kScriptChannel, "\t%s%s%s : %s\n", indent, label, key->m_name,
                                ExportTypeName(key->m_type));
    }
}
