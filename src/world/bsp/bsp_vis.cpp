// Visibility rows: run-length packing, the per-leaf access through the row cache, fog pruning.
#include "quorblet/bsp_vis.h"
#include "quorblet/bsp_tree.h"

#include <cstring>

// Bytes 0x00 and 0xFF are followed by a byte holding the run length less one; other bytes stand
// for themselves. So 00 04 7A FF 00 unpacks to five zeros, 7A and one FF. Returns 1 only when the
// input fills the row exactly; after a 0 the row may be partly written.
int UnpackVisRLE(uint8_t* destination, size_t rowBytes, const uint8_t* packed, size_t packedLength)
{
    size_t out = 0;
    for (size_t in = 0; in < packedLength;)
    {
        const uint8_t value = packed[in++];
        if (out == rowBytes) return 0;
        if (value != 0x00 && value != 0xFF)
        {
            destination[out++] = value;
            continue;
        }
        // The input ends where a run length should follow.
        if (in == packedLength) return 0;
        // Widened before adding, so a stored 255 gives 256 and does not wrap to 0.
        const size_t run = size_t{packed[in++]} + 1;
        // Compared with the room left before anything is written, so a long run cannot pass the
        // end of the row.
        if (run > rowBytes - out) return 0;
        std::memset(destination + out, value, run);
        out += run;
    }
    return out == rowBytes;
}

// Gives the same verdict as UnpackVisRLE without needing a destination. The loop stops once the
// row is overfull, and the final comparison then fails.
int CheckVisRLE(size_t rowBytes, const uint8_t* packed, size_t packedLength)
{
    size_t out = 0;
    for (size_t in = 0; in < packedLength && out <= rowBytes; ++in)
    {
        const uint8_t value = packed[in];
        if (value != 0x00 && value != 0xFF)
        {
            ++out;
            continue;
        }
        if (++in == packedLength) return 0;
        out += size_t{packed[in]} + 1;
    }
    return out == rowBytes;
}

// Appends to out without clearing it, so rows can be packed one after another. Even a single 0x00
// or 0xFF takes two bytes.
void PackVisRLE(const uint8_t* row, size_t rowBytes, std::vector<uint8_t>& out)
{
    for (size_t i = 0; i < rowBytes;)
    {
        const uint8_t value = row[i];
        if (value != 0x00 && value != 0xFF)
        {
            out.push_back(value);
            ++i;
            continue;
        }
        size_t run = 1;
        // The length byte holds at most 255, meaning 256: 300 zeros become 00 FF 00 2B, runs of
        // 256 and 44.
        while (run < 256 && i + run < rowBytes && row[i + run] == value)
            ++run;
        out.push_back(value);
        out.push_back(static_cast<uint8_t>(run - 1));
        i += run;
    }
}

// A row ends where the next one starts, the last at the end of the packed data, so the starts must
// be in rising order. The leaf is not checked here.
const uint8_t* tBspVis::PackedRow(int leaf, size_t* length) const
{
    const size_t start = static_cast<size_t>(rowStarts[leaf]);
    const size_t end = static_cast<size_t>(leaf) + 1 < rowStarts.size()
                           ? static_cast<size_t>(rowStarts[leaf + 1])
                           : packed.size();
    *length = end - start;
    return packed.data() + start;
}

cPvsCache::cPvsCache(const cBspTree* tree) : m_tree(tree) {}

// Sets up up to MAX_ENTRIES entries with room for a leaf row and a model row each. Call it again
// when the leafs, row sizes or rows change.
void cPvsCache::Init()
{
    Free();
    const int numLeafs = m_tree->GetNumLeafs();
    const int n = numLeafs < MAX_ENTRIES ? numLeafs : MAX_ENTRIES;
    const size_t leafBytes = m_tree->LeafRowBytes();
    const size_t stride = leafBytes + m_tree->ModelRowBytes();
    m_slots.assign(static_cast<size_t>(numLeafs), -1);
    // One block holds all rows and the entries point into it, so it must not be resized while they
    // are in use.
    m_rowBlock.assign(static_cast<size_t>(n) * stride, 0xFF);
    m_entries.resize(static_cast<size_t>(n));
    m_nodes.resize(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j)
    {
        uint8_t* rows = m_rowBlock.data() + static_cast<size_t>(j) * stride;
        m_entries[j] = tEntry{-1, 0, j, tLeafPvs{rows, rows + leafBytes}};
        // Links the nodes from oldest to newest, with -1 at both ends: three entries start as 0,
        // 1, 2. Node j belongs to entry j for good; only the links change.
        m_nodes[j] = tNode{j, j - 1, j + 1 < n ? j + 1 : -1};
    }
    m_oldest = n ? 0 : -1;
    m_newest = n - 1;
}

