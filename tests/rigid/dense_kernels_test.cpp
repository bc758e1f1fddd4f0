// The dense kernels against straightforward references on random symmetric positive definite
// matrices and random Jacobian rows.
#include "rigid/rigid_fixtures.h"

#include "quorblet/phys_dense.h"

#include <limits>
#include <vector>

namespace
{
using namespace PHYSICS;
using rigid_test::cDice;

// A random SPD matrix B B^T + n I, stored with the padded stride, and a right-hand side.
struct tSystem
{
    // n is the order of the matrix and s the padded distance between rows, so element (i, j) lies
    // at i * s + j.
    int n, s;
    std::vector<float> A, b;

    // Adding n to the diagonal keeps the eigenvalues at about n or above, so elimination without
    // pivoting meets no tiny pivots. Sums are formed in double and rounded once when stored.
    tSystem(cDice& dice, int size) : n(size), s(PadRows(size)), A(size * PadRows(size), 0.0f), b(size)
    {
        std::vector<float> B(n * n);
        for (float& v : B)
            v = dice.Uniform(-1, 1);
        for (int i = 0; i < n; ++i)
        {
            for (int j = 0; j < n; ++j)
            {
                double sum = i == j ? n : 0.0;
                for (int k = 0; k < n; ++k)
                    sum += double(B[i * n + k]) * B[j * n + k];
                A[i * s + j] = float(sum);
            }
            b[i] = dice.Uniform(-2, 2);
        }
    }

    float At(int i, int j) const { return A[i * s + j]; }
};

// Gaussian elimination in double precision on the rows and columns listed.
std::vector<double> Reference(const tSystem& sys, const std::vector<int>& keep)
{
    const int n = int(keep.size());
    // Each row holds n coefficients and the right-hand side in one extra column, hence the stride
    // of n + 1.
    std::vector<double> M(n * (n + 1));
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < n; ++j)
            M[i * (n + 1) + j] = sys.At(keep[i], keep[j]);
        M[i * (n + 1) + n] = sys.b[keep[i]];
    }
    // Rows are never exchanged, which is acceptable because the matrices passed in are positive
    // definite and so have positive pivots. The inner loop runs up to and including column n, so
    // the right-hand side is reduced together with the matrix.
    for (int c = 0; c < n; ++c)
        for (int r = c + 1; r < n; ++r)
        {
            const double f = M[r * (n + 1) + c] / M[c * (n + 1) + c];
            for (int k = c; k <= n; ++k)
                M[r * (n + 1) + k] -= f * M[c * (n + 1) + k];
        }
    std::vector<double> x(n);
    // Back substitution runs from the last row upwards, since x[r] needs every later unknown to be
    // solved already.
    for (int r = n - 1; r >= 0; --r)
    {
        double sum = M[r * (n + 1) + n];
        for (int k = r + 1; k < n; ++k)
            sum -= M[r * (n + 1) + k] * x[k];
        x[r] = sum / M[r * (n + 1) + r];
    }
    return x;
}

// The list 0 to n - 1, used as it is to keep the full system or as the start for a permutation or
// a deletion.
std::vector<int> AllRows(int n)
{
    std::vector<int> rows(n);
    for (int i = 0; i < n; ++i)
        rows[i] = i;
    return rows;
}

TEST(RigidDense, FactorAndSolveMatchTheReference)
{
    cDice dice(101);
    for (int n : {1, 2, 3, 5, 6, 9, 17, 40})
    {
        SCOPED_TRACE(n);
        tSystem sys(dice, n);
        // Both kernels work in place: L starts as a copy of A and is overwritten with the factors,
        // and x starts as the right-hand side and ends as the solution. The originals in sys stay
        // intact for the reference.
        std::vector<float> L = sys.A, d(n), x = sys.b;
        LdltFactor(L.data(), d.data(), n, sys.s);
        LdltSolve(L.data(), d.data(), x.data(), n, sys.s);
        const std::vector<double> expected = Reference(sys, AllRows(n));
        // The tolerance is absolute for values near zero and relative for large ones: 2e-5 at 0,
        // and 2.2e-4 at 10.
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(x[i], expected[i], 2e-5 * (1 + std::fabs(expected[i])));
    }
}

