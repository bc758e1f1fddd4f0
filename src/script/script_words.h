// The words of script memory: what a sweep must read before it lets an address range or a
// handle slot come back.
#pragma once

#include "quorblet/class_replicator.h"
#include "quorblet/script_export.h"
#include "quorblet/script_object.h"
#include "quorblet/script_types.h"

#include <cstdint>
#include <functional>

// Bytes a variable of the key's type holds.
inline int ScrVariableExtent(const cExportKey* key)
{
    if (key->m_type == SCR_TYPE_SHORT) return 2;
    const int words = ScrTypeWords(key->m_type);
    return words > 0 ? words * 4 : 4;
}

// Calls visit(byteOffset, bytes) for every exported variable of the object's class and its bases,
// until it returns true; true when one did.
template <class Visit> bool ScrVisitExportedVariables(const cBaseClass* object, Visit&& visit)
{
    for (const cClassReplicator* record = object->GetManager(); record; record = record->base)
    {
        const cList<cExportKey*>* variables = record->exportInf ? record->exportInf->m_variables : nullptr;
        for (int i = 0; variables && i < variables->Count(); ++i)
        {
            const cExportKey* key = (*variables)[i];
            if (key->m_index >= 0 && visit(static_cast<uint32_t>(key->m_index), ScrVariableExtent(key)))
                return true;
        }
    }
    return false;
}

// Every word that script memory holds: the attached words of every script stack, the values its
// context's scopes hold, every static variable and every exported variable of every live engine
// object, and the engine object handles of the script object records. No other native memory (C++
// variables) is read.
void ScrVisitScriptWords(const std::function<void(uint32_t)>& visit);
