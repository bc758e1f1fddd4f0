// Bezier patch level of detail: each inner column of a patch carries an error level; a threshold
// table turns levels into squared view distances within which the column is drawn, and the
// patch's surfaces are rebuilt from the grid and the packed attributes for the chosen columns.
#include "quorblet/bsp_tree.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Curved patches are turned into vertices and indices at a detail that falls with distance.
// SetUpBezierLevels measures the columns and gives each inner one a level, UpdateBezierLodError
// turns levels into squared distances, and BezierUpdate compares these with the viewer to pick a
// bit mask of columns. BezierSetEnableBits then rewrites the patch's vertices in the shared array
// that SetUpBezierGeometry laid out, so that layout has to exist first. Both index tables must be
// filled before the geometry is drawn or read, because surfaces only point into them.
uint16_t cBspTree::bezierCapIndexes[2][BEZIER_MAX_COLUMNS * 3];
uint16_t cBspTree::bezierRowIndexes[2][BEZIER_MAX_COLUMNS * 6];
// Squared errors in ascending order, so they compare directly with the squares BezierColumnError
// returns.
float cBspTree::bezierLevelErrors[256];
float cBspTree::bezierThresholds[256];

namespace
{
// Three normal bytes, one byte that is skipped, and four 16-bit coordinates: 3 + 1 + 8.
constexpr size_t kAttrSize = 12;

// Squared distance from p to the endless line through a and b, from the cross product. With a =
// (0,0,0), b = (4,0,0) and p = (2,3,0) the cross product has squared length 144, the line's is 16,
// and the result is 9.
float PointLineDistSq(const tVect3& p, const tVect3& a, const tVect3& b)
{
    const tVect3 d = b - a;
    const float length = Dot(d, d);
    // When both parents coincide there is no line to measure against; the column counts as having
    // no error in this row instead of dividing by zero.
    if (length == 0.0f) return 0.0f;
    const tVect3 c = Cross(p - a, d);
    return Dot(c, c) / length;
}

// A packed set: normal in signed bytes (1/127), texture and lightmap coordinates in uint16.
void UnpackAttributes(const uint8_t* set, tVXBsp& vertex)
{
    int8_t normal[3];
    uint16_t coords[4];
    // Copied byte by byte because a set can start at any address in the tail, where a direct
    // 16-bit read might be misaligned.
    std::memcpy(normal, set, 3);
    std::memcpy(coords, set + 4, 8);
    vertex.nor = tVect3(normal[0], normal[1], normal[2]) * (1.0f / 127.0f);
    // Texture coordinates are fixed point with 1024 as one, so 2048 gives 2.0 and tiling up to
    // just under 64 fits; lightmap coordinates cover 0 to 1 only.
    vertex.u = coords[0] / 1024.0f;
    vertex.v = coords[1] / 1024.0f;
    vertex.u2 = coords[2] / 65535.0f;
    vertex.v2 = coords[3] / 65535.0f;
}

int LowestBit(int c)
{
    // In two's complement this keeps just the lowest set bit: 6 gives 2, 4 gives 4. For a column
    // it is the distance to both of its parents.
    return c & -c;
}
} // namespace

// Finds the last entry not above value in an ascending table. For {0, 1, 4, 9} and value 5 the
// range shrinks to lo = 2, hi = 3, and 5 < 9 gives 2. A value below the table gives lo, one above
// it gives hi, and among equal entries whichever is probed first is returned.
int cBspTree::BinarySearchFloat(const float* table, float value, int lo, int hi)
{
    while (lo < hi - 1)
    {
        const int mid = (lo + hi) / 2;
        if (value < table[mid])
            hi = mid;
        else if (value > table[mid])
            lo = mid;
        else
            return mid;
    }
    // The loop stops with two neighbours left and has never returned hi itself, so without this
    // test the last level could not be reached.
    return value < table[hi] ? lo : hi;
}

