// cVMachine: loading compiled projects. A project is parsed whole, checked and relocated against
// the machine's tables (project_stage), its engine imports matched, and only then added, linked
// and given its global instances, so a refused project leaves the machine as it was.
#include "quorblet/script_vm.h"

#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "quorblet/file_manager.h"
#include "quorblet/script_class.h"
#include "quorblet/xsc_stream.h"
#include "script/compiler/memory_load.h"
#include "script/project/project_imports.h"
#include "script/project/project_stage.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
// INFO opens every section whatever the flags say; the source paths (FILEINFO) only serve the
// list of created instances.
bool KeepChunk(const tXscChunk& chunk, unsigned flags)
{
    if (chunk.kind == XSC_INFO) return true;
    // With m_infoInstances off the paths are dropped even when the flags ask for them, so it has
    // to be set before the load.
    if (chunk.kind == XSC_FILEINFO && !cVMachine::m_infoInstances) return false;
    return (flags & XscLoadFlag(chunk.kind)) != 0;
}

// Runs before StageProject, which therefore sees only the chunks that were kept.
void FilterChunks(tXscProject& project, unsigned flags)
{
    for (tXscSection& section : project.sections)
        std::erase_if(section.chunks, [flags](const tXscChunk& chunk) { return !KeepChunk(chunk, flags); });
}

// A type that takes no words still counts as one: types of 1, 3 and 0 words give 5.
int ParamWords(const std::vector<uint32_t>& params)
{
    int words = 0;
    for (uint32_t type : params)
        words += std::max(ScrTypeWords(static_cast<int>(type)), 1);
    return words;
}

// The target's size is not checked here. CommitProject creates each table with the size of the
// same record list it then copies.
void CopyEntries(const std::vector<tXscEntry>& from, tScrEntry* to)
{
    for (size_t i = 0; i < from.size(); ++i)
        to[i] = tScrEntry{from[i].start, from[i].frameWords, from[i].link};
}

// False for a null file, an empty one or one that ends early; bytes may then be partly filled and
// must not be used.
bool ReadWhole(cFile* file, std::vector<uint8_t>& bytes)
{
    const int64_t size = file ? file->GetSize() : 0;
    if (size <= 0) return false;
    bytes.resize(static_cast<size_t>(size));
    file->Seek(0, 0);
    int64_t done = 0;
    // A read may deliver less than asked, so it goes on from what is done. Zero bytes before the
    // end has to fail, or the loop would never finish.
    while (done < size)
    {
        const int64_t read = file->Read(bytes.data() + done, size - done);
        if (read <= 0) return false;
        done += read;
    }
    return true;
}

void LogLoadFailure()
{
    cDebugSystem::SendToLog(kScriptChannel, "Could not load the project!\n");
}
} // namespace

int cVMachine::m_infoInstances = 0;

// Keeps one copy of each name and lends out its characters. Global functions hold such pointers,
// so they are good only until ForgetProjects clears m_names.
const char* cVMachine::Intern(const std::string& name)
{
    return m_names.insert(name).first->c_str();
}

// Clears only the records about projects, not the classes, functions or code. With the base at -1,
// RealFileOf names no file until a project with paths is loaded.
void cVMachine::ForgetProjects()
{
    m_projects.clear();
    m_names.clear();
    m_realFiles.clear();
    m_realFileBase = -1;
    m_createdInstances.clear();
}

// Returns 1 when the project is loaded or already was, 0 when it failed. The compiled file is
// looked for under the normalised name: "scripts\main.sc" opens "SCRIPTS/MAIN.xsc".
int cVMachine::SmartLoadPrj(const char* name, unsigned flags)
{
    if (!name || !*name) return 0;
    if (TestForDuplicates(name)) return 1;
    const std::string normalised = ProjectName(name);
    cFile* file = fileManager && !normalised.empty()
                      ? fileManager->Open((normalised + ".xsc").c_str(), FILE_MODE_READ)
                      : nullptr;
    // No compiled file could be opened, so the project is built from its sources, under the name
    // as the caller gave it.
    if (!file) return ScrLoadFromSources(*this, name, flags);
    std::vector<uint8_t> bytes;
    const bool read = ReadWhole(file, bytes);
    // Closed before the result is looked at, so that a failed read does not leave the file open.
    fileManager->Close(file);
    if (!read)
    {
        LogLoadFailure();
        return 0;
    }
    return LoadProjectBytes(bytes.data(), bytes.size(), flags, name);
}

