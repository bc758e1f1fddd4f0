/*
 * Turns an emitted unit into one section of chunks per source file, with its code finished and its
 * operands made local to the file. ScrBuildProject works in two passes. The first rewrites class,
 * function, constant and string operands in each file's list, finishes the list and gathers debug
 * entries over the whole project. The second lets a cSectionWriter per file collect the tables.
 * The second pass needs the first complete, because table entries are finished instruction indices
 * and the first section carries the debug data of all files. Link records and borrowed strings are
 * the state the passes share.
 */
#include "script/compiler/project_build.h"

#include "quorblet/script_types.h"
#include "script/compiler/code_emit.h"
#include "script/compiler/code_finish.h"
#include "script/compiler/compile_unit.h"
#include "script/compiler/compiler_types.h"
#include "script/compiler/emit_ops.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Link ids of classes of other files start below this.
constexpr int kClassLinkBase = 16384;

// Group 0 operations whose operand is a class index.

// Link ids: -(kClassLinkBase + k) names project class k, -1 - k project function k; the function
// count is bounded below kClassLinkBase so the two ranges never meet.
int ClassLinkId(const cGlDef* cls)
{
    // Class 0 gives -16384 and class 3 gives -16387. With at most 16383 global functions, the last
    // one has index 16382 and id -16383, just above the highest class id.
    return -(kClassLinkBase + cls->index);
}

// A definition made from a parse node takes the node's file; the file stored in the definition
// counts only when there is no node.
int FileOf(const cGlDef* def)
{
    return def->node ? def->node->file : def->file;
}

// Counts the classes of the same file with a lower project index. If a file owns project classes
// 2, 5 and 7, class 7 gets 2. The result has to match the position at which Classes() writes the
// class, so both must keep to the order of unit.classes.
int ClassIndexInFile(const cScrUnit& unit, const cGlDef* cls)
{
    int index = 0;
    for (const cGlDef* other : unit.classes)
        if (other->index < cls->index && FileOf(other) == FileOf(cls)) ++index;
    return index;
}

// Index of the file's first constant value: the file's constants start the values it adds.
int FirstConstantValue(const cScrUnit& unit, int file)
{
    // The first match is the lowest offset only while the list keeps a file's constants in
    // ascending offset order. Constants() relies on the same order to find where each constant
    // ends.
    for (const cGlDef* constant : unit.constants)
        if (FileOf(constant) == file) return constant->offset;
    return 0;
}

// Gives the project-wide index one past the file's last string. The last file has no successor, so
// its range runs to the end of the table: with first strings 0 and 40 and 55 strings in all, file
// 0 ends at 40 and file 1 at 55.
int EndOfStrings(const cScrUnit& unit, int file)
{
    return file + 1 < static_cast<int>(unit.files.size()) ? unit.files[file + 1].firstString
                                                          : unit.strings.Count();
}

// A string constant of another file, pushed by this file's code, is copied to the end of this
// file's strings: a file's string operands name its own table only.
void BorrowStrings(const cScrUnit& unit, const tCodeSeq& list, int file, std::vector<std::string>* borrowed)
{
    const uint32_t first = static_cast<uint32_t>(unit.files[file].firstString);
    const uint32_t end = static_cast<uint32_t>(EndOfStrings(unit, file));
    for (tIntCode* code = list.head; code; code = code->next)
    {
        // Operands are still project-wide here, so a string is the file's own exactly when its
        // index lies in the half-open range from first to end.
        if (code->group != SCR_GROUP_IC || code->op != IC_PUSH_STRING ||
            (code->operand >= first && code->operand < end))
            continue;
        const std::string text = unit.strings.Get(static_cast<int>(code->operand));
        // Equal texts share one slot, so a foreign string pushed many times is stored once. When
        // nothing is found, the index equals the size, which is the slot that push_back then
        // fills.
        size_t at = std::find(borrowed->begin(), borrowed->end(), text) - borrowed->begin();
        if (at == borrowed->size()) borrowed->push_back(text);
        // The new operand stays in the numbering that starts at the file's first string. For a
        // file holding strings 40 to 54, the first borrowed one becomes 55, which is place 15 in
        // its section, right after its 15 own strings. ScrBuildProject must therefore append the
        // borrowed texts directly behind Strings(), in this order.
        code->operand = end + static_cast<uint32_t>(at);
    }
}

