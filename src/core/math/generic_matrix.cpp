// Heap matrices and Gaussian elimination.
#include "quorblet/generic_matrix.h"

#include "quorblet/debug_system.h"

#include <climits>
#include <cstring>
#include <utility>

namespace
{
// Keeps each matrix in one zero-filled heap buffer of floats and solves linear systems by Gaussian
// elimination. Both solvers bring A to upper triangular form in place and then substitute from the
// last row upwards, so A, and B where there is one, no longer hold their input afterwards. An
// empty matrix is a null buffer with both counts zero, and a failed allocation leaves the same
// state.
float* AllocateElements(int rows, int cols)
{
    QB_ASSERT(rows >= 0 && cols >= 0 && (cols == 0 || rows <= INT_MAX / 4 / cols));
    if (rows <= 0 || cols <= 0) return nullptr;
    const int bytes = rows * cols * static_cast<int>(sizeof(float));
    auto* elements = static_cast<float*>(cDebugSystem::SafeMalloc(bytes));
    if (elements) std::memset(elements, 0, static_cast<size_t>(bytes));
    return elements;
}
} // namespace

// The counts are taken from m_pElements, so that member has to be initialised before them.
cGenericMatrix::cGenericMatrix(int rows, int cols)
    : m_pElements(AllocateElements(rows, cols)), m_nRows(m_pElements ? rows : 0),
      m_nCols(m_pElements ? cols : 0)
{
}

cGenericMatrix::cGenericMatrix(const cGenericMatrix& other) : cGenericMatrix(other.m_nRows, other.m_nCols)
{
    if (m_pElements)
        std::memcpy(m_pElements, other.m_pElements, sizeof(float) * static_cast<size_t>(m_nRows * m_nCols));
}

cGenericMatrix::cGenericMatrix(cGenericMatrix&& other) noexcept
    : m_pElements(std::exchange(other.m_pElements, nullptr)), m_nRows(std::exchange(other.m_nRows, 0)),
      m_nCols(std::exchange(other.m_nCols, 0))
{
}

cGenericMatrix& cGenericMatrix::operator=(const cGenericMatrix& other)
{
    // The copy is complete before the old buffer is released; the temporary then hands its buffer
    // over by move.
    if (this != &other) *this = cGenericMatrix(other);
    return *this;
}

cGenericMatrix& cGenericMatrix::operator=(cGenericMatrix&& other) noexcept
{
    if (this != &other)
    {
        Release();
        m_pElements = std::exchange(other.m_pElements, nullptr);
        m_nRows = std::exchange(other.m_nRows, 0);
        m_nCols = std::exchange(other.m_nCols, 0);
    }
    return *this;
}

cGenericMatrix::~cGenericMatrix()
{
    Release();
}

void cGenericMatrix::Release()
{
    if (m_pElements) cDebugSystem::SafeFree(m_pElements);
    m_pElements = nullptr;
    m_nRows = m_nCols = 0;
}

void cGenericMatrix::Eliminate(cGenericMatrix& A, cGenericMatrix* B)
{
    const int n = A.m_nRows;
    const int m = A.m_nCols;
    // With fewer columns than rows, pivot[r] would lie past the end of the row for the last rows.
    if (m < n) return;
    for (int r = 0; r < n; ++r)
    {
        float* pivot = A[r];
        for (int r2 = r + 1; r2 < n; ++r2)
        {
            float* row = A[r2];
            if (pivot[r] == 0.0f || row[r] == 0.0f) continue;
            // The pivot row itself is scaled, then added. With pivot (2, 1 | 5) and row (4, 3 |
            // 11), f is -2: the pivot row becomes (-4, -2 | -10) and the row (0, 1 | 1). Scaling a
            // whole equation, B included, leaves the solution unchanged.
            const float f = -row[r] / pivot[r];
            for (int j = 0; j < m; ++j)
            {
                pivot[j] *= f;
                row[j] += pivot[j];
            }
            if (B)
            {
                (*B)[r][0] *= f;
                (*B)[r2][0] += (*B)[r][0];
            }
        }
    }
}

void cGenericMatrix::Triangularize(cGenericMatrix& A)
{
    Eliminate(A, nullptr);
}

void cGenericMatrix::TriangularizeWithB(cGenericMatrix& A, cGenericMatrix& B)
{
    if (B.m_nRows < A.m_nRows || B.m_nCols < 1) return;
    Eliminate(A, &B);
}

void cGenericMatrix::SolveSistem(cGenericMatrix& A, cGenericMatrix& X)
{
    const int n = A.m_nRows;
    const int m = A.m_nCols;
    if (!IsRowOf(X, n) || (m != n && m != n + 1)) return;
    Triangularize(A);
    for (int i = n - 1; i >= 0; --i)
    {
        // With n + 1 columns the last one is the right-hand side. The example in Eliminate gives
        // X[1] = 1 / 1 = 1, then X[0] = (-10 + 2 * 1) / -4 = 2.
        float sum = A[i][m - 1];
        for (int k = i + 1; k <= m - 2; ++k)
            sum -= A[i][k] * X[0][k];
        X[0][i] = sum / A[i][i];
    }
}

void cGenericMatrix::SolveSistem(cGenericMatrix& A, cGenericMatrix& B, cGenericMatrix& X)
{
    const int n = A.m_nRows;
    if (!IsRowOf(X, n) || A.m_nCols < n || B.m_nRows < n || B.m_nCols < 1) return;
    TriangularizeWithB(A, B);
    for (int i = n - 1; i >= 0; --i)
    {
        float sum = B[i][0];
        for (int k = i + 1; k < n; ++k)
            sum -= A[i][k] * X[0][k];
        X[0][i] = sum / A[i][i];
    }
}