// Without a name the project is neither tested as a duplicate nor entered in m_projects.
int cVMachine::SmartLoadPrj(cFile* file, unsigned flags)
{
    return DumbLoadPrj(file, flags, nullptr);
}

// The file stays open: closing it is left to the caller, unlike in the load by name, which opens
// its own.
int cVMachine::DumbLoadPrj(cFile* file, unsigned flags, const char* name)
{
    if (name && TestForDuplicates(name)) return 1;
    std::vector<uint8_t> bytes;
    if (!ReadWhole(file, bytes))
    {
        LogLoadFailure();
        return 0;
    }
    return LoadProjectBytes(bytes.data(), bytes.size(), flags, name);
}

int cVMachine::LoadProjectBytes(const uint8_t* data, size_t size, unsigned flags, const char* name)
{
    if (name && TestForDuplicates(name)) return 1;
    tXscProject project;
    // The size is tested first, so that both signature bytes exist when they are read.
    if (size < 2 || data[0] != 'F' || data[1] != 'S')
    {
        cDebugSystem::SendToLog(kScriptChannel, "Not a compiled project: %s\n", name ? name : "(stream)");
        return 0;
    }
    if (!XscRead(data, size, project))
    {
        LogLoadFailure();
        return 0;
    }
    FilterChunks(project, flags);

    // A working copy: BuildImports fills this one, and the machine takes it over only through
    // ApplyImports, once every export record has passed.
    tPrjImports imports = CurrentImports();
    // The table sizes before this project, from which staging relocates its indices. With 5 files
    // loaded, the project's first file becomes file 5, so nothing may be added to these tables
    // between here and CommitProject.
    tPrjBase base;
    base.files = static_cast<int>(m_files.size());
    base.strings = static_cast<int>(m_strings.size());
    base.constants = static_cast<int>(m_globalConsts.size());
    base.classes = GetClassCount();
    base.functions = static_cast<int>(m_functions.size());
    base.totalCode = m_totalCode;
    base.engineClasses = static_cast<int>(imports.classes.size());
    base.isFileLoaded = [this](const std::string& file)
    { return std::any_of(m_files.begin(), m_files.end(), [&](const tFile& f) { return f.name == file; }); };
    base.loadedClassIndex = [this](const std::string& className) { return GetClassID(className.c_str()); };
    base.isFunctionLoaded = [this](const std::string& function)
    { return GetFunctionIndex(function.c_str()) >= 0; };

    tPrjStage stage;
    if (!StageProject(project, base, stage))
    {
        LogLoadFailure();
        return 0;
    }
    // The first project fixes the engine imports; every later one must match them.
    bool build = imports.classes.empty() && imports.functions.empty() && imports.variables.empty();
    // A first project without export records applies nothing, so the next project still counts as
    // the first.
    const bool apply = build && !stage.exports.empty();
    for (const tXscExp& exp : stage.exports)
    {
        // Only the first export record on a machine without imports builds them. Of three such
        // records, the second and third are already checked against what the first one built.
        if (build ? !BuildImports(exp, imports) : !CheckExp(exp, imports))
        {
            LogLoadFailure();
            return 0;
        }
        build = false;
    }
    if (apply) ApplyImports(imports);
    CommitProject(stage, name);
    return 1;
}

