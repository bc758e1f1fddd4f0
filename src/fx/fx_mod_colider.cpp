// The collider modifier and the ray-against-box test it uses.
#include "fx/fx_modifiers.h"

#include "quorblet/bone_fx.h"
#include "quorblet/bone_static.h"
#include "quorblet/collision_shapes.h"
#include "quorblet/fx_base.h"
#include "quorblet/geometry.h"

#include <cmath>

namespace
{
// Bounces a particle off the box-shaped collider bones listed on the effect's owner bone. Apply
// takes the particle's previous position from m_vOut and passes it to CollideWith for each bone
// found; that builds an oriented box and sends a ray along the step through RayInBoxEx. A hit
// within the step puts the particle back and changes its velocity.
constexpr float kParallel = 0.001f;
constexpr float kNoHit = 9999999.0f;
} // namespace

// Works in the box's own axes, where each face is a plane of constant coordinate. With half size
// 1, origin x 5 and direction x -1, the faces give t = 4 and t = 6; the smaller wins and the
// normal points along +x.
int RayInBoxEx(const _tRay& ray, const _tBox& box, tVect3& point, tVect3& normal)
{
    tVect3 origin;
    tVect3 dir;
    World2Local(ray.origin, box.center, box.axis, origin);
    World2Local(ray.dir, box.axis, dir);
    VectNor(dir);
    const float o[3] = {origin.x, origin.y, origin.z};
    const float d[3] = {dir.x, dir.y, dir.z};
    float best = kNoHit;
    int hitAxis = -1;
    float hitSide = 0.0f;
    float hit[3] = {};
    for (int axis = 0; axis < 3; ++axis)
    {
        // A ray almost parallel to this pair of faces would divide by a value near zero.
        if (std::fabs(d[axis]) <= kParallel) continue;
        for (float side : {1.0f, -1.0f})
        {
            const float face = side * box.halfSize[axis];
            const float t = (face - o[axis]) / d[axis];
            float p[3];
            bool inside = true;
            for (int k = 0; k < 3; ++k)
            {
                p[k] = k == axis ? face : o[k] + t * d[k];
                if (k != axis && std::fabs(p[k]) > box.halfSize[k]) inside = false;
            }
            if (!inside || t >= best) continue;
            best = t;
            hitAxis = axis;
            hitSide = side;
            for (int k = 0; k < 3; ++k)
                hit[k] = p[k];
        }
    }
    if (hitAxis < 0) return 0;
    Local2World(tVect3{hit[0], hit[1], hit[2]}, box.center, box.axis, point);
    normal = box.axis[hitAxis] * hitSide;
    return 1;
}

void cModColider::CollideWith(cBoneStatic* bone, const tVect3& previous)
{
    const tVect3 scale = bone->GetScale();
    _tBox box;
    MakeBox(scale.x * 0.5f, scale.y * 0.5f, scale.z * 0.5f, box);
    box.center = bone->GetPos();
    TransformBox(box, AnglesToRotation(bone->GetRotAngles()));
    tVect3& position = *m_pOwner->GetPPos(m_nParticle);
    _tRay ray;
    MakeRay(previous, position, ray);
    tVect3 point;
    tVect3 normal;
    if (!RayInBoxEx(ray, box, point, normal)) return;
    // The hit lies beyond where the particle got to in this step.
    if (VectLen(point - previous) > VectLen(position - previous)) return;
    VectNor(normal);
    tVect3& velocity = *m_pOwner->GetPVel(m_nParticle);
    const float k = *m_pOwner->GetColisionK();
    // Reverses the normal part of the velocity, scaled by k. Falling at -10 onto an upward normal
    // with k 0.5 gives -10 + 1.5 * 10 = 5; k 0 just removes that part.
    velocity = velocity - normal * ((1.0f + k) * Dot(velocity, normal));
    position = previous;
    // Speed is taken before the jitter, which therefore turns the particle without speeding it up
    // or slowing it.
    const float speed = VectLen(velocity);
    const float jitter = *m_pOwner->GetColisionJitter();
    tVect3 direction = velocity;
    VectNor(direction);
    const float x = RandInRange(-jitter, jitter);
    const float y = RandInRange(-jitter, jitter);
    direction = direction + tVect3{x, y, RandInRange(-jitter, jitter)};
    VectNor(direction);
    velocity = direction * speed;
}

int cModColider::Apply()
{
    cBoneFx* owner = OwnerBoneOf(*this);
    if (!owner) return -1;
    const tVect3 previous = m_vOut;
    for (uint16_t i = 0; i < owner->GetColiderCount(); ++i)
        if (cBoneStatic* bone = FindOwnerSkeletonBone(owner, owner->GetColider(i)))
            CollideWith(bone, previous);
    return 0;
}