// Class operands name the file's own classes by their index in the file, constant operands the
// file's own values; classes and global functions of other files become link ids, each use with
// its link record.
void Relocate(const cScrUnit& unit, const tCodeSeq& list, int file, std::vector<tXscLink>* links)
{
    const uint32_t firstConstant = static_cast<uint32_t>(FirstConstantValue(unit, file));
    for (tIntCode* code = list.head; code; code = code->next)
    {
        // Constant operands arrive as word offsets into the project's value table. With the file's
        // first constant at 12, operand 14 becomes 2.
        if (code->group == SCR_GROUP_IC &&
            (code->op == IC_PUSH_CONSTANT_ELEMENT || code->op == IC_PUSH_CONSTANT_STRING))
            code->operand -= firstConstant;
        // Only system operations that carry a definition can need a class index or a link; the
        // rest keep their operand.
        if (code->group != SCR_GROUP_SYS || !code->def) continue;
        const cGlDef* def = code->def;
        const char* name = unit.Identifier(def->name);
        if (ScrSysTakesClass(code->op))
        {
            // A class of this file needs no link record, as its index within the file is enough.
            if (FileOf(def) == file)
            {
                code->operand = static_cast<uint32_t>(ClassIndexInFile(unit, def));
                continue;
            }
            // The id is stored twice, as the instruction's operand and in the link record beside
            // the class name. The two must stay equal, since the id is what ties the operand to
            // the name.
            const int id = ClassLinkId(def);
            code->operand = static_cast<uint32_t>(id);
            links->push_back({id, file, name});
        }
        else if (code->op == SYS_JMP_GLOBAL && FileOf(def) != file)
        {
            // Function 0 gives -1 and function 3 gives -4. A jump to a function of the same file
            // is left alone here.
            const int id = -1 - def->index;
            code->operand = static_cast<uint32_t>(id);
            links->push_back({id, file, name});
        }
    }
}

// Changes of source file and line over the whole project, as {index low, value high} words.
void DebugTables(const tFinishedCode& finished, int* instruction, int* lastFile, int* lastLine,
                 tXscChunk* debug)
{
    // The instruction counter belongs to the caller and runs on from file to file, so entries
    // count from the start of the project and not of the file.
    for (size_t i = 0; i < finished.code.size(); ++i, ++*instruction)
    {
        const uint32_t at = static_cast<uint32_t>(*instruction) & 0xFFFF;
        // Instructions made while finishing carry negative positions. They add no entry, and so
        // count with the file and line before them.
        if (finished.files[i] >= 0 && finished.files[i] != *lastFile)
        {
            *lastFile = finished.files[i];
            debug->fileTable.push_back(at | static_cast<uint32_t>(*lastFile) << 16);
        }
        if (finished.lines[i] >= 0 && finished.lines[i] != *lastLine)
        {
            *lastLine = finished.lines[i];
            debug->lineTable.push_back(at | (static_cast<uint32_t>(*lastLine) & 0xFFFF) << 16);
        }
    }
}

tXscChunk Chunk(uint8_t kind)
{
    tXscChunk chunk;
    chunk.kind = kind;
    return chunk;
}

// Collects the tables of one file from the project-wide unit. It holds references, so the unit and
// the emitter must outlive it. It must be used after every list is finished, because it reads
// finished instruction indices.
class cSectionWriter
{
public:
    cSectionWriter(cScrUnit& unit, cScrEmitter& emitter, int file)
        : m_unit(unit), m_emitter(emitter), m_file(file)
    {
    }

    std::vector<tXscFunction> GlobalFunctions() const;
    std::vector<tXscClass> Classes(std::vector<tXscLink>* links) const;
    std::vector<std::string> Strings() const;
    std::vector<std::string> Dependencies() const;
    std::vector<uint32_t> Constants() const;
    void Instances(tXscChunk* chunk) const;

private:
    // The word depends on the kind of function: for a global one it is the finished index of its
    // first instruction, for a member or state function its place in the function table counted
    // from 1.
    tXscFunction Function(const cGlDef* function, int word) const;
    std::vector<tXscEntry> Entries(const cGlDef* cls, const cGlDef* state,
                                   std::vector<tXscLink>* links) const;
    std::vector<tXscEntry> CoreEntries(const cGlDef* cls, const cGlDef* state) const;
    int FirstString() const { return m_unit.files[m_file].firstString; }
    int EndString() const { return EndOfStrings(m_unit, m_file); }

