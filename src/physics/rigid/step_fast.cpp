// The fast iterative step: the step is cut into sub-steps; in each, every joint in turn is solved
// exactly, alone, against the current forces on its two bodies (a small bounded system), its
// constraint forces are added to those bodies, and then every body is integrated.
#include "quorblet/phys_world.h"

#include "physics/rigid/dense_inline.h"
#include "physics/rigid/gyroscopic.h"
#include "physics/rigid/phys_record.h"
#include "physics/rigid/step_fast.h"
#include "quorblet/phys_dense.h"
#include "quorblet/phys_rigid_math.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace PHYSICS
{
namespace
{
constexpr int kJacobianStride = 8; // floats per Jacobian row

std::atomic<int> g_oversizedJoints{0};

// Whether the step can solve a joint of `rows` rows; one with more is counted and reported, the
// first time and then at every power of two, so that a joint left out every step does not flood
// the log.
bool RowsSolvable(const cPhysJoint& joint, int rows)
{
    if (rows <= kFastStepMaxRows) return true;
    const int count = ++g_oversizedJoints;
    if ((count & (count - 1)) == 0)
        cDebugSystem::SendToLog(PHYS_LOG_CHANNEL,
                                "Joint %d reports %d rows, more than the %d the step solves; left out (%d so "
                                "far)\n",
                                joint.m_nId, rows, kFastStepMaxRows, count);
    return false;
}

// The bounds of a row of a joint's system, the friction rows' scaled by their normal row's force.
[[gnu::always_inline]] inline void RowBounds(const tPhysJointInfoExt& ext, int row, const float* lambda,
                                             float& lo, float& hi)
{
    const int f = ext.findex[row];
    if (f >= 0)
    {
        hi = std::fabs(ext.hi[row] * lambda[f]);
        lo = -hi;
        return;
    }
    lo = ext.lo[row];
    hi = ext.hi[row];
}

// lambda[act[i]] for the one or two rows act[0 .. n) of A x = b (row stride S), by cofactors; a
// singular pair gives no force.
inline void SolveSmall(const float* A, int S, const int* act, const float* b, int n, float* lambda)
{
    const float a00 = A[act[0] * S + act[0]];
    if (n == 1)
    {
        const float x = b[0] / a00;
        lambda[act[0]] = std::isfinite(x) ? x : 0.0f;
        return;
    }
    const float a01 = A[act[0] * S + act[1]], a11 = A[act[1] * S + act[1]];
    const float det = a00 * a11 - a01 * a01;
    if (!(std::fabs(det) > std::numeric_limits<float>::epsilon() * std::fabs(a00 * a11)))
    {
        lambda[act[0]] = lambda[act[1]] = 0.0f;
        return;
    }
    const float inv = 1.0f / det;
    lambda[act[0]] = (a11 * b[0] - a01 * b[1]) * inv;
    lambda[act[1]] = (a00 * b[1] - a01 * b[0]) * inv;
}

// Solves A x = b for the joint's M rows with each multiplier held within its bounds: solve, clamp
// the rows that leave their bounds at the bound, take them out of the system (their force moved to
// the right-hand side) and solve the rest again. A and the bounds stay in row order; the factors,
// b and the solution are in the order of the active rows, act[position] = row.
// The first pass's solution comes in lambda when `solved`.
template <int M>
void SolveBounded(const tPhysJointInfoExt& ext, const float* A, float* b, float* lambda, bool solved)
{
    constexpr int S = PadRows(M);
    alignas(16) float L[M * S];
    float d[M], x[M];
    bool factored = false;
    auto factor = [&]
    {
        for (int i = 0; i < M * S; ++i)
            L[i] = A[i];
        LdltFactorInline(L, d, M, S);
        factored = true;
    };
    if (!solved)
    {
        factor();
        for (int i = 0; i < M; ++i)
            x[i] = b[i];
        LdltSolveInline(L, d, x, M, S);
        for (int i = 0; i < M; ++i)
            lambda[i] = x[i];
    }

    int act[M];
    const float* rows[M];
    for (int i = 0; i < M; ++i)
    {
        act[i] = i;
        rows[i] = A + i * S;
    }
    for (int n = M;;)
    {
        bool clamped[M] = {};
        int clampedCount = 0;
        for (int i = 0; i < n; ++i)
        {
            float lo, hi;
            RowBounds(ext, act[i], lambda, lo, hi);
            float& value = lambda[act[i]];
            if (value > hi || value < lo)
            {
                value = value > hi ? hi : lo;
                clamped[i] = true;
                ++clampedCount;
            }
        }
        if (clampedCount == 0 || clampedCount == n) return;

        // A single row never gets here: clamped, it was the whole system.
        if constexpr (M > 1)
        {
            // The clamped rows' forces act as known forces on the rows that remain.
            for (int i = 0; i < n; ++i)
            {
                if (!clamped[i]) continue;
                const int ri = act[i];
                for (int j = 0; j < n; ++j)
                    if (!clamped[j]) b[j] -= A[act[j] * S + ri] * lambda[ri];
            }
            // One or two rows left (a contact whose normal row let go) are solved straight from A;
            // the rows only get fewer from here, so the factors are not needed again.
            if (n - clampedCount <= 2)
            {
                int kept = 0;
                for (int i = 0; i < n; ++i)
                    if (!clamped[i])
                    {
                        act[kept] = act[i];
                        b[kept++] = b[i];
                    }
                n = kept;
                SolveSmall(A, S, act, b, n, lambda);
                continue;
            }
            if (!factored) factor();
            for (int i = n - 1; i >= 0; --i)
            {
                if (!clamped[i]) continue;
                if (i < n - 1)
                {
                    LdltDeleteRowCol(rows, act, L, d, n, i, S);
                    for (int j = i; j < n - 1; ++j)
                    {
                        b[j] = b[j + 1];
                        act[j] = act[j + 1];
                    }
                }
                --n;
            }
            for (int i = 0; i < n; ++i)
                x[i] = b[i];
            LdltSolveInline(L, d, x, n, S);
            for (int i = 0; i < n; ++i)
                lambda[act[i]] = x[i];
        }
    }
}

// A body's world inverse inertia times v; a multiple of the identity (a ball, a cube) is applied
// as its scalar, which is the same in every frame.
inline __m128 InverseInertiaTimes(const float* tensor, float isotropic, __m128 v)
{
    if (isotropic > 0.0f) return _mm_mul_ps(_mm_set1_ps(isotropic), v);
    const __m128 G[3] = {_mm_load_ps(tensor), _mm_load_ps(tensor + 4), _mm_load_ps(tensor + 8)};
    return SymMul(G, v);
}

// One body's share of a joint's system: its rows of J, the upper triangle of J M^-1 J^T, then J v
// with v its velocity after the sub-step under the forces so far, per unit of time; `times`
// applies the body's world inverse inertia.
template <int M, class tTimes>
[[gnu::always_inline]] inline void BodyProducts(const cPhysObject& body, const float* block, __m128 kk,
                                                tTimes times, tRow* J, __m128* products)
{
    constexpr int kUpper = M * (M + 1) / 2;
    const __m128 invMass = _mm_set1_ps(body.m_fInvMass);
    tRow JinvM[M];
#pragma GCC unroll 8
    for (int j = 0; j < M; ++j)
    {
        J[j] = LoadRow(block + j * kJacobianStride);
        JinvM[j] = {_mm_mul_ps(J[j].lin, invMass), times(J[j].ang)};
    }
#pragma GCC unroll 8
    for (int i = 0, e = 0; i < M; ++i)
#pragma GCC unroll 8
        for (int j = i; j < M; ++j, ++e)
            products[e] = _mm_add_ps(_mm_mul_ps(JinvM[i].lin, J[j].lin), _mm_mul_ps(JinvM[i].ang, J[j].ang));
    const tRow v = {
        _mm_add_ps(_mm_mul_ps(LoadMasked3(body.m_vForce), invMass),
                   _mm_mul_ps(LoadMasked3(body.m_vLinVel), kk)),
        _mm_add_ps(times(LoadMasked3(body.m_vTorque)), _mm_mul_ps(LoadMasked3(body.m_vAngVel), kk))};
#pragma GCC unroll 8
    for (int i = 0; i < M; ++i)
        products[kUpper + i] = _mm_add_ps(_mm_mul_ps(J[i].lin, v.lin), _mm_mul_ps(J[i].ang, v.ang));
}

// One joint over a sub-step: A = J M^-1 J^T + CFM / h, b = c / h - J (M^-1 F + v / h), the bounded
// solve, and the constraint forces J^T lambda into the bodies' accumulators.
template <int M>
void SolveJoint(cPhysObject* const* bodies, const float* const* invInertia, const float* isotropic,
                cPhysJoint* joint, const tPhysJointInfoExt& ext, float h)
{
    constexpr int S = PadRows(M);
    // The dot products the system needs, kept as vectors over both bodies and summed across at
    // the end, four at a time: the upper triangle of A, then J v.
    constexpr int kUpper = M * (M + 1) / 2, kDots = kUpper + M;
    const float k = 1.0f / h;
    // Each present body's products; the sums start from the first body's own, with no add of 0
    // on the way from the forces to the multipliers.
    __m128 products[2][kDots];

    tRow J[2][M];
    const float* blocks[2] = {ext.J1l, ext.J2l};
    const __m128 kk = _mm_set1_ps(k);
    for (int t = 0; t < 2; ++t)
    {
        const cPhysObject* body = bodies[t];
        if (!body) continue;
        // The isotropic case apart, so that neither runs a test per row.
        if (isotropic[t] > 0.0f)
        {
            const __m128 g = _mm_set1_ps(isotropic[t]);
            BodyProducts<M>(
                *body, blocks[t], kk, [g](__m128 v) { return _mm_mul_ps(g, v); }, J[t], products[t]);
        }
        else
        {
            const __m128 G[3] = {_mm_load_ps(invInertia[t]), _mm_load_ps(invInertia[t] + 4),
                                 _mm_load_ps(invInertia[t] + 8)};
            BodyProducts<M>(
                *body, blocks[t], kk, [&G](__m128 v) { return SymMul(G, v); }, J[t], products[t]);
        }
    }
    __m128 dots[kDots];
    if (bodies[0] && bodies[1])
    {
#pragma GCC unroll 32
        for (int e = 0; e < kDots; ++e)
            dots[e] = _mm_add_ps(products[0][e], products[1][e]);
    }
    else
        std::memcpy(dots, products[bodies[0] ? 0 : 1], sizeof dots);
    alignas(16) float sums[(kDots + 3) & ~3];
#pragma GCC unroll 8
    for (int e = 0; e < kDots; e += 4)
    {
        __m128 a = dots[e], b = e + 1 < kDots ? dots[e + 1] : _mm_setzero_ps();
        __m128 c = e + 2 < kDots ? dots[e + 2] : _mm_setzero_ps(),
               d = e + 3 < kDots ? dots[e + 3] : _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(a, b, c, d);
        _mm_store_ps(sums + e, _mm_add_ps(_mm_add_ps(a, b), _mm_add_ps(c, d)));
    }

    alignas(16) float A[M * S];
    float b[M], lambda[M], diagonal[M];
#pragma GCC unroll 8
    for (int i = 0, e = 0; i < M; ++i)
    {
        diagonal[i] = ext.cfm[i] * k;
#pragma GCC unroll 8
        for (int j = i; j < M; ++j, ++e)
            A[i * S + j] = A[j * S + i] = sums[e] + (i == j ? diagonal[i] : 0.0f);
        b[i] = ext.c[i] * k - sums[kUpper + i];
    }
    // The common three-row system (a ball, a contact) is solved by cofactors straight from the
    // sums; its factors are made only when a row has to leave it.
    if constexpr (M == 3)
    {
        // A singular system has no defined impulse: the joint gives none this sub-step.
        if (SolveByCofactors(sums, diagonal, b, lambda)) SolveBounded<M>(ext, A, b, lambda, true);
    }
    else
        SolveBounded<M>(ext, A, b, lambda, false);

    cPhysJointFeedback* feedback = joint->GetFeedback();
    for (int t = 0; t < 2; ++t)
    {
        cPhysObject* body = bodies[t];
        if (!body) continue;
        __m128 lin = _mm_mul_ps(J[t][0].lin, _mm_set1_ps(lambda[0]));
        __m128 ang = _mm_mul_ps(J[t][0].ang, _mm_set1_ps(lambda[0]));
#pragma GCC unroll 8
        for (int i = 1; i < M; ++i)
        {
            const __m128 l = _mm_set1_ps(lambda[i]);
            lin = _mm_add_ps(lin, _mm_mul_ps(J[t][i].lin, l));
            ang = _mm_add_ps(ang, _mm_mul_ps(J[t][i].ang, l));
        }
        if (feedback)
        {
            alignas(16) float f[8];
            _mm_store_ps(f, lin);
            _mm_store_ps(f + 4, ang);
            std::memcpy(t == 0 ? feedback->force1 : feedback->force2, f, 3 * sizeof(float));
            std::memcpy(t == 0 ? feedback->torque1 : feedback->torque2, f + 4, 3 * sizeof(float));
        }
        // The fourth floats stay 0: the step clears them and the rows' fourth slots are masked.
        _mm_store_ps(body->m_vForce, _mm_add_ps(LoadMasked3(body->m_vForce), lin));
        _mm_store_ps(body->m_vTorque, _mm_add_ps(LoadMasked3(body->m_vTorque), ang));
    }
}

// A body's rotation held as rows and columns, to turn its body-frame tensors into world space.
class tFrameRotation
{
public:
    explicit tFrameRotation(const float* R)
    {
        for (int i = 0; i < 3; ++i)
            m_rows[i] = m_cols[i] = LoadMasked3(R + 4 * i);
        __m128 zero = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(m_cols[0], m_cols[1], m_cols[2], zero);
    }

    // out = R M R^T for a symmetric M: row j of the result is R (M r_j).
    void TurnTensor(float* out, const float* M) const
    {
        const __m128 m[3] = {LoadMasked3(M), LoadMasked3(M + 4), LoadMasked3(M + 8)};
        for (int j = 0; j < 3; ++j)
            _mm_store_ps(out + 4 * j, SymMul(m_cols, SymMul(m, m_rows[j])));
    }

    // R^T w = sum of w_k r_k, and back.
    __m128 ToBody(__m128 w) const { return SymMul(m_rows, w); }
    __m128 ToWorld(__m128 v) const { return SymMul(m_cols, v); }

private:
    __m128 m_rows[3];
    __m128 m_cols[3];
};

// A body's world inverse inertia for the sub-step.
struct tBodyFrame
{
    alignas(16) float invInertia[12];
};

// The bodies a joint moves this step and their frames; null for one that counts as fixed.
struct tJointBodies
{
    cPhysObject* pair[2];
    const float* inv[2];
    float isotropic[2]; // the scalar of an isotropic inverse inertia, else 0
};

// Moves and turns four bodies over h with their velocities, as MoveAndRotate does for one, with the
// same operations in the same order (so the same results), one body in each lane.
void MoveAndRotateFour(cPhysObject* const* body, float h)
{
    const __m128 hh = _mm_set1_ps(h);
    for (int i = 0; i < 4; ++i)
        _mm_store_ps(body[i]->m_vPos, _mm_add_ps(_mm_load_ps(body[i]->m_vPos),
                                                 _mm_mul_ps(hh, LoadMasked3(body[i]->m_vLinVel))));

    __m128 q0 = _mm_load_ps(body[0]->m_qRotation), q1 = _mm_load_ps(body[1]->m_qRotation);
    __m128 q2 = _mm_load_ps(body[2]->m_qRotation), q3 = _mm_load_ps(body[3]->m_qRotation);
    _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
    __m128 w0 = _mm_load_ps(body[0]->m_vAngVel), w1 = _mm_load_ps(body[1]->m_vAngVel);
    __m128 w2 = _mm_load_ps(body[2]->m_vAngVel), w3 = _mm_load_ps(body[3]->m_vAngVel);
    _MM_TRANSPOSE4_PS(w0, w1, w2, w3);
    const auto mul = [](__m128 a, __m128 b) { return _mm_mul_ps(a, b); };
    const auto add = [](__m128 a, __m128 b) { return _mm_add_ps(a, b); };
    const auto sub = [](__m128 a, __m128 b) { return _mm_sub_ps(a, b); };
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 dq0 = mul(_mm_set1_ps(-0.5f), add(add(mul(w0, q1), mul(w1, q2)), mul(w2, q3)));
    const __m128 dq1 = mul(half, sub(add(mul(q0, w0), mul(w1, q3)), mul(w2, q2)));
    const __m128 dq2 = mul(half, sub(add(mul(q0, w1), mul(w2, q1)), mul(w0, q3)));
    const __m128 dq3 = mul(half, sub(add(mul(q0, w2), mul(w0, q2)), mul(w1, q1)));
    q0 = add(q0, mul(hh, dq0));
    q1 = add(q1, mul(hh, dq1));
    q2 = add(q2, mul(hh, dq2));
    q3 = add(q3, mul(hh, dq3));

    // Normalised, or the identity where the length is too small to divide by.
    const __m128 lengthSq = add(add(add(mul(q0, q0), mul(q1, q1)), mul(q2, q2)), mul(q3, q3));
    const __m128 usable = _mm_cmpgt_ps(lengthSq, _mm_set1_ps(0.00001f));
    const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(lengthSq));
    const __m128 one = _mm_set1_ps(1.0f);
    const auto pick = [usable](__m128 scaled, __m128 fallback)
    { return _mm_or_ps(_mm_and_ps(usable, scaled), _mm_andnot_ps(usable, fallback)); };
    const __m128 w = pick(mul(q0, inv), one), x = pick(mul(q1, inv), _mm_setzero_ps());
    const __m128 y = pick(mul(q2, inv), _mm_setzero_ps()), z = pick(mul(q3, inv), _mm_setzero_ps());

    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 xx = mul(mul(two, x), x), yy = mul(mul(two, y), y), zz = mul(mul(two, z), z);
    // The rotation's rows, one body per lane, each with its body's fourth column kept.
    __m128 rows[3][4] = {
        {sub(sub(one, yy), zz), mul(two, sub(mul(x, y), mul(w, z))), mul(two, add(mul(x, z), mul(w, y)))},
        {mul(two, add(mul(x, y), mul(w, z))), sub(sub(one, xx), zz), mul(two, sub(mul(y, z), mul(w, x)))},
        {mul(two, sub(mul(x, z), mul(w, y))), mul(two, add(mul(y, z), mul(w, x))), sub(sub(one, xx), yy)}};
    for (int r = 0; r < 3; ++r)
    {
        rows[r][3] = _mm_setr_ps(body[0]->m_mRot[4 * r + 3], body[1]->m_mRot[4 * r + 3],
                                 body[2]->m_mRot[4 * r + 3], body[3]->m_mRot[4 * r + 3]);
        _MM_TRANSPOSE4_PS(rows[r][0], rows[r][1], rows[r][2], rows[r][3]);
    }
    __m128 qw = w, qx = x, qy = y, qz = z;
    _MM_TRANSPOSE4_PS(qw, qx, qy, qz);
    const __m128 quats[4] = {qw, qx, qy, qz};
    for (int i = 0; i < 4; ++i)
    {
        _mm_store_ps(body[i]->m_qRotation, quats[i]);
        for (int r = 0; r < 3; ++r)
            _mm_store_ps(body[i]->m_mRot + 4 * r, rows[r][i]);
        body[i]->RemoveFlag(PHYS_BODY_POS_CACHED | PHYS_BODY_ROT_CACHED);
    }
}
} // namespace