void cPvsCache::Free()
{
    m_slots.clear();
    m_entries.clear();
    m_nodes.clear();
    m_rowBlock.clear();
    m_oldest = m_newest = -1;
    m_hits = m_misses = 0;
}

// Finds the leaf's entry, or reuses the least recently used one. The leaf must be in range. The
// rows behind the returned reference are overwritten when the entry is given to another leaf.
const tLeafPvs& cPvsCache::GetPvs(int leaf, bool withModels)
{
    const int slot = m_slots[leaf];
    // Bit 0 of the flags tells that the model row is filled for this leaf. An entry with only its
    // leaf row is completed in place, which counts as a miss.
    const bool modelsMissing = slot >= 0 && withModels && !(m_entries[slot].flags & 1);
    tEntry* entry;
    if (slot < 0 || modelsMissing)
    {
        ++m_misses;
        entry = slot < 0 ? &m_entries[m_nodes[m_oldest].entry] : &m_entries[slot];
        Cache(*entry, leaf, withModels);
    }
    else
    {
        ++m_hits;
        entry = &m_entries[slot];
    }
    MakeNewest(entry->node);
    return entry->pvs;
}

namespace
{
// A leaf's row of a table: unpacked rows first, as fog pruning changes those and lookups must see
// it; all ones without rows.
void FillRow(uint8_t* row, size_t bytes, const tBspVis& vis, int leaf)
{
    if (vis.HasRows())
        std::memcpy(row, vis.rows.data() + static_cast<size_t>(leaf) * bytes, bytes);
    else if (vis.HasPacked())
    {
        size_t length = 0;
        const uint8_t* packed = vis.PackedRow(leaf, &length);
        UnpackVisRLE(row, bytes, packed, length);
    }
    else
        std::memset(row, 0xFF, bytes);
}
} // namespace

void cPvsCache::Cache(tEntry& entry, int leaf, bool withModels)
{
    const tBspLevel& level = m_tree->Level();
    if (m_slots[leaf] < 0)
    {
        // The leaf that loses the entry must forget its slot, or it would later be handed another
        // leaf's rows.
        if (entry.leaf >= 0) m_slots[entry.leaf] = -1;
        entry.leaf = static_cast<int16_t>(leaf);
        // The model row still belongs to the former leaf, so it is marked as not filled.
        entry.flags = 0;
        m_slots[leaf] = static_cast<int>(&entry - m_entries.data());
        // The rows lie in m_rowBlock, which the cache can write; the pointers are const only for
        // its users.
        FillRow(const_cast<uint8_t*>(entry.pvs.leafs), m_tree->LeafRowBytes(), level.vis, leaf);
    }
    if (withModels && !(entry.flags & 1))
    {
        entry.flags |= 1;
        FillRow(const_cast<uint8_t*>(entry.pvs.models), m_tree->ModelRowBytes(), level.modelVis, leaf);
    }
}

// Moves a node to the newest end: with 0, 1, 2, using 0 gives 1, 2, 0.
void cPvsCache::MakeNewest(int node)
{
    if (node == m_newest) return;
    tNode& n = m_nodes[node];
    if (n.older >= 0)
        m_nodes[n.older].newer = n.newer;
    else
        m_oldest = n.newer;
    // A node that is not the newest has a newer neighbour, so this needs no test. The neighbours
    // are joined before the node's own links are overwritten.
    m_nodes[n.newer].older = n.older;
    n.older = m_newest;
    n.newer = -1;
    m_nodes[m_newest].newer = node;
    m_newest = node;
}

