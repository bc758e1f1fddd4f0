// The grid path finder's node graph: the "Version 1.11" stream, its checks, the component labels,
// the old 40-byte node format and scaling.
#include "quorblet/path_grid_graph.h"

#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "quorblet/log_channels.h"

#include "nav/file_cursor.h"
#include "nav/file_sink.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
// Turns a stored grid graph into arrays and writes it back. Load and Convert both run ReadGraph
// and then Check, and clear everything when either fails, so a refused stream leaves an empty
// graph and not half of one. ReadGraph and Save must keep the arrays in the same order. Component
// labels travel in a stream of their own; LoadExtra needs the sectors loaded first, because their
// number tells it how many bytes to read.
constexpr char kVersion[12] = {'V', 'e', 'r', 's', 'i', 'o', 'n', ' ', '1', '.', '1', '1'};
constexpr int kNodeBytes = 36, kOldNodeBytes = 40;

// Copies instead of casting the pointer, because the old layout puts four-byte values at offsets
// such as 14 and 22, where a direct read could be misaligned.
template <class T> T Field(const uint8_t* bytes, int offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

// A node from its stored bytes: 36 in the current layout, 40 in the old one.
bool ReadNode(cFileCursor& in, _tPathNod& node, bool old)
{
    uint8_t bytes[kOldNodeBytes];
    if (!in.Bytes(bytes, old ? kOldNodeBytes : kNodeBytes)) return false;
    std::memcpy(&node.position, bytes, sizeof(node.position));
    // Read as signed, so a stored byte of 200 becomes -56 and Check refuses the node.
    node.linkCount = Field<int8_t>(bytes, 12);
    node.firstLink = Field<int32_t>(bytes, old ? 14 : 16);
    node.sector = Field<uint16_t>(bytes, old ? 18 : 20);
    node.openPos = Field<int32_t>(bytes, old ? 22 : 24);
    node.closedPos = Field<int32_t>(bytes, old ? 26 : 28);
    node.flags = Field<uint16_t>(bytes, old ? 38 : 32);
    return true;
}

bool ReadInt(cFileCursor& in, int32_t& value)
{
    return in.Value(value);
}

bool ReadBeacon(cFileCursor& in, _tBalize& beacon)
{
    return in.Value(beacon.node) && in.Value(beacon.sectorLinkCount) && in.Value(beacon.firstSectorLink);
}

// A count, then the firsts, then the counts of as many runs.
bool ReadRanges(cFileCursor& in, std::vector<tPathRange>& out)
{
    int32_t count = 0;
    if (!in.Value(count)) return false;
    if (count <= 0) return true;
    // A range takes eight bytes, so 100 bytes left allow at most 12 ranges. Testing this before
    // the resize keeps a corrupt count from causing a huge allocation.
    if (count > in.Left() / 8) return false;
    out.resize(static_cast<size_t>(count));
    for (tPathRange& range : out)
        if (!in.Value(range.first)) return false;
    // The counts follow after all the firsts: ranges {0, 3} and {3, 2} are stored as 2, 0, 3, 3,
    // 2.
    for (tPathRange& range : out)
        if (!in.Value(range.count)) return false;
    return true;
}

bool Within(const tPathRange& range, size_t size)
{
    // The sum is taken in 64 bits, since two large 32-bit values would overflow. An empty range
    // may start right at the end: first 5 with count 0 fits a size of 5.
    return range.count >= 0 && range.first >= 0 &&
           int64_t{range.first} + range.count <= static_cast<int64_t>(size);
}

bool AllBelow(const std::vector<int32_t>& values, size_t size)
{
    for (const int32_t value : values)
        if (value < 0 || static_cast<size_t>(value) >= size) return false;
    return true;
}

bool RefuseGraph(const char* reason)
{
    cDebugSystem::SendToLog(LOG_CHANNEL_PATH, "path grid refused: %s\n", reason);
    return false;
}

void WriteNode(cSink& out, const _tPathNod& node)
{
    // Zeroed first, so the gaps between the fields, such as bytes 13 to 15, are written as zeros
    // and not as stack leftovers.
    uint8_t bytes[kNodeBytes] = {};
    std::memcpy(bytes, &node.position, sizeof(node.position));
    std::memcpy(bytes + 12, &node.linkCount, 1);
    std::memcpy(bytes + 16, &node.firstLink, 4);
    std::memcpy(bytes + 20, &node.sector, 2);
    std::memcpy(bytes + 24, &node.openPos, 4);
    std::memcpy(bytes + 28, &node.closedPos, 4);
    std::memcpy(bytes + 32, &node.flags, 2);
    out.Bytes(bytes, sizeof(bytes));
}
} // namespace

