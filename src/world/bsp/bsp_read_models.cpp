// Readers of the static models and the bezier patches. Both normalise the run-time fields the
// file may hold stale, so a loaded level saves back the same bytes every time.
#include "world/bsp/bsp_chunk_reader.h"
#include "world/bsp/bsp_map_io.h"

namespace
{
// Takes 64 bits so that a caller can pass first plus count minus one without the sum overflowing
// an int.
bool SurfaceInRange(const tBspLevel& level, int64_t surf)
{
    return surf >= 0 && surf < static_cast<int64_t>(level.surfs.size());
}

// Patch surfaces get their geometry at run time.
void ClearGeometry(tBspLevel& level, int surf)
{
    // Indexes without a check, so callers must have passed surf through SurfaceInRange.
    level.surfs[surf].numVerts = 0;
    level.surfs[surf].numIndices = 0;
}

// The ray tests read each patch's grid, which the tail keeps after every patch's cap and row points.
void IndexBezierGrids(tBspLevel& level, const std::vector<int32_t>& rowTable)
{
    // Both counters run on across patches: row walks the shared row table, and point adds up the
    // points stored ahead of the first grid.
    size_t row = 0, point = 0;
    for (const tBezierPath& patch : level.beziers)
    {
        // Noted before the patch's rows are appended, so it is the position of its first row. A
        // patch without rows gets the same value as the patch after it.
        level.bezierFirstRow.push_back(static_cast<int32_t>(level.bezierRowSurfs.size()));
        for (int r = 0; r < patch.numRows; ++r, ++row)
            level.bezierRowSurfs.push_back(rowTable[row * 2]);
        const size_t perRow = patch.pointsPerRow;
        point += (patch.firstCapPresent ? perRow + 1 : 0) + (patch.secondCapPresent ? perRow + 1 : 0);
        // Two sets of points per row. With 3 points per row, 2 rows and only the first cap, the
        // patch adds 4 + 3 * 2 * 2 = 16 points ahead of the grids.
        point += perRow * size_t(patch.numRows) * 2;
    }
    const uint8_t* grids = level.bezierTail.data() + rowTable.size() * 4 + point * sizeof(tVect3);
    // What remains after the row table and the points counted above is the grids of all patches,
    // back to back.
    const size_t total = (level.bezierTail.size() - rowTable.size() * 4) / sizeof(tVect3) - point;
    level.bezierGrid.resize(total);
    if (total) std::memcpy(level.bezierGrid.data(), grids, total * sizeof(tVect3));
    size_t first = 0;
    for (const tBezierPath& patch : level.beziers)
    {
        level.bezierFirstGridPoint.push_back(static_cast<int32_t>(first));
        // Rows are bounded by one more line of points than there are rows: 2 rows of 3 points take
        // 3 * 3 = 9 grid points, so the next patch starts 9 further on.
        first += size_t(patch.pointsPerRow) * (size_t(patch.numRows) + 1);
    }
}
} // namespace

void ReadModels(cChunkReader& in, tBspLevel& level)
{
    if (!in.ReadCounted(level.modelDefs, "model definitions") ||
        !in.ReadCount(level.numModels, 2 * sizeof(tBspModel), "static model") ||
        !in.Read(level.numNonPvsModels, "non-PVS count") ||
        !in.ReadArray(level.models, size_t(level.numModels), "static models") ||
        !in.ReadArray(level.modelXforms, size_t(level.numModels), "static model transforms"))
        return;
    // Equality is allowed, so all models may be non-PVS ones.
    if (level.numNonPvsModels < 0 || level.numNonPvsModels > level.numModels)
        return in.Fail("bad non-PVS model count");
    for (tBspModelDef& def : level.modelDefs)
    {
        def.name[sizeof(def.name) - 1] = 0;
        def.numShaders = 0;
        def.shadersPlaceholder = def.modelPlaceholder = 0;
    }
    for (tBspModel& model : level.models)
    {
        // Needs the definitions loaded first. With no definitions, any model at all is refused.
        if (model.def >= level.modelDefs.size()) return in.Fail("definition of a static model out of range");
        model.modelPlaceholder = 0;
        model.bush = -1;
    }
}

