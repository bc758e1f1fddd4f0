// The fast iterative step: the step is cut into sub-steps; in each, every joint in turn is solved
// exactly, alone, against the current forces on its two bodies (a small bounded system), its
// constraint forces are added to those bodies, and then every body is integrated.
#include "quorblet/phys_world.h"

#include "quorblet/phys_dense.h"
#include "quorblet/phys_rigid_math.h"

#include <cmath>
#include <cstring>

namespace PHYSICS
{
namespace
{
constexpr int kMaxJointRows = 6;
constexpr int kStride = 8; // floats per Jacobian row

// The bounds of a row of a joint's system, the friction rows' scaled by their normal row's force.
void RowBounds(const tPhysJointInfoExt& ext, int row, const float* lambda, float& lo, float& hi)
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

// Solves A x = b for the joint's m rows with each multiplier held within its bounds: solve, clamp
// the rows that leave their bounds at the bound, take them out of the system (their force moved to
// the right-hand side) and solve the rest again. A and the bounds stay in row order; the factors,
// b and the solution are in the order of the active rows, act[position] = row.
void SolveBounded(const tPhysJointInfoExt& ext, const float* A, float* b, float* lambda, int m, int s)
{
    alignas(16) float L[kMaxJointRows * 8];
    float d[kMaxJointRows], x[kMaxJointRows];
    int act[kMaxJointRows];
    const float* rows[kMaxJointRows];
    std::memcpy(L, A, sizeof(float) * m * s);
    LdltFactor(L, d, m, s);
    for (int i = 0; i < m; ++i)
    {
        act[i] = i;
        rows[i] = A + i * s;
    }
    int n = m;
    for (;;)
    {
        std::memcpy(x, b, sizeof(float) * n);
        LdltSolve(L, d, x, n, s);
        for (int i = 0; i < n; ++i)
            lambda[act[i]] = x[i];

        bool clamped[kMaxJointRows] = {};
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

        // The clamped rows' forces act as known forces on the rows that remain.
        for (int i = 0; i < n; ++i)
        {
            if (!clamped[i]) continue;
            const int ri = act[i];
            for (int j = 0; j < n; ++j)
                if (!clamped[j]) b[j] -= A[act[j] * s + ri] * lambda[ri];
        }
        for (int i = n - 1; i >= 0; --i)
        {
            if (!clamped[i]) continue;
            if (i < n - 1)
            {
                LdltDeleteRowCol(rows, act, L, d, n, i, s);
                for (int j = i; j < n - 1; ++j)
                {
                    b[j] = b[j + 1];
                    act[j] = act[j + 1];
                }
            }
            --n;
        }
    }
}

// A body's world inertia and inverse inertia for the sub-step.
struct tBodyFrame
{
    alignas(16) float inertia[12];
    alignas(16) float invInertia[12];
};
} // namespace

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
        if (info[na].m < 1)
        {
            joint->m_nStepIndex = -1;
            continue;
        }
        joint->m_nStepIndex = na;
        active[na++] = joint;
        rows += info[na - 1].m;
    }

    float* J = m_scratch.Take<float>(2 * rows * kStride);
    float* c = m_scratch.Take<float>(rows);
    float* cfm = m_scratch.Take<float>(rows);
    float* lo = m_scratch.Take<float>(rows);
    float* hi = m_scratch.Take<float>(rows);
    int* findex = m_scratch.Take<int>(rows);
    std::memset(J, 0, sizeof(float) * 2 * rows * kStride);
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
        float* J1 = J + 2 * offset * kStride;
        float* J2 = J1 + info[i].m * kStride;
        ext[i] = {1.0f / dt, m_fERP,     J1,           J1 + 4,      J2,          J2 + 4,
                  kStride,   c + offset, cfm + offset, lo + offset, hi + offset, findex + offset};
    }

    float* saved = m_scratch.Take<float>(8 * nb);
    tBodyFrame* frames = m_scratch.Take<tBodyFrame>(nb);
    for (int i = 0; i < nb; ++i)
    {
        std::memcpy(saved + 8 * i, bodies[i]->m_vForce, 4 * sizeof(float));
        std::memcpy(saved + 8 * i + 4, bodies[i]->m_vTorque, 4 * sizeof(float));
        bodies[i]->m_nStepIndex = i;
    }

    for (int step = 0; step < iterations; ++step)
    {
        for (int i = 0; i < nb; ++i)
        {
            cPhysObject& body = *bodies[i];
            tBodyFrame& frame = frames[i];
            RotateTensor(frame.inertia, body.m_mRot, body.m_mass.m_mInertia);
            RotateTensor(frame.invInertia, body.m_mRot, body.m_mInvInertia);
            // Gyroscopic torque: -w x (I w).
            float Iw[3], gyro[3];
            RotMul(Iw, frame.inertia, body.m_vAngVel);
            Cross3(gyro, body.m_vAngVel, Iw);
            const float* force = saved + 8 * i;
            const float* torque = force + 4;
            const bool gravity = !body.IsFlagSet(PHYS_BODY_NO_GRAVITY);
            for (int k = 0; k < 3; ++k)
            {
                body.m_vTorque[k] = torque[k] - gyro[k];
                body.m_vForce[k] = force[k] + (gravity ? body.m_mass.m_fMass * m_vGravity[k] : 0.0f);
            }
            body.m_vTorque[3] = body.m_vForce[3] = 0.0f;
        }

        for (int i = 0; i < na; ++i)
        {
            cPhysJoint* joint = active[i];
            cPhysObject* pair[2];
            const float* inv[2] = {nullptr, nullptr};
            for (int t = 0; t < 2; ++t)
            {
                // A disabled body, or one this step does not move, counts as fixed.
                cPhysObject* body = joint->GetBody(t);
                const int index = body ? body->m_nStepIndex : -1;
                const bool moving = index >= 0 && index < nb && bodies[index] == body;
                pair[t] = moving && !body->IsFlagSet(PHYS_BODY_DISABLED) ? body : nullptr;
                if (pair[t]) inv[t] = frames[index].invInertia;
            }
            if (!pair[0] && !pair[1]) continue;
            joint->GetExtInfo(&ext[i]);
            InternalStep(pair, inv, inv, joint, info[i], ext[i], h);
        }

        for (int i = 0; i < nb; ++i)
        {
            cPhysObject& body = *bodies[i];
            float torque[3];
            RotMul(torque, frames[i].invInertia, body.m_vTorque);
            for (int k = 0; k < 3; ++k)
            {
                body.m_vAngVel[k] += h * torque[k];
                body.m_vLinVel[k] += h * body.m_fInvMass * body.m_vForce[k];
            }
            body.MoveAndRotate(h);
        }
    }
    for (int i = 0; i < nb; ++i)
    {
        std::memset(bodies[i]->m_vForce, 0, sizeof bodies[i]->m_vForce);
        std::memset(bodies[i]->m_vTorque, 0, sizeof bodies[i]->m_vTorque);
    }
}

