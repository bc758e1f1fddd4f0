// Blockers (boxes that close the cells under them) and deflectors (spheres that make the cells near
// them look farther from the goal). Both live in slots whose index is the id the game holds; each
// records the areas it touches, and the finder keeps the list of one area at a time.
#include "quorblet/area_path_finder.h"

#include "nav/area_path_cells.h"

#include <algorithm>

namespace
{
// Turns world boxes and spheres into cell rectangles or centres and a short list of the areas they
// touch, so that a query looks only at the slots of one area. BuildAreaBlockers or
// BuildAreaDeflectors must run for an area before CellBlocked or DeflectorFactor is asked about
// its cells, since both read only the list built last. Setting m_blockerArea or m_deflectorArea to
// -1 marks that list as stale and makes the next build scan the slots again.
constexpr uint16_t kNoCell = 0xFFFF;

// The first slot with id -1 is reused before the vector grows, so a removed id can later name a
// new blocker or deflector. Growth may move the slots, which ends references into them.
template <class Slot> int FreeSlot(std::vector<Slot>& slots)
{
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].id == -1) return static_cast<int>(i);
    slots.emplace_back();
    return static_cast<int>(slots.size()) - 1;
}

// Checks the range only: the id of a removed slot still passes, and the slot's own id of -1 is
// what keeps it out of the queries.
template <class Slot> bool ValidId(const std::vector<Slot>& slots, int id)
{
    return id >= 0 && id < static_cast<int>(slots.size());
}

// The slot indexes of the slots that record area; kept until another area is asked for.
template <class Slot>
void BuildAreaList(const std::vector<Slot>& slots, int area, int& listArea, std::vector<uint16_t>& list)
{
    if (area == listArea || slots.empty()) return;
    list.clear();
    listArea = area;
    for (size_t i = 0; i < slots.size(); ++i)
    {
        const Slot& slot = slots[i];
        // Disabled slots are listed too, so switching one on or off needs no new list; the queries
        // test the flag themselves.
        if (slot.areaCount <= 0 || slot.id < 0) continue;
        if (std::find(slot.areas, slot.areas + slot.areaCount, area) != slot.areas + slot.areaCount)
            list.push_back(static_cast<uint16_t>(i));
    }
}

uint16_t CellField(int value)
{
    return static_cast<uint16_t>(std::clamp(value, 0, 0xFFFF));
}
} // namespace

// Writes the non-empty areas that meet the cell rectangle and the height range lo to hi, layer by
// layer, and stops at limit, the room in areas. The callers clamp x0 and z0 to 0 or more first.
// With areas of 16 cells, cells 10 to 20 span areas 0 and 1.
int cAreaPathFinder::CollectAreas(int x0, int z0, int x1, int z1, int lo, int hi, uint16_t* areas,
                                  int limit) const
{
    int count = 0;
    const int ax1 = std::min(x1 / m_areaSize, m_areasX - 1), az1 = std::min(z1 / m_areaSize, m_areasZ - 1);
    for (int layer = 0; layer < m_layers; ++layer)
        for (int az = z0 / m_areaSize; az <= az1; ++az)
            for (int ax = x0 / m_areaSize; ax <= ax1; ++ax)
            {
                const int index = AreaIndex(ax, az, layer);
                const tPathArea& area = m_areas[index];
                // Bounds count as overlapping: a flat area's range is one value, which a box
                // standing on it must still close.
                if (area.fill == AREA_FILL_EMPTY || !(lo <= area.high && hi >= area.low)) continue;
                areas[count++] = static_cast<uint16_t>(index);
                if (count == limit) return count;
            }
    return count;
}

int cAreaPathFinder::AddBlocker(const tAABB& box)
{
    const int slot = FreeSlot(m_blockers);
    // The kNoCell corners match no ordinary rectangle, so UpdateBlocker does not take the new box
    // for an unchanged one.
    m_blockers[slot] = {static_cast<int16_t>(slot), kNoCell, kNoCell, kNoCell, kNoCell, {}, 0, 0};
    UpdateBlocker(slot, box);
    m_blockerArea = -1;
    return slot;
}