TEST(RigidDense, DeletingARowFromTheFactorsEqualsFactoringTheReducedMatrix)
{
    cDice dice(102);
    for (int n : {2, 4, 6, 11})
    {
        // Deletes at the first, second, middle and last positions. For n = 2 the last three
        // coincide.
        for (int r : {0, 1, n / 2, n - 1})
        {
            SCOPED_TRACE(testing::Message() << n << " " << r);
            tSystem sys(dice, n);
            // The factors are of A permuted by p; deleting position r drops input row p[r].
            std::vector<int> p = AllRows(n);
            // A Fisher-Yates shuffle: the cast truncates to an index from 0 to i, so i = 3 draws
            // up to 3.999 and gives at most 3. The shuffled order makes a mix-up between factor
            // positions and input rows visible.
            for (int i = n - 1; i > 0; --i)
                std::swap(p[i], p[int(dice.Uniform(0, float(i) + 0.999f))]);
            std::vector<float> L(n * sys.s), d(n);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    L[i * sys.s + j] = sys.At(p[i], p[j]);
            LdltFactor(L.data(), d.data(), n, sys.s);
            // The kernel gets pointers to the unpermuted rows together with p, so it has to look
            // up the original entries through p.
            std::vector<const float*> rows(n);
            for (int i = 0; i < n; ++i)
                rows[i] = sys.A.data() + i * sys.s;
            LdltDeleteRowCol(rows.data(), p.data(), L.data(), d.data(), n, r, sys.s);

            // The copy is made after the call, so the test relies on p still holding the full
            // permutation at this point.
            std::vector<int> keep = p;
            keep.erase(keep.begin() + r);
            std::vector<float> x(n - 1);
            // The right-hand side is gathered in the order of the factors, and Reference receives
            // the same list, so unknown i means the same input row on both sides.
            for (int i = 0; i < n - 1; ++i)
                x[i] = sys.b[keep[i]];
            LdltSolve(L.data(), d.data(), x.data(), n - 1, sys.s);
            const std::vector<double> expected = Reference(sys, keep);
            for (int i = 0; i < n - 1; ++i)
                EXPECT_NEAR(x[i], expected[i], 5e-5 * (1 + std::fabs(expected[i])));
        }
    }
}

// The update leaves row and column 0 of the factors alone: what it yields is the trailing factors,
// those of the Schur complement of A + T with respect to its first entry.
TEST(RigidDense, TopLeftUpdateFactorsTheUpdatedTrailingBlock)
{
    // The update is small against a diagonal of at least about 7, so the changed matrix stays
    // positive definite and can still be factored.
    cDice dice(103);
    const int n = 7;
    tSystem sys(dice, n);
    std::vector<float> a(n);
    for (float& v : a)
        v = dice.Uniform(-0.3f, 0.3f);
    std::vector<float> L = sys.A, d(n);
    LdltFactor(L.data(), d.data(), n, sys.s);
    LdltTopLeftUpdate(L.data(), d.data(), a.data(), n, sys.s);

    // The changed matrix A + T: a is added along row 0 and down column 0, and the shared corner
    // receives a[0] only once.
    auto M = [&](int i, int j)
    {
        double v = sys.At(i, j);
        if (i == 0) v += a[j];
        if (j == 0 && i != 0) v += a[i];
        return v;
    };
    // The copy supplies the storage and the right-hand side. Its row and column 0 keep old values,
    // which do no harm because the trailing list never selects them.
    tSystem schur = sys;
    for (int i = 1; i < n; ++i)
        for (int j = 1; j < n; ++j)
            schur.A[i * sys.s + j] = float(M(i, j) - M(i, 0) * M(0, j) / M(0, 0));
    std::vector<int> trailing = AllRows(n);
    trailing.erase(trailing.begin());
    const std::vector<double> expected = Reference(schur, trailing);
    std::vector<float> x(sys.b.begin() + 1, sys.b.end());
    // Advancing by one row and one column makes element (1, 1) the start of the factors; the
    // stride stays that of the full matrix.
    LdltSolve(L.data() + sys.s + 1, d.data() + 1, x.data(), n - 1, sys.s);
    for (int i = 0; i < n - 1; ++i)
        EXPECT_NEAR(x[i], expected[i], 5e-5 * (1 + std::fabs(expected[i])));
}