void ReadBezier(cChunkReader& in, tBspLevel& level)
{
    if (!in.ReadCounted(level.beziers, "bezier patches")) return;
    size_t rows = 0;
    for (const tBezierPath& patch : level.beziers)
    {
        // The index tables and column levels serve rows of at most BEZIER_MAX_POINTS points.
        if (patch.numRows < 0 || patch.pointsPerRow < 2 || patch.pointsPerRow > BEZIER_MAX_POINTS)
            return in.Fail("bad rows of a bezier patch");
        rows += static_cast<size_t>(patch.numRows);
    }
    // Row tables come first: {surface, points} per row.
    std::vector<int32_t> rowTable;
    if (!in.ReadArray(rowTable, rows * 2, "bezier row tables")) return;
    size_t points = 0;
    for (const tBezierPath& patch : level.beziers)
    {
        const size_t perRow = patch.pointsPerRow;
        points += (patch.firstCapPresent ? perRow + 1 : 0) + (patch.secondCapPresent ? perRow + 1 : 0);
        // Must agree with the sums in IndexBezierGrids. 3 points per row, 2 rows and one cap give
        // 4 + 12 + 9 = 25 points, the last 9 being the grid.
        points += perRow * size_t(patch.numRows) * 2 + perRow * (size_t(patch.numRows) + 1);
    }
    // Dividing what is left, rather than multiplying the count, keeps the test free of overflow,
    // and it comes before the tail is allocated.
    if (points > in.Left() / sizeof(tVect3)) return in.Fail("truncated bezier points");
    level.bezierTail.resize(rowTable.size() * 4 + points * sizeof(tVect3));
    if (!rowTable.empty()) std::memcpy(level.bezierTail.data(), rowTable.data(), rowTable.size() * 4);
    in.ReadBytes(level.bezierTail.data() + rowTable.size() * 4, points * sizeof(tVect3), "bezier points");
    size_t row = 0;
    for (tBezierPath& patch : level.beziers)
    {
        // Checking the first and last surface covers the run between them: first 10 with 4
        // surfaces tests 10 and 13. Fields of an absent run or cap are not tested, as nothing
        // below uses them.
        if ((patch.numSurfs && (!SurfaceInRange(level, patch.firstSurf) ||
                                !SurfaceInRange(level, int64_t{patch.firstSurf} + patch.numSurfs - 1))) ||
            (patch.firstCapPresent && !SurfaceInRange(level, patch.firstCapSurf)) ||
            (patch.secondCapPresent && !SurfaceInRange(level, patch.secondCapSurf)))
            return in.Fail("surface of a bezier patch out of range");
        for (int r = 0; r < patch.numRows; ++r, ++row)
            if (!SurfaceInRange(level, rowTable[row * 2])) return in.Fail("row surface of a bezier patch");
        patch.enableBits = 0;
        // Any non-zero flag becomes 1. The point sums only test for non-zero, so they come out the
        // same before and after this.
        patch.firstCapPresent = patch.firstCapPresent ? 1 : 0;
        patch.secondCapPresent = patch.secondCapPresent ? 1 : 0;
        patch.rowTablePlaceholder = patch.gridPlaceholder = patch.lodPlaceholder = 0;
        // Runs only after this patch's ranges have passed, since ClearGeometry writes without
        // checking.
        for (int s = 0; s < patch.numSurfs; ++s)
            ClearGeometry(level, patch.firstSurf + s);
        if (patch.firstCapPresent) ClearGeometry(level, patch.firstCapSurf);
        if (patch.secondCapPresent) ClearGeometry(level, patch.secondCapSurf);
    }
    for (size_t r = 0; r < rows; ++r)
    {
        ClearGeometry(level, rowTable[r * 2]);
        // Each row takes 8 bytes in the tail, surface first, so for row 1 bytes 12 to 15 are
        // cleared. The surface at byte 8 stays.
        std::memset(level.bezierTail.data() + r * 8 + 4, 0, 4); // the points pointer
    }
    IndexBezierGrids(level, rowTable);
}
