// Symbol handler: module registration and its search path, DhInit/DhDone, and the lookups of a
// code address's symbol, module and source line.
#include "dbghelp/symbol_handler.h"

#include "dbghelp/bounded_text.h"
#include "dbghelp/dbghelp_constants.h"
#include "dbghelp/symbol_names.h"
#include "quorblet/debug_system.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

namespace
{
bool g_initialised = false;
Dwfl* g_symbols = nullptr; // the symbol flag: non-null once the process's modules are reported
char g_searchPath[kSearchPathSize];
char* g_debugInfoPath = nullptr; // elfutils' default places for separate debug files

const Dwfl_Callbacks kProcessCallbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_standard_find_debuginfo,
    nullptr,
    &g_debugInfoPath,
};

tTermInfo g_doneRecord{DhDone, "DhDone", nullptr};

bool ReportProcessModules(Dwfl* symbols)
{
    return dwfl_linux_proc_report(symbols, getpid()) == 0 && dwfl_report_end(symbols, nullptr, nullptr) == 0;
}

Dwfl* OpenSymbols()
{
    Dwfl* symbols = dwfl_begin(&kProcessCallbacks);
    if (!symbols) return nullptr;
    dwfl_report_begin(symbols);
    if (ReportProcessModules(symbols)) return symbols;
    dwfl_end(symbols);
    return nullptr;
}

// The module holding an address; modules loaded since DhInit are picked up on a miss.
Dwfl_Module* ModuleAt(unsigned long address)
{
    Dwfl_Module* module = dwfl_addrmodule(g_symbols, address);
    if (module) return module;
    dwfl_report_begin_add(g_symbols);
    if (!ReportProcessModules(g_symbols)) return nullptr;
    return dwfl_addrmodule(g_symbols, address);
}

// The source file and line of an address. Objects built without an address-range table (clang
// leaves it out) are searched compilation unit by compilation unit.
const char* SourceLine(Dwfl_Module* module, unsigned long address, int& number)
{
    if (Dwfl_Line* line = dwfl_module_getsrc(module, address))
        return dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr);
    Dwarf_Addr bias = 0;
    for (Dwarf_Die* unit = dwfl_module_nextcu(module, nullptr, &bias); unit;
         unit = dwfl_module_nextcu(module, unit, &bias))
    {
        if (dwarf_haspc(unit, address - bias) != 1) continue;
        Dwarf_Line* line = dwarf_getsrc_die(unit, address - bias);
        return line && dwarf_lineno(line, &number) == 0 ? dwarf_linesrc(line, nullptr, nullptr) : nullptr;
    }
    return nullptr;
}

const char* BaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Folder of a module's file, with its trailing '/'.
void ModuleFolder(const void* addressInModule, char (&folder)[kModulePathSize])
{
    folder[0] = '\0';
    Dl_info info{};
    char path[PATH_MAX];
    if (!dladdr(addressInModule, &info) || !info.dli_fname || !realpath(info.dli_fname, path)) return;
    CopyText(folder, sizeof folder, path);
    char* slash = std::strrchr(folder, '/');
    if (slash)
        slash[1] = '\0';
    else
        folder[0] = '\0';
}
} // namespace

bool SymbolsReady()
{
    return g_symbols != nullptr;
}

int DhInit()
{
    if (g_initialised) return 1;
    g_initialised = true;
    cDebugSystem::RegisterShutdownFunction(&g_doneRecord);
    g_symbols = OpenSymbols();
    cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, "DebugDH: syminit = %d, '%s'\n", g_symbols ? 1 : 0,
                            g_searchPath);
    return 1;
}

void DhDone()
{
    if (!g_initialised) return;
    if (g_symbols) dwfl_end(g_symbols);
    g_symbols = nullptr;
    g_initialised = false;
}

void DhRegisterModule(const void* addressInModule)
{
    DhInstallExceptionHandler();
    char folder[kModulePathSize];
    ModuleFolder(addressInModule, folder);
    if (!folder[0] || std::strstr(g_searchPath, folder)) return;
    if (g_searchPath[0]) AppendText(g_searchPath, sizeof g_searchPath, ";");
    AppendText(g_searchPath, sizeof g_searchPath, folder);
}

int DhSymbolFromAddress(unsigned long address, char* destination, int size)
{
    CopyText(destination, size, "?");
    if (!g_symbols) return 0;
    Dwfl_Module* module = ModuleAt(address);
    const char* symbol = module ? dwfl_module_addrname(module, address) : nullptr;
    if (!symbol) return 0;
    PrintableSymbolName(symbol, destination, std::min(size, kSymbolNameLength + 1));
    return 1;
}

int DhModuleFromAddress(unsigned long address, char* destination, int size)
{
    CopyText(destination, size, "?");
    Dl_info info{};
    if (!g_symbols || !dladdr(reinterpret_cast<const void*>(address), &info) || !info.dli_fname) return 0;
    CopyText(destination, size, BaseName(info.dli_fname));
    return 1;
}

int DhSourceFromAddress(unsigned long address, char* destination, int size)
{
    if (!g_symbols || !destination || size < 1) return 0;
    Dwfl_Module* module = ModuleAt(address);
    int number = 0;
    const char* file = module ? SourceLine(module, address, number) : nullptr;
    if (file)
    {
        std::snprintf(destination, static_cast<size_t>(size), "%s(%d)", file, number);
        return 1;
    }
    char moduleName[kModulePathSize];
    if (DhModuleFromAddress(address, moduleName, sizeof moduleName) && moduleName[0])
        std::snprintf(destination, static_cast<size_t>(size), "%s!0x%08lX", moduleName, address);
    else
        std::snprintf(destination, static_cast<size_t>(size), "0x%08lX", address);
    return 0;
}

namespace
{
// The library's own module is registered when it is loaded, so crashes are reported from the start.
const struct tLibraryModule
{
    tLibraryModule() { DhRegisterModule(reinterpret_cast<const void*>(&DhRegisterModule)); }
} g_libraryModule;
} // namespace