TEST(RigidDense, MatrixRowAndColumnDeletion)
{
    const int n = 5, s = PadRows(n);
    std::vector<float> A(n * s);
    // Each entry spells out its own origin, for example 23 for row 2 and column 3, so a misplaced
    // element is easy to recognise.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            A[i * s + j] = float(10 * i + j);
    std::vector<float> copy = A;
    // Dropping the last row and column needs no movement, so the whole array, padding included,
    // has to remain unchanged.
    MatDeleteRowCol(A.data(), n, s, n - 1);
    EXPECT_EQ(A, copy);
    // Deleting index 1 closes the gap in both directions: element (1, 1) now holds 22, which came
    // from row 2 and column 2.
    MatDeleteRowCol(A.data(), n, s, 1);
    const int kept[] = {0, 2, 3, 4};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(A[i * s + j], float(10 * kept[i] + kept[j]));
    const float a[] = {1, 2, 3}, b[] = {4, 5, 6};
    // 4 + 10 + 18 = 32, and a length of zero yields an empty sum of 0.
    EXPECT_EQ(MatDot(a, b, 3), 32.0f);
    EXPECT_EQ(MatDot(a, b, 0), 0.0f);
}

// A Jacobian row is eight floats: three linear, one unused, three angular, one unused. The unused
// slots hold NaN, so a kernel that let one into a sum would return NaN and fail the comparison.
TEST(RigidDense, JacobianProductsIgnoreTheUnusedSlots)
{
    cDice dice(104);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int p = 5, r = 3, s = PadRows(p);
    std::vector<float> B(8 * p), C(8 * r), J(8 * p), v(8), lambda(p);
    for (std::vector<float>* m : {&B, &C, &J, &v})
        for (size_t i = 0; i < m->size(); ++i)
            (*m)[i] = (i % 4 == 3) ? nan : dice.Uniform(-1, 1);
    for (float& l : lambda)
        l = dice.Uniform(-1, 1);
    auto dot = [](const float* a, const float* b)
    { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[4] * b[4] + a[5] * b[5] + a[6] * b[6]; };

    // The output starts at 1, not 0, so the first call must overwrite it. The second call adds the
    // same product again, which gives the factor of 2 in the comparison.
    std::vector<float> out(p * s, 1.0f);
    JacobianProduct(out.data(), B.data(), C.data(), p, r, s);
    JacobianProductAdd(out.data(), B.data(), C.data(), p, r, s);
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < r; ++j)
            EXPECT_NEAR(out[i * s + j], 2 * dot(&B[8 * i], &C[8 * j]), 1e-5f);

    // Starting from 1 shows that this kernel adds to what is already in its output.
    std::vector<float> tv(p, 1.0f);
    JacobianTimesVectorAdd(tv.data(), J.data(), v.data(), p);
    for (int i = 0; i < p; ++i)
        EXPECT_NEAR(tv[i], 1.0f + dot(&J[8 * i], v.data()), 1e-5f);

    // The result has the eight-float layout too; only the six used slots are compared.
    float f[8];
    JacobianTransposeTimes(f, J.data(), lambda.data(), p);
    for (int k : {0, 1, 2, 4, 5, 6})
    {
        float sum = 0;
        for (int i = 0; i < p; ++i)
            sum += J[8 * i + k] * lambda[i];
        EXPECT_NEAR(f[k], sum, 1e-5f);
    }

    // J M^-1 and J with a diagonal mass give a symmetric product; both triangles are written.
    std::vector<float> JinvM = J, sym(p * s, 0.0f);
    // Multiplying by 0.5 corresponds to a diagonal mass matrix with entries of 2, which is why the
    // expected product below carries the factor 0.5.
    for (size_t i = 0; i < JinvM.size(); ++i)
        if (i % 4 != 3) JinvM[i] *= 0.5f;
    JacobianSymProduct(sym.data(), JinvM.data(), J.data(), p, s);
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j)
        {
            // The mirrored entries must be exactly equal, not merely close.
            EXPECT_EQ(sym[i * s + j], sym[j * s + i]);
            EXPECT_NEAR(sym[i * s + j], 0.5f * dot(&J[8 * i], &J[8 * j]), 1e-5f);
        }
}
} // namespace