int FastStepOversizedJoints()
{
    return g_oversizedJoints;
}

void cPhysWorld::FormGroupsFast(float dt)
{
    if (!m_pFirstBody) return;
    m_scratch.Reset();
    cPhysJoint** joints = m_scratch.Take<cPhysJoint*>(m_nJoints);
    cPhysObject** bodies = m_scratch.Take<cPhysObject*>(m_nBodies);
    int nj = 0, nb = 0;
    for (cPhysJoint* joint = GetFirstJoint(); joint && nj < m_nJoints; joint = joint->GetNext())
        joints[nj++] = joint;
    for (cPhysObject* body = GetFirstBody(); body && nb < m_nBodies; body = body->GetNext())
        bodies[nb++] = body;
    ProcessGroupFast(bodies, nb, joints, nj, dt, 10);
}

void cPhysWorld::ProcessGroupFast(cPhysObject** bodies, int nb, cPhysJoint** joints, int nj, float dt,
                                  int iterations)
{
    const float h = dt / float(iterations);

    // The joints with rows this step, packed in their order.
    cPhysJoint** active = m_scratch.Take<cPhysJoint*>(nj);
    tPhysJointInfo* info = m_scratch.Take<tPhysJointInfo>(nj);
    int na = 0, rows = 0;
    for (int i = 0; i < nj; ++i)
    {
        cPhysJoint* joint = joints[i];
        joint->GetInfo(&info[na]);
        if (info[na].m < 1 || !RowsSolvable(*joint, info[na].m))
        {
            joint->m_nStepIndex = -1;
            continue;
        }
        joint->m_nStepIndex = na;
        active[na++] = joint;
        rows += info[na - 1].m;
    }

    float* J = m_scratch.Take<float>(2 * rows * kJacobianStride);
    float* c = m_scratch.Take<float>(rows);
    float* cfm = m_scratch.Take<float>(rows);
    float* lo = m_scratch.Take<float>(rows);
    float* hi = m_scratch.Take<float>(rows);
    int* findex = m_scratch.Take<int>(rows);
    std::memset(J, 0, sizeof(float) * 2 * rows * kJacobianStride);
    for (int r = 0; r < rows; ++r)
    {
        c[r] = 0.0f;
        cfm[r] = m_fCFM;
        lo[r] = -PHYS_INFINITY;
        hi[r] = PHYS_INFINITY;
        findex[r] = -1;
    }
    tPhysJointInfoExt* ext = m_scratch.Take<tPhysJointInfoExt>(na);
    for (int i = 0, offset = 0; i < na; offset += info[i].m, ++i)
    {
        float* J1 = J + 2 * offset * kJacobianStride;
        float* J2 = J1 + info[i].m * kJacobianStride;
        ext[i] = {1.0f / dt,       m_fERP,     J1,           J1 + 4,      J2,          J2 + 4,
                  kJacobianStride, c + offset, cfm + offset, lo + offset, hi + offset, findex + offset};
    }

    float* saved = m_scratch.Take<float>(8 * nb);
    tBodyFrame* frames = m_scratch.Take<tBodyFrame>(nb);
    // The isotropic bodies' inverse inertia is the same in every frame: it is not turned.
    float* isotropic = m_scratch.Take<float>(nb);
    for (int i = 0; i < nb; ++i)
    {
        const float* inv = bodies[i]->m_mInvInertia;
        isotropic[i] = IsIsotropic(inv) ? inv[0] : 0.0f;
        if (isotropic[i] > 0.0f) std::memcpy(frames[i].invInertia, inv, sizeof frames[i].invInertia);
        std::memcpy(saved + 8 * i, bodies[i]->m_vForce, 4 * sizeof(float));
        std::memcpy(saved + 8 * i + 4, bodies[i]->m_vTorque, 4 * sizeof(float));
        bodies[i]->m_nStepIndex = i;
    }

    tJointBodies* jointBodies = m_scratch.Take<tJointBodies>(na);
    for (int i = 0; i < na; ++i)
    {
        for (int t = 0; t < 2; ++t)
        {
            // A disabled body, or one this step does not move, counts as fixed.
            cPhysObject* body = active[i]->GetBody(t);
            const int index = body ? body->m_nStepIndex : -1;
            const bool moving = index >= 0 && index < nb && bodies[index] == body;
            cPhysObject* moved = moving && !body->IsFlagSet(PHYS_BODY_DISABLED) ? body : nullptr;
            jointBodies[i].pair[t] = moved;
            jointBodies[i].inv[t] = moved ? frames[index].invInertia : nullptr;
            jointBodies[i].isotropic[t] = moved ? isotropic[index] : 0.0f;
        }
    }

    const __m128 gravity = _mm_setr_ps(m_vGravity[0], m_vGravity[1], m_vGravity[2], 0.0f);
    for (int step = 0; step < iterations; ++step)
    {
        for (int i = 0; i < nb; ++i)
        {
            cPhysObject& body = *bodies[i];
            // The gyroscopic torque in the body frame, taken implicitly so that tumbling bodies
            // do not gain energy; an isotropic body has none.
            const float* inertia = body.m_mass.m_mInertia;
            __m128 gyro = _mm_setzero_ps();
            if (!(isotropic[i] > 0.0f))
            {
                const tFrameRotation rotation(body.m_mRot);
                rotation.TurnTensor(frames[i].invInertia, body.m_mInvInertia);
                const __m128 I[3] = {LoadMasked3(inertia), LoadMasked3(inertia + 4),
                                     LoadMasked3(inertia + 8)};
                gyro = rotation.ToWorld(
                    ImplicitGyroscopicTorque(I, rotation.ToBody(LoadMasked3(body.m_vAngVel)), h));
            }
            // Whole-vector stores: the joints read these as vectors right after.
            const float* force = saved + 8 * i;
            const float* torque = force + 4;
            const float weight = body.IsFlagSet(PHYS_BODY_NO_GRAVITY) ? 0.0f : body.m_mass.m_fMass;
            _mm_store_ps(body.m_vTorque, _mm_add_ps(LoadMasked3(torque), gyro));
            _mm_store_ps(body.m_vForce,
                         _mm_add_ps(LoadMasked3(force), _mm_mul_ps(_mm_set1_ps(weight), gravity)));
        }

        for (int i = 0; i < na; ++i)
        {
            const tJointBodies& moved = jointBodies[i];
            if (!moved.pair[0] && !moved.pair[1]) continue;
            active[i]->GetExtInfo(&ext[i]);
            InternalStep(moved.pair, moved.inv, moved.isotropic, active[i], info[i], ext[i], h);
        }

        for (int i = 0; i < nb; ++i)
        {
            cPhysObject& body = *bodies[i];
            const __m128 hh = _mm_set1_ps(h);
            const __m128 turn =
                InverseInertiaTimes(frames[i].invInertia, isotropic[i], LoadMasked3(body.m_vTorque));
            _mm_store_ps(body.m_vAngVel, _mm_add_ps(LoadMasked3(body.m_vAngVel), _mm_mul_ps(hh, turn)));
            _mm_store_ps(body.m_vLinVel,
                         _mm_add_ps(LoadMasked3(body.m_vLinVel), _mm_mul_ps(_mm_set1_ps(h * body.m_fInvMass),
                                                                            LoadMasked3(body.m_vForce))));
        }
        int moved = 0;
        for (; moved + 4 <= nb; moved += 4)
            MoveAndRotateFour(bodies + moved, h);
        for (; moved < nb; ++moved)
            bodies[moved]->MoveAndRotate(h);
    }
    for (int i = 0; i < nb; ++i)
    {
        std::memset(bodies[i]->m_vForce, 0, sizeof bodies[i]->m_vForce);
        std::memset(bodies[i]->m_vTorque, 0, sizeof bodies[i]->m_vTorque);
    }
}

// The rows' system needs only the bodies' inverse inertias.
void cPhysWorld::InternalStep(cPhysObject* const* bodies, const float* const* invInertia,
                              const float* isotropic, cPhysJoint* joint, const tPhysJointInfo& info,
                              const tPhysJointInfoExt& ext, float h)
{
    // Every kind reports at most six rows; a system is sized for its rows at compile time.
    switch (info.m)
    {
    case 1:
        return SolveJoint<1>(bodies, invInertia, isotropic, joint, ext, h);
    case 2:
        return SolveJoint<2>(bodies, invInertia, isotropic, joint, ext, h);
    case 3:
        return SolveJoint<3>(bodies, invInertia, isotropic, joint, ext, h);
    case 4:
        return SolveJoint<4>(bodies, invInertia, isotropic, joint, ext, h);
    case 5:
        return SolveJoint<5>(bodies, invInertia, isotropic, joint, ext, h);
    case 6:
        return SolveJoint<6>(bodies, invInertia, isotropic, joint, ext, h);
    default:
        return;
    }
}
} // namespace PHYSICS