void cPathGridGraph::Reset()
{
    nodes.clear();
    nodeLinks.clear();
    sectors.clear();
    beacons.clear();
    sectorLinks.clear();
    beaconRefs.clear();
    leaves.clear();
    blockCounts.clear();
    labels.clear();
    hasLeaves = false;
}

int cPathGridGraph::Load(cFile* file)
{
    Reset();
    if (!file) return 0;
    cFileCursor in(*file);
    char version[sizeof(kVersion)]; // read and not compared: any text is taken
    // The order of the tests matters: the version text must be consumed before ReadGraph starts
    // its own cursor on the same file, and Check needs the filled arrays.
    if (!in.Bytes(version, sizeof(version)) || !ReadGraph(*file, false) || !Check())
    {
        Reset();
        return 0;
    }
    ClampLeaves();
    ClearSearchState();
    return 1;
}

bool cPathGridGraph::ReadGraph(cFile& file, bool oldNodes)
{
    cFileCursor in(file);
    int32_t count = 0;
    if (!in.Value(count)) return RefuseGraph("no node count");
    if (count <= 0) return true; // an empty graph; nothing after the count is read
    const int nodeBytes = oldNodes ? kOldNodeBytes : kNodeBytes;
    if (count > in.Left() / nodeBytes) return RefuseGraph("truncated nodes");
    nodes.resize(static_cast<size_t>(count));
    for (_tPathNod& node : nodes)
        if (!ReadNode(in, node, oldNodes)) return RefuseGraph("truncated nodes");
    blockCounts.assign(nodes.size(), 0);
    if (!ReadCounted(in, nodeLinks, 4, ReadInt) || !ReadRanges(in, sectors) ||
        !ReadCounted(in, beacons, 12, ReadBeacon) || !ReadCounted(in, sectorLinks, 4, ReadInt) ||
        !ReadCounted(in, beaconRefs, 4, ReadInt))
        return RefuseGraph("truncated graph");
    // The old format ends here. hasLeaves stays false, as Reset set it, and Save then writes -1 in
    // place of the ranges.
    if (oldNodes) return true;
    hasLeaves = true;
    if (!ReadRanges(in, leaves)) return RefuseGraph("truncated leaf ranges");
    return true;
}

// Every index of the graph points into its array, so the searches need no checks of their own.
bool cPathGridGraph::Check() const
{
    for (const _tPathNod& node : nodes)
    {
        // A node without links may carry any firstLink, since no link is read through it.
        if (node.linkCount < 0 ||
            (node.linkCount && !Within({node.firstLink, node.linkCount}, nodeLinks.size())))
            return RefuseGraph("node links outside the link array");
        if (node.sector >= sectors.size()) return RefuseGraph("node in no sector");
    }
    if (!AllBelow(nodeLinks, nodes.size())) return RefuseGraph("link to no node");
    for (const tPathRange& sector : sectors)
        if (!Within(sector, beaconRefs.size()))
            return RefuseGraph("sector beacons outside the reference array");
    for (const _tBalize& beacon : beacons)
        if (beacon.node < 0 || static_cast<size_t>(beacon.node) >= nodes.size() ||
            !Within({beacon.firstSectorLink, beacon.sectorLinkCount}, sectorLinks.size()))
            return RefuseGraph("beacon outside the graph");
    if (!AllBelow(sectorLinks, sectors.size())) return RefuseGraph("link to no sector");
    if (!AllBelow(beaconRefs, beacons.size())) return RefuseGraph("reference to no beacon");
    return true;
}

