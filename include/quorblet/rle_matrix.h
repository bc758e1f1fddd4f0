// The run-length coded matrix: a two-dimensional grid of small unsigned values stored in one of
// three forms (runs along rows, runs along columns, or a plain bit stream with an optional lookup
// table), answered cell by cell straight from the stored data. cRLEMatrixData reads such files
// (the grass mask among them); cRLEMatrixCompresor writes them for the tools, picking the smallest
// form it is allowed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

class cFile;

constexpr uint32_t RLE_MATRIX_VERSION = 0x10000;
constexpr size_t RLE_MATRIX_HEADER_BYTES = 48;

enum eRLEMatrixFlags : uint32_t
{
    RLE_FLAG_RUNS = 1,         // run-length coded
    RLE_FLAG_COLUMNS = 2,      // runs go down columns (with RLE_FLAG_RUNS)
    RLE_FLAG_LOOKUP_TABLE = 4, // plain stream of lookup indices (without RLE_FLAG_RUNS)
};

// The forms Compress may choose from besides the plain stream of values, as bit flags.
enum eRLECompressionTypes
{
    RLE_ALLOW_LOOKUP_TABLE = 2,
    RLE_ALLOW_ROW_RUNS = 4,
    RLE_ALLOW_COLUMN_RUNS = 8,
    RLE_ALLOW_ALL = 14,
};

// The 48-byte file header, twelve little-endian words.
struct tRLEMatrixHeader
{
    uint32_t version = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t valueBits = 0;    // rounded up to whole bytes in the run forms
    uint32_t valueBytes = 0;   // bytes a stored value takes
    uint32_t lookupSize = 0;   // entries of the lookup table, 0 without one
    uint32_t lookupBits = 0;   // bits of a lookup index
    uint32_t dataSize = 0;     // bytes after the header
    uint32_t flags = 0;        // eRLEMatrixFlags
    uint32_t reserved[3] = {}; // 0
};
static_assert(sizeof(tRLEMatrixHeader) == RLE_MATRIX_HEADER_BYTES);

// The reader. Load checks the header and every offset, run and lookup index against the data
// before it keeps anything, so that the queries need no checks of their own; a refused file
// leaves the matrix empty (width and height 0, every query 0) with a log line on channel 0.
class cRLEMatrixData
{
public:
    cRLEMatrixData() = default;
    cRLEMatrixData(const cRLEMatrixData&) = delete;
    cRLEMatrixData& operator=(const cRLEMatrixData&) = delete;
    virtual ~cRLEMatrixData() = default;

    // From the bytes of a whole matrix (header and data); 1 on success. A longer buffer is
    // accepted: only the header's data size is taken.
    int Load(const uint8_t* bytes, size_t size);
    // From the file's position to its end; a null file leaves the matrix empty.
    int Load(cFile* file);
    // A file opened through the file manager (read only) and closed again.
    int Load(const char* path);

    // The value of cell (x, y); 0 outside the grid. Reads along a row (column) of the run forms
    // resume from the run the last read ended in, so a matrix is read from one thread only.
    uint32_t GetData(int x, int y) const;
    // The value at a point of the bounds SetBounds gave; 0 outside the grid. Points up to one
    // cell below the minimum still truncate to cell 0.
    uint32_t Get(float wx, float wy) const;
    void SetBounds(float minX, float minY, float maxX, float maxY);
    int GetWidth() const { return int(m_header.width); }
    int GetHeight() const { return int(m_header.height); }
    const tRLEMatrixHeader& GetHeader() const { return m_header; }
    // Bytes the loaded data block takes (what a query may walk).
    size_t GetDataSize() const { return m_header.dataSize; }

private:
    void Free();
    uint32_t RunValue(uint32_t line, uint32_t at) const;
    uint32_t PlainValue(uint64_t cell) const;
    uint32_t ReadValue(size_t offset) const;

    tRLEMatrixHeader m_header;
    std::vector<uint8_t> m_data; // the data block and eight zero bytes
    uint32_t m_valueMask = 0;
    uint32_t m_valueByteMask = 0;
    std::vector<uint32_t> m_lineStarts; // run forms: byte offset of each row's (column's) runs
    size_t m_streamStart = 0;           // plain form: the bit stream after the lookup table
    uint32_t m_entryBits = 0;
    uint32_t m_entryMask = 0;
    bool m_hasLookup = false;
    float m_minX = 0, m_minY = 0, m_maxX = 0, m_maxY = 0;

    // Where the last run-form read ended: the line, and the start of the run holding its cell
    // with the cells before that run. Always a run start of a checked line, or no line.
    struct tRunCursor
    {
        uint32_t line = UINT32_MAX;
        size_t pos = 0;
        uint32_t before = 0;
    };
    mutable tRunCursor m_cursor;
};

// The writer. Compress takes the values (borrowed for the call) and builds every allowed form;
// Save writes the smallest. A compressor is reused: each Compress starts afresh.
class cRLEMatrixCompresor
{
public:
    cRLEMatrixCompresor() = default;
    cRLEMatrixCompresor(const cRLEMatrixCompresor&) = delete;
    cRLEMatrixCompresor& operator=(const cRLEMatrixCompresor&) = delete;
    virtual ~cRLEMatrixCompresor() = default;

    // Values row by row (x fastest), of which the low valueBits (1 .. 32) count; elementBytes
    // (1 .. 4) is the width of the source elements, checked but not otherwise needed. allowed is a set of
    // eRLECompressionTypes. Returns 1 when the compressor holds a matrix to save, 0 for arguments out of
    // range.
    int Compress(const uint32_t* values, int width, int height, int elementBytes, int valueBits, int allowed);
    // The file's bytes; with swap the header and lookup words are byte-reversed (the reader reads
    // only unswapped files). Nothing before a successful Compress.
    void Save(std::vector<uint8_t>& out, int swap) const;
    void Save(std::FILE* stream, int swap) const;
    void Save(const char* path, int swap) const;

    bool IsValid() const { return m_valid; }
    const tRLEMatrixHeader& GetHeader() const { return m_header; }

private:
    void Reset();
    std::vector<uint8_t> CreateRunData(bool columns) const;
    void CreateUncompressedPackedData(bool allowLookup);
    uint32_t Value(uint32_t x, uint32_t y) const { return m_values[size_t(y) * m_width + x] & m_mask; }

    tRLEMatrixHeader m_header;
    bool m_valid = false;
    const uint32_t* m_values = nullptr;
    uint32_t m_width = 0, m_height = 0;
    uint32_t m_valueBits = 0;
    uint32_t m_mask = 0;
    uint32_t m_lookupBits = 0;
    std::map<uint32_t, uint32_t> m_lookupIndex; // distinct value -> its place in ascending order
    std::vector<uint8_t> m_rowRuns;
    std::vector<uint8_t> m_columnRuns;
    std::vector<uint32_t> m_lookup;
    std::vector<uint8_t> m_stream;
    const std::vector<uint8_t>* m_chosenRuns = nullptr;
};
