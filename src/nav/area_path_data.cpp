// The area data: the "PathGen 3.2" chunk body read, checked and written back, and the index
// helpers over it.
#include "quorblet/area_path_finder.h"
#include "quorblet/area_path_sol.h"
#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "quorblet/log_channels.h"

#include "nav/area_path_cells.h"
#include "nav/file_cursor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Turns the chunk body into the vectors and tables the path search runs on. Load empties the
// finder, ReadData copies the records in file order, CheckData refuses numbers that would index
// outside them, and after that the sizes, markers, heights, sums and masks are derived. A refusal
// at either stage leaves the finder empty. Save goes the other way and hands the held data to
// WriteAreaPathData. The remaining helpers convert between flat indices and grid positions.
constexpr char kSignature[12] = "PathGen 3.2"; // with its zero byte

// Bounds that keep every index inside the node's and the records' field widths.
constexpr int kMaxAreaSize = 256;       // in-area offsets are 8-bit
constexpr int kMaxLayers = 256;         // a node's layer is 8-bit
constexpr int kMaxCellsPerSide = 65535; // a node's x and z are 16-bit
constexpr int kMaxAreas = 32767;        // a node's area is signed 16-bit
constexpr int kMaxMarkedAreas = 65535;  // markers are 16-bit

bool ReadArea(cFileCursor& in, tPathArea& area)
{
    return in.Value(area.firstLink) && in.Value(area.linkCount) && in.Value(area.fill) &&
           in.Value(area.low) && in.Value(area.high) && in.Value(area.block) && in.Value(area.spare);
}

bool ReadLink(cFileCursor& in, tAreaLink& link)
{
    return in.Value(link.cell) && in.Value(link.directions) && in.Value(link.layer);
}

bool ReadJumpLink(cFileCursor& in, tJumpLink& link)
{
    return in.Value(link.from) && in.Value(link.to) && in.Value(link.kind);
}

bool Refuse(const char* reason)
{
    cDebugSystem::SendToLog(LOG_CHANNEL_PATH, "area path data refused: %s\n", reason);
    return false;
}

} // namespace

int cAreaPathFinder::m_nodeSearchRadius = 4;

// Copying the bytes reinterprets the stored word as a float without breaking the aliasing rules;
// the index is not range checked.
float tPathGridAttrib::Float(int index) const
{
    float result;
    std::memcpy(&result, &value[index], sizeof(result));
    return result;
}

cAreaPathFinder::cAreaPathFinder() : m_pool(NODE_POOL_SIZE), m_failedReach(NODE_POOL_SIZE)
{
    m_cache.layer = -1;
    m_cache.area = -1;
}

cAreaPathFinder::~cAreaPathFinder()
{
    Clear();
    // Solutions can outlive the finder, so their back pointers are cut here; otherwise they would
    // dangle.
    for (cAreaPathSol* solution : m_solutions)
        solution->m_finder = nullptr;
}

void cAreaPathFinder::Clear()
{
    UnBlockAll();
    m_attrib = {};
    m_min = m_max = nullVect;
    m_cellSize = 0.0f;
    m_areaSize = m_areasX = m_areasZ = m_areasPerLayer = 0;
    m_layers = m_xCells = m_zCells = m_cellsPerLayer = 0;
    m_heightCells = 0.0f;
    m_areas.clear();
    m_bytes.clear();
    m_links.clear();
    m_jumpLinks.clear();
    m_markers.clear();
    m_marks.clear();
    m_walkableStepsAt.clear();
    m_walkableSteps.clear();
    m_cellBlocks.clear();
    m_areaBase.clear();
    m_areaSpan.clear();
    m_openCellMasks.clear();
    m_filledAreaSums.clear();
    m_areaShift = -1;
    m_open.Clear();
    m_current = nullptr;
    m_queue = nullptr; // queued solutions are left as they are
    m_cache.layer = -1;
    m_cache.area = -1;
    // Cell sides are capped at 65535, so no area origin inside the grid equals 100000 and the next
    // AreaPosInCells call has to recompute its cached area. Resetting x alone is enough, because a
    // mismatch in either coordinate counts.
    m_originCacheX = 100000;
}

