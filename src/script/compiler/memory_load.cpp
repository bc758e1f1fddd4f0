// The machine's in-memory compiles: the compiler reads through the file manager and writes
// nothing; its stream is handed to the loader.
#include "script/compiler/memory_load.h"

#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "quorblet/file_manager.h"
#include "quorblet/script_compiler.h"
#include "quorblet/script_types.h"
#include "quorblet/script_vm.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr char kExportTable[] = "scripts/scripter.exp";

bool ReadThroughFileManager(const std::string& name, std::string* bytes)
{
    cFile* file = fileManager ? fileManager->Open(name.c_str(), FILE_MODE_READ) : nullptr;
    if (!file) return false;
    const int64_t size = file->GetSize();
    bytes->assign(static_cast<size_t>(size > 0 ? size : 0), '\0');
    int64_t done = 0;
    while (done < size)
    {
        const int64_t read = file->Read(bytes->data() + done, size - done);
        if (read <= 0) break;
        done += read;
    }
    fileManager->Close(file);
    return done == size;
}

bool Opens(const std::string& name)
{
    cFile* file = fileManager ? fileManager->Open(name.c_str(), FILE_MODE_READ) : nullptr;
    if (!file) return false;
    fileManager->Close(file);
    return true;
}

// A compiler that reads sources through the file manager, with the engine's export table.
bool StartCompiler(cScrCompiler& compiler)
{
    if (compiler.ImportExportTable(kExportTable)) return true;
    cDebugSystem::SendToLog(kScriptChannel, "Could not open script EXPort file!\n");
    return false;
}

cScrCompiler NewCompiler()
{
    return cScrCompiler(tScrFileAccess{
        ReadThroughFileManager, [](const std::string&, const std::vector<uint8_t>&) { return false; }});
}

// The machine logs its own refusal.
int Load(cVMachine& vm, const cScrCompiler& compiler, unsigned flags, const char* name)
{
    const std::vector<uint8_t>& stream = compiler.Output();
    return vm.LoadProjectBytes(stream.data(), stream.size(), flags, name) ? 1 : 0;
}

// Texts loaded from memory are files of their own, named after their content: the same text
// given twice is loaded once, as any file named twice.
std::string BufferName(const std::string& text)
{
    uint32_t hash = 2166136261u;
    for (unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    char name[32];
    std::snprintf(name, sizeof name, "buffer_%08x", hash);
    return name;
}
} // namespace

int ScrLoadFromSources(cVMachine& vm, const char* name, unsigned flags)
{
    if (!name || !*name) return 0;
    cScrCompiler compiler = NewCompiler();
    if (!StartCompiler(compiler)) return 0;
    std::string project = name;
    if (!Opens(project))
    {
        project += ".spj";
        if (!Opens(project))
        {
            cDebugSystem::SendToLog(kScriptChannel, "No compiled project and no project list for '%s'\n",
                                    name);
            return 0;
        }
    }
    if (!compiler.CompileInMemory(project))
    {
        cDebugSystem::SendToLog(kScriptChannel, "Could not compile main project!\n");
        return 0;
    }
    return Load(vm, compiler, flags, name);
}

int ScrParseBuffer(cVMachine& vm, const char* text, int length)
{
    if (!text || length <= 0) return 0;
    cScrCompiler compiler = NewCompiler();
    if (!StartCompiler(compiler)) return 0;
    const std::string source(text, strnlen(text, static_cast<size_t>(length)));
    if (!compiler.CompileBuffer(BufferName(source), source))
    {
        cDebugSystem::SendToLog(kScriptChannel, "Could not compile file!\n");
        return 0;
    }
    return Load(vm, compiler, cVMachine::kLoadFlags, nullptr);
}
