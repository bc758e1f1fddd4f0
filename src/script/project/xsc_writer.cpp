// Chunk writer of ".xsc" streams: each chunk is written with a provisional header whose size is
// patched once the payload is known, as the compiler's file writer does through a seek back.
#include "quorblet/xsc_stream.h"

namespace
{
// Lives for exactly one chunk: the constructor writes the header, the payload methods append
// behind it, and the destructor patches the size. Nothing else may change the stream's length in
// between, because the size is measured from the stream's end.
class cChunkOut
{
public:
    cChunkOut(std::vector<uint8_t>& stream, uint8_t kind) : m_stream(stream)
    {
        // The compiler's INFO always follows an aligned chunk; padding it too keeps a stream
        // whose INFO-only section has an odd size readable, since readers skip to the next 4.
        while (m_stream.size() % 4 != 0)
            m_stream.push_back(0);
        // Taken after the padding, so the padding bytes belong to no chunk's size. It is an index
        // and not a pointer, because growing the vector can move its storage.
        m_start = m_stream.size();
        const uint8_t header[4] = {'F', 'S', kind, 1};
        m_stream.insert(m_stream.end(), header, header + 4);
        // Holds bytes 4 to 7 of the chunk until the destructor overwrites them.
        U32(kXscHeaderSize);
    }
    ~cChunkOut()
    {
        // The size includes the eight header bytes: a payload of 5 bytes gives 13, and the next
        // chunk then starts after 3 bytes of padding.
        const uint32_t size = static_cast<uint32_t>(m_stream.size() - m_start);
        // Low byte first, as in U32: a size of 300 (0x12C) is stored as 2C 01 00 00.
        for (int i = 0; i < 4; ++i)
            m_stream[m_start + 4 + i] = static_cast<uint8_t>(size >> (8 * i));
    }
    // A copy would refer to the same stream and patch the same header again in its own destructor,
    // with whatever length the stream had by then.
    cChunkOut(const cChunkOut&) = delete;
    cChunkOut& operator=(const cChunkOut&) = delete;

