// A uniform grid over the bounds of the records linked to one crowded level leaf. The pair pass
// asks it for the records whose bounds meet a body's reach instead of walking the whole leaf.
#pragma once

#include "quorblet/box.h"

#include <algorithm>
#include <cstdint>
#include <vector>

struct tBspEntityLinks;

class cPhysPairGrid
{
public:
    struct tEntry
    {
        tBspEntityLinks* link;
        tAABB bound;
    };

    // Files the entries by their bounds; the cell edge follows their mean size.
    void Build(const std::vector<tEntry>& entries);
    // Calls visit(entry) once for every entry whose cells meet the reach's cells: the callers
    // test the bounds themselves.
    template <class tVisit> void ForEachNear(const tAABB& reach, tVisit&& visit) const;

private:
    struct tCellRange
    {
        int32_t first[3];
        int32_t last[3];
    };
    struct tFiled
    {
        uint64_t cell;
        int32_t entry;
    };

    tCellRange CellsOf(const tAABB& bound) const;
    static uint64_t Key(int32_t x, int32_t y, int32_t z);
    static uint64_t CellCount(const tCellRange& range);
    // The filed entries of a cell: [begin, end) of m_filed.
    const tFiled* FirstIn(uint64_t cell, const tFiled*& end) const;

    std::vector<tEntry> m_entries;
    std::vector<tCellRange> m_cells; // per entry
    std::vector<tFiled> m_filed;     // sorted by cell
    std::vector<int32_t> m_wide;     // entries too large (or not finite) to file: met by every query
    tVect3 m_origin{0.0f, 0.0f, 0.0f};
    float m_inverseCell = 1.0f;
};

template <class tVisit> void cPhysPairGrid::ForEachNear(const tAABB& reach, tVisit&& visit) const
{
    const tCellRange q = CellsOf(reach);
    if (CellCount(q) > m_entries.size())
    {
        // A reach over more cells than there are entries: meeting them all is cheaper.
        for (const tEntry& e : m_entries)
            visit(e);
        return;
    }
    for (int32_t i : m_wide)
        visit(m_entries[static_cast<size_t>(i)]);
    for (int32_t x = q.first[0]; x <= q.last[0]; ++x)
        for (int32_t y = q.first[1]; y <= q.last[1]; ++y)
            for (int32_t z = q.first[2]; z <= q.last[2]; ++z)
            {
                const tFiled* end = nullptr;
                for (const tFiled* f = FirstIn(Key(x, y, z), end); f != end; ++f)
                {
                    const tEntry& e = m_entries[static_cast<size_t>(f->entry)];
                    // An entry spanning several of the reach's cells is met in the first of them only.
                    const tCellRange& c = m_cells[static_cast<size_t>(f->entry)];
                    if (x != std::max(q.first[0], c.first[0]) || y != std::max(q.first[1], c.first[1]) ||
                        z != std::max(q.first[2], c.first[2]))
                        continue;
                    visit(e);
                }
            }
}
