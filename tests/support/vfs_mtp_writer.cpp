/*
 * Writes sizes and name offsets in a first pass and the members' bytes in a second. No data
 * offsets are stored, so both passes must keep the same order.
 */
#include "vfs_mtp_writer.h"

#include "vfs_bytes.h"

namespace test
{
std::string WriteMtp(const std::vector<MtpMember>& members)
{
    std::string names;
    std::string out = "MULA";
    PutLe32(out, static_cast<uint32_t>(members.size()));
    for (const MtpMember& member : members)
    {
        PutLe32(out, static_cast<uint32_t>(member.bytes.size()));
        // Taken before the name is added: "ab" and "c" get offsets 0 and 3.
        PutLe32(out, static_cast<uint32_t>(names.size()));
        names += member.name;
        names += '\0';
    }
    PutLe32(out, static_cast<uint32_t>(names.size()));
    out += names;
    for (const MtpMember& member : members)
    {
        // Padding goes before each member, so none follows the last.
        PadTo(out, 4);
        out += member.bytes;
    }
    return out;
}
} // namespace test
