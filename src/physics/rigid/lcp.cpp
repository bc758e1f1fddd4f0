// The exact step's solver of the bounded linear complementarity problem A x = b + w, lo <= x <= hi,
// x at lo => w >= 0, x at hi => w <= 0, inside => w = 0. Rows are taken one at a time; each is
// driven until its residual vanishes or its multiplier reaches a bound, while the rows already
// taken keep their conditions: those free to move (the set C, held in an LDL^T factorisation that
// grows and shrinks by rows) and those held at a bound (the set N).
#include "quorblet/phys_world.h"

#include "quorblet/phys_dense.h"
#include "quorblet/phys_rigid_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PHYSICS
{
namespace
{
enum
{
    ROW_OPEN,  // not taken yet
    ROW_FREE,  // in C
    ROW_AT_LO, // in N at its lower bound
    ROW_AT_HI, // in N at its upper bound
};

// The factorisation of A over the rows of C, in the order they joined.
struct tFreeSet
{
    const float* const* A; // row pointers, read through the lower triangle
    float* L;
    float* d;
    int* rows;
    int count = 0;
    int s;

    float At(int i, int j) const { return i >= j ? A[i][j] : A[j][i]; }

    void Add(int row, float* work)
    {
        for (int k = 0; k < count; ++k)
            work[k] = At(row, rows[k]);
        LowerUnitSolve(L, work, count, s);
        float* newRow = L + count * s;
        float diagonal = At(row, row);
        for (int k = 0; k < count; ++k)
        {
            newRow[k] = work[k] * d[k];
            diagonal -= newRow[k] * work[k];
        }
        d[count] = 1.0f / diagonal;
        rows[count++] = row;
    }

    void Remove(int index)
    {
        LdltDeleteRowCol(A, rows, L, d, count, index, s);
        for (int k = index; k < count - 1; ++k)
            rows[k] = rows[k + 1];
        --count;
    }
};
} // namespace

void cPhysWorld::SolveLCP(int n, float* A, float* x, float* b, float* w, int nub, float* lo, float* hi,
                          int* findex)
{
    const int s = PadRows(n);
    float* d = m_scratch.Take<float>(n);
    if (n <= nub)
    {
        LdltFactor(A, d, n, s);
        std::memcpy(x, b, sizeof(float) * n);
        LdltSolve(A, d, x, n, s);
        std::fill(w, w + n, 0.0f);
        return;
    }

    const float** rowPtr = m_scratch.Take<const float*>(n);
    int* order = m_scratch.Take<int>(n);
    int* state = m_scratch.Take<int>(n);
    float* dx = m_scratch.Take<float>(n);
    float* dw = m_scratch.Take<float>(n);
    float* work = m_scratch.Take<float>(n);
    tFreeSet C{rowPtr, m_scratch.Take<float>(n * s), d, m_scratch.Take<int>(n), 0, s};
    for (int i = 0; i < n; ++i)
    {
        rowPtr[i] = A + i * s;
        x[i] = w[i] = 0.0f;
        state[i] = ROW_OPEN;
    }

    // Order: unbounded rows (the given ones and any other without bounds or friction), bounded
    // rows, friction rows last.
    int count = 0;
    auto unbounded = [&](int i)
    { return i < nub || (findex[i] < 0 && lo[i] == -PHYS_INFINITY && hi[i] == PHYS_INFINITY); };
    for (int i = 0; i < n; ++i)
        if (unbounded(i)) order[count++] = i;
    const int free = count;
    for (int i = 0; i < n; ++i)
        if (!unbounded(i) && findex[i] < 0) order[count++] = i;
    for (int i = 0; i < n; ++i)
        if (!unbounded(i) && findex[i] >= 0) order[count++] = i;

    for (int p = 0; p < free; ++p)
    {
        const int r = order[p];
        C.Add(r, work);
        state[r] = ROW_FREE;
    }
    // The unbounded rows solved together: x over them = A^-1 b.
    for (int k = 0; k < C.count; ++k)
        work[k] = b[C.rows[k]];
    LdltSolve(C.L, C.d, work, C.count, s);
    for (int k = 0; k < C.count; ++k)
        x[C.rows[k]] = work[k];

    bool frictionBounds = false;
    for (int p = free; p < n; ++p)
    {
        const int i = order[p];
        if (findex[i] >= 0 && !frictionBounds)
        {
            // Friction rows are bounded by their normal rows' forces, all solved by now.
            frictionBounds = true;
            for (int q = p; q < n; ++q)
            {
                const int j = order[q];
                const float normal = x[findex[j]];
                if (normal == 0.0f)
                    lo[j] = hi[j] = 0.0f;
                else
                {
                    hi[j] = std::fabs(hi[j] * normal);
                    lo[j] = -hi[j];
                }
            }
        }
        float wi = -b[i];
        for (int j = 0; j < n; ++j)
            if (x[j] != 0.0f) wi += C.At(i, j) * x[j];
        w[i] = wi;

        if (lo[i] == 0.0f && w[i] >= 0.0f)
        {
            state[i] = ROW_AT_LO;
            continue;
        }
        if (hi[i] == 0.0f && w[i] <= 0.0f)
        {
            state[i] = ROW_AT_HI;
            continue;
        }
        if (w[i] == 0.0f)
        {
            C.Add(i, work);
            state[i] = ROW_FREE;
            continue;
        }

        // Drive x[i] toward w[i] = 0, keeping w = 0 on C and the bounds of C and N.
        for (int guard = 0;; ++guard)
        {
            const float dir = w[i] <= 0.0f ? 1.0f : -1.0f;
            for (int k = 0; k < C.count; ++k)
                work[k] = -dir * C.At(C.rows[k], i);
            LdltSolve(C.L, C.d, work, C.count, s);
            for (int j = 0; j < n; ++j)
                dx[j] = 0.0f;
            for (int k = 0; k < C.count; ++k)
                dx[C.rows[k]] = work[k];
            auto deltaW = [&](int j)
            {
                float sum = C.At(j, i) * dir;
                for (int k = 0; k < C.count; ++k)
                    sum += C.At(j, C.rows[k]) * work[k];
                return sum;
            };
            const float dwi = deltaW(i);
            float step = -w[i] / dwi;
            int event = 1, eventRow = i;
            auto consider = [&](float candidate, int kind, int row)
            {
                if (candidate < step)
                {
                    step = candidate;
                    event = kind;
                    eventRow = row;
                }
            };
            if (dir < 0.0f && lo[i] > -PHYS_INFINITY) consider((lo[i] - x[i]) / dir, 2, i);
            if (dir > 0.0f && hi[i] < PHYS_INFINITY) consider((hi[i] - x[i]) / dir, 3, i);
            for (int q = free; q < p; ++q)
            {
                const int j = order[q];
                if (state[j] != ROW_AT_LO && state[j] != ROW_AT_HI) continue;
                dw[j] = deltaW(j);
                if (lo[j] == 0.0f && hi[j] == 0.0f) continue;
                if ((state[j] == ROW_AT_LO && dw[j] < 0.0f) || (state[j] == ROW_AT_HI && dw[j] > 0.0f))
                    consider(-w[j] / dw[j], 4, j);
            }
            for (int k = free; k < C.count; ++k)
            {
                const int j = C.rows[k];
                if (dx[j] < 0.0f && lo[j] > -PHYS_INFINITY) consider((lo[j] - x[j]) / dx[j], 5, j);
                if (dx[j] > 0.0f && hi[j] < PHYS_INFINITY) consider((hi[j] - x[j]) / dx[j], 6, j);
            }

            // No progress (or no number): give up on this and the remaining rows.
            if (!(step > 0.0f) || guard > 4 * n)
            {
                if (p < n - 1)
                    for (int q = p; q < n; ++q)
                        x[order[q]] = w[order[q]] = 0.0f;
                return;
            }
            for (int k = 0; k < C.count; ++k)
                x[C.rows[k]] += step * dx[C.rows[k]];
            x[i] += step * dir;
            for (int q = free; q < p; ++q)
            {
                const int j = order[q];
                if (state[j] == ROW_AT_LO || state[j] == ROW_AT_HI) w[j] += step * dw[j];
            }
            w[i] += step * dwi;

            auto removeFromC = [&](int row)
            {
                const int index = int(std::find(C.rows, C.rows + C.count, row) - C.rows);
                C.Remove(index);
            };
            switch (event)
            {
            case 1:
                w[i] = 0.0f;
                C.Add(i, work);
                state[i] = ROW_FREE;
                break;
            case 2:
                x[i] = lo[i];
                state[i] = ROW_AT_LO;
                break;
            case 3:
                x[i] = hi[i];
                state[i] = ROW_AT_HI;
                break;
            case 4:
                w[eventRow] = 0.0f;
                C.Add(eventRow, work);
                state[eventRow] = ROW_FREE;
                break;
            case 5:
            case 6:
                x[eventRow] = event == 5 ? lo[eventRow] : hi[eventRow];
                state[eventRow] = event == 5 ? ROW_AT_LO : ROW_AT_HI;
                removeFromC(eventRow);
                break;
            }
            if (event <= 3) break;
        }
    }
}
} // namespace PHYSICS
