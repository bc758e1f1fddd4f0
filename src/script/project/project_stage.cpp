// Staging of a compiled project: per section, the chunks are checked against the section's own
// tables (code, strings, constants, classes, links) and relocated by the section's bases.
#include "script/project/project_stage.h"

#include "quorblet/debug_system.h"
#include "quorblet/script_types.h"
#include "script/instruction_set.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <set>

namespace
{
// Most parameters a function record may declare (the packed word keeps 15 bits).
constexpr int kMaxParams = 0x7FFF;
// Object words before a class's variables: engine handle, function table word, object index.
constexpr int kHeaderBytes = 12;

// Jumps whose operand is an instruction index within the same file. SYS_JMP_GLOBAL is left out
// because StageInstruction checks its operand against the file's links.
bool IsJump(int op)
{
    return op == SYS_JMP || op == SYS_JMP_FALSE || op == SYS_JMP_TRUE || op == SYS_JMP_ALT ||
           op == SYS_BREAK || op == SYS_CONTINUE;
}

// Logs why the project is refused, naming the file; always false.
bool RefuseV(const std::string& file, const char* format, va_list args)
{
    char reason[256];
    std::vsnprintf(reason, sizeof(reason), format, args);
    cDebugSystem::SendToLog(kScriptChannel, "Project refused: %s (file '%s')\n", reason, file.c_str());
    return false;
}

bool Refuse(const std::string& file, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool Refuse(const std::string& file, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RefuseV(file, format, args);
    va_end(args);
    return false;
}

bool InRange(int value, size_t count)
{
    // The sign is tested before the cast, which would turn -1 into a huge count. With a count of 0
    // every value is refused, so a reference into an absent table fails.
    return value >= 0 && static_cast<size_t>(value) < count;
}

// The chunks of one section, at most one of each kind.
struct tSectionChunks
{
    const tXscChunk* byKind[XSC_LAST_KIND + 1] = {};
};

// Stages one section: Stage collects its chunks, fixes the bases, then checks and relocates each
// table and appends the results to the shared tPrjStage. A base is the number of items already
// loaded plus those staged by earlier sections, so file-relative constant 2 over 100 loaded and 30
// staged constants becomes 132. The project is only read; changes go to copies. m_file is moved
// into the stage at the end, so an object serves one section, and a failure can leave part of that
// section in the stage.
class cSectionStager
{
public:
    cSectionStager(const tPrjBase& base, tPrjStage& stage, int projectFiles)
        : m_base(base), m_stage(stage), m_projectFiles(projectFiles)
    {
    }

    bool Stage(const tXscSection& section);
    // Checks that need the whole project: class-typed variables and the variable layout.

private:
    const std::vector<std::string>& Texts(int kind) const
    {
        static const std::vector<std::string> none;
        return m_chunks.byKind[kind] ? m_chunks.byKind[kind]->texts : none;
    }
    size_t CodeCount() const { return m_chunks.byKind[XSC_COD] ? m_chunks.byKind[XSC_COD]->code.size() : 0; }
    size_t StringCount() const { return Texts(XSC_STR).size(); }
    size_t ConstCount() const
    {
        return m_chunks.byKind[XSC_GLOCST] ? m_chunks.byKind[XSC_GLOCST]->constants.size() : 0;
    }

    bool Collect(const tXscSection& section);
    bool StageLinks();
    bool StageEntries(std::vector<tXscEntry>& entries, bool core);
    bool StageFunction(tXscFunction& function, size_t classFunctions);
    bool StageClass(tXscClass& scrClass);
    bool StageGlobalFunctions();
    bool StageCode();
    bool StageInstruction(int index, tScrInstruction& instruction, std::set<uint32_t>& stringConsts);
    bool StageGlobals();
    void StageFileInfo();
    bool StageDebug();
    bool Fail(const char* format, ...) const __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        RefuseV(m_file.name, format, args);
        va_end(args);
        return false;
    }

    const tPrjBase& m_base;
    tPrjStage& m_stage;
    int m_projectFiles; // sections of the whole stream, skipped ones included
    tSectionChunks m_chunks;
    tPrjFile m_file;
    int m_fileIndex = 0;
    int m_stringBase = 0;
    int m_constBase = 0;
    int m_classBase = 0;
};

bool cSectionStager::Collect(const tXscSection& section)
{
    for (const tXscChunk& chunk : section.chunks)
    {
        // Class information registers a module's classes; a project load names no module.
        if (chunk.kind == XSC_CLSINF) return Fail("class information chunk without a module name");
        // The kind indexes byKind directly, so it must lie in 0 to XSC_LAST_KIND. A second chunk
        // is refused because the table holds one pointer per kind and the first would be lost.
        if (m_chunks.byKind[chunk.kind]) return Fail("chunk kind %d twice in one file", chunk.kind);
        m_chunks.byKind[chunk.kind] = &chunk;
    }
    return true;
}

bool cSectionStager::StageLinks()
{
    const tXscChunk* chunk = m_chunks.byKind[XSC_LNK];
    if (!chunk) return true;
    for (const tXscLink& link : chunk->links)
    {
        // Link ids are below zero, which lets StageInstruction tell a link from one of the file's
        // own class numbers.
        if (link.id >= 0 || link.name.empty()) return Fail("bad link record %d", link.id);
        // One id names one symbol in a file: the forms of link id must not meet.
        auto [at, added] = m_file.links.emplace(link.id, link.name);
        if (!added && at->second != link.name) return Fail("link id %d names two symbols", link.id);
    }
    return true;
}

bool cSectionStager::StageEntries(std::vector<tXscEntry>& entries, bool core)
{
    for (tXscEntry& entry : entries)
    {
        if (entry.frameWords < 0) return Fail("negative frame size %d", entry.frameWords);
        // A start at or above zero is an instruction index and becomes an address in this file
        // through ScrIp. A negative one stays as it is, and a function entry's negative link is
        // then looked up in m_file.links, so StageLinks must have run before.
        if (entry.start >= 0)
        {
            if (!InRange(entry.start, CodeCount()))
                return Fail("function entry %d outside the code", entry.start);
            entry.start = static_cast<int>(ScrIp(m_fileIndex, entry.start));
        }
        // Core entries are found by name; a function entry's link id must be the file's.
        else if (!core && entry.link < 0 && !m_file.links.count(entry.link))
            return Fail("function entry links with unknown id %d", entry.link);
    }
    return true;
}

bool cSectionStager::StageFunction(tXscFunction& function, size_t classFunctions)
{
    // A function with inherit at or above zero refers to one of its class's functions, so its own
    // frame and parameters are not checked. Class and global functions are passed a count of 0,
    // which refuses such a reference outside a state.
    if (function.inherit >= 0)
        return InRange(function.inherit, classFunctions)
                   ? true
                   : Fail("State's function is out of range: %d", function.inherit);
    if (function.frameBytes < 0) return Fail("negative frame size %d", function.frameBytes);
    if (function.params.size() > static_cast<size_t>(kMaxParams))
        return Fail("too many parameters: %d", static_cast<int>(function.params.size()));
    return true;
}

bool cSectionStager::StageClass(tXscClass& scrClass)
{
    if (scrClass.name.empty()) return Fail("class without a name");
    if (m_base.loadedClassIndex(scrClass.name) >= 0)
        return Fail("class '%s' is already loaded", scrClass.name.c_str());
    // Earlier classes of this section are already in the stage here, so the search finds
    // duplicates both within the section and across sections.
    for (const tXscClass& other : m_stage.classes)
        if (other.name == scrClass.name) return Fail("class '%s' twice", scrClass.name.c_str());
    if (scrClass.varSize < 0) return Fail("negative variable block %d", scrClass.varSize);
    // Without a staged export list the loaded count is used; otherwise the first list decides,
    // even for later sections. A list of 10 entries with 4 functions and 3 variables has 3
    // classes, so engineBase may be -1 to 2.
    const int engineClasses = m_stage.exports.empty()
                                  ? m_base.engineClasses
                                  : static_cast<int>(m_stage.exports.front().entries.size()) -
                                        m_stage.exports.front().functionCount -
                                        m_stage.exports.front().variableCount;
    if (scrClass.engineBase < -1 || scrClass.engineBase >= engineClasses)
        return Fail("engine base class %d not imported", scrClass.engineBase);
    // The header counts as part of the variable block: a varSize of 20 admits offsets 12 to 19,
    // while a varSize up to 12 admits none.
    const int variableBytes = std::max(scrClass.varSize, kHeaderBytes);
    for (tXscVariable& variable : scrClass.variables)
    {
        if (variable.offset < kHeaderBytes || variable.offset >= variableBytes)
            return Fail("variable offset %d outside the object", variable.offset);
    }
    for (tXscFunction& function : scrClass.functions)
        if (!StageFunction(function, 0)) return false;
    for (tXscState& state : scrClass.states)
    {
        if (state.name.empty()) return Fail("state without a name");
        for (tXscFunction& function : state.functions)
            if (!StageFunction(function, scrClass.functions.size())) return false;
        if (!StageEntries(state.fncEntries, false) || !StageEntries(state.coreEntries, true)) return false;
    }
    return StageEntries(scrClass.fncEntries, false) && StageEntries(scrClass.coreEntries, true);
}

bool cSectionStager::StageGlobalFunctions()
{
    const tXscChunk* chunk = m_chunks.byKind[XSC_GLFNC];
    if (!chunk) return true;
    for (tXscFunction function : chunk->functions)
    {
        if (!StageFunction(function, 0)) return false;
        if (!InRange(function.word, CodeCount()))
            return Fail("global function starts outside the code: %d", function.word);
        if (m_base.isFunctionLoaded(function.name))
            return Fail("global function '%s' is already loaded", function.name.c_str());
        for (const tXscFunction& other : m_stage.functions)
            if (other.name == function.name) return Fail("global function '%s' twice", function.name.c_str());
        function.word = static_cast<int>(ScrIp(m_fileIndex, function.word));
        m_stage.functions.push_back(std::move(function));
    }
    return true;
}

bool cSectionStager::StageInstruction(int index, tScrInstruction& instruction,
                                      std::set<uint32_t>& stringConsts)
{
    const int op = instruction.op;
    const int operand = static_cast<int>(instruction.operand);
    if (instruction.group == SCR_GROUP_SLT)
    {
        // In this group only the opcodes from SLT_ADDR_GLOBAL_OBJECT to SLT_CALL_BY_NAME are
        // treated as carrying a string index, so the test depends on the numeric order of these
        // constants. Others keep their operand.
        if (op < SLT_ADDR_GLOBAL_OBJECT || op > SLT_CALL_BY_NAME) return true;
        if (!InRange(operand, StringCount())) return Fail("name string %d outside the string table", operand);
        instruction.operand += static_cast<uint32_t>(m_stringBase);
        return true;
    }
    if (instruction.group != SCR_GROUP_SYS) return true;
    if (IsJump(op))
    {
        if (!InRange(operand, CodeCount())) return Fail("jump target %d outside the code", operand);
        instruction.operand = ScrIp(m_fileIndex, operand);
    }
    else if (ScrSysTakesClass(op) || op == SYS_JMP_GLOBAL)
    {
        // A global jump is a link whatever its sign; a class operand is one only when negative.
        // The operand of a link is left as it is and the instruction's index goes into linkIps, as
        // links are not resolved here. Other class operands are file-relative: 2 with a class base
        // of 10 becomes 12.
        if (operand < 0 || op == SYS_JMP_GLOBAL)
        {
            if (!m_file.links.count(operand)) return Fail("operand links with unknown id %d", operand);
            m_file.linkIps.push_back(index);
        }
        else if (operand >= m_file.classCount)
            return Fail("class %d outside the file's classes", operand);
        else
            instruction.operand += static_cast<uint32_t>(m_classBase);
    }
    else if (op == SYS_PUSH_STRING)
    {
        if (!InRange(operand, StringCount())) return Fail("string %d outside the string table", operand);
        instruction.operand += static_cast<uint32_t>(m_stringBase);
    }
    else if (op == SYS_PUSH_GLOBAL_STRING || op == SYS_PUSH_GLOBAL_CONST)
    {
        if (!InRange(operand, ConstCount())) return Fail("constant %d outside the file's constants", operand);
        instruction.operand += static_cast<uint32_t>(m_constBase);
        // Plain constants need only the new index. String pushes go on, since the constants they
        // name hold string indexes that must be relocated too.
        if (op == SYS_PUSH_GLOBAL_CONST) return true;
        // A string array push follows the push of the array's element count: every element is a
        // string index, not only the first.
        const tScrInstruction& before = m_file.code[static_cast<size_t>(std::max(index - 1, 0))];
        // Without a SYS_PUSH_CONST just before it, the push reads one string. At index 0 there is
        // no earlier instruction and before is the current one, so the index test rules it out.
        const bool counted = index > 0 && before.group == SCR_GROUP_SYS && before.op == SYS_PUSH_CONST;
        const uint32_t count = counted ? before.operand : 1;
        // The operand is already below ConstCount, so the subtraction cannot wrap: with 5
        // constants and operand 3, a count of 1 or 2 fits and 3 is refused. An explicit count of 0
        // is refused as well.
        if (count == 0 || count > ConstCount() - static_cast<size_t>(operand))
            return Fail("string array of %d elements outside the file's constants", static_cast<int>(count));
        // The set drops repeats; adding the base twice to a constant shared by two pushes would
        // point it at a wrong string.
        for (uint32_t k = 0; k < count; ++k)
            stringConsts.insert(static_cast<uint32_t>(operand) + k);
    }
    return true;
}

bool cSectionStager::StageCode()
{
    const tXscChunk* chunk = m_chunks.byKind[XSC_COD];
    if (chunk) m_file.code = chunk->code;
    std::set<uint32_t> stringConsts;
    for (size_t i = 0; i < m_file.code.size(); ++i)
        if (!StageInstruction(static_cast<int>(i), m_file.code[i], stringConsts)) return false;
    // Each constant read as a string is a file-relative string index, relocated once.
    for (uint32_t k : stringConsts)
    {
        // m_constBase also counts loaded constants, which the stage does not hold: with 100 loaded
        // and a base of 130, k = 2 selects staged constant 32.
        uint32_t& value = m_stage.constants[static_cast<size_t>(m_constBase - m_base.constants) + k];
        if (!InRange(static_cast<int>(value), StringCount()))
            return Fail("string constant %d outside the string table", static_cast<int>(value));
        value += static_cast<uint32_t>(m_stringBase);
    }
    return true;
}

bool cSectionStager::StageGlobals()
{
    const tXscChunk* chunk = m_chunks.byKind[XSC_GLOBALS];
    if (!chunk) return true;
    // Runs on across records, as the values of all the chunk's instances lie one after another:
    // with counts 2 and 3, the second instance takes values 2 to 4.
    size_t value = 0;
    for (const tXscInstance& record : chunk->instances)
    {
        // Counted over all staged sections, so a parent index refers to the whole stage and not to
        // this section alone; it is not relocated.
        const int own = static_cast<int>(m_stage.instances.size());
        tPrjInstance instance{record, static_cast<int>(m_stage.values.size())};
        if (!InRange(record.classString, StringCount()) || !InRange(record.nameString, StringCount()))
            return Fail("instance name outside the string table");
        // A parent comes before its children, so parents never form a loop.
        if (record.parent < -1 || record.parent >= own) return Fail("instance parent %d", record.parent);
        if (!InRange(record.file, static_cast<size_t>(m_projectFiles)))
            return Fail("instance of file %d outside the project", record.file);
        instance.record.classString += m_stringBase;
        instance.record.nameString += m_stringBase;
        for (int i = 0; i < record.valueCount; ++i, ++value)
        {
            tXscValue stored = chunk->values[value];
            // The low four bits give the value's type. Only a string value is treated as an index
            // and gets the string base.
            if ((stored.flags & 0xF) == kXscValueString)
            {
                if (!InRange(static_cast<int>(stored.value), StringCount()))
                    return Fail("string value %d outside the string table", static_cast<int>(stored.value));
                stored.value += static_cast<uint32_t>(m_stringBase);
            }
            m_stage.values.push_back(stored);
        }
        m_stage.instances.push_back(instance);
    }
    return true;
}

void cSectionStager::StageFileInfo()
{
    const std::vector<std::string>& paths = Texts(XSC_FILEINFO);
    if (paths.empty()) return;
    m_stage.realFileBase = static_cast<int>(m_stage.realFiles.size());
    m_stage.realFiles.insert(m_stage.realFiles.end(), paths.begin(), paths.end());
}

bool cSectionStager::StageDebug()
{
    const tXscChunk* chunk = m_chunks.byKind[XSC_DEBUGINFO];
    if (!chunk) return true;
    // The tables count the project's instructions from the machine's total; keys stay 16 bits.
    auto relocate = [this](const std::vector<uint32_t>& table, auto add)
    {
        // Keys must rise strictly within a table. Entries that do not, or that pass 0xFFFF after
        // the shift, are dropped without failing the load. The check starts afresh for each of the
        // two tables.
        int previous = -1;
        for (uint32_t entry : table)
        {
            // The low half is the key, the high half the line or file: 0x00070005 with a totalCode
            // of 100 becomes key 105 and value 7.
            const int key = static_cast<int>(entry & 0xFFFF) + m_base.totalCode;
            if (key <= previous || key > 0xFFFF) continue;
            previous = key;
            add(static_cast<uint16_t>(key), static_cast<uint16_t>(entry >> 16));
        }
    };
    relocate(chunk->lineTable, [this](uint16_t key, uint16_t line) { m_stage.debug.push_back({key, line}); });
    relocate(chunk->fileTable, [this](uint16_t key, uint16_t file)
             { m_stage.debugFiles.push_back(uint32_t(file) << 16 | key); });
    return true;
}

bool cSectionStager::Stage(const tXscSection& section)
{
    const tXscChunk& info = section.chunks.front();
    m_file.name = info.fileName;
    if (info.version != kXscVersion)
        return Fail("Script version incorrect: %i (required: %i)", info.version, kXscVersion);
    if (!Collect(section)) return false;
    // m_file joins the stage's files last, so this index belongs to the section being staged: 3
    // loaded and 2 staged files give 5.
    m_fileIndex = m_base.files + static_cast<int>(m_stage.files.size());
    if (m_fileIndex >= kScrMaxFiles) return Fail("Too many script files loaded: %d", m_fileIndex + 1);
    m_stringBase = m_base.strings + static_cast<int>(m_stage.strings.size());
    m_constBase = m_base.constants + static_cast<int>(m_stage.constants.size());
    m_classBase = m_base.classes + static_cast<int>(m_stage.classes.size());
    // Added before the classes, because StageClass reads the first export list to bound
    // engineBase.
    if (const tXscChunk* exp = m_chunks.byKind[XSC_EXP]) m_stage.exports.push_back(exp->exp);
    // Links come first: function entries and code both look ids up in m_file.links.
    if (!StageLinks() || !StageGlobalFunctions()) return false;
    // StageCode relocates string constants in place in the stage, so they must be there before it
    // runs.
    if (const tXscChunk* glocst = m_chunks.byKind[XSC_GLOCST])
        m_stage.constants.insert(m_stage.constants.end(), glocst->constants.begin(), glocst->constants.end());
    m_file.firstClass = static_cast<int>(m_stage.classes.size());
    if (const tXscChunk* cls = m_chunks.byKind[XSC_CLS])
    {
        // Set before StageCode, which uses it to bound class operands.
        m_file.classCount = static_cast<int>(cls->classes.size());
        for (tXscClass scrClass : cls->classes)
        {
            if (!StageClass(scrClass)) return false;
            m_stage.classes.push_back(std::move(scrClass));
        }
    }
    if (!StageCode() || !StageGlobals() || !StageDebug()) return false;
    StageFileInfo();
    const std::vector<std::string>& strings = Texts(XSC_STR);
    m_stage.strings.insert(m_stage.strings.end(), strings.begin(), strings.end());
    m_stage.files.push_back(std::move(m_file));
    return true;
}

// The class of a class-typed variable is numbered over the whole project, skipped sections
// included: it is found by name among the staged classes, then among those already loaded.
bool RelocateClassReferences(const tXscProject& project, const tPrjBase& base, tPrjStage& stage)
{
    // Pointers into the project give the numbering: with sections of 2 and 3 classes, index 3 is
    // the second section's second class.
    std::vector<const std::string*> projectClasses;
    for (const tXscSection& section : project.sections)
        for (const tXscChunk& chunk : section.chunks)
            if (chunk.kind == XSC_CLS)
                for (const tXscClass& scrClass : chunk.classes)
                    projectClasses.push_back(&scrClass.name);
    for (tXscClass& scrClass : stage.classes)
        for (tXscVariable& variable : scrClass.variables)
        {
            // With bit 0 set the type is not handled as a class index and stays as it is.
            if (variable.flags & 1) continue;
            const int index = variable.type;
            if (!InRange(index, projectClasses.size()))
                return Refuse(scrClass.name, "variable of unknown class %d", index);
            const std::string& name = *projectClasses[static_cast<size_t>(index)];
            auto staged = std::find_if(stage.classes.begin(), stage.classes.end(),
                                       [&](const tXscClass& other) { return other.name == name; });
            // The project's number becomes a number over all loaded classes: the second staged
            // class after 10 loaded ones gets 11.
            variable.type = staged != stage.classes.end()
                                ? base.classes + static_cast<int>(staged - stage.classes.begin())
                                : base.loadedClassIndex(name);
            if (variable.type < 0) return Refuse(scrClass.name, "variable of unknown class %d", index);
        }
    return true;
}
} // namespace

// Runs each section through its own stager, then resolves class references once every class is
// staged, because a variable may name a class of a later section. On false the stage may be partly
// filled and must not be used.
bool StageProject(const tXscProject& project, const tPrjBase& base, tPrjStage& stage)
{
    // Holds the names met in this project, so a repeated file is skipped as well as one already
    // loaded. Sections without a name are not compared and are staged each time.
    std::set<std::string> names;
    bool skipped = false;
    for (const tXscSection& section : project.sections)
    {
        const std::string& name = section.chunks.front().fileName;
        // Each source file is loaded once, whatever project names it.
        if (!name.empty() && (base.isFileLoaded(name) || !names.insert(name).second))
        {
            skipped = true;
            continue;
        }
        cSectionStager stager(base, stage, static_cast<int>(project.sections.size()));
        if (!stager.Stage(section)) return false;
    }
    // Debug keys count the instructions of every section; without a skipped one's they are wrong.
    if (skipped)
    {
        stage.debug.clear();
        stage.debugFiles.clear();
    }
    return RelocateClassReferences(project, base, stage);
}