int cAreaPathFinder::Load(cFile* file)
{
    Clear();
    if (!file) return 0;
    if (!ReadData(*file) || !CheckData())
    {
        Clear();
        return 0;
    }
    // DeriveSizes has to come first: the marker, height and sum builders use the area counts, mark
    // bytes and height scale it sets.
    DeriveSizes();
    BuildMarkers();
    m_walkableStepsAt.assign(m_areas.size(), -1);
    BuildAreaHeights();
    BuildFilledAreaSums();
    BuildOpenCellMasks();
    return 1;
}

bool cAreaPathFinder::ReadData(cFile& file)
{
    cFileCursor in(file);
    char signature[12];
    if (!in.Bytes(signature, sizeof(signature))) return Refuse("no signature");
    signature[11] = 0; // the twelfth byte is never compared
    if (std::memcmp(signature, kSignature, sizeof(signature)) != 0) return false; // the level warns
    if (!in.Bytes(m_attrib.value, sizeof(m_attrib.value)) || !in.Value(m_min.x) || !in.Value(m_min.y) ||
        !in.Value(m_min.z) || !in.Value(m_max.x) || !in.Value(m_max.y) || !in.Value(m_max.z) ||
        !in.Value(m_cellSize) || !in.Value(m_areaSize) || !in.Value(m_layers) || !in.Value(m_xCells) ||
        !in.Value(m_zCells))
        return Refuse("truncated header");
    if (m_areaSize < 1 || m_areaSize > kMaxAreaSize) return Refuse("area size out of range");
    // The sizes passed are the bytes one record takes on file: an area has a 4-byte link index and
    // six 2-byte fields, 16 in all, and a jump link three 4-byte values, 12.
    if (!ReadCounted(in, m_areas, 16, ReadArea)) return Refuse("truncated areas");
    if (!ReadCounted(in, m_links, 4, ReadLink)) return Refuse("truncated links");
    if (!ReadCounted(in, m_bytes, 1, [](cFileCursor& c, uint8_t& b) { return c.Value(b); }))
        return Refuse("truncated byte array");
    if (!ReadCounted(in, m_jumpLinks, 12, ReadJumpLink)) return Refuse("truncated jump links");
    int32_t blocks = 0;
    if (!in.Value(blocks)) return Refuse("no cell block count");
    const int64_t blockBytes = static_cast<int64_t>(m_areaSize) * m_areaSize;
    if (blocks > 0)
    {
        // Comparing by division keeps a huge count from overflowing and from forcing a huge
        // allocation. With area size 16 a block is 256 bytes, so 1000 bytes left allow at most 3
        // blocks.
        if (blocks > in.Left() / blockBytes) return Refuse("truncated cell blocks");
        m_cellBlocks.resize(static_cast<size_t>(blocks * blockBytes));
        if (!in.Bytes(m_cellBlocks.data(), static_cast<int64_t>(m_cellBlocks.size())))
            return Refuse("truncated cell blocks");
    }
    return true;
}

