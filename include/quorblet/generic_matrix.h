// cGenericMatrix: a rows x cols float matrix on the tracked heap, zero-filled at construction,
// with Gaussian elimination for small linear systems. The elimination has no pivot search: a
// zero on the diagonal after elimination divides by zero. Copies own their elements.
// cSquareMatrix: the n x n form.
#pragma once

class cGenericMatrix
{
public:
    cGenericMatrix(int rows, int cols);
    cGenericMatrix(const cGenericMatrix& other);
    cGenericMatrix(cGenericMatrix&& other) noexcept;
    cGenericMatrix& operator=(const cGenericMatrix& other);
    cGenericMatrix& operator=(cGenericMatrix&& other) noexcept;
    virtual ~cGenericMatrix();

    int GetRows() const { return m_nRows; }
    int GetCols() const { return m_nCols; }
    // The first element of a row.
    float* operator[](int row) { return m_pElements + row * m_nCols; }
    const float* operator[](int row) const { return m_pElements + row * m_nCols; }

    // Forward elimination of A (rows n, cols m; nothing when m < n). Each step scales the pivot
    // row by f = -A[r2][r] / A[r][r] and adds it to row r2; a zero pivot or a row already zero in
    // the pivot column is skipped. The WithB form applies every step to the first column of B
    // too (nothing when B has fewer rows than A or no column).
    static void Triangularize(cGenericMatrix& A);
    static void TriangularizeWithB(cGenericMatrix& A, cGenericMatrix& B);
    // A is the augmented n x (n + 1) system, X a row of n unknowns. Nothing unless the sizes fit.
    static void SolveSistem(cGenericMatrix& A, cGenericMatrix& X);
    // A is n x n, the right-hand side is the first column of B, X a row of n unknowns. Nothing
    // unless the sizes fit.
    static void SolveSistem(cGenericMatrix& A, cGenericMatrix& B, cGenericMatrix& X);

private:
    static void Eliminate(cGenericMatrix& A, cGenericMatrix* B);
    static bool IsRowOf(const cGenericMatrix& X, int n) { return X.m_nRows >= 1 && X.m_nCols == n; }
    void Release();

    float* m_pElements;
    int m_nRows;
    int m_nCols;
};

class cSquareMatrix : public cGenericMatrix
{
public:
    explicit cSquareMatrix(int n) : cGenericMatrix(n, n) {}
    int GetSize() const { return GetCols(); }
};
