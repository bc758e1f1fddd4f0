// cVMachine: lookups of a script or engine member by name for engine code. The class's own list
// comes first, then its script bases, then the engine classes from its engine base on.
#include "quorblet/script_vm.h"

#include "quorblet/class_manager.h"
#include "quorblet/script_class.h"
#include "quorblet/script_export.h"
#include "quorblet/script_fnc_handle.h"
#include "quorblet/script_object.h"
#include "quorblet/str_hash.h"

#include <algorithm>
#include <cstring>

namespace
{
// Buckets of a state's function-name hash.
constexpr int kStateHashBuckets = 4;

// Export information of an engine class import: the global one for cBaseClass (-1).
cExportInf* ImportedInformation(int import)
{
    const std::vector<int>& classes = cClassManager::m_coreC;
    if (import < 0 || import >= static_cast<int>(classes.size())) return nullptr;
    if (classes[static_cast<size_t>(import)] == -1) return cBaseClass::m_replicator.exportInf;
    const cClassReplicator* replicator = cClassManager::GetReplicator(classes[static_cast<size_t>(import)]);
    return replicator ? replicator->exportInf : nullptr;
}

// The export information of the base replicator, or null at the root.
cExportInf* BaseInformation(const cExportInf* information)
{
    const cClassReplicator* base =
        information->m_baseIndex >= 0 ? cClassManager::GetReplicator(information->m_baseIndex) : nullptr;
    return base ? base->exportInf : nullptr;
}
} // namespace

cFncHandle* cVMachine::GetFncHandle(int classIndex, const char* name, cFncHandle* handle)
{
    const cScrClass* scrClass = GetClass(classIndex);
    if (!scrClass || !name) return nullptr;
    // Bases that loop are cut after one visit of every class.
    for (int steps = 0; scrClass && steps <= GetClassCount(); ++steps)
    {
        const int index = scrClass->FindFunction(name);
        if (index >= 0 && index + 1 < scrClass->fncEntryCount)
        {
            const cFncClass* function = (*scrClass->functions)[index];
            cFncHandle* out = handle ? handle : cFncHandle::Create();
            *out = cFncHandle{};
            out->name = function->name;
            out->bucket = cStrHash::GetKey(name, kStateHashBuckets);
            out->entry = scrClass->fncEntryTable[index + 1].start;
            out->frameSize = function->frameSize;
            out->paramCount = function->GetParamCount();
            out->returnType = function->returnType;
            out->classIndex = classIndex;
            return out;
        }
        if (scrClass->engineBase >= 0 || scrClass->extendsEngine)
        {
            for (cExportInf* information = ImportedInformation(scrClass->engineBase); information;
                 information = BaseInformation(information))
            {
                const int key = information->SearchFnc(name);
                if (key < 0) continue;
                cFncHandle* out = handle ? handle : cFncHandle::Create();
                *out = cFncHandle{};
                out->bucket = cStrHash::GetKey(name, kStateHashBuckets);
                out->frameSize = key;
                out->key = (*information->m_functions)[key];
                // The name lets a state function of the same name override the engine's.
                out->name = out->key->m_name;
                out->paramCount = out->key->m_count;
                out->classIndex = classIndex;
                out->engine = 1;
                out->exportInf = information;
                return out;
            }
            return nullptr;
        }
        scrClass = GetClass(GetClassID(scrClass->baseName));
    }
    return nullptr;
}

tVarHandle* cVMachine::GetVarHandle(int classIndex, const char* name)
{
    const cScrClass* scrClass = GetClass(classIndex);
    for (int steps = 0; scrClass && name && steps <= GetClassCount(); ++steps)
    {
        for (int i = 0; i < scrClass->variables->Count(); ++i)
        {
            const cVarClass* variable = (*scrClass->variables)[i];
            if (std::strcmp(variable->name, name) == 0)
                return new tVarHandle{variable->offset, 0, variable->type};
        }
        if (scrClass->engineBase >= 0 || scrClass->extendsEngine)
        {
            for (cExportInf* information = ImportedInformation(scrClass->engineBase); information;
                 information = BaseInformation(information))
            {
                const int key = information->SearchVar(name);
                if (key < 0) continue;
                const cExportKey* variable = (*information->m_variables)[key];
                return new tVarHandle{variable->m_index, 1, variable->m_type};
            }
            return nullptr;
        }
        scrClass = GetClass(GetClassID(scrClass->baseName));
    }
    return nullptr;
}

void cVMachine::SetResults(const uint32_t* words, int count, int type)
{
    const int kept = std::clamp(count, 0, 3);
    std::copy_n(words, kept, m_return);
    m_lastReturnType = type;
}
