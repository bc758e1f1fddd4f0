// The pair pass's grid over a crowded leaf.
#include "phys_pair_grid.h"

#include <cmath>

namespace
{
// Cell coordinates are kept in 21 bits an axis so that three make one key.
constexpr int32_t kLastCoord = (1 << 21) - 1;
// An entry over more cells than this on an axis is met by every query instead of being filed.
constexpr int32_t kMostCellsPerAxis = 4;
// Keeps the inverse cell finite when the entries have no size.
constexpr float kSmallestCell = 0.05f;
// Cells twice the mean entry: an entry mostly lies in one to eight of them.
constexpr float kCellPerSize = 2.0f;

int32_t CellCoord(float at, float origin, float inverseCell)
{
    const float c = std::floor((at - origin) * inverseCell);
    // Not-a-number lands on 0: its entry is wide anyway.
    if (!(c > 0.0f)) return 0;
    // Clamped before the cast, because converting a float too large for the integer is undefined.
    // Far positions share the last cell.
    return c >= float(kLastCoord) ? kLastCoord : static_cast<int32_t>(c);
}

bool FiniteBound(const tAABB& b)
{
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(b.min[k]) || !std::isfinite(b.max[k])) return false;
    return true;
}
} // namespace

uint64_t cPhysPairGrid::Key(int32_t x, int32_t y, int32_t z)
{
    // Distinct cells get distinct keys only while each coordinate stays within 0 to 2^21 - 1,
    // which CellCoord ensures; cell (1, 0, 0) is 2^42.
    return (uint64_t(x) << 42) | (uint64_t(y) << 21) | uint64_t(z);
}

uint64_t cPhysPairGrid::CellCount(const tCellRange& range)
{
    uint64_t count = 1;
    // Even the full grid gives 2^63, which still fits in 64 bits.
    for (int k = 0; k < 3; ++k)
        count *= uint64_t(range.last[k] - range.first[k] + 1);
    return count;
}

cPhysPairGrid::tCellRange cPhysPairGrid::CellsOf(const tAABB& bound) const
{
    tCellRange range;
    for (int k = 0; k < 3; ++k)
    {
        range.first[k] = CellCoord(bound.min[k], m_origin[k], m_inverseCell);
        // Keeps last from falling below first, so a range holds at least one cell on each axis.
        range.last[k] = std::max(range.first[k], CellCoord(bound.max[k], m_origin[k], m_inverseCell));
    }
    return range;
}

void cPhysPairGrid::Build(const std::vector<tEntry>& entries)
{
    m_entries = entries;
    m_filed.clear();
    m_wide.clear();
    m_cells.clear();
    float sizes = 0.0f;
    int32_t finite = 0;
    tVect3 origin{0.0f, 0.0f, 0.0f};
    for (const tEntry& e : m_entries)
    {
        // One infinite bound would spoil both the origin and the mean size for the rest.
        if (!FiniteBound(e.bound)) continue;
        for (int k = 0; k < 3; ++k)
        {
            origin[k] = finite == 0 ? e.bound.min[k] : std::min(origin[k], e.bound.min[k]);
            sizes += (e.bound.max[k] - e.bound.min[k]) / 3.0f;
        }
        ++finite;
    }
    m_origin = origin;
    // A mean size of 0.5 gives cells of 1.0. With no finite entry the mean is taken as 1, so the
    // division still holds.
    m_inverseCell =
        1.0f / std::max(kCellPerSize * (finite > 0 ? sizes / float(finite) : 1.0f), kSmallestCell);
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        const int32_t index = static_cast<int32_t>(i);
        const tCellRange c = CellsOf(m_entries[i].bound);
        // Pushed for wide entries too, so that m_cells and m_entries share their indices.
        m_cells.push_back(c);
        bool wide = !FiniteBound(m_entries[i].bound);
        // A difference of 4 means five cells, so a filed entry covers at most four per axis and 64
        // in all.
        for (int k = 0; k < 3; ++k)
            wide = wide || c.last[k] - c.first[k] >= kMostCellsPerAxis;
        if (wide)
        {
            m_wide.push_back(index);
            continue;
        }
        for (int32_t x = c.first[0]; x <= c.last[0]; ++x)
            for (int32_t y = c.first[1]; y <= c.last[1]; ++y)
                for (int32_t z = c.first[2]; z <= c.last[2]; ++z)
                    m_filed.push_back({Key(x, y, z), index});
    }
    // FirstIn searches by halving and needs the cells in order; the tie on entry fixes the order
    // of visits within a cell.
    std::sort(m_filed.begin(), m_filed.end(),
              [](const tFiled& a, const tFiled& b)
              { return a.cell < b.cell || (a.cell == b.cell && a.entry < b.entry); });
}

const cPhysPairGrid::tFiled* cPhysPairGrid::FirstIn(uint64_t cell, const tFiled*& end) const
{
    const auto byCell = [](const tFiled& f, uint64_t c) { return f.cell < c; };
    const tFiled* first = std::lower_bound(m_filed.data(), m_filed.data() + m_filed.size(), cell, byCell);
    // For a cell with no entries end stays at first, and the caller's loop does not run.
    end = first;
    const tFiled* last = m_filed.data() + m_filed.size();
    while (end != last && end->cell == cell)
        ++end;
    return first;
}
