// The exact step: bodies are grouped by the joints that connect them, and each group's constraint
// system is built whole and solved at once as a bounded linear complementarity problem.
#include "quorblet/phys_world.h"

#include "quorblet/phys_dense.h"
#include "quorblet/phys_rigid_math.h"

#include <cstring>

namespace PHYSICS
{
namespace
{
// A depth-first search over the joints collects each group, and the group is then stepped as one
// system: forces and rows are gathered, the multipliers solved, and the resulting forces
// integrated into velocities and positions. Both stages share m_nStepIndex, which is a visited
// mark during the search and an array index during the solve. They also share the scratch memory,
// which is reset once per step, before the search takes its arrays.
constexpr int kStride = 8;
constexpr int kUnvisited = 0;
constexpr int kVisited = 1;

// The side (0 first body, 1 second) of a joint that a node in a body's list stands for: a body's
// list holds the node that names the other body.
int SideOf(const cPhysJointNode* node)
{
    return node == node->joint->GetNode(1) ? 0 : 1;
}
} // namespace

void cPhysWorld::FormGroups(float dt)
{
    for (cPhysObject* body = GetFirstBody(); body; body = body->GetNext())
        body->m_nStepIndex = kUnvisited;
    for (cPhysJoint* joint = GetFirstJoint(); joint; joint = joint->GetNext())
        joint->m_nStepIndex = kUnvisited;

    m_scratch.Reset();
    cPhysObject** groupBodies = m_scratch.Take<cPhysObject*>(m_nBodies);
    cPhysJoint** groupJoints = m_scratch.Take<cPhysJoint*>(m_nJoints);
    cPhysObject** stack = m_scratch.Take<cPhysObject*>(m_nBodies);
    for (cPhysObject* seed = GetFirstBody(); seed; seed = seed->GetNext())
    {
        // A disabled body starts no group, but one joined to an enabled body is still collected by
        // the search and activated after the group's step.
        if (seed->m_nStepIndex != kUnvisited || seed->IsFlagSet(PHYS_BODY_DISABLED)) continue;
        int nb = 0, nj = 0, depth = 0;
        seed->m_nStepIndex = kVisited;
        stack[depth++] = seed;
        while (depth > 0)
        {
            cPhysObject* body = stack[--depth];
            groupBodies[nb++] = body;
            for (cPhysJointNode* node = body->GetFirstJoint(); node; node = node->next)
            {
                cPhysJoint* joint = node->joint;
                if (joint->m_pWorld != this || joint->m_nStepIndex != kUnvisited) continue;
                joint->m_nStepIndex = kVisited;
                groupJoints[nj++] = joint;
                cPhysObject* other = node->body;
                if (other && other->m_pWorld == this && other->m_nStepIndex == kUnvisited)
                {
                    // Marked when pushed, not when popped, so a body reached through two joints
                    // enters the stack once and m_nBodies entries are enough.
                    other->m_nStepIndex = kVisited;
                    stack[depth++] = other;
                }
            }
        }
        ProcessGroup(groupBodies, nb, groupJoints, nj, dt);
        // The solve leaves array indices in the marks, and index 0 equals kUnvisited, so the
        // visited marks are put back before the search goes on.
        for (int i = 0; i < nb; ++i)
        {
            groupBodies[i]->m_nStepIndex = kVisited;
            groupBodies[i]->Activate();
        }
        for (int i = 0; i < nj; ++i)
            groupJoints[i]->m_nStepIndex = kVisited;
    }
}

void cPhysWorld::ProcessGroup(cPhysObject** bodies, int nb, cPhysJoint** joints, int nj, float dt)
{
    // So short a step returns before anything is changed: forces already gathered stay in the
    // accumulators, and 1 / dt stays bounded.
    if (dt < 0.0001f) return;
    const float k = 1.0f / dt;

    float* invInertia = m_scratch.Take<float>(12 * nb);
    for (int i = 0; i < nb; ++i)
    {
        cPhysObject& body = *bodies[i];
        // The body's place in the group, which also selects its tensor in invInertia.
        body.m_nStepIndex = i;
        float inertia[12], Iw[3], gyro[3];
        RotateTensor(invInertia + 12 * i, body.m_mRot, body.m_mInvInertia);
        RotateTensor(inertia, body.m_mRot, body.m_mass.m_mInertia);
        RotMul(Iw, inertia, body.m_vAngVel);
        Cross3(gyro, body.m_vAngVel, Iw);
        for (int q = 0; q < 3; ++q)
            body.m_vTorque[q] -= gyro[q];
        if (!body.IsFlagSet(PHYS_BODY_NO_GRAVITY))
            for (int q = 0; q < 3; ++q)
                body.m_vForce[q] += body.m_mass.m_fMass * m_vGravity[q];
        body.m_vForce[3] = 0.0f;
    }
    // A body outside the group can hold an index that happens to be in range, so the pointer is
    // compared as well. A side that fails this test, null included, adds nothing to the system and
    // so acts as fixed.
    auto inGroup = [bodies, nb](const cPhysObject* body) {
        return body && body->m_nStepIndex >= 0 && body->m_nStepIndex < nb &&
               bodies[body->m_nStepIndex] == body;
    };

    // Joints with rows: all rows unbounded first, then some, then none.
    cPhysJoint** active = m_scratch.Take<cPhysJoint*>(nj);
    tPhysJointInfo* info = m_scratch.Take<tPhysJointInfo>(nj);
    tPhysJointInfo* scratchInfo = m_scratch.Take<tPhysJointInfo>(nj);
    for (int i = 0; i < nj; ++i)
        joints[i]->GetInfo(&scratchInfo[i]);
    int na = 0, nub = 0, rows = 0;
    // Joints with m/nub of 3/1, 5/5 and 1/0 are packed as 5/5, 3/1, 1/0, with offsets 0, 5 and 8.
    // nub is then 5: it counts the leading rows of fully unbounded joints and leaves out the free
    // row of the 3/1 joint.
    for (int kind = 0; kind < 3; ++kind)
    {
        for (int i = 0; i < nj; ++i)
        {
            const tPhysJointInfo& ji = scratchInfo[i];
            if (ji.m < 1) continue;
            const int jointKind = ji.nub == ji.m ? 0 : ji.nub > 0 ? 1 : 2;
            if (jointKind != kind) continue;
            joints[i]->m_nStepIndex = na;
            info[na] = ji;
            active[na++] = joints[i];
            rows += ji.m;
            if (kind == 0) nub += ji.m;
        }
    }
    for (int i = 0; i < nj; ++i)
        if (scratchInfo[i].m < 1) joints[i]->m_nStepIndex = -1;

    const int s = PadRows(rows);
    int* offset = m_scratch.Take<int>(na + 1);
    float* J = m_scratch.Take<float>(2 * rows * kStride);
    float* JinvM = m_scratch.Take<float>(2 * rows * kStride);
    float* c = m_scratch.Take<float>(rows);
    float* cfm = m_scratch.Take<float>(rows);
    float* lo = m_scratch.Take<float>(rows);
    float* hi = m_scratch.Take<float>(rows);
    int* findex = m_scratch.Take<int>(rows);
    float* A = m_scratch.Take<float>(rows * s);
    float* rhs = m_scratch.Take<float>(rows);
    float* lambda = m_scratch.Take<float>(rows);
    float* residual = m_scratch.Take<float>(rows);
    // Entries that no joint writes must count as zero, and the blocks of A are built up by adding.
    std::memset(J, 0, sizeof(float) * 2 * rows * kStride);
    std::memset(JinvM, 0, sizeof(float) * 2 * rows * kStride);
    std::memset(A, 0, sizeof(float) * rows * s);
    // Defaults for whatever a joint leaves unset: no bounds, the world's CFM and no dependence on
    // another row.
    for (int r = 0; r < rows; ++r)
    {
        c[r] = 0.0f;
        cfm[r] = m_fCFM;
        lo[r] = -PHYS_INFINITY;
        hi[r] = PHYS_INFINITY;
        findex[r] = -1;
    }
    // The Jacobian block of joint i for a side.
    auto block = [&](float* base, int i, int side)
    { return base + (2 * offset[i] + side * info[i].m) * kStride; };
    // The second side's rows directly follow the first's: a joint at offset 5 with 3 rows has its
    // blocks at floats 80 and 104 of J.
    offset[0] = 0;
    for (int i = 0; i < na; ++i)
    {
        offset[i + 1] = offset[i] + info[i].m;
        const int o = offset[i];
        float* J1 = block(J, i, 0);
        float* J2 = block(J, i, 1);
        tPhysJointInfoExt ext{k,       m_fERP, J1,      J1 + 4, J2,     J2 + 4,
                              kStride, c + o,  cfm + o, lo + o, hi + o, findex + o};
        active[i]->GetExtInfo(&ext);
        // Joints number findex within their own rows, while the solver needs rows of the whole
        // system: 0 in a joint at offset 5 becomes 5, and -1 stays.
        for (int r = o; r < offset[i + 1]; ++r)
            if (findex[r] >= 0) findex[r] += o;
    }

    // J M^-1 per joint and side.
    for (int i = 0; i < na; ++i)
    {
        for (int side = 0; side < 2; ++side)
        {
            const cPhysObject* body = active[i]->GetBody(side);
            if (!inGroup(body)) continue;
            const float* Ib = invInertia + 12 * body->m_nStepIndex;
            for (int r = 0; r < info[i].m; ++r)
            {
                const float* row = block(J, i, side) + r * kStride;
                float* out = block(JinvM, i, side) + r * kStride;
                // Floats 0 to 2 of a row are the linear part and 4 to 6 the angular part.
                for (int q = 0; q < 3; ++q)
                    out[q] = row[q] * body->m_fInvMass;
                RotMul(out + 4, Ib, row + 4);
            }
        }
    }

    // A = J M^-1 J^T: the diagonal blocks, then the lower blocks of joints that share a body.
    for (int i = 0; i < na; ++i)
    {
        float* diagonal = A + offset[i] * s + offset[i];
        for (int side = 0; side < 2; ++side)
            if (inGroup(active[i]->GetBody(side)))
                JacobianSymProductAdd(diagonal, block(JinvM, i, side), block(J, i, side), info[i].m, s);
    }
    for (int b = 0; b < nb; ++b)
    {
        for (const cPhysJointNode* n1 = bodies[b]->GetFirstJoint(); n1; n1 = n1->next)
        {
            const int i1 = n1->joint->m_nStepIndex;
            if (n1->joint->m_pWorld != this || i1 < 0 || i1 >= na || active[i1] != n1->joint) continue;
            // Starting after n1 takes each pair once per body. Two joints between the same two
            // bodies meet in both lists, and each body adds its own share to their block.
            for (const cPhysJointNode* n2 = n1->next; n2; n2 = n2->next)
            {
                const int i2 = n2->joint->m_nStepIndex;
                if (n2->joint == n1->joint || n2->joint->m_pWorld != this || i2 < 0 || i2 >= na ||
                    active[i2] != n2->joint)
                    continue;
                // The joint with the larger offset supplies the rows, so these blocks land below
                // the diagonal.
                const bool firstLater = offset[i1] > offset[i2];
                const int later = firstLater ? i1 : i2, earlier = firstLater ? i2 : i1;
                const int laterSide = SideOf(firstLater ? n1 : n2),
                          earlierSide = SideOf(firstLater ? n2 : n1);
                JacobianProductAdd(A + offset[later] * s + offset[earlier], block(JinvM, later, laterSide),
                                   block(J, earlier, earlierSide), info[later].m, info[earlier].m, s);
            }
        }
    }
    // CFM / dt on the diagonal softens a row: the solved velocity satisfies J v + CFM lambda = c.
    for (int r = 0; r < rows; ++r)
        A[r * s + r] += cfm[r] * k;

    // Right-hand side: what the rows would measure after the step without constraint forces.
    for (int r = 0; r < rows; ++r)
        rhs[r] = 0.0f;
    for (int i = 0; i < na; ++i)
    {
        for (int side = 0; side < 2; ++side)
        {
            const cPhysObject* body = active[i]->GetBody(side);
            if (!inGroup(body)) continue;
            alignas(16) float v[8];
            RotMul(v + 4, invInertia + 12 * body->m_nStepIndex, body->m_vTorque);
            for (int q = 0; q < 3; ++q)
            {
                v[q] = body->m_fInvMass * body->m_vForce[q] + k * body->m_vLinVel[q];
                v[4 + q] += k * body->m_vAngVel[q];
            }
            v[3] = v[7] = 0.0f;
            JacobianTimesVectorAdd(rhs + offset[i], block(J, i, side), v, info[i].m);
        }
    }
    // This comes from requiring that J v = c after the step, divided by dt. With J = 1, inverse
    // mass 0.5, v = 3, dt = 0.5, and no force, c or CFM, A is 0.5 and the right-hand side -6, so
    // lambda is -12 and the new velocity 3 - 0.5 * 0.5 * 12 = 0.
    for (int r = 0; r < rows; ++r)
        rhs[r] = c[r] * k - rhs[r];

    SolveLCP(rows, A, lambda, rhs, residual, nub, lo, hi, findex);

    // Constraint forces into the accumulators, then the velocities and positions.
    for (int i = 0; i < na; ++i)
    {
        cPhysJointFeedback* feedback = active[i]->GetFeedback();
        for (int side = 0; side < 2; ++side)
        {
            cPhysObject* body = active[i]->GetBody(side);
            if (!inGroup(body)) continue;
            alignas(16) float f[8];
            JacobianTransposeTimes(f, block(J, i, side), lambda + offset[i], info[i].m);
            // Feedback receives this joint's constraint force alone, without gravity or applied
            // forces; a side outside the group leaves its fields as they were.
            if (feedback)
            {
                std::memcpy(side == 0 ? feedback->force1 : feedback->force2, f, 3 * sizeof(float));
                std::memcpy(side == 0 ? feedback->torque1 : feedback->torque2, f + 4, 3 * sizeof(float));
            }
            for (int q = 0; q < 3; ++q)
            {
                body->m_vForce[q] += f[q];
                body->m_vTorque[q] += f[4 + q];
            }
        }
    }
    for (int i = 0; i < nb; ++i)
    {
        cPhysObject& body = *bodies[i];
        float turn[3];
        RotMul(turn, invInertia + 12 * i, body.m_vTorque);
        for (int q = 0; q < 3; ++q)
        {
            // The accumulators now hold applied and constraint forces together. Velocities are
            // updated before the move because the constraints were solved for the velocity at the
            // end of the step.
            body.m_vLinVel[q] += dt * body.m_fInvMass * body.m_vForce[q];
            body.m_vAngVel[q] += dt * turn[q];
        }
        body.MoveAndRotate(dt);
        // Cleared so that the next step starts without this step's forces.
        std::memset(body.m_vForce, 0, sizeof body.m_vForce);
        std::memset(body.m_vTorque, 0, sizeof body.m_vTorque);
    }
}
} // namespace PHYSICS
