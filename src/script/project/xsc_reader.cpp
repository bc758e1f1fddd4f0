// Chunk reader of ".xsc" streams. Each chunk is parsed from exactly the bytes its header claims;
// everything inside is checked against that span before use.
#include "quorblet/debug_system.h"
#include "quorblet/script_types.h"
#include "quorblet/xsc_stream.h"
#include "script/project/xsc_cursor.h"

#include <algorithm>

namespace
{
constexpr size_t kFunctionBody = 24;
constexpr size_t kEntryBytes = 12;
constexpr size_t kVariableBytes = 16;
constexpr size_t kStateBytes = 32;
constexpr size_t kClassBytes = 48;
constexpr size_t kExpEntryBytes = 24;
constexpr size_t kInstanceBytes = 20;
constexpr size_t kValueBytes = 12;

void ReadEntries(cXscCursor& in, int count, std::vector<tXscEntry>& entries)
{
    if (static_cast<size_t>(count) > in.Left() / kEntryBytes) return in.Fail("entry table beyond the chunk");
    entries.resize(static_cast<size_t>(count));
    for (tXscEntry& entry : entries)
    {
        entry.start = in.I32();
        entry.frameWords = in.I32();
        entry.link = in.I32();
    }
}

// inheritedLimit: the class functions a state's record may name; -1 where none may be named.
void ReadFunction(cXscCursor& in, tXscFunction& function, int inheritedLimit)
{
    function.inherit = in.I32();
    if (function.inherit >= 0)
    {
        if (function.inherit >= inheritedLimit) in.Fail("inherited function out of range");
        return;
    }
    if (function.inherit != -1) return in.Fail("bad inheritance index");
    function.resultType = in.I32();
    const int paramCount = in.Count(0);
    const int nameLength = in.Length(kXscMaxName);
    function.word = in.I32();
    function.frameBytes = in.I32();
    function.latent = in.I32();
    if (in.Ok() && nameLength < 1) return in.Fail("function without a name");
    function.name = in.Text(nameLength);
    if (static_cast<size_t>(paramCount) > in.Left() / 4) return in.Fail("parameters beyond the chunk");
    function.params.resize(static_cast<size_t>(paramCount));
    for (uint32_t& type : function.params)
        type = in.U32();
}

void ReadFunctions(cXscCursor& in, int count, std::vector<tXscFunction>& functions, int inheritedLimit)
{
    const size_t minBytes = inheritedLimit > 0 ? 4 : 4 + kFunctionBody;
    if (static_cast<size_t>(count) > in.Left() / minBytes) return in.Fail("functions beyond the chunk");
    functions.resize(static_cast<size_t>(count));
    for (tXscFunction& function : functions)
    {
        if (!in.Ok()) return;
        ReadFunction(in, function, inheritedLimit);
    }
}

void ReadVariable(cXscCursor& in, tXscVariable& variable)
{
    variable.type = in.I32();
    const int nameLength = in.Length(kXscMaxName);
    variable.offset = in.I32();
    variable.flags = in.I32();
    variable.name = in.Text(nameLength);
}

void ReadState(cXscCursor& in, tXscState& state, int classFunctions)
{
    state.type = in.I32();
    const int nameLength = in.Length(kXscMaxName);
    const int baseLength = in.I32();
    state.offsetWord = in.I32();
    state.reserved = in.I32();
    const int functionCount = in.Count(4);
    const int fncEntryCount = in.Count(0);
    const int coreEntryCount = in.Count(0);
    if (baseLength < -1 || baseLength > kXscMaxName) return in.Fail("state base name length out of range");
    state.name = in.Text(nameLength);
    state.hasBase = baseLength >= 0;
    state.baseName = in.Text(baseLength);
    ReadFunctions(in, functionCount, state.functions, classFunctions);
    ReadEntries(in, fncEntryCount, state.fncEntries);
    ReadEntries(in, coreEntryCount, state.coreEntries);
}

void ReadClass(cXscCursor& in, tXscClass& scrClass)
{
    const int nameLength = in.Length(kXscMaxName);
    const int baseLength = in.Length(kXscMaxName);
    scrClass.varSize = in.I32();
    scrClass.baseKind = in.U8();
    in.Skip(3);
    scrClass.engineBase = in.I32();
    scrClass.extendsEngine = in.U8();
    in.Skip(3);
    const int variableCount = in.Count(kVariableBytes);
    const int functionCount = in.Count(4 + kFunctionBody);
    const int stateCount = in.Count(kStateBytes);
    const int fncEntryCount = in.Count(kEntryBytes);
    const int coreEntryCount = in.Count(kEntryBytes);
    scrClass.flags = in.I32();
    if (in.Ok() && scrClass.varSize < 0) return in.Fail("negative variable block size");
    scrClass.name = in.Text(nameLength);
    scrClass.baseName = in.Text(baseLength);
    ReadFunctions(in, functionCount, scrClass.functions, -1);
    scrClass.variables.resize(static_cast<size_t>(variableCount));
    for (tXscVariable& variable : scrClass.variables)
        ReadVariable(in, variable);
    scrClass.states.resize(static_cast<size_t>(stateCount));
    for (tXscState& state : scrClass.states)
    {
        if (!in.Ok()) return;
        ReadState(in, state, functionCount);
    }
    ReadEntries(in, fncEntryCount, scrClass.fncEntries);
    ReadEntries(in, coreEntryCount, scrClass.coreEntries);
}

void ReadExp(cXscCursor& in, tXscExp& exp)
{
    const int total = in.Count(kExpEntryBytes);
    exp.functionCount = in.I32();
    exp.variableCount = in.I32();
    if (exp.functionCount < 0 || exp.variableCount < 0 ||
        static_cast<int64_t>(exp.functionCount) + exp.variableCount > total)
        return in.Fail("export counts do not add up");
    exp.entries.resize(static_cast<size_t>(total));
    for (tXscExpEntry& entry : exp.entries)
    {
        entry.fncCount = in.I32();
        entry.varCount = in.I32();
        entry.kind = in.I32();
        const int nameLength = in.Length(kXscMaxName);
        entry.copied = in.I32();
        entry.classFlags = in.I32();
        entry.name = in.Text(nameLength);
    }
}

void ReadInfo(cXscCursor& in, tXscChunk& chunk)
{
    chunk.tag = in.U8();
    chunk.version = in.U8();
    const int versionLength = in.Length(kXscMaxInfoText + 1);
    if (versionLength > 0)
    {
        chunk.versionText = in.Text(versionLength - 1);
        if (in.U8() != 0) in.Fail("version text without its zero");
    }
    chunk.fileName = in.Name(kXscMaxInfoText);
}

// All lengths first, then the texts.
void ReadTextTable(cXscCursor& in, std::vector<std::string>& texts, int limit)
{
    const int count = in.Count(4);
    std::vector<int> lengths(static_cast<size_t>(count));
    for (int& length : lengths)
        length = in.Length(limit);
    texts.reserve(lengths.size());
    for (int length : lengths)
        texts.push_back(in.Text(length));
}

void ReadCode(cXscCursor& in, std::vector<tScrInstruction>& code)
{
    const int count = in.Count(8);
    code.resize(static_cast<size_t>(count));
    for (tScrInstruction& instruction : code)
    {
        instruction.operand = in.U32();
        instruction.group = in.U8();
        instruction.op = in.U8();
        instruction.unused = static_cast<uint16_t>(in.U8() | in.U8() << 8);
    }
}

void ReadWords(cXscCursor& in, std::vector<uint32_t>& words)
{
    words.resize(static_cast<size_t>(in.Count(4)));
    for (uint32_t& word : words)
        word = in.U32();
}

void ReadLinks(cXscCursor& in, std::vector<tXscLink>& links)
{
    links.resize(static_cast<size_t>(in.Count(12)));
    for (tXscLink& link : links)
    {
        link.id = in.I32();
        link.file = in.I32();
        link.name = in.Name(kXscMaxName);
    }
}

void ReadGlobals(cXscCursor& in, tXscChunk& chunk)
{
    const int instanceCount = in.Count(kInstanceBytes);
    const int valueCount = in.Count(kValueBytes);
    if (static_cast<size_t>(instanceCount) * kInstanceBytes + static_cast<size_t>(valueCount) * kValueBytes !=
        in.Left())
        return in.Fail("instance and value counts do not fill the chunk");
    chunk.instances.resize(static_cast<size_t>(instanceCount));
    int64_t claimedValues = 0;
    for (tXscInstance& instance : chunk.instances)
    {
        instance.classString = in.I32();
        instance.nameString = in.I32();
        instance.parent = in.I32();
        instance.valueCount = in.I32();
        instance.file = in.I32();
        if (instance.valueCount < 0) in.Fail("negative value count");
        claimedValues += instance.valueCount;
    }
    if (claimedValues != valueCount) return in.Fail("instances claim other values than stored");
    chunk.values.resize(static_cast<size_t>(valueCount));
    for (tXscValue& value : chunk.values)
    {
        value.offset = in.I32();
        value.flags = in.I32();
        value.value = in.U32();
    }
}

void ReadPayload(cXscCursor& in, tXscChunk& chunk)
{
    switch (chunk.kind)
    {
    case XSC_INFO:
        ReadInfo(in, chunk);
        break;
    case XSC_EXP:
        ReadExp(in, chunk.exp);
        break;
    case XSC_GLFNC:
        ReadFunctions(in, in.Count(4 + kFunctionBody), chunk.functions, -1);
        break;
    case XSC_CLS:
        chunk.classes.resize(static_cast<size_t>(in.Count(kClassBytes)));
        for (tXscClass& scrClass : chunk.classes)
        {
            if (!in.Ok()) break;
            ReadClass(in, scrClass);
        }
        break;
    case XSC_STR:
        ReadTextTable(in, chunk.texts, kXscMaxString);
        break;
    case XSC_DEP:
    case XSC_CLSINF:
        ReadTextTable(in, chunk.texts, kXscMaxName);
        break;
    case XSC_FILEINFO:
        chunk.texts.resize(static_cast<size_t>(in.Count(4)));
        for (std::string& path : chunk.texts)
            path = in.Name(kXscMaxInfoText);
        break;
    case XSC_COD:
        ReadCode(in, chunk.code);
        break;
    case XSC_LNK:
        ReadLinks(in, chunk.links);
        break;
    case XSC_GLOCST:
        ReadWords(in, chunk.constants);
        break;
    case XSC_DEBUGINFO:
        ReadWords(in, chunk.fileTable);
        ReadWords(in, chunk.lineTable);
        break;
    case XSC_GLOBALS:
        ReadGlobals(in, chunk);
        break;
    default:
        break; // ID: no payload
    }
    if (in.Ok() && !in.AtEnd()) in.Fail("chunk size larger than its content");
}

uint32_t U32At(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool HasChunk(const tXscSection& section, int kind)
{
    return std::any_of(section.chunks.begin(), section.chunks.end(),
                       [kind](const tXscChunk& chunk) { return chunk.kind == kind; });
}

// Every section holds its code, the GLOBALS chunk its INFO announces, and the section it
// announces follows: a stream cut at a chunk boundary is not a smaller project.
const char* MissingPart(const tXscProject& project)
{
    for (const tXscSection& section : project.sections)
    {
        const uint8_t tag = section.chunks.front().tag;
        if (!HasChunk(section, XSC_COD)) return "source file without its code chunk";
        if ((tag & kXscInfoGlobalsFollow) && !HasChunk(section, XSC_GLOBALS))
            return "source file without its announced instances";
    }
    return project.sections.back().chunks.front().tag & kXscInfoSectionFollows
               ? "stream ends before an announced source file"
               : nullptr;
}

bool Reject(tXscProject& project, int kind, size_t offset, const char* reason)
{
    cDebugSystem::SendToLog(kScriptChannel, "Script chunk %i at %lu: %s\n", kind,
                            static_cast<unsigned long>(offset), reason);
    project.sections.clear();
    return false;
}
} // namespace

bool XscRead(const uint8_t* data, size_t size, tXscProject& project)
{
    project.sections.clear();
    size_t pos = 0;
    while (size - pos >= static_cast<size_t>(kXscHeaderSize))
    {
        const uint8_t kind = data[pos + 2];
        const uint32_t chunkSize = U32At(data + pos + 4);
        if (kind < XSC_INFO || kind > XSC_LAST_KIND)
        {
            cDebugSystem::SendToLog(kScriptChannel, "Unknown CHUNK !: %i\n", kind);
            project.sections.clear();
            return false;
        }
        if (chunkSize < static_cast<uint32_t>(kXscHeaderSize) || chunkSize > size - pos)
            return Reject(project, kind, pos, "size beyond the stream");
        if (kind == XSC_INFO) project.sections.emplace_back();
        if (project.sections.empty()) return Reject(project, kind, pos, "no INFO chunk before it");
        tXscChunk chunk;
        chunk.kind = kind;
        cXscCursor in(data + pos + kXscHeaderSize, chunkSize - kXscHeaderSize);
        ReadPayload(in, chunk);
        if (!in.Ok()) return Reject(project, kind, pos, in.Reason());
        project.sections.back().chunks.push_back(std::move(chunk));
        pos += chunkSize;
        pos = std::min(size, (pos + 3) & ~static_cast<size_t>(3));
    }
    // A stream ends after a whole chunk: bytes left over are a chunk header cut short.
    if (pos < size)
        return Reject(project, size - pos >= 3 ? data[pos + 2] : -1, pos, "stream cut inside a chunk header");
    if (project.sections.empty()) return Reject(project, -1, pos, "no source file in the stream");
    if (const char* missing = MissingPart(project)) return Reject(project, -1, pos, missing);
    return true;
}