// The tables depend on positions among the chosen columns, not on column numbers. The builders
// pack chosen columns side by side, so the first part of one table serves any selection.
void cBspTree::FillBezierIndexTables()
{
    for (int n = 0; n < BEZIER_MAX_COLUMNS; ++n)
    {
        // A fan: vertex 0 is the cap's centre and n + 1, n + 2 are neighbours on its rim.
        const uint16_t cap[3] = {0, uint16_t(n + 1), uint16_t(n + 2)};
        // Chosen column i owns vertices 2i (upper edge) and 2i + 1 (lower edge), so quad 0 is the
        // triangles 0,2,3 and 3,1,0.
        const uint16_t row[6] = {uint16_t(2 * n),     uint16_t(2 * n + 2), uint16_t(2 * n + 3),
                                 uint16_t(2 * n + 3), uint16_t(2 * n + 1), uint16_t(2 * n)};
        for (int k = 0; k < 3; ++k)
        {
            bezierCapIndexes[0][n * 3 + k] = cap[k];
            bezierCapIndexes[1][n * 3 + k] = cap[k == 0 ? 0 : 3 - k];
        }
        // The same two triangles wound the other way, 0,1,3 and 3,2,0 for quad 0. The diagonal
        // stays the same, so the shape does not change with the winding.
        const uint16_t reversed[6] = {row[0], row[4], row[3], row[3], row[1], row[0]};
        for (int k = 0; k < 6; ++k)
        {
            bezierRowIndexes[0][n * 6 + k] = row[k];
            bezierRowIndexes[1][n * 6 + k] = reversed[k];
        }
    }
}

// A patch has numRows + 1 lines of grid points, so row may equal numRows.
const tVect3& cBspTree::BezierPoint(int patch, int row, int column) const
{
    const int w = m_level.beziers[patch].pointsPerRow;
    return m_level.bezierGrid[size_t(m_level.bezierFirstGridPoint[patch]) + size_t(row) * w + column];
}

// Squared distance by which the patch would miss this column if only its parents were drawn. The
// end columns give 0, as they are drawn at every distance.
float cBspTree::BezierColumnError(int patch, int column) const
{
    const tBezierPath& path = m_level.beziers[patch];
    const int w = path.pointsPerRow;
    if (column <= 0 || column > w - 2) return 0.0f;
    // Parents past the row's end stand at its last point, so short rows stay inside their grid.
    const int step = LowestBit(column);
    // With nine points, column 6 has step 2 and lies between 4 and 8. With six points, column 4
    // has step 4, and its right parent is cut from 8 to 5.
    const int left = column - step, right = std::min(column + step, w - 1);
    float worst = 0.0f;
    // The worst grid line decides for the whole column, because all surfaces of a patch use the
    // same columns and so meet along shared edges.
    for (int row = 0; row <= path.numRows; ++row)
        worst =
            std::max(worst, PointLineDistSq(BezierPoint(patch, row, column), BezierPoint(patch, row, left),
                                            BezierPoint(patch, row, right)));
    return worst;
}

// Only the middle column of each patch is measured, the one with the widest parents when a row has
// 2^k + 1 points. A column elsewhere with a larger error simply ends up at level 255. The result
// is a plain distance, not a square.
float cBspTree::GetBezierMaxError() const
{
    float worst = 0.0f;
    for (size_t p = 0; p < m_level.beziers.size(); ++p)
        worst = std::max(worst, BezierColumnError(int(p), m_level.beziers[p].pointsPerRow >> 1));
    return std::sqrt(worst);
}

void cBspTree::SetBezierLodError(float error)
{
    bezierLodError = error;
    // Only a request: thresholds and cached intervals stay as they are until UpdateBezierLodError
    // runs.
    updateBezierLodError = 1;
}

