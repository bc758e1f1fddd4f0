// Minidump writer. The file is: header and stream directory, then the streams, each record
// placed at the next 8-byte boundary; full memory comes last, so that every 32-bit RVA stays
// inside the first 4 GiB.
#include "dbghelp/minidump_writer.h"

#include "dbghelp/dbghelp_constants.h"
#include "dbghelp/little_endian_bytes.h"
#include "dbghelp/machine_context.h"
#include "dbghelp/minidump_format.h"
#include "dbghelp/process_maps.h"

#include <algorithm>
#include <cpuid.h>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

namespace
{
using namespace minidump;

// Location of a record in the file.
struct tLocation
{
    uint32_t size;
    uint32_t rva;
};

// Appends records to the dump file and remembers where each went.
class cDumpFile
{
public:
    // The descriptor is borrowed: the class never closes it. Writes go through pwrite at explicit
    // offsets, so the file must be seekable and its current position is neither used nor moved.
    explicit cDumpFile(int file) : m_file(file) {}

    tLocation Append(const cLittleEndianBytes& record) { return Append(record.Data(), record.Size()); }

    // Pads first and only then takes m_end as the RVA, so the location names the first byte of the
    // record and not the padding in front of it.
    tLocation Append(const void* data, size_t size)
    {
        Pad();
        const tLocation location{static_cast<uint32_t>(size), static_cast<uint32_t>(m_end)};
        Write(data, size);
        return location;
    }

    // Copies a range of this process's memory; bytes that cannot be read are written as zeros.
    tLocation AppendMemory(const tMemoryRange& range)
    {
        Pad();
        // The 32-bit size matters for the stack range, which StackRange caps. WriteMemory64List
        // drops this location and lists its sizes in 64 bits.
        const tLocation location{static_cast<uint32_t>(range.size), static_cast<uint32_t>(m_end)};
        // An empty range gives an empty chunk, skips the loop and returns a location of size 0.
        std::vector<uint8_t> chunk(std::min<uint64_t>(range.size, kMemoryCopyChunk));
        for (uint64_t done = 0; done < range.size;)
        {
            const size_t length = static_cast<size_t>(std::min<uint64_t>(range.size - done, chunk.size()));
            const size_t copied = ReadOwnMemory(chunk.data(), range.start + done, length);
            // A read ends at the first byte it cannot reach; the remainder of the chunk becomes
            // zeros and the next chunk tries again. Without the fill, bytes left from the previous
            // chunk would pass for memory of this range.
            std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(copied), chunk.end(), 0);
            Write(chunk.data(), length);
            // Advances by the length asked for, not by the bytes copied, so that file offsets stay
            // in step with addresses.
            done += length;
        }
        return location;
    }

    // UTF-16 string record: byte length, the characters, a zero terminator.
    uint32_t AppendString(const std::string& utf8);

    // Leaves m_end alone, so it can fill space set aside by Reserve after later records are in
    // place. Once a write has failed, the && skips this one too.
    void WriteAt(uint64_t offset, const cLittleEndianBytes& record)
    {
        m_ok = m_ok && pwrite(m_file, record.Data(), record.Size(), static_cast<off_t>(offset)) ==
                           static_cast<ssize_t>(record.Size());
    }

    uint64_t End() const { return m_end; }
    // Moves the end without writing anything; WriteAt has to fill the gap.
    void Reserve(uint64_t size) { m_end += size; }
    bool Ok() const { return m_ok; }

private:
    void Pad()
    {
        static const uint8_t zeros[8] = {};
        // The outer % 8 turns a full 8 into 0: at offset 106 six zeros are written, at 104 none.
        Write(zeros, (8 - m_end % 8) % 8);
    }

    void Write(const void* data, size_t size)
    {
        // A short write counts as a failure, and m_ok never returns to true. m_end advances
        // regardless, so callers need no error checks between records and ask Ok() once at the
        // end.
        m_ok = m_ok && pwrite(m_file, data, size, static_cast<off_t>(m_end)) == static_cast<ssize_t>(size);
        m_end += size;
    }

