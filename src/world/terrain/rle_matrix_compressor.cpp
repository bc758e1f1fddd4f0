// Writing a run-length coded matrix: runs along rows and along columns, a plain bit stream with
// or without a lookup table, and the smallest allowed of them saved.
#include "quorblet/debug_system.h"
#include "quorblet/rle_matrix.h"

#include <bit>
#include <cstring>

namespace
{
// A run's count is stored in one byte, and 0 is taken as the mark of a literal group.
constexpr uint32_t kMaxRun = 255;

// Appends entries of up to 32 bits, least significant bit first, to a byte buffer sized up front.
class cBitWriter
{
public:
    explicit cBitWriter(size_t bytes) : m_bytes(bytes, 0) {}
    // Only sets bits and never clears them, so it depends on the buffer starting at zero. Writing
    // 5 in 3 bits at position 6 sets bit 6 of one byte and bit 0 of the next.
    void Write(uint32_t value, uint32_t bits)
    {
        for (uint32_t b = 0; b < bits; ++b, ++m_pos)
            if (value >> b & 1u) m_bytes[m_pos / 8] |= uint8_t(1u << (m_pos % 8));
    }
    // The position must be on a byte boundary. The low byte goes first on every machine.
    void WriteBytes(uint32_t value, uint32_t bytes)
    {
        for (uint32_t b = 0; b < bytes; ++b)
            m_bytes[m_pos / 8 + b] = uint8_t(value >> (8 * b));
        m_pos += 8 * uint64_t(bytes);
    }
    // Leaves bytes zero, to be filled by PutWordAt.
    void Skip(size_t bytes) { m_pos += 8 * uint64_t(bytes); }
    size_t BytePos() const { return size_t(m_pos / 8); }
    // Leaves the write position alone, so an offset can be filled in while the runs are being
    // appended.
    void PutWordAt(size_t at, uint32_t value)
    {
        for (int b = 0; b < 4; ++b)
            m_bytes[at + size_t(b)] = uint8_t(value >> (8 * b));
    }
    // Cuts the buffer to the bytes in use and moves it out, which ends the writer's use.
    std::vector<uint8_t> Take()
    {
        m_bytes.resize((m_pos + 7) / 8);
        return std::move(m_bytes);
    }

private:
    std::vector<uint8_t> m_bytes;
    uint64_t m_pos = 0;
};

uint32_t Swapped(uint32_t v, int swap)
{
    return swap ? __builtin_bswap32(v) : v;
}

// Shifting out the low byte first makes the output little-endian whatever the host; a word passed
// through Swapped with a non-zero swap comes out big-endian.
void PutWord(std::vector<uint8_t>& out, uint32_t v)
{
    for (int b = 0; b < 4; ++b)
        out.push_back(uint8_t(v >> (8 * b)));
}
} // namespace

// The vectors must be emptied because m_lookup is appended to and a non-empty m_lookup later means
// that the table form was chosen. m_chosenRuns points at one of the members and would otherwise
// refer to old runs.
void cRLEMatrixCompresor::Reset()
{
    m_header = tRLEMatrixHeader{};
    m_valid = false;
    m_values = nullptr;
    m_width = m_height = m_valueBits = m_mask = m_lookupBits = 0;
    m_lookupIndex.clear();
    m_rowRuns.clear();
    m_columnRuns.clear();
    m_lookup.clear();
    m_stream.clear();
    m_chosenRuns = nullptr;
}

