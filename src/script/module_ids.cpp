// Module ids by image: a class records the module that registered it, found from the address of
// its registration record, so that unloading one module removes its classes only.
#include "script/module_ids.h"

#include "quorblet/debug_system.h"

#include <dlfcn.h>

#include <map>

int ScrModuleIdOf(const void* address)
{
    // Image base -> module id; built on first use, so that static registrations may call it.
    static std::map<const void*, int> ids;
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fbase) return cDebugSystem::GetModuleId();
    if (ids.empty())
    {
        Dl_info own{};
        if (dladdr(reinterpret_cast<const void*>(&ScrModuleIdOf), &own) && own.dli_fbase)
            ids[own.dli_fbase] = cDebugSystem::GetModuleId();
    }
    auto [entry, added] = ids.try_emplace(info.dli_fbase, 0);
    if (added) entry->second = ++cDebugSystem::m_nLoadedModules;
    return entry->second;
}