    int m_file;
    uint64_t m_end = 0;
    bool m_ok = true;
};

// Decodes UTF-8 (invalid bytes become U+FFFD) into UTF-16 code units.
std::vector<uint16_t> Utf16(const std::string& utf8)
{
    std::vector<uint16_t> units;
    for (size_t i = 0; i < utf8.size();)
    {
        const auto lead = static_cast<uint8_t>(utf8[i]);
        // The high bits of the lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
        // continuation byte or 0xF8 and above matches no case and gives 0.
        const int length = lead < 0x80         ? 1
                           : (lead >> 5) == 6  ? 2
                           : (lead >> 4) == 14 ? 3
                           : (lead >> 3) == 30 ? 4
                                               : 0;
        // The mask drops the length bits from the lead. For C3 A9 it is 0x7F >> 2 = 0x1F, leaving
        // 3; the loop then makes (3 << 6) | 0x29 = 0xE9.
        uint32_t code = length == 1 ? lead : length ? lead & (0x7F >> length) : 0xFFFD;
        // A sequence cut off by the end of the string is rejected here, before the loop could
        // index past it.
        bool valid = length != 0 && i + static_cast<size_t>(length) <= utf8.size();
        for (int k = 1; valid && k < length; ++k)
        {
            const auto next = static_cast<uint8_t>(utf8[i + static_cast<size_t>(k)]);
            valid = (next >> 6) == 2;
            code = (code << 6) | (next & 0x3F);
        }
        // On failure just one byte is consumed, so decoding resumes at the very next byte and a
        // good character after a broken one survives. The upper limit catches four-byte forms such
        // as F4 90 80 80, which decode to 0x110000.
        if (!valid || code > 0x10FFFF)
        {
            code = 0xFFFD;
            i += 1;
        }
        else
            i += static_cast<size_t>(length);
        // Above U+FFFF a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, whose upper
        // bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
        if (code >= 0x10000)
        {
            units.push_back(static_cast<uint16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        }
        else
            units.push_back(static_cast<uint16_t>(code));
    }
    return units;
}

uint32_t cDumpFile::AppendString(const std::string& utf8)
{
    const std::vector<uint16_t> units = Utf16(utf8);
    cLittleEndianBytes record;
    // The length leaves out the terminator: "ab" stores 4, although the record takes 4 + 4 + 2 =
    // 10 bytes.
    record.U32(static_cast<uint32_t>(units.size() * 2));
    for (uint16_t unit : units)
        record.U16(unit);
    record.U16(0);
    return Append(record).rva;
}

void PutLocation(cLittleEndianBytes& record, tLocation location)
{
    record.U32(location.size);
    record.U32(location.rva);
}

// The order of the fields is the record layout, so none may be moved or dropped. Up to rip they
// take 48 + 8 + 12 + 4 + 23 * 8 = 256 bytes; a 512-byte FXSAVE image and 464 zero bytes bring the
// total to kContextSize, 1232.
void PutContext(cLittleEndianBytes& record, const tMachineContext& machine)
{
    record.Zeros(kContextHomeWords * 8);
    record.U32(machine.flags);
    record.U32(machine.mxcsr);
    for (uint16_t selector :
         {machine.segCs, machine.segDs, machine.segEs, machine.segFs, machine.segGs, machine.segSs})
        record.U16(selector);
    record.U32(machine.eflags);
    for (uint64_t value : {machine.dr0, machine.dr1, machine.dr2, machine.dr3, machine.dr6, machine.dr7,
                           machine.rax, machine.rcx, machine.rdx, machine.rbx, machine.rsp, machine.rbp,
                           machine.rsi, machine.rdi, machine.r8,  machine.r9,  machine.r10, machine.r11,
                           machine.r12, machine.r13, machine.r14, machine.r15, machine.rip})
        record.U64(value);
    record.Bytes(machine.floatingPoint, sizeof machine.floatingPoint);
    record.Zeros(kContextVectorRegisterBytes + kContextTrailingWords * 8);
}

// Kernel version as "major.minor.build" numbers, and the whole uname text for the CSD string.
struct tSystemVersion
{
    uint32_t major = 0, minor = 0, build = 0;
    std::string text;
};

tSystemVersion SystemVersion()
{
    tSystemVersion version;
    utsname names{};
    if (uname(&names) != 0) return version;
    // Scanning stops at the first mismatch and leaves the other numbers 0: "6.8.0-45-generic"
    // gives 6, 8, 0, and "6.8-rc1" gives 6, 8 and build 0.
    std::sscanf(names.release, "%u.%u.%u", &version.major, &version.minor, &version.build);
    version.text =
        std::string(names.sysname) + " " + names.release + " " + names.version + " " + names.machine;
    return version;
}

void PutCpuInformation(cLittleEndianBytes& record, uint16_t& level, uint16_t& revision)
{
    unsigned vendor[3] = {}, version = 0, features = 0, unused = 0, highest = 0;
    // cpuid spreads the vendor text over EBX, EDX, ECX in reading order, while the call takes EBX,
    // ECX, EDX; hence vendor[2] is passed before vendor[1].
    __get_cpuid(0, &highest, &vendor[0], &vendor[2], &vendor[1]);
    if (highest >= 1) __get_cpuid(1, &version, &unused, &unused, &features);
    const unsigned family = (version >> 8) & 0xF;
    // The extended model sits in bits 16 to 19 and is shifted down to become the high digit.
    // Version 0x000906EA has family 6, model 0x9E and stepping 0xA, so level is 6 and revision
    // 0x9E0A.
    const unsigned model =
        ((version >> 4) & 0xF) | (family == 6 || family == 15 ? (version >> 12) & 0xF0 : 0);
    // Family 15 is extended by a second field: version 0x00A20F10 gives 15 + 10 = 25.
    level = static_cast<uint16_t>(family == 15 ? family + ((version >> 20) & 0xFF) : family);
    revision = static_cast<uint16_t>((model << 8) | (version & 0xF));
    for (unsigned word : {vendor[0], vendor[1], vendor[2], version, features, 0u})
        record.U32(word);
}

tLocation WriteSystemInfo(cDumpFile& dump)
{
    const tSystemVersion version = SystemVersion();
    // The string goes into the file before the record is built, because the record stores its RVA.
    const uint32_t csdVersion = dump.AppendString(version.text);
    cLittleEndianBytes cpu;
    uint16_t level = 0, revision = 0;
    // The CPU words end the record but level and revision stand near its start, so they are
    // collected in a separate buffer first.
    PutCpuInformation(cpu, level, revision);
    cLittleEndianBytes record;
    record.U16(kArchitectureAmd64);
    record.U16(level);
    record.U16(revision);
    // The field is one byte: 256 processors would wrap to 0 without the clamp, and a failed
    // sysconf (-1) becomes 1.
    record.U8(static_cast<uint8_t>(std::clamp(sysconf(_SC_NPROCESSORS_ONLN), 1L, 255L)));
    record.U8(kProductWorkstation);
    record.U32(version.major);
    record.U32(version.minor);
    record.U32(version.build);
    record.U32(kPlatformLinux);
    record.U32(csdVersion);
    record.U16(0); // suite mask
    record.U16(0);
    record.Bytes(cpu.Data(), cpu.Size());
    return dump.Append(record);
}

tLocation WriteMiscInfo(cDumpFile& dump)
{
    cLittleEndianBytes record;
    record.U32(kMiscInfoSize);
    record.U32(kMiscProcessId);
    record.U32(static_cast<uint32_t>(getpid()));
    // The flags declare just the process id as valid; the three times are zeros that complete the
    // 24 bytes.
    record.Zeros(3 * 4);
    return dump.Append(record);
}

// The region of a stack pointer. After a stack overflow the pointer may already lie below the
// region, in the guard page or the gap the stack could not grow into.
const tMapping* StackMapping(const std::vector<tMapping>& maps, uint64_t sp)
{
    // Relies on maps being in address order: the first readable region ending above sp either
    // contains sp or is the nearest one above it. An unreadable guard page is passed over, so with
    // sp in a guard page at 0x7000 and the stack starting at 0x8000 the distance tested is 0x1000.
    for (const tMapping& mapping : maps)
        if (mapping.end > sp && mapping.readable)
            return mapping.start <= sp || mapping.start - sp <= kStackOverflowReach ? &mapping : nullptr;
    return nullptr;
}

// The failing thread's stack from just below its stack pointer up to the top of its region.
tMemoryRange StackRange(const std::vector<tMapping>& maps, uint64_t sp)
{
    const tMapping* stack = StackMapping(maps, sp);
    // With no stack found the size is 0; the thread record then carries an empty stack and
    // WriteMemoryList writes no descriptor.
    if (!stack) return {sp, 0};
    // Leaf functions may keep data just below the stack pointer, so the range starts a little
    // lower. The inner min prevents wrapping below address 0; the max keeps the start inside the
    // region, also when sp has overflowed beneath it.
    const uint64_t start = std::max(stack->start, sp - std::min(sp, kStackRedZone));
    // Stacks grow down, so the cap cuts off the outermost callers and keeps the innermost frames.
    return {start, std::min(stack->end - start, kMaxDumpedStack)};
}

// Lists a single thread. The stack bytes and context must already be in the file, since the record
// holds nothing but their locations.
tLocation WriteThreadList(cDumpFile& dump, uint32_t threadId, const tMemoryRange& stack, tLocation stackBytes,
                          tLocation context)
{
    cLittleEndianBytes record;
    record.U32(1);
    record.U32(threadId);
    record.U32(0); // suspend count
    record.U32(0); // priority class
    record.U32(0); // priority
    record.U64(0); // thread environment block
    record.U64(stack.start);
    PutLocation(record, stackBytes);
    PutLocation(record, context);
    return dump.Append(record);
}

// A loaded ELF file: mapped from its start, with code, and every following region of the same
// file. Files mapped only for reading (the symbol handler's, for one) are no modules.
struct tModule
{
    uint64_t base;
    // Distance from base to the end of the last region, gaps included.
    uint64_t size;
    std::string path;
    bool hasCode;
};

bool StartsWithElfHeader(uint64_t address)
{
    char magic[4] = {};
    // Reads through ReadOwnMemory because touching a mapped file page directly can fault. The
    // literal is split since "\x7FE" would be taken as one longer hex escape.
    return ReadOwnMemory(magic, address, sizeof magic) == sizeof magic && std::memcmp(magic,
                                                                                      "\x7F"
                                                                                      "ELF",
                                                                                      4) == 0;
}

std::vector<tModule> LoadedModules(const std::vector<tMapping>& maps)
{
    std::vector<tModule> modules;
    // True while the last module may still grow; it also guards modules.back() against an empty
    // list.
    bool extending = false;
    for (const tMapping& mapping : maps)
    {
        const bool isFile = mapping.inode != 0 && !mapping.path.empty() && mapping.path[0] == '/';
        // A region at offset 0 starts the file afresh and is tested as a new module instead.
        // Regions at 0x1000-0x2000 and 0x6000-0x7000 of one file give size 0x6000.
        if (isFile && extending && modules.back().path == mapping.path && mapping.offset != 0)
        {
            modules.back().size = mapping.end - modules.back().base;
            modules.back().hasCode = modules.back().hasCode || mapping.executable;
            continue;
        }
        extending = isFile && mapping.offset == 0 && mapping.readable && StartsWithElfHeader(mapping.start);
        if (extending)
            modules.push_back({mapping.start, mapping.end - mapping.start, mapping.path, mapping.executable});
    }
    // Code often lies in a later region than the ELF header, so this can be decided only after the
    // whole map has been walked.
    std::erase_if(modules, [](const tModule& module) { return !module.hasCode; });
    return modules;
}

tLocation WriteModuleList(cDumpFile& dump, const std::vector<tMapping>& maps)
{
    const std::vector<tModule> modules = LoadedModules(maps);
    // Names are appended first, in module order, so that names[i] is the RVA for modules[i].
    std::vector<uint32_t> names;
    for (const tModule& module : modules)
        names.push_back(dump.AppendString(module.path));
    cLittleEndianBytes record;
    record.U32(static_cast<uint32_t>(modules.size()));
    for (size_t i = 0; i < modules.size(); ++i)
    {
        record.U64(modules[i].base);
        // Saturates, because a plain cast would turn a span of exactly 4 GiB into 0.
        record.U32(static_cast<uint32_t>(std::min<uint64_t>(modules[i].size, UINT32_MAX)));
        record.U32(0); // checksum
        record.U32(0); // time stamp
        record.U32(names[i]);
        record.Zeros(kFixedFileInfoWords * 4);
        PutLocation(record, {0, 0}); // CodeView record
        PutLocation(record, {0, 0}); // misc record
        record.U64(0);
        record.U64(0);
    }
    return dump.Append(record);
}

// Signal number, its cause and the faulting address, as Linux minidumps record an exception.
tLocation WriteException(cDumpFile& dump, uint32_t threadId, const tExceptionPointers& pointers,
                         const tMachineContext& machine, tLocation context)
{
    // Null for a dump taken on request; the code is then kDumpRequested and the address is the
    // captured rip.
    const siginfo_t* signal = pointers.signal;
    cLittleEndianBytes record;
    record.U32(threadId);
    record.U32(0);
    record.U32(signal ? static_cast<uint32_t>(signal->si_signo) : kDumpRequested);
    record.U32(signal ? static_cast<uint32_t>(signal->si_code) : 0);
    record.U64(0); // nested exception record
    record.U64(signal ? reinterpret_cast<uint64_t>(signal->si_addr) : machine.rip);
    record.U32(0); // parameter count
    record.U32(0);
    record.Zeros(kExceptionParameters * 8);
    PutLocation(record, context);
    return dump.Append(record);
}

// Points at the stack bytes the thread list already uses, so they are stored once.
tLocation WriteMemoryList(cDumpFile& dump, const tMemoryRange& stack, tLocation stackBytes)
{
    cLittleEndianBytes record;
    record.U32(stack.size ? 1 : 0);
    if (stack.size)
    {
        record.U64(stack.start);
        PutLocation(record, stackBytes);
    }
    return dump.Append(record);
}

// Regions worth keeping in a full dump: readable data. Read-only file regions are in the files of
// the module list; device memory and kernel pages may not be read; regions marked "do not dump"
// and huge regions are reservations. Of the rest, only the pages ever touched are kept.
bool HoldsData(const tMapping& mapping)
{
    const bool readOnlyFile = mapping.inode != 0 && !mapping.writable;
    // Files under /dev/shm are ordinary shared memory, not devices, and stay in.
    const bool device = mapping.path.rfind("/dev/", 0) == 0 && mapping.path.rfind("/dev/shm/", 0) != 0;
    const bool kernel =
        mapping.path == "[vvar]" || mapping.path == "[vsyscall]" || mapping.path == "[vvar_vclock]";
    return mapping.readable && !readOnlyFile && !device && !kernel && !mapping.dontDump &&
           mapping.end - mapping.start <= kMaxFullMemoryRegion;
}

// Descriptor list, then the bytes of every range back to back from the base RVA.
tLocation WriteMemory64List(cDumpFile& dump, const std::vector<tMapping>& maps)
{
    std::vector<tMemoryRange> ranges;
    for (const tMapping& mapping : maps)
    {
        if (!HoldsData(mapping)) continue;
        const std::vector<tMemoryRange> touched = TouchedRuns(mapping);
        ranges.insert(ranges.end(), touched.begin(), touched.end());
    }
    const uint64_t listSize = 16 + kMemoryDescriptorSize * ranges.size();
    // Repeats the padding Append is about to add, because the record must state where its own end
    // will be. With End() at 1003 the list starts at 1008; three ranges make it 16 + 48 = 64
    // bytes, so the memory begins at 1072.
    const uint64_t listStart = dump.End() + (8 - dump.End() % 8) % 8;
    cLittleEndianBytes record;
    record.U64(ranges.size());
    record.U64(listStart + listSize);
    for (const tMemoryRange& range : ranges)
    {
        record.U64(range.start);
        record.U64(range.size);
    }
    const tLocation list = dump.Append(record);
    // Readers find a range by adding up the sizes before it, so this loop must keep the order of
    // the descriptors.
    for (const tMemoryRange& range : ranges)
        dump.AppendMemory(range); // contiguous: every range size is a multiple of the page size
    return list;
}

cLittleEndianBytes Header(uint32_t streamCount, int kind)
{
    cLittleEndianBytes header;
    header.U32(kSignature);
    header.U32(kVersion);
    header.U32(streamCount);
    header.U32(kHeaderSize);
    header.U32(0); // checksum
    header.U32(static_cast<uint32_t>(std::time(nullptr)));
    header.U64(kind == 2 ? kWithFullMemory : kNormal);
    return header;
}
} // namespace