// Runs along rows, or along columns (rows and cells swapped). Each line: a repeat ends a literal
// group, a change ends a run, neither grows past 255; the shorter coding of the two wins.
std::vector<uint8_t> cRLEMatrixCompresor::CreateRunData(bool columns) const
{
    const uint32_t lines = columns ? m_width : m_height;
    const uint32_t length = columns ? m_height : m_width;
    const uint32_t valueBytes = (m_valueBits + 7) / 8;
    // Line and position are swapped for columns, so one loop serves both directions.
    auto at = [&](uint32_t line, uint32_t i) { return columns ? Value(line, i) : Value(i, line); };
    // At worst a run of one per cell.
    cBitWriter out(size_t(lines) * 4 + size_t(lines) * length * (1 + valueBytes));
    out.Skip(4 * size_t(lines));
    for (uint32_t line = 0; line < lines; ++line)
    {
        // The offset counts from the start of the block, table included, as the loader expects.
        out.PutWordAt(4 * size_t(line), uint32_t(out.BytePos()));
        uint32_t x = 0;
        while (x < length)
        {
            // Here n is the length of a run starting at x and k that of a literal group. A, A, A,
            // B stops with n = 3 and k = 2 and writes a run of 3. A, B, B, B stops at the first
            // repeat with n = 1 and k = 2, so A and B form a group and the other two B a run.
            uint32_t n = 1, k = 1;
            for (uint32_t j = x + 1; j < length && n < kMaxRun && k < kMaxRun; ++j)
            {
                if (at(line, j) == at(line, j - 1))
                {
                    if (k > 1)
                    {
                        n = 1;
                        break;
                    }
                    ++n;
                }
                else
                {
                    ++k;
                    if (n > 1) break;
                }
            }
            // A lone cell has n = k = 1 and becomes a run of one, so a group always has at least 2
            // values, as CheckLine demands. From that size on, its 2 + k * valueBytes bytes are no
            // more than k runs of one would take, which keeps the buffer large enough.
            if (n < k)
            {
                out.WriteBytes(0, 1);
                out.WriteBytes(k, 1);
                for (uint32_t i = 0; i < k; ++i)
                    out.WriteBytes(at(line, x + i), valueBytes);
                x += k;
            }
            else
            {
                out.WriteBytes(n, 1);
                out.WriteBytes(at(line, x), valueBytes);
                x += n;
            }
        }
    }
    return out.Take();
}

// Every cell's value, or its index among the distinct values when a table is allowed and the
// index takes fewer bits than the value.
void cRLEMatrixCompresor::CreateUncompressedPackedData(bool allowLookup)
{
    const uint32_t distinct = uint32_t(m_lookupIndex.size());
    // The highest index is distinct - 1, so 5 values need the 3 bits of 4. A single value would
    // give 0 bits, which the loader refuses, hence at least 1.
    const uint32_t indexBits = distinct > 1 ? uint32_t(std::bit_width(distinct - 1)) : 1u;
    const uint64_t cells = uint64_t(m_width) * m_height;
    const bool lookup = allowLookup && indexBits < m_valueBits;
    const uint32_t bits = lookup ? indexBits : m_valueBits;
    // With a table the stream keeps its customary extra byte.
    const size_t bytes = lookup ? size_t(cells * bits / 8 + 1) : size_t((cells * bits + 7) / 8);
    cBitWriter out(bytes);
    for (uint32_t y = 0; y < m_height; ++y)
        for (uint32_t x = 0; x < m_width; ++x)
            out.Write(lookup ? m_lookupIndex.at(Value(x, y)) : Value(x, y), bits);
    m_stream = out.Take();
    // Take cuts the stream to the bytes written, so the extra byte has to be put back: 8 one-bit
    // indices fill 1 byte and are kept as 2.
    m_stream.resize(bytes, 0);
    if (lookup)
    {
        m_lookupBits = indexBits;
        // The map is walked in the same order in which Compress numbered it, with no insertion in
        // between, so each value lands at the position its index names.
        for (const auto& [value, index] : m_lookupIndex)
            m_lookup.push_back(value);
    }
}

