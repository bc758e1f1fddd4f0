/*
 * Checks a matrix whose size is chosen at run time, and the linear solver built on it. The first
 * tests cover zeroed storage, deep copies, moves and heap use. The solver tests pass a system
 * either as one augmented matrix or with a separate right-hand side, and read the solution from
 * row 0 of x. Sizes that do not fit must leave the operands as they were.
 */
#include "quorblet/debug_system.h"
#include "quorblet/generic_matrix.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace
{
// Fills row by row: in a 2 x 3 matrix value number 4, counting from 0, goes to [1][1]. There must
// be no more values than rows * cols.
cGenericMatrix MatrixOf(int rows, int cols, std::initializer_list<float> values)
{
    cGenericMatrix m(rows, cols);
    int i = 0;
    for (float v : values)
    {
        m[i / cols][i % cols] = v;
        ++i;
    }
    return m;
}

std::vector<float> Elements(const cGenericMatrix& m)
{
    std::vector<float> out;
    for (int r = 0; r < m.GetRows(); ++r)
        for (int c = 0; c < m.GetCols(); ++c)
            out.push_back(m[r][c]);
    return out;
}

TEST(GenericMatrix, StartsZeroedAndCopiesOwnTheirElements)
{
    cSquareMatrix square(3);
    EXPECT_EQ(square.GetSize(), 3);
    EXPECT_EQ(square.GetRows(), 3);
    EXPECT_EQ(Elements(square), std::vector<float>(9, 0.0f));

    cGenericMatrix a = MatrixOf(2, 3, {1, 2, 3, 4, 5, 6});
    cGenericMatrix copy(a);
    copy[1][2] = 60;
    EXPECT_EQ(a[1][2], 6.0f);
    cGenericMatrix assigned(1, 1);
    assigned = a;
    a[0][0] = 10;
    EXPECT_EQ(Elements(assigned), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(assigned.GetCols(), 3);

    cGenericMatrix moved(std::move(copy));
    // The elements go over to the new matrix, and the source is left with zero rows.
    EXPECT_EQ(moved[1][2], 60.0f);
    EXPECT_EQ(copy.GetRows(), 0);
}

TEST(GenericMatrix, ElementsComeFromTheTrackedHeap)
{
    cDebugSystem::m_bInited = 1;
    const int mallocs = cDebugSystem::m_nMallocCount, frees = cDebugSystem::m_nFreeCount;
    {
        // The inner scope makes both destructors run before the counters are read. Each matrix
        // takes one block whatever its size, hence two allocations and two frees.
        cGenericMatrix m(4, 5);
        cGenericMatrix copy(m);
    }
    // The differences are stored before m_bInited goes back to 0 and before the checks run.
    const int madeNow = cDebugSystem::m_nMallocCount - mallocs, freedNow = cDebugSystem::m_nFreeCount - frees;
    cDebugSystem::m_bInited = 0;
    EXPECT_EQ(madeNow, 2);
    EXPECT_EQ(freedNow, 2);
}

TEST(GenericMatrix, SolvesAugmentedSystems)
{
    struct Case
    {
        std::vector<float> rows;
        std::vector<float> solution;
    };
    // Twelve numbers make three rows of three coefficients and a right-hand side. In the first row
    // 2*2 + 3 - (-1) = 8.
    const Case cases[] = {
        {{2, 1, -1, 8, -3, -1, 2, -11, -2, 1, 2, -3}, {2, 3, -1}},
        // A row already zero in the pivot column is left alone.
        {{2, 1, -1, 8, 0, -1, 2, -11, -2, 1, 2, -3}, {0.2f, 4.2f, -3.4f}},
    };
    for (const Case& c : cases)
    {
        cGenericMatrix a(3, 4);
        for (int i = 0; i < 12; ++i)
            a[i / 4][i % 4] = c.rows[i];
        cGenericMatrix x(1, 3);
        cGenericMatrix::SolveSistem(a, x);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(x[0][i], c.solution[i], 1e-5f) << i;
        // The solver eliminates inside a itself, so the caller's matrix is upper triangular
        // afterwards.
        for (int r = 1; r < 3; ++r) // triangular now
            for (int col = 0; col < r; ++col)
                EXPECT_NEAR(a[r][col], 0.0f, 1e-6f);
    }
}

TEST(GenericMatrix, SolvesWithASeparateRightHandSide)
{
    cGenericMatrix a = MatrixOf(3, 3, {2, 1, -1, -3, -1, 2, -2, 1, 2});
    // Column 0 holds the right-hand side; the 100s in column 1 would spoil the result if they were
    // read.
    cGenericMatrix b = MatrixOf(3, 2, {8, 100, -11, 100, -3, 100});
    cGenericMatrix x(1, 3);
    cGenericMatrix::SolveSistem(a, b, x);
    EXPECT_NEAR(x[0][0], 2.0f, 1e-5f);
    EXPECT_NEAR(x[0][1], 3.0f, 1e-5f);
    EXPECT_NEAR(x[0][2], -1.0f, 1e-5f);
    EXPECT_EQ(b[2][1], 100.0f); // only the first column takes part
}

TEST(GenericMatrix, MismatchedSizesChangeNothing)
{
    const std::vector<float> system = {2, 1, -1, 8, -3, -1, 2, -11, -2, 1, 2, -3};
    struct Case
    {
        int xRows, xCols;
    };
    // Three unknowns need one row of exactly three: these are too short, too long and without a
    // row.
    for (const Case& c : {Case{1, 2}, Case{1, 4}, Case{0, 3}})
    {
        cGenericMatrix a = MatrixOf(3, 4, {2, 1, -1, 8, -3, -1, 2, -11, -2, 1, 2, -3});
        cGenericMatrix x(c.xRows, c.xCols);
        cGenericMatrix::SolveSistem(a, x);
        EXPECT_EQ(Elements(a), system);
        // New matrices start at zero, so all zeros means that nothing was written.
        EXPECT_EQ(Elements(x), std::vector<float>(x.GetRows() * x.GetCols(), 0.0f));
    }

    // More unknowns than the row of X can hold, a right-hand side too short, a wide system.
    cGenericMatrix wide = MatrixOf(2, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    cGenericMatrix x2(1, 2);
    cGenericMatrix::SolveSistem(wide, x2);
    EXPECT_EQ(Elements(x2), std::vector<float>(2, 0.0f));
    cGenericMatrix a = MatrixOf(3, 3, {2, 1, -1, -3, -1, 2, -2, 1, 2});
    cGenericMatrix shortB(2, 1), x3(1, 3);
    cGenericMatrix::SolveSistem(a, shortB, x3);
    EXPECT_EQ(Elements(x3), std::vector<float>(3, 0.0f));
    // The old value below the diagonal shows that the size check comes before any elimination.
    EXPECT_EQ(a[1][0], -3.0f);

    cGenericMatrix tall = MatrixOf(3, 2, {1, 2, 3, 4, 5, 6});
    cGenericMatrix::Triangularize(tall); // fewer columns than rows: nothing
    EXPECT_EQ(Elements(tall), (std::vector<float>{1, 2, 3, 4, 5, 6}));
}
} // namespace