// A column stays visible out to its error divided by twice the allowed error, times a factor that
// grows as the view narrows. For fov 90 the factor is about 1.497; a level error of 2 with
// bezierLodError 0.01 then gives a distance near 149.7, stored squared as about 22400.
void cBspTree::UpdateBezierLodError(float fov)
{
    const float k = 1.0f / std::tan(fov * 0.375f * 0.017453292f);
    const float e = 2.0f * bezierLodError;
    for (int i = 0; i < 256; ++i)
    {
        const float distance = std::sqrt(bezierLevelErrors[i]) / e * k;
        bezierThresholds[i] = distance * distance;
    }
    for (tBezierPath& patch : m_level.beziers)
    {
        // An interval from 1 to -1 contains no distance, so the next BezierUpdate picks columns
        // afresh. Without this, patches would keep choices made with the old thresholds.
        patch.lodInterval[0] = 1.0f;
        patch.lodInterval[1] = -1.0f;
    }
    updateBezierLodError = 0;
}

// Measures every patch and stores one level byte per inner column. UpdateBezierLodError has to
// follow, since the thresholds are derived from the errors filled in here.
void cBspTree::SetUpBezierLevels()
{
    const float maxError = GetBezierMaxError();
    for (int i = 0; i < 256; ++i)
    {
        const float f = float(i) / 255.0f;
        // The cube packs most levels near zero, where small errors need fine steps. With a maximum
        // of 10, level 128 stands for about 1.26 instead of 5.
        const float level = maxError * f * f * f;
        bezierLevelErrors[i] = level * level;
    }
    m_bezierLevels.clear();
    m_bezierFirstLevel.clear();
    for (size_t p = 0; p < m_level.beziers.size(); ++p)
    {
        tBezierPath& patch = m_level.beziers[p];
        // Recorded before the patch's levels are added. A patch with two points per row adds none,
        // so the next patch starts at the same index.
        m_bezierFirstLevel.push_back(int32_t(m_bezierLevels.size()));
        for (int c = 1; c <= patch.pointsPerRow - 2; ++c)
            m_bezierLevels.push_back(
                uint8_t(BinarySearchFloat(bezierLevelErrors, BezierColumnError(int(p), c), 0, 255)));
        patch.lodInterval[0] = 1.0f;
        patch.lodInterval[1] = -1.0f;
    }
}

int cBspTree::GetBezierColumnLevel(int patch, int column) const
{
    // Valid for columns 1 to pointsPerRow - 2 only; the end columns have no stored level, hence
    // the - 1.
    return m_bezierLevels[size_t(m_bezierFirstLevel[patch]) + column - 1];
}

// Measures the squared distance from the viewer to the patch's box, zero inside it, and enables
// the columns whose threshold lies beyond that distance.
void cBspTree::BezierUpdate(int patchIndex, const tVect3& viewer)
{
    tBezierPath& patch = m_level.beziers[patchIndex];
    float d2 = 0.0f;
    for (int a = 0; a < 3; ++a)
    {
        const float centre = (patch.bound.min[a] + patch.bound.max[a]) * 0.5f;
        const float half = (patch.bound.max[a] - patch.bound.min[a]) * 0.5f;
        const float out = std::fabs(centre - viewer[a]) - half;
        if (out > 0.0f) d2 += out * out;
    }
    // No threshold lies strictly inside the cached interval, so the choice of columns cannot
    // differ and the loop below is spared.
    if (patch.lodInterval[0] <= d2 && d2 <= patch.lodInterval[1]) return;
    float lo = 0.0f, hi = 9999999.0f;
    const int w = patch.pointsPerRow;
    // The two end columns are always on, which keeps the patch's outline closed; the mask needs
    // one bit of an int per column.
    int bits = 1 | (1 << (w - 1));
    for (int c = 1; c <= w - 2; ++c)
    {
        const float t = bezierThresholds[GetBezierColumnLevel(patchIndex, c)];
        // With thresholds 100, 400 and 900 and d2 = 500, only the third column is on and the
        // interval becomes 400 to 900: the highest threshold passed and the nearest one still
        // ahead.
        if (d2 < t)
        {
            bits |= 1 << c;
            hi = std::min(hi, t);
        }
        else
            lo = std::max(lo, t);
    }
    patch.lodInterval[0] = lo;
    patch.lodInterval[1] = hi;
    BezierSetEnableBits(patchIndex, bits);
}