bool cAreaPathFinder::CheckData() const
{
    const bool finite = std::isfinite(m_min.x) && std::isfinite(m_min.y) && std::isfinite(m_min.z) &&
                        std::isfinite(m_max.x) && std::isfinite(m_max.y) && std::isfinite(m_max.z);
    if (!finite || !(m_max.y > m_min.y)) return Refuse("bad bounds");
    if (!std::isfinite(m_cellSize) || !(m_cellSize > 0.0f)) return Refuse("bad cell size");
    if (m_layers < 0 || m_layers > kMaxLayers) return Refuse("layer count out of range");
    if (m_xCells < 0 || m_xCells > kMaxCellsPerSide || m_zCells < 0 || m_zCells > kMaxCellsPerSide)
        return Refuse("cell count out of range");
    // The products are formed in 64 bits: 65535 * 65535 * 256 is about 1.1e12 and would overflow
    // an int. Areas are counted whole, so 100 cells at area size 16 give 6 areas and the last 4
    // cells belong to none.
    const int64_t cells = static_cast<int64_t>(m_xCells) * m_zCells * m_layers;
    const int64_t areas = static_cast<int64_t>(m_xCells / m_areaSize) * (m_zCells / m_areaSize) * m_layers;
    if (cells > std::numeric_limits<int32_t>::max() || areas > kMaxAreas) return Refuse("grid too large");
    if (static_cast<int64_t>(m_areas.size()) != areas) return Refuse("area count does not match the grid");
    const int64_t blockCount = static_cast<int64_t>(m_cellBlocks.size()) / (m_areaSize * m_areaSize);
    int marked = 0;
    for (const tPathArea& area : m_areas)
    {
        // An area without links may carry any firstLink. The sum is widened so that a firstLink
        // near the int maximum cannot wrap and pass.
        if (area.linkCount && (area.firstLink < 0 || area.firstLink + int64_t{area.linkCount} >
                                                         static_cast<int64_t>(m_links.size())))
            return Refuse("area link range outside the links");
        if (area.fill == AREA_FILL_EMPTY) continue;
        ++marked;
        if (area.fill != AREA_FILL_OPEN && area.block >= blockCount)
            return Refuse("cell block index out of range");
    }
    if (marked > kMaxMarkedAreas) return Refuse("too many non-empty areas");
    for (const tAreaLink& link : m_links)
        if (link.cell >= m_areaSize * m_areaSize || link.layer >= m_layers)
            return Refuse("link out of range");
    for (const tJumpLink& link : m_jumpLinks)
        if (link.from < 0 || link.from >= cells || link.to < 0 || link.to >= cells)
            return Refuse("jump link cell out of range");
    return true;
}

void cAreaPathFinder::DeriveSizes()
{
    m_cellsPerLayer = m_xCells * m_zCells;
    m_heightCells = (m_max.y - m_min.y) / m_cellSize;
    m_areasX = m_xCells / m_areaSize;
    m_areasZ = m_zCells / m_areaSize;
    m_areasPerLayer = m_areasX * m_areasZ;
    // One group per eight cells plus one for the remainder: size 16 gives 256 / 8 + 1 = 33, size 3
    // gives 9 / 8 + 1 = 2. The extra one keeps the last cells inside when the division is not
    // exact.
    m_areaMarkBytes = m_areaSize * m_areaSize / 8 + 1;
    m_areaShift = (m_areaSize & (m_areaSize - 1)) == 0 ? std::countr_zero(unsigned(m_areaSize)) : -1;
}

// low and high are heights in 255ths of the grid's height; they become a base and a span in cell
// units. With 51 height cells, low 50 gives base 10 and high 100 gives 20, so the span is 10.
void cAreaPathFinder::BuildAreaHeights()
{
    m_areaBase.resize(m_areas.size());
    m_areaSpan.resize(m_areas.size());
    for (size_t i = 0; i < m_areas.size(); ++i)
    {
        m_areaBase[i] = m_areas[i].low * m_heightCells / 255.0f;
        m_areaSpan[i] = m_areas[i].high * m_heightCells / 255.0f - m_areaBase[i];
    }
}

// Builds one summed-area table per layer. Entry (az + 1, ax + 1) holds the number of non-empty
// areas from (0, 0) through (az, ax), and the extra row and column of zeros spare the first areas
// a special case.
void cAreaPathFinder::BuildFilledAreaSums()
{
    const int width = m_areasX + 1, depth = m_areasZ + 1;
    m_filledAreaSums.assign(static_cast<size_t>(width) * depth * m_layers, 0);
    for (int layer = 0; layer < m_layers; ++layer)
    {
        int* sums = m_filledAreaSums.data() + static_cast<size_t>(layer) * width * depth;
        for (int az = 0; az < m_areasZ; ++az)
            for (int ax = 0; ax < m_areasX; ++ax)
                sums[(az + 1) * width + ax + 1] = sums[az * width + ax + 1] + sums[(az + 1) * width + ax] -
                                                  sums[az * width + ax] +
                                                  (m_areas[AreaIndex(ax, az, layer)].fill != AREA_FILL_EMPTY);
    }
}