void cPhysWorld::InternalStep(cPhysObject* const* bodies, const float* const* inertia,
                              const float* const* invInertia, cPhysJoint* joint, const tPhysJointInfo& info,
                              const tPhysJointInfoExt& ext, float h)
{
    const int m = info.m;
    if (m < 1) return;
    const float k = 1.0f / h;
    const int s = PadRows(m);
    const float* Jt[2] = {ext.J1l, ext.J2l};

    alignas(16) float JinvM[2][kMaxJointRows * kStride];
    alignas(16) float A[kMaxJointRows * 8];
    float b[kMaxJointRows], lambda[kMaxJointRows];
    std::memset(A, 0, sizeof(float) * m * s);
    for (int i = 0; i < m; ++i)
        b[i] = ext.c[i] * k;

    for (int t = 0; t < 2; ++t)
    {
        const cPhysObject* body = bodies[t];
        if (!body) continue;
        const float* Jb = Jt[t];
        float* out = JinvM[t];
        for (int j = 0; j < m; ++j)
        {
            const float* row = Jb + j * kStride;
            float* o = out + j * kStride;
            for (int q = 0; q < 3; ++q)
                o[q] = row[q] * body->m_fInvMass;
            RotMul(o + 4, invInertia[t], row + 4);
            o[3] = o[7] = 0.0f;
        }
        JacobianSymProductAdd(A, out, Jb, m, s);

        // The body's velocity after the sub-step under the forces so far, per unit of time.
        alignas(16) float v[8];
        RotMul(v + 4, invInertia[t], body->m_vTorque);
        for (int q = 0; q < 3; ++q)
        {
            v[q] = body->m_vForce[q] * body->m_fInvMass + body->m_vLinVel[q] * k;
            v[4 + q] += body->m_vAngVel[q] * k;
        }
        v[3] = v[7] = 0.0f;
        float rhs[kMaxJointRows];
        JacobianTimesVector(rhs, Jb, v, m);
        for (int i = 0; i < m; ++i)
            b[i] -= rhs[i];
    }
    for (int i = 0; i < m; ++i)
        A[i * s + i] += ext.cfm[i] * k;

    SolveBounded(ext, A, b, lambda, m, s);

    cPhysJointFeedback* feedback = joint->GetFeedback();
    for (int t = 0; t < 2; ++t)
    {
        cPhysObject* body = bodies[t];
        if (!body) continue;
        alignas(16) float f[8];
        JacobianTransposeTimes(f, Jt[t], lambda, m);
        if (feedback)
        {
            std::memcpy(t == 0 ? feedback->force1 : feedback->force2, f, 3 * sizeof(float));
            std::memcpy(t == 0 ? feedback->torque1 : feedback->torque2, f + 4, 3 * sizeof(float));
        }
        for (int q = 0; q < 3; ++q)
        {
            body->m_vForce[q] += f[q];
            body->m_vTorque[q] += f[4 + q];
        }
        body->m_vForce[3] = body->m_vTorque[3] = 0.0f;
    }
}
} // namespace PHYSICS
