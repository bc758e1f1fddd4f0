// Scenes of the rigid-body tests and benchmarks: stacks of boxes on the ground plane y = 0 with a
// contact tester for them, and chains of bodies hanging on ball joints.
#pragma once

#include "quorblet/phys_joint_ball.h"
#include "quorblet/phys_joint_contact.h"
#include "quorblet/phys_rigid_math.h"
#include "quorblet/phys_world.h"

#include <cmath>
#include <vector>

namespace rigid_test
{
using namespace PHYSICS;

// Stacks of boxes side by side along x, each bottom first, and the contacts of their pairs: the
// corners of each box that lie below the ground or below the top face of the box under it (within
// that face).
struct tBoxStack
{
    static inline std::vector<cPhysObject*> boxes;
    static inline float half = 0.5f;
    static inline int height = 1; // boxes per stack

    // `count` boxes in stacks of `stackHeight` (one stack when 0), two sizes apart.
    static void Build(cPhysWorld& world, int count, float size, float gap = 0.0f, int stackHeight = 0)
    {
        boxes.clear();
        half = 0.5f * size;
        height = stackHeight > 0 ? stackHeight : count;
        for (int i = 0; i < count; ++i)
        {
            cPhysObject* box = world.CreatePhysBody(PHYS_BODY_RIGID, 1);
            cPhysMass mass;
            mass.SetBox(1.0f, size, size, size);
            box->SetMass(mass);
            box->SetPosition(
                {2.0f * size * float(i / height), half + float(i % height) * (size + gap), 0.0f});
            boxes.push_back(box);
        }
        world.InitContactList();
        world.SetCollisionTester(Tester);
    }

    static void Corners(const cPhysObject& box, float corners[8][3])
    {
        for (int k = 0; k < 8; ++k)
        {
            const float local[3] = {k & 1 ? half : -half, k & 2 ? half : -half, k & 4 ? half : -half};
            RotMul(corners[k], box.m_mRot, local);
            for (int q = 0; q < 3; ++q)
                corners[k][q] += box.m_vPos[q];
        }
    }

    static void Add(cPhysJointContact** cache, int& used, int size, const float* point, const float* normal,
                    float depth, cPhysObject* first, cPhysObject* second)
    {
        if (used >= size) return;
        tPhysContactGeomParam& contact = *cache[used++]->GetGeomParam();
        for (int q = 0; q < 3; ++q)
        {
            contact.pos[q] = point[q];
            contact.normal[q] = normal[q];
        }
        contact.depth = depth;
        contact.body1 = first;
        contact.body2 = second;
    }

    static void Tester(cPhysJointContact** cache, int& used, int size)
    {
        const float up[3] = {0, 1, 0};
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            float corners[8][3];
            Corners(*boxes[i], corners);
            for (const float* corner : corners)
                if (corner[1] < 0.0f) Add(cache, used, size, corner, up, -corner[1], boxes[i], nullptr);
            if (i % height == 0) continue;
            // Against the top face of the box below, in that box's frame.
            const cPhysObject& below = *boxes[i - 1];
            float normal[3];
            for (int q = 0; q < 3; ++q)
                normal[q] = below.m_mRot[4 * q + 1];
            for (const float* corner : corners)
            {
                const float d[3] = {corner[0] - below.m_vPos[0], corner[1] - below.m_vPos[1],
                                    corner[2] - below.m_vPos[2]};
                float local[3];
                RotTMul(local, below.m_mRot, d);
                // Corners on the edges of the face below count as on it.
                const float depth = half - local[1], edge = 1.05f * half;
                if (depth > 0.0f && depth < half && std::fabs(local[0]) <= edge &&
                    std::fabs(local[2]) <= edge)
                    Add(cache, used, size, corner, normal, depth, boxes[i], boxes[i - 1]);
            }
        }
    }
};

// `count` chains of `links` unit-mass boxes, each hanging from a fixed point by a ball joint and
// joined to the next by one, laid out horizontally so that they swing.
inline void BuildChains(cPhysWorld& world, int count, int links, float spacing)
{
    for (int c = 0; c < count; ++c)
    {
        const float z = 2.0f * c;
        cPhysObject* previous = nullptr;
        for (int l = 0; l < links; ++l)
        {
            cPhysObject* body = world.CreatePhysBody(PHYS_BODY_RIGID, 1);
            cPhysMass mass;
            mass.SetBox(1.0f, 0.2f, 0.2f, 0.2f);
            mass.AdjustMass(1.0f);
            body->SetMass(mass);
            body->SetPosition({(l + 1) * spacing, 0.0f, z});
            auto* joint = static_cast<cPhysJointBS*>(world.CreatePhysJoint(PHYS_JOINT_BS, 1));
            joint->SetBodies(body, previous);
            joint->SetAnchor({(l + 0.5f) * spacing, 0.0f, z});
            previous = body;
        }
    }
}

// Kinetic plus potential energy of every body of the world.
inline double Energy(const cPhysWorld& world)
{
    double energy = 0.0;
    for (const cPhysObject* body = world.GetFirstBody(); body; body = body->GetNext())
    {
        const float m = body->GetMass().m_fMass;
        const float* v = body->m_vLinVel;
        const float* w = body->m_vAngVel;
        float Iw[3];
        float inertia[12];
        RotateTensor(inertia, body->m_mRot, body->GetMass().m_mInertia);
        RotMul(Iw, inertia, w);
        energy += 0.5 * m * Dot3(v, v) + 0.5 * Dot3(w, Iw) + m * 9.81 * body->m_vPos[1];
    }
    return energy;
}
} // namespace rigid_test