    cScrUnit& m_unit;
    cScrEmitter& m_emitter;
    int m_file;
};

tXscFunction cSectionWriter::Function(const cGlDef* function, int word) const
{
    tXscFunction record;
    record.resultType = function->type;
    record.word = word;
    record.frameBytes = function->size;
    record.latent = (function->flags & DEF_LATENT) ? 1 : 0;
    record.name = m_unit.Identifier(function->name);
    for (int type : function->paramTypes)
        record.params.push_back(static_cast<uint32_t>(type));
    return record;
}

std::vector<tXscFunction> cSectionWriter::GlobalFunctions() const
{
    std::vector<tXscFunction> functions;
    for (const cGlDef* function : m_unit.functions)
    {
        if (FileOf(function) != m_file) continue;
        // The index counts from the start of this file's own code, as each list is finished
        // separately.
        functions.push_back(Function(function, FinishedIndex(m_emitter.Entry(function))));
    }
    return functions;
}

// An entry whose code lies in another file (a base class's function) is linked by the name of
// the class that owns it.
std::vector<tXscEntry> cSectionWriter::Entries(const cGlDef* cls, const cGlDef* state,
                                               std::vector<tXscLink>* links) const
{
    std::vector<tXscEntry> entries;
    for (const tTableEntry& entry : m_emitter.FunctionTable(cls, state))
    {
        // A table slot without code still gets a zero entry, so that the slots after it keep their
        // positions.
        if (!entry.start)
        {
            entries.push_back({0, 0, 0});
            continue;
        }
        // The owner is found in up to two steps: from the function to its class or state, and from
        // a state on to its class. Code without an owner is treated as local.
        const cGlDef* owner = entry.start->def;
        if (owner && owner->kind == DEF_FUNCTION && owner->owner) owner = owner->owner;
        if (owner && owner->kind == DEF_STATE) owner = owner->owner;
        if (!owner || FileOf(owner) == m_file)
        {
            entries.push_back({FinishedIndex(entry.start), entry.frameWords, 0});
            continue;
        }
        // The base class is named as class operands name it, apart from calls of global functions.
        const int id = ClassLinkId(owner);
        // The code index is not known in this file, so -1 stands in its place and the link id
        // names the class to take it from. The frame size is known and is written at once.
        entries.push_back({-1, entry.frameWords, id});
        links->push_back({id, m_file, m_unit.Identifier(owner->name)});
    }
    return entries;
}

// The engine's callbacks into an object (the core functions of its root class): a script function
// of the same name and parameters answers by name at load time, else the engine's own export.
// A class that does not reach the root engine class has no table.
std::vector<tXscEntry> cSectionWriter::CoreEntries(const cGlDef* cls, const cGlDef* state) const
{
    const cScrImports& imports = m_unit.imports;
    const cGlDef* base = cls;
    // Climbs over script bases to the last script class of the chain; its base decides whether the
    // object has an engine class beneath it.
    while (base->baseKind == BASE_SCRIPT)
        base = m_unit.classes[base->base];
    const int root = base->baseKind == BASE_ENGINE ? base->base : -1;
    if (imports.CoreFunctionCount() <= 0 || root < 0 || !imports.DerivesFromBase(root)) return {};
    const std::vector<tImpKey>& core = imports.Class(0).functions;
    // A state is matched against its own function list, which also holds the functions it takes
    // from the class, so a state's version of a callback is found in place of the class's.
    const std::vector<cGlDef*>& functions = state ? state->functions : cls->functions;
    std::vector<tXscEntry> entries;
    for (int i = 0; i < imports.CoreFunctionCount() && i < static_cast<int>(core.size()); ++i)
    {
        const tImpKey& key = core[i];
        const cGlDef* script = nullptr;
        // There is no early exit, so the last function that matches by name and parameter types is
        // used.
        for (const cGlDef* function : functions)
            if (key.name == m_unit.Identifier(function->name) && function->paramTypes == key.params)
                script = function;
        if (script)
        {
            // The third field tells the two kinds of entry apart: -1 marks a script function, 0 an
            // engine export. The first field cannot do so, because an export owned by class 0 also
            // has -1 there.
            entries.push_back({-1, emit::Words(script->size), -1});
            continue;
        }
        const tImpKey* engine = nullptr;
        int owner = -1;
        // The search starts at the nearest engine class and goes down through its bases, stopping
        // after the first class with a match, so an override in a derived engine class wins.
        for (int engineClass = root; engineClass >= 0 && !engine; engineClass = imports.BaseOf(engineClass))
        {
            for (const tImpKey& candidate : imports.Class(engineClass).functions)
            {
                if (candidate.name != key.name || candidate.params != key.params) continue;
                engine = &candidate;
                owner = engineClass;
            }
        }
        // One callback with neither a script function nor an export gives up the whole table; a
        // shorter one would shift the later entries.
        if (!engine) return {};
        // The owning class is stored as -1 - owner, so class 0 becomes -1 and class 4 becomes -5.
        entries.push_back({-1 - owner, engine->index, 0});
    }
    return entries;
}

