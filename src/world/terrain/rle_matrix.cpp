// Reading a run-length coded matrix: check every header field, offset, run and lookup index
// against the data, then answer cell queries from the stored form without unpacking it.
#include "quorblet/rle_matrix.h"
#include "quorblet/debug_system.h"
#include "quorblet/file.h"
#include "quorblet/file_manager.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
// Zero bytes kept after the data block: a value or stream entry read at its end gathers a few
// bytes more than it needs.
constexpr size_t kPadding = 8;

// Masks exactly the given number of low bits, so LowBits(5) is 31. The case of 32 stands apart
// because shifting a 32-bit value by 32 is undefined.
uint32_t LowBits(uint32_t bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

// Copies through memcpy because run values and table entries can start at odd addresses. Four
// bytes are always read, in the machine's own byte order, so the caller needs that many behind p.
uint32_t ReadWord(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The constant false lets a check log and reject in one return statement; the Load functions
// return it as 0.
bool Refuse(const std::string& reason)
{
    cDebugSystem::SendToLog(0, "ERROR: damaged RLE matrix: %s\n", reason.c_str());
    return false;
}

// Here available counts the bytes behind the header, and more than dataSize is accepted. Width and
// height must fit an int because GetData takes int coordinates.
bool CheckHeader(const tRLEMatrixHeader& h, size_t available)
{
    if (h.version != RLE_MATRIX_VERSION) return Refuse("version " + std::to_string(h.version));
    if (h.width == 0 || h.height == 0 || h.width > 0x7FFFFFFFu || h.height > 0x7FFFFFFFu)
        return Refuse("size " + std::to_string(h.width) + " x " + std::to_string(h.height));
    if (h.valueBits < 1 || h.valueBits > 32) return Refuse("value bits " + std::to_string(h.valueBits));
    // Values take the fewest whole bytes that hold them: 12 bits need 2 bytes. ReadValue relies on
    // this when it masks.
    if (h.valueBytes != (h.valueBits + 7) / 8) return Refuse("value bytes " + std::to_string(h.valueBytes));
    if (h.flags != 0 && h.flags != RLE_FLAG_RUNS && h.flags != (RLE_FLAG_RUNS | RLE_FLAG_COLUMNS) &&
        h.flags != RLE_FLAG_LOOKUP_TABLE)
        return Refuse("flags " + std::to_string(h.flags));
    if (h.dataSize > available) return Refuse("data size " + std::to_string(h.dataSize));
    return true;
}

// One row's (column's) runs from offset: every run inside the data, counts covering exactly
// length cells.
bool CheckLine(const uint8_t* data, size_t size, size_t at, uint64_t length, uint32_t valueBytes)
{
    // A count byte of 1 to 255 is followed by one value repeated that often. A count byte of 0
    // opens a literal group: a second byte k, at least 2, then k separate values. With 2-byte
    // values a group of 3 therefore takes 2 + 3 * 2 = 8 bytes.
    uint64_t cells = 0;
    while (cells < length)
    {
        if (at >= size) return false;
        const uint32_t n = data[at];
        size_t bytes = 1 + valueBytes;
        uint64_t count = n;
        if (n == 0)
        {
            if (at + 1 >= size) return false;
            count = data[at + 1];
            if (count < 2) return false;
            bytes = 2 + count * valueBytes;
        }
        // Subtracting cannot wrap, since at was checked to be below size, whereas at + bytes
        // could.
        if (bytes > size - at) return false;
        at += bytes;
        cells += count;
    }
    // A last run reaching past the line's end also fails here, so RunValue meets its cell before
    // leaving the line.
    return cells == length;
}
} // namespace

// With width and height at 0, GetData then answers 0 for every cell. The cursor has to go too, as
// it holds a byte position in the old data. The bounds from SetBounds stay.
void cRLEMatrixData::Free()
{
    m_header = tRLEMatrixHeader{};
    m_data.clear();
    m_lineStarts.clear();
    m_valueMask = m_valueByteMask = m_entryBits = m_entryMask = 0;
    m_streamStart = 0;
    m_hasLookup = false;
    m_cursor = tRunCursor{};
}

// Frees first, so a refused load leaves an empty matrix and not the previous one. Offsets, runs
// and sizes are checked on the caller's bytes before any member is set; the data is then copied,
// so the caller's buffer is not needed afterwards.
int cRLEMatrixData::Load(const uint8_t* bytes, size_t size)
{
    Free();
    if (!bytes || size < RLE_MATRIX_HEADER_BYTES) return Refuse("header cut short");
    tRLEMatrixHeader h;
    std::memcpy(&h, bytes, RLE_MATRIX_HEADER_BYTES);
    if (!CheckHeader(h, size - RLE_MATRIX_HEADER_BYTES)) return 0;
    const uint8_t* data = bytes + RLE_MATRIX_HEADER_BYTES;
    const size_t dataSize = h.dataSize;
    const uint64_t cells = uint64_t(h.width) * h.height;
    std::vector<uint32_t> starts;
    size_t streamStart = 0;
    uint32_t entryBits = h.valueBits;
    if (h.flags & RLE_FLAG_RUNS)
    {
        const bool columns = (h.flags & RLE_FLAG_COLUMNS) != 0;
        const uint32_t lines = columns ? h.width : h.height;
        const uint64_t length = columns ? h.height : h.width;
        // The table holds one 4-byte offset per line and must fit before ReadWord touches it.
        if (uint64_t(lines) * 4 > dataSize) return Refuse("offset table of " + std::to_string(lines));
        starts.resize(lines);
        for (uint32_t i = 0; i < lines; ++i)
        {
            // Offsets count from the start of the data block, table included, which is why
            // RunValue can use them directly as positions in m_data.
            starts[i] = ReadWord(data + 4 * size_t(i));
            if (!CheckLine(data, dataSize, starts[i], length, h.valueBytes))
                return Refuse("runs of line " + std::to_string(i));
        }
    }
    else
    {
        const bool lookup = (h.flags & RLE_FLAG_LOOKUP_TABLE) != 0;
        // The flag and a non-empty table must come together; either one without the other is
        // refused.
        if (lookup != (h.lookupSize != 0)) return Refuse("lookup size " + std::to_string(h.lookupSize));
        if (lookup)
        {
            if (h.lookupBits < 1 || h.lookupBits > 32)
                return Refuse("lookup index bits " + std::to_string(h.lookupBits));
            entryBits = h.lookupBits;
        }
        streamStart = size_t(h.lookupSize) * 4;
        if (uint64_t(h.lookupSize) * 4 > dataSize)
            return Refuse("lookup table of " + std::to_string(h.lookupSize));
        // Every entry takes at least a bit, which bounds the product below.
        if (cells > uint64_t(dataSize) * 8 || (cells * entryBits + 7) / 8 > dataSize - streamStart)
            return Refuse("bit stream cut short");
    }

    // From here on the members are filled; only the lookup index check below can still fail, and
    // it calls Free to undo this.
    m_header = h;
    m_data.assign(data, data + dataSize);
    m_data.resize(dataSize + kPadding, 0);
    m_lineStarts = std::move(starts);
    m_valueMask = LowBits(h.valueBits);
    m_valueByteMask = LowBits(8 * h.valueBytes);
    m_streamStart = streamStart;
    m_entryBits = entryBits;
    m_entryMask = LowBits(entryBits);
    m_hasLookup = (h.flags & RLE_FLAG_LOOKUP_TABLE) != 0;
    if (m_hasLookup)
        for (uint64_t cell = 0; cell < cells; ++cell)
        {
            // An entry of up to 32 bits can start at bit 7 of a byte and so span 39 bits, hence
            // the 8-byte gather. This loop runs on m_data and not on the input because it needs
            // the zero padding at the end.
            const uint64_t bit = cell * m_entryBits;
            uint64_t gathered;
            std::memcpy(&gathered, m_data.data() + m_streamStart + bit / 8, 8);
            if (((gathered >> (bit % 8)) & m_entryMask) >= h.lookupSize)
            {
                Free();
                return Refuse("lookup index past the table at cell " + std::to_string(cell));
            }
        }
    return 1;
}

// Reads from the file's current position. The header is checked against the bytes left before the
// buffer is sized, so a wrong dataSize cannot ask for more memory than the file could fill. Only
// dataSize bytes are read after the header.
int cRLEMatrixData::Load(cFile* file)
{
    Free();
    if (!file) return 0;
    const int64_t left = file->GetSize() - file->GetPos();
    if (left < int64_t(RLE_MATRIX_HEADER_BYTES)) return Refuse("header cut short");
    uint8_t head[RLE_MATRIX_HEADER_BYTES];
    if (file->Read(head, sizeof head) != int64_t(sizeof head)) return Refuse("header unreadable");
    tRLEMatrixHeader h;
    std::memcpy(&h, head, sizeof head);
    if (!CheckHeader(h, size_t(left) - sizeof head)) return 0;
    std::vector<uint8_t> whole(head, head + sizeof head);
    whole.resize(sizeof head + h.dataSize);
    if (file->Read(whole.data() + sizeof head, h.dataSize) != int64_t(h.dataSize))
        return Refuse("data unreadable");
    return Load(whole.data(), whole.size());
}

// The file is closed whether or not the load succeeded, since this overload opened it.
int cRLEMatrixData::Load(const char* path)
{
    Free();
    if (!fileManager || !path) return 0;
    cFile* file = fileManager->Open(path, 257);
    if (!file) return 0;
    const int loaded = Load(file);
    fileManager->Close(file);
    return loaded;
}

// Four bytes are read whatever the value's width, and the masks drop those that belong to the next
// run.
uint32_t cRLEMatrixData::ReadValue(size_t offset) const
{
    return ReadWord(m_data.data() + offset) & m_valueByteMask & m_valueMask;
}

// Walks a line's runs to the cell at along it, from the last read's run when that lies on the
// same line at or before the cell; the runs were checked when loaded, so any run start of the line
// leads to the cell.
uint32_t cRLEMatrixData::RunValue(uint32_t line, uint32_t at) const
{
    // With 1-byte values and the bytes 3, A, 0, 2, B, C, cell 4 is found so: the run of 3 ends
    // before it, leaving sum 3 and pos 2; the group there covers cells 3 and 4, and the value lies
    // at 2 + 2 + 1 = 5, which is C.
    const uint8_t* data = m_data.data();
    const uint32_t valueBytes = m_header.valueBytes;
    // An earlier cell on the line can't be reached from the cursor, as runs can only be walked
    // forwards, so the walk restarts at the line's offset.
    const bool resume = line == m_cursor.line && at >= m_cursor.before;
    size_t pos = resume ? m_cursor.pos : m_lineStarts[line];
    uint32_t sum = resume ? m_cursor.before : 0;
    for (;;)
    {
        const uint32_t n = data[pos];
        if (n != 0)
        {
            if (at < sum + n)
            {
                // The cursor keeps the start of the run, not the cell, so another read inside the
                // same run also resumes. Even this const read changes it.
                m_cursor = {line, pos, sum};
                return ReadValue(pos + 1);
            }
            sum += n;
            pos += 1 + valueBytes;
        }
        else
        {
            const uint32_t k = data[pos + 1];
            if (at < sum + k)
            {
                m_cursor = {line, pos, sum};
                return ReadValue(pos + 2 + size_t(at - sum) * valueBytes);
            }
            sum += k;
            pos += 2 + size_t(k) * valueBytes;
        }
    }
}

// With 3-bit entries cell 5 starts at bit 15, which is byte 1 shifted by 7. The entry is the value
// itself or, with a table, the position of a 4-byte word at the start of m_data; Load has checked
// that each index lies inside the table.
uint32_t cRLEMatrixData::PlainValue(uint64_t cell) const
{
    const uint64_t bit = cell * m_entryBits;
    uint64_t gathered;
    std::memcpy(&gathered, m_data.data() + m_streamStart + bit / 8, 8);
    const uint32_t entry = uint32_t(gathered >> (bit % 8)) & m_entryMask;
    return m_hasLookup ? ReadWord(m_data.data() + 4 * size_t(entry)) : entry;
}

// Outside the matrix the answer is 0, the same as for a stored 0. In column form x picks the line
// and y the cell along it, so stepping y there, or x in row form, lets RunValue resume from its
// cursor.
uint32_t cRLEMatrixData::GetData(int x, int y) const
{
    if (x < 0 || y < 0 || uint32_t(x) >= m_header.width || uint32_t(y) >= m_header.height) return 0;
    if (!(m_header.flags & RLE_FLAG_RUNS)) return PlainValue(uint64_t(y) * m_header.width + uint32_t(x));
    if (m_header.flags & RLE_FLAG_COLUMNS) return RunValue(uint32_t(x), uint32_t(y));
    return RunValue(uint32_t(y), uint32_t(x));
}

// With bounds 0 to 10 over 5 cells, 7 gives 3.5 and so cell 3. The cast rounds towards zero, so a
// point less than one cell below the lower bound still reads cell 0.
uint32_t cRLEMatrixData::Get(float wx, float wy) const
{
    const float cx = (wx - m_minX) / ((m_maxX - m_minX) / float(m_header.width));
    const float cy = (wy - m_minY) / ((m_maxY - m_minY) / float(m_header.height));
    // Compared as floats first: a point far off (or a zero-sized bound) never reaches the cast.
    if (!(cx > -1.0f && cx < float(m_header.width) && cy > -1.0f && cy < float(m_header.height))) return 0;
    return GetData(int(cx), int(cy));
}

// The bounds are the outer edges of the whole matrix, not cell centres. Load and Free leave them
// alone, so they can be set before or after loading.
void cRLEMatrixData::SetBounds(float minX, float minY, float maxX, float maxY)
{
    m_minX = minX;
    m_minY = minY;
    m_maxX = maxX;
    m_maxY = maxY;
}
