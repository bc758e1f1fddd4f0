// Fuzzes the run-length coded matrix reader: an accepted matrix is queried over its corners, a
// band of cells and points around its bounds.
#include "quorblet/rle_matrix.h"
#include "support/fuzz_seeds.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
std::string Seed(int allowed, int valueBits, int variant)
{
    std::vector<uint32_t> values(24 * 17);
    // Variant 0 changes the value every 3 cells: cells 0 to 2 hold 0, cells 3 to 5 hold
    // 2654435761. Variant 1 changes it every 43 cells, longer than a row of 24, so its runs
    // continue across rows.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = uint32_t((i / size_t(3 + variant * 40)) * 2654435761u);
    cRLEMatrixCompresor writer;
    writer.Compress(values.data(), 24, 17, 4, valueBits, allowed);
    std::vector<uint8_t> bytes;
    writer.Save(bytes, 0);
    return test::SeedOf(bytes);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    test::WriteFuzzSeeds({Seed(0, 7, 0), Seed(RLE_ALLOW_LOOKUP_TABLE, 20, 0), Seed(RLE_ALLOW_ROW_RUNS, 8, 1),
                          Seed(RLE_ALLOW_COLUMN_RUNS, 16, 1), Seed(RLE_ALLOW_ROW_RUNS, 24, 1),
                          Seed(RLE_ALLOW_ALL, 32, 1)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cRLEMatrixData m;
    if (!m.Load(data, size)) return 0;
    const int w = m.GetWidth(), h = m.GetHeight();
    uint32_t sum = 0;
    // Starts at -1 and goes on to 64 whatever the size, so small matrices are also asked for cells
    // outside them on both sides.
    for (int i = -1; i <= 64; ++i)
    {
        sum += m.GetData(i, i) + m.GetData(w - 1 - i, h - 1 - i) + m.GetData(i, h - 1) + m.GetData(w - 1, i);
        // Scattered cells inside the matrix. The unsigned product wraps, and the remainder needs a
        // width and height above zero.
        sum +=
            m.GetData(int(uint32_t(i) * 2654435761u % uint32_t(w)), int(uint32_t(i) * 40503u % uint32_t(h)));
    }
    m.SetBounds(-10.0f, -10.0f, 10.0f, 30.0f);
    // Starts below the lower bound of -10 and runs past the upper ones of 10 and 30, so points
    // fall inside and outside.
    for (float t = -12.0f; t <= 32.0f; t += 0.7f)
        sum += m.Get(t, t) + m.Get(-t, t);
    // The volatile copy keeps the compiler from dropping the lookups as unused.
    volatile uint32_t sink = sum;
    (void)sink;
    return 0;
}