// Returns 0 on bad arguments, after Reset, so a later Save writes nothing. On success Save works
// from the stored codings and no longer reads values.
int cRLEMatrixCompresor::Compress(const uint32_t* values, int width, int height, int elementBytes,
                                  int valueBits, int allowed)
{
    Reset();
    if (!values || width < 1 || height < 1 || elementBytes < 1 || elementBytes > 4 || valueBits < 1 ||
        valueBits > 32)
        return 0;
    m_values = values;
    m_width = uint32_t(width);
    m_height = uint32_t(height);
    m_valueBits = uint32_t(valueBits);
    m_mask = valueBits >= 32 ? 0xFFFFFFFFu : (1u << valueBits) - 1u;
    // Repeated values are ignored by emplace. The 0 is only a placeholder, as indices can be given
    // out once all distinct values are in.
    for (uint32_t y = 0; y < m_height; ++y)
        for (uint32_t x = 0; x < m_width; ++x)
            m_lookupIndex.emplace(Value(x, y), 0);
    uint32_t index = 0;
    for (auto& entry : m_lookupIndex)
        entry.second = index++;

    m_header.version = RLE_MATRIX_VERSION;
    m_header.width = m_width;
    m_header.height = m_height;
    m_header.valueBits = m_valueBits;
    m_header.valueBytes = (m_valueBits + 7) / 8;
    // Both run codings are built whatever allowed says; it only limits which may be chosen below.
    m_rowRuns = CreateRunData(false);
    m_columnRuns = CreateRunData(true);
    CreateUncompressedPackedData((allowed & RLE_ALLOW_LOOKUP_TABLE) != 0);

    // Runs must be strictly smaller to win. The bit stream is the fallback and needs no
    // permission, so allowed = 0 gives a plain stream.
    const bool rows = (allowed & RLE_ALLOW_ROW_RUNS) && m_rowRuns.size() < m_stream.size();
    const bool cols = (allowed & RLE_ALLOW_COLUMN_RUNS) && m_columnRuns.size() < m_stream.size();
    if (rows || cols)
    {
        // Columns win a tie between the two.
        const bool useColumns = cols && (!rows || m_columnRuns.size() <= m_rowRuns.size());
        m_chosenRuns = useColumns ? &m_columnRuns : &m_rowRuns;
        m_header.flags = useColumns ? RLE_FLAG_RUNS | RLE_FLAG_COLUMNS : RLE_FLAG_RUNS;
        m_header.dataSize = uint32_t(m_chosenRuns->size());
        // Runs store whole bytes, so the width is rounded up: 12 bits become 16. valueBytes stays
        // 2 and still agrees with it.
        m_header.valueBits = 8 * m_header.valueBytes;
        cDebugSystem::SendToLog(0,
                                useColumns ? "*** Save compressed V RLE\n" : "*** Save compressed H RLE\n");
    }
    else
    {
        // The table counts as part of the data at 4 bytes a value, and the loader finds the stream
        // right behind it.
        m_header.dataSize = uint32_t(m_stream.size() + 4 * m_lookup.size());
        if (!m_lookup.empty())
        {
            m_header.flags = RLE_FLAG_LOOKUP_TABLE;
            m_header.lookupSize = uint32_t(m_lookup.size());
            m_header.lookupBits = m_lookupBits;
        }
        cDebugSystem::SendToLog(0, m_lookup.empty() ? "*** Save uncompressed RLE\n"
                                                    : "*** Save uncompressed LUT RLE\n");
    }
    m_valid = true;
    return 1;
}

// Appends, so what out already holds is kept. The header is handled as a row of 32-bit words, so
// its fields must all be of that size.
void cRLEMatrixCompresor::Save(std::vector<uint8_t>& out, int swap) const
{
    if (!m_valid) return;
    uint32_t words[RLE_MATRIX_HEADER_BYTES / 4];
    std::memcpy(words, &m_header, sizeof words);
    for (uint32_t word : words)
        PutWord(out, Swapped(word, swap));
    if (m_chosenRuns)
    {
        out.insert(out.end(), m_chosenRuns->begin(), m_chosenRuns->end());
        return;
    }
    for (uint32_t value : m_lookup)
        PutWord(out, Swapped(value, swap));
    out.insert(out.end(), m_stream.begin(), m_stream.end());
}

// The caller keeps ownership of the stream, which stays open.
void cRLEMatrixCompresor::Save(std::FILE* stream, int swap) const
{
    if (!stream || !m_valid) return;
    std::vector<uint8_t> bytes;
    Save(bytes, swap);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

// Validity is checked before opening, because "wb" would empty an existing file even with nothing
// to write.
void cRLEMatrixCompresor::Save(const char* path, int swap) const
{
    if (!path || !m_valid) return;
    std::FILE* stream = std::fopen(path, "wb");
    if (!stream) return;
    Save(stream, swap);
    std::fclose(stream);
}