    void U8(uint8_t value) { m_stream.push_back(value); }
    void U32(uint32_t value)
    {
        // Shifting, rather than copying memory, keeps the byte order the same on every host.
        for (int i = 0; i < 4; ++i)
            m_stream.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    // Negative values keep their two's complement bits, so -1 becomes four FF bytes.
    void I32(int value) { U32(static_cast<uint32_t>(value)); }
    void Count(size_t count) { U32(static_cast<uint32_t>(count)); }
    void Bytes(const std::string& text) { m_stream.insert(m_stream.end(), text.begin(), text.end()); }
    void Name(const std::string& text)
    {
        Count(text.size());
        Bytes(text);
    }
    // All lengths first, then the texts back to back.
    void TextTable(const std::vector<std::string>& texts)
    {
        Count(texts.size());
        // For "ab" and "c" the table is 2, 2, 1 and then "abc"; without the lengths the texts
        // could not be told apart, as no terminator is written.
        for (const std::string& text : texts)
            Count(text.size());
        for (const std::string& text : texts)
            Bytes(text);
    }
    void Entries(const std::vector<tXscEntry>& entries)
    {
        // Writes no count of its own: State and Class put it among their fixed words, ahead of the
        // names.
        for (const tXscEntry& entry : entries)
        {
            I32(entry.start);
            I32(entry.frameWords);
            I32(entry.link);
        }
    }
    void Function(const tXscFunction& function)
    {
        I32(function.inherit);
        // A record of an inherited function ends after this one word, while a negative value is
        // followed by the full record. Records therefore differ in length and can only be read in
        // sequence.
        if (function.inherit >= 0) return;
        I32(function.resultType);
        Count(function.params.size());
        Count(function.name.size());
        I32(function.word);
        I32(function.frameBytes);
        I32(function.latent);
        Bytes(function.name);
        for (uint32_t type : function.params)
            U32(type);
    }
    void Functions(const std::vector<tXscFunction>& functions)
    {
        for (const tXscFunction& function : functions)
            Function(function);
    }
    void Variable(const tXscVariable& variable)
    {
        I32(variable.type);
        Count(variable.name.size());
        I32(variable.offset);
        I32(variable.flags);
        Bytes(variable.name);
    }
    void State(const tXscState& state)
    {
        I32(state.type);
        Count(state.name.size());
        // -1 says that there is no base at all, which differs from 0, a base whose name is empty.
        I32(state.hasBase ? static_cast<int>(state.baseName.size()) : -1);
        I32(state.offsetWord);
        I32(state.reserved);
        // The three lists follow the names in the order of these counts.
        Count(state.functions.size());
        Count(state.fncEntries.size());
        Count(state.coreEntries.size());
        Bytes(state.name);
        if (state.hasBase) Bytes(state.baseName);
        Functions(state.functions);
        Entries(state.fncEntries);
        Entries(state.coreEntries);
    }
    void Class(const tXscClass& scrClass)
    {
        // Twelve fixed words come first, so that a reader knows every length and count before the
        // variable part begins.
        Count(scrClass.name.size());
        Count(scrClass.baseName.size());
        I32(scrClass.varSize);
        U32(scrClass.baseKind);
        I32(scrClass.engineBase);
        U32(scrClass.extendsEngine);
        Count(scrClass.variables.size());
        Count(scrClass.functions.size());
        Count(scrClass.states.size());
        Count(scrClass.fncEntries.size());
        Count(scrClass.coreEntries.size());
        I32(scrClass.flags);
        Bytes(scrClass.name);
        Bytes(scrClass.baseName);
        // Functions precede variables here although their count comes second above; a reader has
        // to follow this order and not that of the counts.
        Functions(scrClass.functions);
        for (const tXscVariable& variable : scrClass.variables)
            Variable(variable);
        for (const tXscState& state : scrClass.states)
            State(state);
        Entries(scrClass.fncEntries);
        Entries(scrClass.coreEntries);
    }
    void Exp(const tXscExp& exp)
    {
        Count(exp.entries.size());
        // Both totals are written as stored and not summed from the entries, so whoever fills the
        // structure keeps them in step.
        I32(exp.functionCount);
        I32(exp.variableCount);
        for (const tXscExpEntry& entry : exp.entries)
        {
            I32(entry.fncCount);
            I32(entry.varCount);
            I32(entry.kind);
            Count(entry.name.size());
            I32(entry.copied);
            I32(entry.classFlags);
            Bytes(entry.name);
        }
    }
    void Info(const tXscChunk& chunk)
    {
        U8(chunk.tag);
        U8(chunk.version);
        // An empty version text is a bare zero length. Otherwise the length includes the
        // terminating zero: "1.2" is written as 4, its three characters and a zero byte.
        if (chunk.versionText.empty())
        {
            U32(0);
        }
        else
        {
            Count(chunk.versionText.size() + 1);
            Bytes(chunk.versionText);
            U8(0);
        }
        // Unlike the version text, the file name has neither a terminator nor one counted in its
        // length.
        Name(chunk.fileName);
    }
    void Code(const std::vector<tScrInstruction>& code)
    {
        Count(code.size());
        for (const tScrInstruction& instruction : code)
        {
            // Each instruction takes eight bytes: the operand, the two code bytes and the unused
            // half word, low byte first.
            U32(instruction.operand);
            U8(instruction.group);
            U8(instruction.op);
            U8(static_cast<uint8_t>(instruction.unused));
            U8(static_cast<uint8_t>(instruction.unused >> 8));
        }
    }
    void Words(const std::vector<uint32_t>& words)
    {
        Count(words.size());
        for (uint32_t word : words)
            U32(word);
    }
    void Links(const std::vector<tXscLink>& links)
    {
        Count(links.size());
        for (const tXscLink& link : links)
        {
            I32(link.id);
            I32(link.file);
            Name(link.name);
        }
    }
    void Globals(const tXscChunk& chunk)
    {
        // Both counts stand before either list, and all instances come before the first value.
        Count(chunk.instances.size());
        Count(chunk.values.size());
        for (const tXscInstance& instance : chunk.instances)
        {
            I32(instance.classString);
            I32(instance.nameString);
            I32(instance.parent);
            I32(instance.valueCount);
            I32(instance.file);
        }
        for (const tXscValue& value : chunk.values)
        {
            I32(value.offset);
            I32(value.flags);
            U32(value.value);
        }
    }

private:
    std::vector<uint8_t>& m_stream;
    size_t m_start = 0;
};
} // namespace

void XscWriteChunk(std::vector<uint8_t>& stream, const tXscChunk& chunk)
{
    // The destructor patches the size when this function returns, so the chunk is complete only
    // then.
    cChunkOut out(stream, chunk.kind);
    switch (chunk.kind)
    {
    case XSC_INFO:
        out.Info(chunk);
        break;
    case XSC_EXP:
        out.Exp(chunk.exp);
        break;
    case XSC_GLFNC:
        out.Count(chunk.functions.size());
        out.Functions(chunk.functions);
        break;
    case XSC_CLS:
        out.Count(chunk.classes.size());
        for (const tXscClass& scrClass : chunk.classes)
            out.Class(scrClass);
        break;
    case XSC_STR:
    case XSC_DEP:
    case XSC_CLSINF:
        out.TextTable(chunk.texts);
        break;
    case XSC_FILEINFO:
        out.Count(chunk.texts.size());
        for (const std::string& path : chunk.texts)
            out.Name(path);
        break;
    case XSC_COD:
        out.Code(chunk.code);
        break;
    case XSC_LNK:
        out.Links(chunk.links);
        break;
    case XSC_GLOCST:
        out.Words(chunk.constants);
        break;
    case XSC_DEBUGINFO:
        // Each table carries its own count, so the two may differ in length.
        out.Words(chunk.fileTable);
        out.Words(chunk.lineTable);
        break;
    case XSC_GLOBALS:
        out.Globals(chunk);
        break;
    default:
        break; // ID: the header alone
    }
}

std::vector<uint8_t> XscWrite(const tXscProject& project)
{
    std::vector<uint8_t> stream;
    for (const tXscSection& section : project.sections)
    {
        // Sections leave no mark of their own in the stream; only the order of the chunks shows
        // where one ends.
        for (const tXscChunk& chunk : section.chunks)
            XscWriteChunk(stream, chunk);
    }
    return stream;
}