// Walks the classes in project order, which gives each record the position that ClassIndexInFile
// computes. It also appends a link for each table entry whose code lies in another file, so the
// link chunk must be filled after this call.
std::vector<tXscClass> cSectionWriter::Classes(std::vector<tXscLink>* links) const
{
    std::vector<tXscClass> classes;
    for (const cGlDef* cls : m_unit.classes)
    {
        if (FileOf(cls) != m_file) continue;
        tXscClass record;
        record.name = m_unit.Identifier(cls->name);
        if (cls->baseKind == BASE_SCRIPT)
            record.baseName = m_unit.Identifier(m_unit.classes[cls->base]->name);
        record.varSize = cls->size;
        record.baseKind = static_cast<uint8_t>(cls->baseKind);
        // Set only for a class that extends an engine class directly. A script class further down
        // the chain gets -1 here and shows its engine ancestry through extendsEngine.
        record.engineBase = cls->baseKind == BASE_ENGINE ? cls->base : -1;
        record.extendsEngine = (cls->flags & DEF_ENGINE_BASED) ? 1 : 0;
        record.flags = cls->flags & DEF_ENGINE_FLAG1;
        for (const cGlDef* variable : cls->variables)
        {
            tXscVariable field;
            field.type = variable->type;
            field.flags = 1;
            // Engine class types lose their base offset and become plain import indices. They keep
            // flag 1, which sets them apart from script class indices with flag 0.
            if (ScrIsEngineClassType(variable->classType))
                field.type = variable->classType - kScrEngineClassBase;
            else if (variable->classType >= 0)
            {
                field.type = variable->classType;
                field.flags = 0; // the loader relocates script class indices
            }
            field.offset = variable->offset;
            field.name = m_unit.Identifier(variable->name);
            record.variables.push_back(field);
        }
        // A member function's word is its entry in the function table.
        for (size_t i = 0; i < cls->functions.size(); ++i)
            record.functions.push_back(Function(cls->functions[i], static_cast<int>(i + 1)));
        for (size_t i = 0; i < cls->states.size(); ++i)
        {
            const cGlDef* state = cls->states[i];
            tXscState stateRecord;
            stateRecord.type = SCR_TYPE_ANY_CLASS;
            stateRecord.offsetWord = static_cast<int>(i);
            stateRecord.name = m_unit.Identifier(state->name);
            stateRecord.hasBase = state->base >= 0;
            if (stateRecord.hasBase) stateRecord.baseName = m_unit.Identifier(state->base);
            for (size_t j = 0; j < state->functions.size(); ++j)
            {
                const cGlDef* function = state->functions[j];
                // A function the state took over unchanged from its class is stored as a bare
                // reference to class function j. This works because both lists hold it at the same
                // position.
                if (function->owner && function->owner->kind == DEF_CLASS && j < cls->functions.size())
                {
                    tXscFunction inherited;
                    inherited.inherit = static_cast<int>(j);
                    stateRecord.functions.push_back(inherited);
                }
                else
                {
                    stateRecord.functions.push_back(Function(function, static_cast<int>(j + 1)));
                }
            }
            // Each state gets full tables of its own, in which the functions taken from the class
            // appear again as entries.
            stateRecord.fncEntries = Entries(cls, state, links);
            stateRecord.coreEntries = CoreEntries(cls, state);
            record.states.push_back(stateRecord);
        }
        record.fncEntries = Entries(cls, nullptr, links);
        record.coreEntries = CoreEntries(cls, nullptr);
        classes.push_back(record);
    }
    return classes;
}

std::vector<std::string> cSectionWriter::Strings() const
{
    std::vector<std::string> strings;
    for (int i = FirstString(); i < EndString(); ++i)
        strings.push_back(m_unit.strings.Get(i));
    return strings;
}