void cAreaPathFinder::UpdateBlocker(int id, const tAABB& box)
{
    if (!ValidId(m_blockers, id)) return;
    tBoundBlocker& blocker = m_blockers[id];
    // Adding 0.5 before truncating rounds to the nearest cell: a box from 2.6 to 5.3 cells covers
    // cells 3 to 5, both included.
    const int x0 = std::max(TruncateCell((box.min.x - m_min.x) / m_cellSize + 0.5f), 0);
    const int z0 = std::max(TruncateCell((box.min.z - m_min.z) / m_cellSize + 0.5f), 0);
    const int x1 = std::min(TruncateCell((box.max.x - m_min.x) / m_cellSize + 0.5f), m_xCells - 1);
    const int z1 = std::min(TruncateCell((box.max.z - m_min.z) / m_cellSize + 0.5f), m_zCells - 1);
    if (x0 == blocker.x0 && z0 == blocker.z0 && x1 == blocker.x1 && z1 == blocker.z1) return;
    if (x1 < 0 || z1 < 0 || x0 >= m_xCells || z0 >= m_zCells)
    {
        blocker.x0 = blocker.z0 = blocker.x1 = blocker.z1 = 0;
        blocker.areaCount = 0;
        return;
    }
    blocker.x0 = CellField(x0);
    blocker.z0 = CellField(z0);
    blocker.x1 = CellField(x1);
    blocker.z1 = CellField(z1);
    const float height = m_max.y - m_min.y;
    // Heights become steps of 0 to 255 over the grid's height, the scale CollectAreas compares
    // with each area's low and high. In a grid 20 high, a top 10 above the floor gives 127.5, cut
    // to 127.
    const int lo = std::max(TruncateCell((box.min.y - m_attrib.Float(0) - m_min.y) / height * 255.0f), 0);
    const int hi = std::min(TruncateCell((box.max.y - m_min.y) / height * 255.0f), 255);
    blocker.areaCount = static_cast<int8_t>(CollectAreas(x0, z0, x1, z1, lo, hi, blocker.areas, 8));
    m_blockerArea = -1;
}

void cAreaPathFinder::RemoveBlocker(int id)
{
    if (!ValidId(m_blockers, id)) return;
    // The slot stays in the vector because the other ids are indexes into it. A list already built
    // may still name it, but CellBlocked skips a negative id.
    m_blockers[id].id = -1;
    m_blockers[id].disabled = 1;
}

void cAreaPathFinder::DisableBlocker(int id)
{
    if (ValidId(m_blockers, id)) m_blockers[id].disabled = 1;
}

void cAreaPathFinder::EnableBlocker(int id)
{
    if (ValidId(m_blockers, id)) m_blockers[id].disabled = 0;
}

// An id out of range gets a fixed record that is free and disabled, so the caller always has
// something to read. Otherwise the reference points into m_blockers and lasts only until the
// vector grows or is cleared.
const tBoundBlocker& cAreaPathFinder::GetBlocker(int id) const
{
    static const tBoundBlocker kFree{-1, 0, 0, 0, 0, {}, 0, 1};
    return ValidId(m_blockers, id) ? m_blockers[id] : kFree;
}

const tPathDeflector& cAreaPathFinder::GetDeflector(int id) const
{
    static const tPathDeflector kFree{-1, 0, 0, 0, 0, 0.0f, 0.0f, 0.0f, {}, 0, 1};
    return ValidId(m_deflectors, id) ? m_deflectors[id] : kFree;
}

void cAreaPathFinder::SwitchBlocker(int id, bool on)
{
    if (id < 0) return;
    if (on)
        EnableBlocker(id);
    else
        DisableBlocker(id);
}

void cAreaPathFinder::BuildAreaBlockers(int area)
{
    BuildAreaList(m_blockers, area, m_blockerArea, m_areaBlockers);
}

// Tests x and z only; height was settled when the blocker's areas were collected.
int cAreaPathFinder::CellBlocked(int x, int z) const
{
    for (const uint16_t slot : m_areaBlockers)
    {
        const tBoundBlocker& b = m_blockers[slot];
        if (b.id >= 0 && !b.disabled && b.x0 <= x && x <= b.x1 && b.z0 <= z && z <= b.z1) return 1;
    }
    return 0;
}

int cAreaPathFinder::AddDeflector(tVect3 centre, float radius, float strength)
{
    const int slot = FreeSlot(m_deflectors);
    m_deflectors[slot] = {};
    m_deflectors[slot].id = static_cast<int16_t>(slot);
    // As with kNoCell in AddBlocker, this makes the first update collect the areas even if the
    // centre falls in cell 0, 0, 0.
    m_deflectors[slot].cellRadius = kNoCell;
    UpdateDeflector(slot, centre, radius, strength);
    m_deflectorArea = -1;
    return slot;
}