// Gives every patch surface room for its full set of columns, so later rebuilds write in place and
// never move the array. It also walks the packed tail in its stored order (row tables, then per
// patch first cap, second cap, rows); changing that order would make every later offset wrong.
void cBspTree::SetUpBezierGeometry()
{
    m_bezierSurfs.assign(m_level.surfs.size(), tBezierSurf{});
    m_bezierVerts.clear();
    m_bezierAttrs.clear();
    size_t rows = 0;
    for (const tBezierPath& patch : m_level.beziers)
        rows += size_t(patch.numRows);
    size_t at = rows * 8; // the row tables come first in the tail
    const auto place = [this](int surface, size_t verts)
    {
        // A surface the map names twice keeps the last place: each build checks that it fits.
        m_bezierSurfs[surface].firstVert = int32_t(m_bezierVerts.size());
        m_bezierSurfs[surface].capacity = int32_t(verts);
        m_bezierVerts.resize(m_bezierVerts.size() + verts);
    };
    for (size_t p = 0; p < m_level.beziers.size(); ++p)
    {
        const tBezierPath& patch = m_level.beziers[p];
        const size_t w = patch.pointsPerRow;
        tBezierAttrs attrs{};
        if (patch.firstCapPresent)
        {
            attrs.caps[0] = at;
            at += (w + 1) * kAttrSize;
            place(patch.firstCapSurf, w + 1);
        }
        if (patch.secondCapPresent)
        {
            attrs.caps[1] = at;
            at += (w + 1) * kAttrSize;
            place(patch.secondCapSurf, w + 1);
        }
        attrs.rows = at;
        // Every row surface has its own two sets per column, one for each edge: five points and
        // four rows take 5 * 4 * 2 * 12 = 480 bytes.
        at += w * size_t(patch.numRows) * 2 * kAttrSize;
        for (int r = 0; r < patch.numRows; ++r)
            place(m_level.bezierRowSurfs[size_t(m_level.bezierFirstRow[p]) + r], 2 * w);
        m_bezierAttrs.push_back(attrs);
    }
}

void cBspTree::BuildBezierCap(int patchIndex, int cap, const int* cols, int n)
{
    const tBezierPath& patch = m_level.beziers[patchIndex];
    const int surface = cap ? patch.secondCapSurf : patch.firstCapSurf;
    const int row = cap ? patch.numRows : 0;
    const uint8_t* block = m_level.bezierTail.data() + m_bezierAttrs[patchIndex].caps[cap];
    tBezierSurf& geometry = m_bezierSurfs[surface];
    if (n + 1 > geometry.capacity) return;
    geometry.numVerts = n + 1;
    // n rim points make n - 1 triangles: five columns give 6 vertices and 12 indices.
    geometry.numIndices = 3 * n - 3;
    geometry.indexes = bezierCapIndexes[patch.flags & 1];
    m_level.surfs[surface].flags |= 0x400;
    tVXBsp* out = m_bezierVerts.data() + geometry.firstVert;
    out[0].pos = patch.capCentres[cap];
    UnpackAttributes(block, out[0]);
    for (int i = 1; i <= n; ++i)
    {
        out[i].pos = BezierPoint(patchIndex, row, cols[i - 1]);
        // The block holds the sets of all columns, with the centre's first, so the set is found by
        // column number plus one and not by i.
        UnpackAttributes(block + kAttrSize * (1 + size_t(cols[i - 1])), out[i]);
    }
}

