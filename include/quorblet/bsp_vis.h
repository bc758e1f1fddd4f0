// Visibility rows: one bit per leaf, static model or terrain cell, run-length packed per leaf
// (0x00 or 0xFF then a count byte c stands for c + 1 such bytes; any other byte for itself).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Expands one packed row into exactly rowBytes bytes. 0 when the row is damaged: it expands to
// fewer or more bytes, or ends inside a run.
int UnpackVisRLE(uint8_t* destination, size_t rowBytes, const uint8_t* packed, size_t packedLength);
// 1 when a packed row expands to exactly rowBytes bytes (the check of UnpackVisRLE, writing nothing).
int CheckVisRLE(size_t rowBytes, const uint8_t* packed, size_t packedLength);
// Appends the packed form of row to out.
void PackVisRLE(const uint8_t* row, size_t rowBytes, std::vector<uint8_t>& out);

// One table of rows, packed, unpacked, or both.
struct tBspVis
{
    std::vector<uint8_t> packed;
    std::vector<int32_t> rowStarts; // one per leaf, into packed
    std::vector<uint8_t> rows;      // unpacked, one row per leaf back to back

    bool HasPacked() const { return !rowStarts.empty(); }
    bool HasRows() const { return !rows.empty(); }
    // The packed bytes of a leaf's row.
    const uint8_t* PackedRow(int leaf, size_t* length) const;
};

// The leaf row and model row of one leaf (borrowed).
struct tLeafPvs
{
    const uint8_t* leafs = nullptr;
    const uint8_t* models = nullptr;

    static int maxModel;

    int TestLeaf(int i) const { return leafs[i >> 3] & (1 << (i & 7)); }
    int TestModel(int i) const { return i >= maxModel ? 1 : (models[i >> 3] >> (i & 7)) & 1; }
};

class cBspTree;

// The unpacked rows of at most 256 leaves; the least recently used entry serves a new leaf.
class cPvsCache
{
public:
    static constexpr int MAX_ENTRIES = 256;

    explicit cPvsCache(const cBspTree* tree);
    ~cPvsCache() = default;
    cPvsCache(const cPvsCache&) = delete;
    cPvsCache& operator=(const cPvsCache&) = delete;

    void Init();
    void Free();
    const tLeafPvs& GetPvs(int leaf, bool withModels);
    int GetHits() const { return m_hits; }
    int GetMisses() const { return m_misses; }

private:
    struct tEntry
    {
        int16_t leaf;
        uint16_t flags; // bit 0: the model row is filled
        int node;
        tLeafPvs pvs;
    };
    struct tNode
    {
        int entry;
        int older; // toward the least recently used end, -1 at it
        int newer;
    };

    void Cache(tEntry& entry, int leaf, bool withModels);
    void MakeNewest(int node);

    const cBspTree* m_tree;
    int m_hits = 0;
    int m_misses = 0;
    std::vector<int> m_slots; // per leaf: entry index or -1
    std::vector<tEntry> m_entries;
    std::vector<tNode> m_nodes;
    int m_oldest = -1;
    int m_newest = -1;
    std::vector<uint8_t> m_rowBlock;
};