std::vector<std::string> cSectionWriter::Dependencies() const
{
    std::vector<std::string> names;
    // Follows only the top-level chain of nodes, where includes of all files are mixed; the node's
    // name is an index into the string table, not an identifier.
    for (const cTreeNod* node = m_unit.root; node; node = node->next)
        if (node->op == TN_INCLUDE && node->file == m_file) names.push_back(m_unit.strings.Get(node->name));
    return names;
}

// The values of the file's constants: each constant's words run up to the next constant's.
std::vector<uint32_t> cSectionWriter::Constants() const
{
    std::vector<uint32_t> values;
    const std::vector<cGlDef*>& constants = m_unit.constants;
    for (size_t i = 0; i < constants.size(); ++i)
    {
        if (FileOf(constants[i]) != m_file) continue;
        // The end comes from the next constant of the project, whichever file it belongs to. With
        // offsets 0, 3 and 4 and six values in all, the constants take 3, 1 and 2 words.
        const size_t end = i + 1 < constants.size() ? static_cast<size_t>(constants[i + 1]->offset)
                                                    : m_unit.constantValues.size();
        // String values name the file's own strings, as the loader relocates them.
        const uint32_t rebase =
            constants[i]->type == SCR_TYPE_STRING ? static_cast<uint32_t>(FirstString()) : 0;
        // An array of strings is rebased word by word: with first string 40, the values 41 and 43
        // become 1 and 3.
        for (size_t k = static_cast<size_t>(constants[i]->offset); k < end; ++k)
            values.push_back(m_unit.constantValues[k] - rebase);
    }
    return values;
}

void cSectionWriter::Instances(tXscChunk* chunk) const
{
    const int first = FirstString();
    for (const tInstanceRecord& instance : m_unit.instances)
    {
        if (instance.file != m_file) continue;
        // Field values go into one flat list shared by all instances of the chunk. Only the field
        // count stored here tells where the values of the next instance begin, so both lists must
        // be filled in the same order.
        chunk->instances.push_back({instance.className - first, instance.instanceName - first,
                                    instance.enclosing, static_cast<int>(instance.fields.size()), m_file});
        for (const tInstanceField& field : instance.fields)
        {
            // The low four bits of the tag hold the value's type. Only string values are indices
            // that need the file's base taken off.
            const bool text = (field.typeTag & 0xF) == kXscValueString;
            chunk->values.push_back({field.offset, field.typeTag,
                                     text ? field.value - static_cast<uint32_t>(first) : field.value});
        }
    }
}

// Writes classes first, then static variables, then static functions, each in import order. An
// entry's position thus follows from the counts.
tXscExp ExportNames(const cScrImports& imports)
{
    tXscExp exp;
    for (int i = 0; i < imports.ClassCount(); ++i)
    {
        const tImpClass& cls = imports.Class(i);
        exp.entries.push_back({static_cast<int>(cls.functions.size()), static_cast<int>(cls.variables.size()),
                               IMP_CLASS, 0, imports.DerivesFromBase(i) ? 1 : 0, cls.name});
    }
    // A static variable that has values is listed as a constant, yet it still counts in
    // variableCount.
    for (const tImpKey& key : imports.StaticVariables())
        exp.entries.push_back({0, 0, key.values.empty() ? IMP_VARIABLE : IMP_CONSTANT, 0, 0, key.name});
    for (const tImpKey& key : imports.StaticFunctions())
        exp.entries.push_back({0, 0, IMP_FUNCTION, 0, 0, key.name});
    exp.variableCount = static_cast<int>(imports.StaticVariables().size());
    exp.functionCount = static_cast<int>(imports.StaticFunctions().size());
    return exp;
}
} // namespace