// A leaf range that starts outside the nodes starts at 0; one that runs past them is emptied.
void cPathGridGraph::ClampLeaves()
{
    const int64_t n = static_cast<int64_t>(nodes.size());
    for (tPathRange& leaf : leaves)
    {
        // With 10 nodes, {12, 4} becomes {0, 4}, while {8, 5} would end at 13 and becomes {0, 0}.
        if (leaf.first < 0 || leaf.first > n) leaf.first = 0;
        if (leaf.count < 0 || leaf.first + int64_t{leaf.count} > n) leaf.first = leaf.count = 0;
    }
}

// Queue and list positions and the open, closed and blocked flags are a search's, never the file's.
void cPathGridGraph::ClearSearchState()
{
    for (_tPathNod& node : nodes)
    {
        node.openPos = node.closedPos = 0;
        node.flags &= ~(PATH_NODE_OPEN | PATH_NODE_CLOSED | PATH_NODE_BLOCKED);
    }
}

void cPathGridGraph::Save(FILE* stream) const
{
    if (!stream) return;
    cSink out(stream);
    if (!out.Bytes(kVersion, sizeof(kVersion)) || nodes.empty()) return;
    out.Value(static_cast<int32_t>(nodes.size()));
    for (const _tPathNod& node : nodes)
        WriteNode(out, node);
    out.Counted(nodeLinks);
    out.Ranges(sectors);
    out.Value(static_cast<int32_t>(beacons.size()));
    for (const _tBalize& b : beacons)
        out.Value(b.node), out.Value(b.sectorLinkCount), out.Value(b.firstSectorLink);
    out.Counted(sectorLinks);
    out.Counted(beaconRefs);
    // ReadRanges takes a count of zero or less as an empty list, so the -1 reads back as no leaf
    // ranges.
    if (hasLeaves)
        out.Ranges(leaves);
    else
        out.Value(int32_t{-1});
}

int cPathGridGraph::LoadExtra(cFile* file)
{
    if (sectors.empty()) return 1;
    labels.clear();
    if (!file) return 0;
    cFileCursor in(*file);
    // Read into a local vector first, so a short stream leaves the labels empty instead of half
    // filled. BeaconSearch then goes by its list of known failures.
    std::vector<int8_t> read(sectors.size());
    if (!in.Bytes(read.data(), static_cast<int64_t>(read.size()))) return 0;
    labels = std::move(read);
    return 1;
}

int cPathGridGraph::SaveExtra(FILE* stream) const
{
    if (labels.empty()) return 1;
    return stream && std::fwrite(labels.data(), 1, labels.size(), stream) == labels.size() ? 1 : 0;
}

// Rewrites an old file in place. The old stream has no version text and starts at the node count.
// The target is not opened for writing until the whole source has been read and checked, so a
// refused file stays as it was.
int cPathGridGraph::Convert(const char* path)
{
    Reset();
    std::ifstream source(path, std::ios::binary);
    if (!source) return 0;
    std::vector<char> bytes((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    source.close();
    if (bytes.empty()) return 0; // not even a node count
    cMemFile* file = cMemFile::Create(0);
    file->Open(bytes.data(), static_cast<int64_t>(bytes.size()));
    const bool read = ReadGraph(*file, true) && Check();
    file->Destroy();
    if (!read)
    {
        Reset();
        return 0;
    }
    if (nodes.empty()) return 1; // nothing to write
    // Save writes the list positions and flags too, so leftovers of a search are cleared before
    // they reach the new file.
    ClearSearchState();
    FILE* target = std::fopen(path, "wb");
    if (!target) return 0;
    Save(target);
    std::fclose(target);
    return 1;
}

// Only positions change. The links, ranges and beacon records hold indices and counts, which stay
// valid at any scale.
void cPathGridGraph::Scale(float factor)
{
    for (_tPathNod& node : nodes)
        node.position = node.position * factor;
}