bool cAreaPathFinder::AnyFilledArea(int layer, int x0, int z0, int x1, int z1) const
{
    if (m_areasX <= 0 || m_areasZ <= 0) return false;
    const int ax0 = std::max(x0, 0) / m_areaSize, az0 = std::max(z0, 0) / m_areaSize;
    const int ax1 = std::min(x1 / m_areaSize, m_areasX - 1), az1 = std::min(z1 / m_areaSize, m_areasZ - 1);
    // A negative x1 or z1 must be tested itself, because -1 / 16 truncates to 0 and would look
    // like the first area.
    if (x1 < 0 || z1 < 0 || ax0 > ax1 || az0 > az1) return false;
    const int width = m_areasX + 1;
    const int* sums = m_filledAreaSums.data() + static_cast<size_t>(layer) * width * (m_areasZ + 1);
    return sums[(az1 + 1) * width + ax1 + 1] - sums[az0 * width + ax1 + 1] - sums[(az1 + 1) * width + ax0] +
               sums[az0 * width + ax0] >
           0;
}

// Numbers the non-empty areas so that marks are stored for those alone: fills empty, open, empty,
// open give markers 0, 0, 0, 1. An empty area's 0 is not its own, so its fill has to be looked at
// first.
void cAreaPathFinder::BuildMarkers()
{
    if (!m_layers || !m_areasPerLayer) return;
    m_markers.assign(m_areas.size(), 0);
    int ordinal = 0;
    for (size_t i = 0; i < m_areas.size(); ++i)
        if (m_areas[i].fill != AREA_FILL_EMPTY) m_markers[i] = static_cast<uint16_t>(ordinal++);
    m_marks.assign(static_cast<size_t>(m_areaMarkBytes) * ordinal, 0);
}

void cAreaPathFinder::Save(FILE* stream)
{
    if (!stream) return;
    tAreaPathData data{m_attrib, m_min,   m_max,   m_cellSize, m_areaSize,  m_layers, m_xCells,
                       m_zCells, m_areas, m_links, m_bytes,    m_jumpLinks, {}};
    // N5 counts the non-empty areas; the blocks are written from what is held, never past it.
    const size_t blocks = static_cast<size_t>(std::count_if(
        m_areas.begin(), m_areas.end(), [](const tPathArea& a) { return a.fill != AREA_FILL_EMPTY; }));
    const size_t blockBytes = static_cast<size_t>(m_areaSize) * m_areaSize;
    const size_t held = blockBytes ? std::min(m_cellBlocks.size() / blockBytes, blocks) : 0;
    data.cellBlocks.assign(m_cellBlocks.begin(),
                           m_cellBlocks.begin() + static_cast<std::ptrdiff_t>(held * blockBytes));
    const std::vector<uint8_t> bytes = WriteAreaPathData(data);
    fwrite(bytes.data(), 1, bytes.size(), stream);
}

// Undoes layer * m_areasPerLayer + az * m_areasX + ax. With 4 areas in x and 12 per layer, index
// 30 gives layer 2, rest 6, az 1 and ax 2. Zero sizes are guarded, not divided by.
void cAreaPathFinder::AreaPosition(int index, int& ax, int& az, int& layer) const
{
    layer = m_areasPerLayer ? index / m_areasPerLayer : 0;
    const int rest = index - layer * m_areasPerLayer;
    az = m_areasX ? rest / m_areasX : 0;
    ax = rest - az * m_areasX;
}

void cAreaPathFinder::CellPosition(int index, int& x, int& z, int& layer) const
{
    layer = m_cellsPerLayer ? index / m_cellsPerLayer : 0;
    const int rest = index - layer * m_cellsPerLayer;
    z = m_xCells ? rest / m_xCells : 0;
    x = rest - z * m_xCells;
}

// Moves x and z down to the origin of their area and returns its index, or -1 when the area size
// is not set: at size 16, x 37 becomes 32. The cached number leaves out the layer, so the same
// column on another layer reuses it.
int cAreaPathFinder::AreaPosInCells(int& x, int& z, int layer)
{
    if (m_areaSize <= 0) return -1;
    const int ax = x / m_areaSize, az = z / m_areaSize;
    x = ax * m_areaSize;
    z = az * m_areaSize;
    if (x != m_originCacheX || z != m_originCacheZ)
    {
        m_originCacheX = x;
        m_originCacheZ = z;
        m_originCacheArea = ax + az * m_areasX;
    }
    return layer * m_areasPerLayer + m_originCacheArea;
}
