/*
 * Parses a minidump held in a string into a tMinidump and answers lookups on the result.
 * ReadMinidump checks the header and the directory, then hands each stream type it knows to a
 * helper that fills its part of the dump. Reads go through one cFields whose failure flag is never
 * cleared, so helpers can read several fields in a row and leave the verdict to the end. Memory
 * ranges keep file offsets, not copies, so DumpedMemory needs the same bytes the dump was parsed
 * from.
 */
#include "minidump_reader.h"

#include <climits>
#include <unistd.h>

namespace test
{
namespace
{
// Little-endian fields at checked offsets; the first read past the end marks the reader failed.
class cFields
{
public:
    explicit cFields(const std::string& bytes) : m_bytes(bytes) {}

    bool Has(uint64_t offset, uint64_t size) const
    {
        // The size is compared with the room left after offset, because offset + size could wrap:
        // 8 plus 2^64 - 4 would come out as 4 and pass.
        return offset <= m_bytes.size() && size <= m_bytes.size() - offset;
    }
    uint64_t Get(uint64_t offset, int width)
    {
        if (!Has(offset, static_cast<uint64_t>(width)))
        {
            m_failed = true;
            return 0;
        }
        uint64_t value = 0;
        // Going from the highest byte down makes 34 12 read as 0x1234 on any host. The cast to
        // uint8_t keeps bytes from 0x80 up from being sign-extended into the value.
        for (int i = width - 1; i >= 0; --i)
            value = (value << 8) | static_cast<uint8_t>(m_bytes[offset + static_cast<uint64_t>(i)]);
        return value;
    }
    uint16_t U16(uint64_t offset) { return static_cast<uint16_t>(Get(offset, 2)); }
    uint32_t U32(uint64_t offset) { return static_cast<uint32_t>(Get(offset, 4)); }
    uint64_t U64(uint64_t offset) { return Get(offset, 8); }
    void Require(uint64_t offset, uint64_t size) { m_failed = m_failed || !Has(offset, size); }
    std::string Bytes(uint64_t offset, uint64_t size)
    {
        Require(offset, size);
        // Once the reader has failed this returns an empty string even for a range that fits. The
        // check also keeps substr from throwing on an offset past the end.
        return m_failed ? std::string() : m_bytes.substr(offset, size);
    }
    // A length-prefixed UTF-16 string, kept to its ASCII characters.
    std::string String(uint64_t offset)
    {
        const uint32_t length = U32(offset);
        std::string text;
        // The prefix counts bytes, not characters, hence steps of two; an odd last byte is
        // skipped. A length that is too large ends at the first failed read.
        for (uint32_t i = 0; i + 1 < length && !m_failed; i += 2)
            text += static_cast<char>(U16(offset + 4 + i));
        return text;
    }
    bool Failed() const { return m_failed; }

private:
    // A reference, so the string must outlive the reader; ReadMinidump keeps both for the length
    // of one call.
    const std::string& m_bytes;
    bool m_failed = false;
};

// AMD64 context record offsets.
constexpr uint64_t kContextFlags = 0x30, kContextRsp = 0x98, kContextRbp = 0xA0, kContextRip = 0xF8;

tDumpContext Context(cFields& in, uint64_t location)
{
    tDumpContext context;
    context.size = in.U32(location);
    const uint32_t rva = in.U32(location + 4);
    // A record that does not fit, or is too short to reach rip, keeps its size and leaves the
    // registers zero. Has does not mark the reader failed, so the dump can still parse.
    if (!in.Has(rva, context.size) || context.size <= kContextRip) return context;
    context.flags = in.U32(rva + kContextFlags);
    context.rsp = in.U64(rva + kContextRsp);
    context.rbp = in.U64(rva + kContextRbp);
    context.rip = in.U64(rva + kContextRip);
    return context;
}

void ThreadList(cFields& in, uint64_t at, tMinidump& dump)
{
    const uint32_t count = in.U32(at);
    // The count comes from the file, so the failure flag is what stops the loop when the count is
    // larger than the records present.
    for (uint32_t i = 0; i < count && !in.Failed(); ++i)
    {
        const uint64_t thread = at + 4 + 48ull * i;
        tDumpThread entry;
        entry.id = in.U32(thread);
        entry.stackStart = in.U64(thread + 24);
        // The size field at 32 comes before the file offset at 36, while Bytes takes the offset
        // first.
        entry.stack = in.Bytes(in.U32(thread + 36), in.U32(thread + 32));
        entry.context = Context(in, thread + 40);
        dump.threads.push_back(entry);
    }
}

void ModuleList(cFields& in, uint64_t at, tMinidump& dump)
{
    const uint32_t count = in.U32(at);
    for (uint32_t i = 0; i < count && !in.Failed(); ++i)
    {
        const uint64_t module = at + 4 + 108ull * i;
        // The record holds only the offset of the name; the string itself lies elsewhere in the
        // file.
        dump.modules.push_back({in.U64(module), in.U32(module + 8), in.String(in.U32(module + 20))});
    }
}

void Exception(cFields& in, uint64_t at, tMinidump& dump)
{
    dump.exception.threadId = in.U32(at);
    dump.exception.code = in.U32(at + 8);
    dump.exception.flags = in.U32(at + 12);
    dump.exception.address = in.U64(at + 24);
    // The exception record starts at 8 and takes 152 bytes, which puts the location of the context
    // at 160.
    dump.exception.context = Context(in, at + 160);
}

void MemoryList(cFields& in, uint64_t at, tMinidump& dump)
{
    const uint32_t count = in.U32(at);
    for (uint32_t i = 0; i < count && !in.Failed(); ++i)
    {
        const uint64_t range = at + 4 + 16ull * i;
        const tDumpRange entry{in.U64(range), in.U32(range + 8), in.U32(range + 12)};
        // The bytes are not read here, so the range has to be checked now for later lookups to
        // rely on it.
        in.Require(entry.fileOffset, entry.size);
        dump.memory.push_back(entry);
    }
}

void Memory64List(cFields& in, uint64_t at, tMinidump& dump)
{
    const uint64_t count = in.U64(at);
    // The 64-bit list stores one offset for the first block, and the blocks follow each other
    // without gaps. With a base of 1000 and sizes 4096 and 8192, the ranges start at 1000 and
    // 5096.
    uint64_t offset = in.U64(at + 8);
    for (uint64_t i = 0; i < count && !in.Failed(); ++i)
    {
        const uint64_t range = at + 16 + 16 * i;
        const tDumpRange entry{in.U64(range), in.U64(range + 8), offset};
        in.Require(entry.fileOffset, entry.size);
        dump.memory.push_back(entry);
        offset += entry.size;
    }
}
} // namespace

const tDumpModule* tMinidump::ModuleAt(uint64_t address) const
{
    for (const tDumpModule& module : modules)
        if (address >= module.base && address - module.base < module.size) return &module;
    return nullptr;
}

bool ReadMinidump(const std::string& bytes, tMinidump& dump, std::string& error)
{
    cFields in(bytes);
    dump.signature = in.U32(0);
    dump.version = in.U32(4);
    const uint32_t streams = in.U32(8);
    const uint32_t directory = in.U32(12);
    dump.flags = in.U64(24);
    if (in.Failed() || !in.Has(directory, 12ull * streams))
    {
        error = "header or stream directory outside the file";
        return false;
    }
    for (uint32_t i = 0; i < streams; ++i)
    {
        const uint64_t entry = directory + 12ull * i;
        const uint32_t type = in.U32(entry);
        const uint32_t size = in.U32(entry + 4);
        const uint32_t rva = in.U32(entry + 8);
        // Recorded before the type is examined, so streams without a case below still show up, in
        // directory order.
        dump.streamTypes.push_back(type);
        if (!in.Has(rva, size))
        {
            error = "stream " + std::to_string(type) + " outside the file";
            return false;
        }
        switch (type)
        {
        case 3:
            ThreadList(in, rva, dump);
            break;
        case 4:
            ModuleList(in, rva, dump);
            break;
        case 5:
            MemoryList(in, rva, dump);
            break;
        case 6:
            Exception(in, rva, dump);
            break;
        case 7:
            dump.architecture = in.U16(rva);
            dump.platform = in.U32(rva + 20);
            break;
        case 9:
            Memory64List(in, rva, dump);
            break;
        case 15:
            dump.processId = in.U32(rva + 8);
            break;
        }
    }
    // On failure the dump keeps whatever was read up to then, so its contents count only when the
    // result is true.
    if (in.Failed()) error = "a record points outside the file";
    return !in.Failed();
}

std::string DumpedMemory(const std::string& bytes, const tMinidump& dump, uint64_t address, size_t length)
{
    for (const tDumpRange& range : dump.memory)
        if (address >= range.start && address - range.start + length <= range.size)
            return bytes.substr(range.fileOffset + (address - range.start), length);
    return {};
}

std::string ExecutablePath()
{
    char path[PATH_MAX] = "";
    // readlink adds no terminating zero, so its result sets the length of the string; -1 on
    // failure gives an empty path.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return std::string(path, length > 0 ? static_cast<size_t>(length) : 0);
}
} // namespace test