tProjectBuild ScrBuildProject(cScrUnit& unit, cScrEmitter& emitter, cIntCodePool& pool,
                              const std::vector<std::string>& paths)
{
    tProjectBuild build;
    // Keeps function link ids clear of class link ids; 16383 functions is the most that fits.
    if (unit.functions.size() >= static_cast<size_t>(kClassLinkBase))
    {
        build.error = "Too many global functions";
        return build;
    }
    std::vector<tCodeSeq> lists;
    if (emitter.EmitFiles(&lists) < 0)
    {
        build.error = "Error(s) compiling ...";
        return build;
    }
    const int fileCount = static_cast<int>(unit.files.size());
    std::vector<std::vector<tXscLink>> links(fileCount);
    std::vector<std::vector<std::string>> borrowed(fileCount);
    pool.SetPosition(-1, -1); // instructions made while finishing belong to no source line
    tXscChunk debug = Chunk(XSC_DEBUGINFO);
    // No real file or line has this value, so the first instruction with a known position always
    // opens both tables.
    int instruction = 0, lastFile = -1000, lastLine = -1000;
    for (int file = 0; file < fileCount; ++file)
    {
        // Relocation and borrowing edit the emitted list in place and have to come before
        // FinishCode, which produces the final instructions from it.
        Relocate(unit, lists[file], file, &links[file]);
        BorrowStrings(unit, lists[file], file, &borrowed[file]);
        tFinishedCode finished = FinishCode(pool, lists[file], unit.files[file].firstString, file == 0);
        if (!finished.error.empty())
        {
            // One error text selects the continue diagnostic; any other text is reported as a
            // break without a target.
            unit.diagnostics.Report(
                file, finished.error == "Continue block not found" ? DIAG_CONTINUE : DIAG_BREAKABLE, -1,
                nullptr);
            build.error = "Error(s) optimizing script ..";
            return build;
        }
        // Must run before the moves below, which empty the finished code.
        DebugTables(finished, &instruction, &lastFile, &lastLine, &debug);
        build.code.push_back(std::move(finished.code));
        build.lines.push_back(std::move(finished.lines));
    }

    for (int file = 0; file < fileCount; ++file)
    {
        const cSectionWriter writer(unit, emitter, file);
        tXscSection section;
        tXscChunk info = Chunk(XSC_INFO);
        info.fileName = file < static_cast<int>(paths.size()) ? paths[file] : unit.files[file].name;
        section.chunks.push_back(info);
        // The path list, the debug tables and the export names describe the whole project and are
        // stored once, in the first section.
        if (file == 0)
        {
            tXscChunk fileInfo = Chunk(XSC_FILEINFO);
            fileInfo.texts = paths;
            section.chunks.push_back(fileInfo);
            section.chunks.push_back(debug);
        }
        tXscChunk dep = Chunk(XSC_DEP);
        dep.texts = writer.Dependencies();
        section.chunks.push_back(dep);
        if (file == 0)
        {
            tXscChunk exp = Chunk(XSC_EXP);
            exp.exp = ExportNames(unit.imports);
            section.chunks.push_back(exp);
        }
        section.chunks.push_back(Chunk(XSC_ID));
        tXscChunk functions = Chunk(XSC_GLFNC);
        functions.functions = writer.GlobalFunctions();
        section.chunks.push_back(functions);
        tXscChunk classes = Chunk(XSC_CLS);
        // Adds the class table links to those Relocate has already gathered, which is why the link
        // chunk is built further down.
        classes.classes = writer.Classes(&links[file]);
        section.chunks.push_back(classes);
        tXscChunk strings = Chunk(XSC_STR);
        strings.texts = writer.Strings();
        // Borrowed texts must directly follow the file's own strings, since BorrowStrings numbered
        // them from that point.
        strings.texts.insert(strings.texts.end(), borrowed[file].begin(), borrowed[file].end());
        section.chunks.push_back(strings);
        tXscChunk linkChunk = Chunk(XSC_LNK);
        linkChunk.links = links[file];
        section.chunks.push_back(linkChunk);
        tXscChunk constants = Chunk(XSC_GLOCST);
        constants.constants = writer.Constants();
        section.chunks.push_back(constants);
        tXscChunk code = Chunk(XSC_COD);
        code.code = build.code[file];
        section.chunks.push_back(code);
        tXscChunk instances = Chunk(XSC_GLOBALS);
        writer.Instances(&instances);
        // The instance chunk is optional. The info chunk, always first in the section, carries a
        // flag that announces it.
        if (!instances.instances.empty())
        {
            section.chunks.front().tag |= kXscInfoGlobalsFollow;
            section.chunks.push_back(instances);
        }
        build.project.sections.push_back(std::move(section));
    }
    // Every section but the last says that another follows: of three sections, the first two are
    // marked. Writing the test as i + 1 < size also avoids an unsigned wrap when there are no
    // sections.
    for (size_t i = 0; i + 1 < build.project.sections.size(); ++i)
        build.project.sections[i].chunks.front().tag |= kXscInfoSectionFollows;
    return build;
}
