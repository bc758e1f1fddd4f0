/*
 * Builds an archive in memory in one pass over the members. Each member's stored bytes go to the
 * output at a 2048-byte boundary, while its record joins a separate table that is compressed and
 * appended after them. The header is written last, when the table's sector and both its sizes are
 * known.
 */
#include "vfs_arc_writer.h"

#include <zlib.h>

namespace test
{
namespace
{
constexpr size_t kSector = 2048;

uint32_t Sector(const std::string& out)
{
    return static_cast<uint32_t>(out.size() / kSector);
}
} // namespace

std::string ZlibCompress(const std::string& bytes)
{
    // compress2 reads length as the room available and sets it to the bytes used, so the string
    // starts at the worst-case size and is cut afterwards.
    uLongf length = compressBound(static_cast<uLong>(bytes.size()));
    std::string packed(length, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(bytes.data()),
              static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION);
    packed.resize(length);
    return packed;
}

std::string WriteArc(const std::vector<ArcMember>& members, const ArcOptions& options,
                     std::vector<PackedPlace>* places)
{
    std::string out;
    std::string table;
    for (size_t i = 0; i < members.size(); ++i)
    {
        const ArcMember& member = members[i];
        const std::string stored = member.compressed ? ZlibCompress(member.bytes) : member.bytes;
        table += static_cast<int>(i) == options.badSignatureAt ? "ARCX" : "ARCH";
        // Taken before the member is appended. The padding keeps the size a multiple of 2048, so
        // the division is exact: after a first member of 3000 bytes the second starts at sector 2.
        PutLe32(table, Sector(out));
        PutLe32(table, 0);
        PutLe32(table,
                static_cast<uint32_t>(member.claimedSize >= 0 ? member.claimedSize : member.bytes.size()));
        PutLe32(table, static_cast<uint32_t>(stored.size()));
        PutLe32(table, member.compressed ? 0xFFFFFFFFu : 0u);
        PutLe32(table, static_cast<uint32_t>(member.name.size() + 1));
        table += member.name;
        table += '\0';
        if (places) places->push_back({out.size(), stored.size(), member.bytes.size()});
        out += stored;
        PadTo(out, kSector);
    }
    const std::string packedTable = ZlibCompress(table);
    const uint32_t tableSector = Sector(out);
    out += packedTable;
    PadTo(out, kSector);

    out += std::string("ARC\0", 4);
    PutLe32(out, 256);
    PutLe32(out, tableSector);
    PutLe32(out, static_cast<uint32_t>(table.size()));
    PutLe32(out, static_cast<uint32_t>(packedTable.size()));
    PutLe32(out, static_cast<uint32_t>(members.size()));
    // The signature and five numbers above make 24 bytes, so the default adds nothing. A smaller
    // value would wrap around to a huge count.
    out.append(options.bytesFromHeader - 24, '\0');
    return out;
}
} // namespace test