// Must run on the failing thread, whose id comes from gettid(). pointers.context must not be null;
// pointers.signal may be.
int WriteMinidump(int file, int kind, const tExceptionPointers& pointers)
{
    const bool fullMemory = kind == 2;
    const uint32_t threadId = static_cast<uint32_t>(gettid());
    // One snapshot serves the stack, module and memory lists, so they agree with each other. A
    // range unmapped since then is written as zeros.
    const std::vector<tMapping> maps = ReadProcessMaps();
    const tMachineContext machine = MachineContextOf(*pointers.context);
    cDumpFile dump(file);

    constexpr uint32_t kStreamCount = 6;
    // Keeps the first 32 + 6 * 12 = 104 bytes free for the header and directory.
    dump.Reserve(kHeaderSize + kDirectoryEntrySize * kStreamCount);
    struct tStream
    {
        uint32_t type;
        tLocation location;
    } streams[kStreamCount];

    streams[0] = {kSystemInfoStream, WriteSystemInfo(dump)};
    streams[1] = {kMiscInfoStream, WriteMiscInfo(dump)};
    cLittleEndianBytes contextRecord;
    PutContext(contextRecord, machine);
    // The context and the stack go in before the streams that refer to them.
    const tLocation context = dump.Append(contextRecord);
    const tMemoryRange stack = StackRange(maps, machine.rsp);
    const tLocation stackBytes = dump.AppendMemory(stack);
    streams[2] = {kThreadListStream, WriteThreadList(dump, threadId, stack, stackBytes, context)};
    streams[3] = {kExceptionStream, WriteException(dump, threadId, pointers, machine, context)};
    streams[4] = {kModuleListStream, WriteModuleList(dump, maps)};
    streams[5] = fullMemory ? tStream{kMemory64ListStream, WriteMemory64List(dump, maps)}
                            : tStream{kMemoryListStream, WriteMemoryList(dump, stack, stackBytes)};

    // Built last, when all stream locations are known. If an earlier write failed, WriteAt skips
    // it and the file stays without a signature.
    cLittleEndianBytes header = Header(kStreamCount, kind);
    for (const auto& stream : streams)
    {
        header.U32(stream.type);
        PutLocation(header, stream.location);
    }
    dump.WriteAt(0, header);
    return dump.Ok() ? 1 : 0;
}
