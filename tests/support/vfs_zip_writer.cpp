/*
 * Builds a zip archive in memory as one string. WriteZip walks the members once, appending each
 * local header and its data to the output while it gathers the matching central header in a second
 * string. That second string and the end record follow the last member, since both depend on
 * offsets known only then. RawDeflate packs the data of method 8, and PutSizes writes the checksum
 * and the two sizes wherever a record carries them.
 */
#include "vfs_zip_writer.h"

#include <zlib.h>

namespace test
{
std::string RawDeflate(const std::string& bytes)
{
    // Negative window bits make zlib leave out its own header and checksum, as zip keeps its CRC
    // in the headers instead.
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound covers the worst case, so one deflate call with Z_FINISH has room for everything;
    // the string is cut to total_out afterwards.
    std::string packed(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

namespace
{
// The fields that local header, data descriptor and central header share.
struct tMemberFields
{
    uint16_t flags;
    uint16_t method;
    uint32_t crc;
    uint32_t compressedSize;
    uint32_t size;
};

// With zero set the three words are still written, so the header keeps its length.
void PutSizes(std::string& out, const tMemberFields& fields, bool zero)
{
    PutLe32(out, zero ? 0 : fields.crc);
    PutLe32(out, zero ? 0 : fields.compressedSize);
    PutLe32(out, zero ? 0 : fields.size);
}
} // namespace

std::string WriteZip(const std::vector<ZipMember>& members, const std::string& comment,
                     std::vector<PackedPlace>* places)
{
    std::string out;
    std::string directory;
    for (const ZipMember& member : members)
    {
        const std::string data = member.method == 8 ? RawDeflate(member.bytes) : member.bytes;
        // Flag value 8 is bit 3, which announces a data descriptor. The checksum covers the
        // unpacked bytes even when the data is deflated.
        const tMemberFields fields{
            static_cast<uint16_t>(member.dataDescriptor ? 8 : 0), member.method,
            static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(member.bytes.data()),
                                        static_cast<uInt>(member.bytes.size()))),
            static_cast<uint32_t>(data.size()), static_cast<uint32_t>(member.bytes.size())};
        // Taken before the signature is appended, so the central header points at the local
        // header's first byte.
        const uint32_t localOffset = static_cast<uint32_t>(out.size());

        out += std::string("PK\3\4", 4);
        PutLe16(out, 20);
        PutLe16(out, fields.flags);
        PutLe16(out, fields.method);
        PutLe32(out, 0); // time and date
        PutSizes(out, fields, member.dataDescriptor);
        PutLe16(out, static_cast<uint32_t>(member.name.size()));
        PutLe16(out, 0);
        out += member.name;
        // Header and name are already in out, so its size is the offset of the first data byte.
        if (places) places->push_back({out.size(), data.size(), member.bytes.size()});
        out += data;
        if (member.dataDescriptor)
        {
            // The escapes are octal: "\10" is the byte 8.
            out += std::string("PK\7\10", 4);
            PutSizes(out, fields, false);
        }

        directory += std::string("PK\1\2", 4);
        PutLe16(directory, 20);
        PutLe16(directory, 20);
        PutLe16(directory, fields.flags);
        PutLe16(directory, fields.method);
        PutLe32(directory, 0);
        // The directory carries the real values even when the local header holds zeros.
        PutSizes(directory, fields, false);
        PutLe16(directory, static_cast<uint32_t>(member.name.size()));
        PutLe16(directory, 0); // extra
        PutLe16(directory, 0); // comment
        PutLe16(directory, 0); // disk
        PutLe16(directory, 0); // internal attributes
        PutLe32(directory, 0); // external attributes
        PutLe32(directory, localOffset);
        directory += member.name;
    }
    // Must be read before the directory is appended, or it would give the directory's end.
    const uint32_t directoryOffset = static_cast<uint32_t>(out.size());
    out += directory;
    out += std::string("PK\5\6", 4);
    PutLe16(out, 0);
    PutLe16(out, 0);
    PutLe16(out, static_cast<uint32_t>(members.size()));
    PutLe16(out, static_cast<uint32_t>(members.size()));
    PutLe32(out, static_cast<uint32_t>(directory.size()));
    PutLe32(out, directoryOffset);
    PutLe16(out, static_cast<uint32_t>(comment.size()));
    out += comment;
    return out;
}
} // namespace test