// Has no way to refuse: everything that can fail was checked before. Tables are filled first, then
// linked, and instances come last, since they need linked classes.
void cVMachine::CommitProject(tPrjStage& stage, const char* name)
{
    // Both are read before anything is added: Relink finds the project's file f at
    // m_files[firstFile + f], and its classes likewise from firstClass on.
    const int firstFile = static_cast<int>(m_files.size());
    const int firstClass = GetClassCount();
    // Appended in stage order, because instance records index m_strings directly.
    for (const std::string& text : stage.strings)
        AddString(text.c_str());
    for (uint32_t word : stage.constants)
        AddGlobalConst(word);
    // The frame size stays in bytes and CallScriptGlobal divides it by 4, while parameters are
    // counted in words, as it pushes one argument word for each.
    for (const tXscFunction& function : stage.functions)
        AddGlobalFunction(tScrGlobalFunction{Intern(function.name), static_cast<uint32_t>(function.word),
                                             function.frameBytes, ParamWords(function.params),
                                             function.resultType});
    for (const tPrjFile& file : stage.files)
        AddFile(file.name.c_str(), file.code.data(), static_cast<int>(file.code.size()));
    for (const tXscClass& record : stage.classes)
    {
        cScrClass* scrClass = cScrClass::Create(
            Intern(record.name), record.baseName.empty() ? nullptr : Intern(record.baseName),
            static_cast<int>(record.fncEntries.size()), static_cast<int>(record.coreEntries.size()));
        scrClass->varSize = record.varSize;
        scrClass->engineBase = record.engineBase;
        scrClass->flags = record.flags;
        scrClass->varCount = static_cast<int>(record.variables.size());
        scrClass->baseKind = record.baseKind;
        scrClass->extendsEngine = record.extendsEngine;
        CopyEntries(record.fncEntries, scrClass->fncEntryTable);
        CopyEntries(record.coreEntries, scrClass->coreTable);
        for (const tXscVariable& variable : record.variables)
            scrClass->variables->AddIndex(
                cVarClass::Create(Intern(variable.name), variable.type, variable.offset, variable.flags));
        // The order matters: a state's inherit index points into this list, and LinkCoreEntries
        // takes function i's start from entry i + 1 of the function table.
        for (const tXscFunction& function : record.functions)
            scrClass->functions->AddIndex(
                cFncClass::Create(Intern(function.name), function.resultType, function.latent,
                                  static_cast<int>(function.params.size()), function.word,
                                  function.frameBytes, function.params.data()));
        for (const tXscState& stateRecord : record.states)
        {
            // A state without a base gets a null name. Relink's sweep then finds no base state and
            // fills its entries from the source class's own table.
            cStaClass* state = cStaClass::Create(Intern(stateRecord.name),
                                                 stateRecord.hasBase ? Intern(stateRecord.baseName) : nullptr,
                                                 static_cast<int>(stateRecord.fncEntries.size()),
                                                 static_cast<int>(stateRecord.coreEntries.size()));
            state->words[0] = stateRecord.type;
            state->words[1] = stateRecord.offsetWord;
            state->words[2] = stateRecord.reserved;
            CopyEntries(stateRecord.fncEntries, state->fncEntryTable);
            CopyEntries(stateRecord.coreEntries, state->coreTable);
            for (const tXscFunction& function : stateRecord.functions)
            {
                cFncClass* shared = nullptr;
                if (function.inherit >= 0)
                {
                    // Checked against the class's function list while staging.
                    shared = (*scrClass->functions)[function.inherit];
                    // The class and the state now both hold this one function object, so the state
                    // needs a reference of its own.
                    shared->AddRef();
                }
                else
                    shared = cFncClass::Create(Intern(function.name), function.resultType, function.latent,
                                               static_cast<int>(function.params.size()), function.word,
                                               function.frameBytes, function.params.data());
                state->AddFunction(shared);
            }
            scrClass->AddState(state);
        }
        // Added only when its functions, tables and states are complete.
        AddClass(scrClass);
    }
    m_debug.insert(m_debug.end(), stage.debug.begin(), stage.debug.end());
    // File entries name paths of this project: move them past the paths loaded before.
    const uint32_t pathBase = static_cast<uint32_t>(m_realFiles.size() + std::max(stage.realFileBase, 0));
    // The upper 16 bits are the path's index and the lower 16 are kept. With a pathBase of 3,
    // entry 0x00020007 becomes 0x00050007.
    for (uint32_t entry : stage.debugFiles)
        m_debugFiles.push_back((((entry >> 16) + pathBase) & 0xFFFF) << 16 | (entry & 0xFFFF));
    // A project without paths names no file for its instances (not the previous project's).
    m_realFileBase = stage.realFileBase >= 0 ? static_cast<int>(m_realFiles.size()) + stage.realFileBase : -1;
    // Has to follow the two base computations above, which use the number of paths loaded before
    // this project.
    m_realFiles.insert(m_realFiles.end(), stage.realFiles.begin(), stage.realFiles.end());
    // Listed before linking and instancing, so a load of the same name from here on returns at
    // once as a duplicate.
    if (name) AddLoadedProject(name);
    Relink(stage, firstFile, firstClass);
    CreateContainers(stage);
}