tLeafPvs cBspTree::GetLeafPvs(int leaf, bool withModels) const
{
    tLeafPvs pvs;
    GetLeafPvs(pvs, leaf, withModels);
    return pvs;
}

// Hands out pointers, not copies. Cached rows hold only until their entry is reused, so callers
// that keep them longer need CopyPvs.
void cBspTree::GetLeafPvs(tLeafPvs& pvs, int leaf, bool withModels) const
{
    if (leaf < 0 || leaf >= GetNumLeafs())
    {
        pvs = m_defaultPvs;
        return;
    }
    if (m_pvsCache)
    {
        pvs = m_pvsCache->GetPvs(leaf, withModels);
        return;
    }
    // Without a cache there is nowhere to unpack to, so a table that has only packed rows gives
    // the default row.
    pvs.leafs = m_level.vis.HasRows() ? m_level.vis.rows.data() + leaf * LeafRowBytes() : m_defaultPvs.leafs;
    pvs.models = m_level.modelVis.HasRows() ? m_level.modelVis.rows.data() + leaf * ModelRowBytes()
                                            : m_defaultPvs.models;
}

// The leaf found for the point goes through the range check in GetLeafPvs.
void cBspTree::GetPvs(tLeafPvs& pvs, const tVect3& p, bool withModels) const
{
    GetLeafPvs(pvs, GetLeaf(p), withModels);
}

// Adds the source's bits to both rows, so the destinations must already hold valid bits. The model
// row is read too: fetch the source with withModels set, or a cached one may hold another leaf's
// bits.
void cBspTree::MergePvs(uint8_t* destLeafs, uint8_t* destModels, const tLeafPvs& source) const
{
    for (size_t i = 0; i < LeafRowBytes(); ++i)
        destLeafs[i] |= source.leafs[i];
    for (size_t i = 0; i < ModelRowBytes(); ++i)
        destModels[i] |= source.models[i];
}

void cBspTree::CopyPvs(uint8_t* destLeafs, uint8_t* destModels, const tLeafPvs& source) const
{
    // Skips empty rows, whose pointers may be null; memcpy must not be given those even for zero
    // bytes.
    if (LeafRowBytes()) std::memcpy(destLeafs, source.leafs, LeafRowBytes());
    if (ModelRowBytes()) std::memcpy(destModels, source.models, ModelRowBytes());
}

// Clears the bits of leaf pairs further apart than the fog's end. It changes the unpacked rows
// themselves and never sets a bit, so a later, more distant fog does not bring pairs back.
void cBspTree::VisUpdateFog()
{
    if (!m_level.vis.HasRows() || !m_level.fog.on) return;
    const float d = m_level.fog.end;
    const size_t bytes = LeafRowBytes();
    uint8_t* rows = m_level.vis.rows.data();
    const int numLeafs = GetNumLeafs();
    for (int i = 0; i < numLeafs; ++i)
    {
        tAABB grown = m_level.leafs[i].bound;
        for (int a = 0; a < 3; ++a)
        {
            grown.min[a] -= d;
            grown.max[a] += d;
        }
        for (int j = 0; j < numLeafs; ++j)
        {
            // A leaf always keeps sight of itself. Leaf 10 is bit 2 of byte 1 in a row.
            if (j == i || !(rows[i * bytes + j / 8] & (1 << (j & 7)))) continue;
            const tAABB& other = m_level.leafs[j].bound;
            bool overlap = true;
            for (int a = 0; a < 3; ++a)
                overlap = overlap && grown.min[a] < other.max[a] && other.min[a] < grown.max[a];
            // Boxes must overlap on all three axes to stay visible: with the fog ending at 100 and
            // a box up to x = 50, one starting at x = 140 stays and one at 160 goes.
            if (overlap) continue;
            // The gap is the same from either side, so both directions are cleared at once.
            rows[i * bytes + j / 8] &= static_cast<uint8_t>(~(1 << (j & 7)));
            rows[j * bytes + i / 8] &= static_cast<uint8_t>(~(1 << (i & 7)));
        }
    }
    // Entries unpacked before the pruning would hand out the old bits.
    if (m_pvsCache) m_pvsCache->Init();
}