// Fills the strip between grid lines row and row + 1, two vertices per chosen column. Three
// columns give 6 vertices and 12 indices.
void cBspTree::BuildBezierRow(int patchIndex, int row, const int* cols, int n)
{
    const tBezierPath& patch = m_level.beziers[patchIndex];
    const size_t w = patch.pointsPerRow;
    const int surface = m_level.bezierRowSurfs[size_t(m_level.bezierFirstRow[patchIndex]) + row];
    const uint8_t* block =
        m_level.bezierTail.data() + m_bezierAttrs[patchIndex].rows + size_t(row) * w * 2 * kAttrSize;
    tBezierSurf& geometry = m_bezierSurfs[surface];
    if (2 * n > geometry.capacity) return;
    geometry.numVerts = 2 * n;
    geometry.numIndices = 6 * n - 6;
    geometry.indexes = bezierRowIndexes[patch.flags & 1];
    m_level.surfs[surface].flags |= 0x400;
    tVXBsp* out = m_bezierVerts.data() + geometry.firstVert;
    for (int i = 0; i < n; ++i)
    {
        const uint8_t* sets = block + size_t(cols[i]) * 2 * kAttrSize;
        out[2 * i].pos = BezierPoint(patchIndex, row, cols[i]);
        UnpackAttributes(sets, out[2 * i]);
        out[2 * i + 1].pos = BezierPoint(patchIndex, row + 1, cols[i]);
        UnpackAttributes(sets + kAttrSize, out[2 * i + 1]);
    }
}

// Moves lightmap coordinates from the rectangle at placement to the one initialLightmap further on
// by adding the difference of their origins. The shift is relative, so it belongs right after a
// build has unpacked the coordinates anew; repeating it would shift them twice.
void cBspTree::ShiftBezierLightmap(int surface)
{
    const tLightmapInfo& info = m_level.surfInfos[surface].lightmap;
    const int64_t p = info.placement, shifted = p + info.initialLightmap;
    const int64_t count = int64_t(m_lightmaps.rects.size());
    if (info.unknown == 0 || p < 0 || p >= count || shifted >= count) return;
    const float du = m_lightmaps.rects[shifted].u - m_lightmaps.rects[p].u;
    const float dv = m_lightmaps.rects[shifted].v - m_lightmaps.rects[p].v;
    const tBezierSurf& geometry = m_bezierSurfs[surface];
    for (int i = 0; i < geometry.numVerts; ++i)
    {
        m_bezierVerts[size_t(geometry.firstVert) + i].u2 += du;
        m_bezierVerts[size_t(geometry.firstVert) + i].v2 += dv;
    }
}

void cBspTree::BezierSetEnableBits(int patchIndex, int bits)
{
    tBezierPath& patch = m_level.beziers[patchIndex];
    // An unchanged mask costs nothing, and before SetUpBezierGeometry there is no place to write
    // to.
    if (bits == patch.enableBits || size_t(patchIndex) >= m_bezierAttrs.size()) return;
    patch.enableBits = bits;
    int cols[BEZIER_MAX_COLUMNS + 1];
    int n = 0;
    // Collected in ascending order, because the index tables join neighbours in this list.
    for (int c = 0; c < patch.pointsPerRow; ++c)
        if (bits & (1 << c)) cols[n++] = c;
    const bool shift = !m_lightmaps.rects.empty();
    for (int cap = 0; cap < 2; ++cap)
        if (cap ? patch.secondCapPresent : patch.firstCapPresent)
        {
            BuildBezierCap(patchIndex, cap, cols, n);
            if (shift) ShiftBezierLightmap(cap ? patch.secondCapSurf : patch.firstCapSurf);
        }
    for (int row = 0; row < patch.numRows; ++row)
    {
        BuildBezierRow(patchIndex, row, cols, n);
        if (shift)
            ShiftBezierLightmap(m_level.bezierRowSurfs[size_t(m_level.bezierFirstRow[patchIndex]) + row]);
    }
}

const tVXBsp* cBspTree::GetBezierSurfVerts(int surface, int& numVerts, int& numIndices,
                                           const uint16_t*& indexes) const
{
    // The index pointer stays null until a surface is first built, so it doubles as the mark for
    // having geometry.
    if (surface < 0 || size_t(surface) >= m_bezierSurfs.size() || !m_bezierSurfs[surface].indexes)
    {
        numVerts = numIndices = 0;
        indexes = nullptr;
        return nullptr;
    }
    const tBezierSurf& geometry = m_bezierSurfs[surface];
    numVerts = geometry.numVerts;
    numIndices = geometry.numIndices;
    indexes = geometry.indexes;
    // Points into the shared array: a later change of columns overwrites the contents, and a new
    // layout can move them.
    return m_bezierVerts.data() + geometry.firstVert;
}