void cAreaPathFinder::UpdateDeflector(int id, tVect3 centre, float radius, float strength)
{
    if (!ValidId(m_deflectors, id)) return;
    tPathDeflector& deflector = m_deflectors[id];
    const int cx = TruncateCell((centre.x - m_min.x) / m_cellSize + 0.5f);
    const int cz = TruncateCell((centre.z - m_min.z) / m_cellSize + 0.5f);
    const int cy = TruncateCell((centre.y - m_min.y) / m_cellSize + 0.5f);
    const int cr = TruncateCell(radius / m_cellSize + 0.5f);
    const float cellRadius = radius / m_cellSize;
    // Set before the early return below, so a new strength or a small change of radius takes
    // effect even when the rounded cells stay the same.
    deflector.squaredRadius = cellRadius * cellRadius;
    deflector.strength = strength;
    // A deflector of no radius covers no cell; its weight is never read.
    deflector.weight = radius != 0.0f ? strength / (radius * radius) : 0.0f;
    if (CellField(cx) == deflector.cellX && CellField(cz) == deflector.cellZ &&
        CellField(cy) == deflector.cellY && CellField(cr) == deflector.cellRadius)
        return;
    deflector.cellX = CellField(cx);
    deflector.cellZ = CellField(cz);
    deflector.cellY = CellField(cy);
    deflector.cellRadius = CellField(cr);
    // In 64 bits: a centre or radius far outside the grid must not overflow the rectangle.
    const int64_t x0 = std::max<int64_t>(int64_t{cx} - cr, 0),
                  x1 = std::min<int64_t>(int64_t{cx} + cr, m_xCells - 1);
    const int64_t z0 = std::max<int64_t>(int64_t{cz} - cr, 0),
                  z1 = std::min<int64_t>(int64_t{cz} + cr, m_zCells - 1);
    // The last two tests catch a negative cr, which puts the rectangle's start past its end.
    if (x1 < 0 || z1 < 0 || x0 >= m_xCells || z0 >= m_zCells || x0 > x1 || z0 > z1)
    {
        deflector.areaCount = 0;
        return;
    }
    const float height = m_max.y - m_min.y;
    const int lo =
        std::max(TruncateCell((centre.y - radius - m_attrib.Float(0) - m_min.y) / height * 255.0f), 0);
    const int hi = std::min(TruncateCell((radius + centre.y - m_min.y) / height * 255.0f), 255);
    deflector.areaCount =
        static_cast<int8_t>(CollectAreas(int(x0), int(z0), int(x1), int(z1), lo, hi, deflector.areas, 32));
    m_deflectorArea = -1;
}

void cAreaPathFinder::RemoveDeflector(int id)
{
    if (!ValidId(m_deflectors, id)) return;
    m_deflectors[id].id = -1;
    m_deflectors[id].disabled = 1;
}

void cAreaPathFinder::EnableDeflector(int id, int on)
{
    if (ValidId(m_deflectors, id)) m_deflectors[id].disabled = on ? 0 : 1;
}

void cAreaPathFinder::BuildAreaDeflectors(int area)
{
    BuildAreaList(m_deflectors, area, m_deflectorArea, m_areaDeflectors);
}

// Starts at 1, which changes nothing, and adds up the deflectors that reach the node. Distances
// stay squared, so no root is taken. With cells of size 1, radius 4 and strength 1, the weight is
// 1/16; a node 2 cells away adds (16 - 4) / 16, giving 1.75.
float cAreaPathFinder::DeflectorFactor(const tPathNode& node) const
{
    float factor = 1.0f;
    for (const uint16_t slot : m_areaDeflectors)
    {
        const tPathDeflector& d = m_deflectors[slot];
        if (d.id < 0 || d.disabled) continue;
        const float dx = float(d.cellX) - node.x, dz = float(d.cellZ) - node.z,
                    dy = float(d.cellY) - node.height;
        const float distance = dx * dx + dz * dz + dy * dy;
        if (distance < d.squaredRadius) factor += (d.squaredRadius - distance) * d.weight;
    }
    return factor;
}

// Every id handed out before becomes invalid. The area lists must be emptied here as well: they
// hold indexes into the cleared vectors, and BuildAreaList returns early without touching its list
// while there are no slots.
void cAreaPathFinder::UnBlockAll()
{
    m_blockers.clear();
    m_deflectors.clear();
    m_areaBlockers.clear();
    m_areaDeflectors.clear();
    m_blockerArea = -1;
    m_deflectorArea = -1;
}
