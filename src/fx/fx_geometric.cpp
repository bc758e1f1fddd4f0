// Poses, tinted model drawing and bounces of the model-instance effects.
#include "fx/fx_geometric.h"

#include "fx/fx_colour.h"

#include "quorblet/bsp_ray_hit.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/fx_base.h"
#include "quorblet/fx_manager.h"
#include "quorblet/model.h"
#include "quorblet/random.h"
#include "quorblet/render.h"
#include "quorblet/render_color.h"

#include <algorithm>

namespace
{
// Supplies the shared arithmetic and drawing steps for effects that show whole models. Small
// helpers build a pose, compute drag, ease a vector towards a target and scatter a direction,
// while a scoped object swaps the renderer's ambient for black and puts it back. FxBounce combines
// them with a ray through the level: it reflects the body, damps its spin, scatters its direction
// and counts slow bounces down to rest. It expects to be called after the body has moved, with the
// position it had before the step.
constexpr float kRestLift = 0.02f;
constexpr unsigned kOpaqueBlack = 0xFF000000u;

float Channel(uint32_t colour, int shift)
{
    // The shift binds tighter than the mask, so the channel is moved down first and then cut to 8
    // bits: 0x80 gives 128 / 255, about 0.502.
    return static_cast<float>(colour >> shift & 0xFF) / 255.0f;
}
} // namespace

m4x4 FxPoseMatrix(const tVect3& angles, const tVect3& position)
{
    m4x4 tm;
    tm.AnglesToMat4x4(angles.z, angles.x, angles.y);
    tm.SetRow(3, position);
    return tm;
}

float FxUniform()
{
    return static_cast<float>(Rand()) / 32767.0f;
}

// The type raises the factor, not the speed, to a power: 0.5 gives 0.5, 0.25 or 0.125 for types 1
// to 3. Other types give no drag.
float FxDrag(int frictionType, float factor)
{
    switch (frictionType)
    {
    case 1:
        return factor;
    case 2:
        return factor * factor;
    case 3:
        return factor * factor * factor;
    default:
        return 0.0f;
    }
}

// Each axis moves by at most the step and stops at the target without passing it: from 1 towards 0
// by 0.4 gives 0.6, 0.2, then 0. The step must not be negative.
tVect3 FxApproach(const tVect3& value, const tVect3& target, float step)
{
    tVect3 out = value;
    for (int k = 0; k < 3; ++k)
        out[k] = value[k] < target[k] ? std::min(value[k] + step, target[k])
                                      : std::max(value[k] - step, target[k]);
    return out;
}

// Only the direction changes. The length is taken before the offsets and multiplied back after the
// second normalising, so jitter adds no speed.
tVect3 FxJitterDirection(const tVect3& velocity, float jitter)
{
    const float speed = VectLen(velocity);
    tVect3 direction = velocity;
    VectNor(direction);
    direction = direction + tVect3{RandInRange(-jitter, jitter), RandInRange(-jitter, jitter),
                                   RandInRange(-jitter, jitter)};
    VectNor(direction);
    return direction * speed;
}

cFxBlackAmbient::cFxBlackAmbient()
{
    if (!render) return;
    m_saved = render->GetAmbient();
    render->SetAmbient(kOpaqueBlack);
}

cFxBlackAmbient::~cFxBlackAmbient()
{
    if (render) render->SetAmbient(m_saved);
}

// A null matrix leaves the model at the transform it already has.
void DrawFxModel(cModel& model, uint32_t colour, const m4x4* tm)
{
    const tColor tint{Channel(colour, 16), Channel(colour, 8), Channel(colour, 0), Channel(colour, 24)};
    model.SetColor(tint);
    if (tm) model.SetTM(*tm);
    model.Draw();
}

void FxBounce(cBspTree& level, uint32_t rayFlags, const tVect3& previous, tFxBody body, float k, float jitter,
              int rules)
{
    const tVect3 travel = body.position - previous;
    const float length = VectLen(travel);
    // Guards the division by length below; written this way, it also turns away a length that is
    // not a number.
    if (!(length > 0.0f)) return;
    tRayHitInfo hit;
    const int result = level.RayHit(previous, travel / length, length, hit, rayFlags);
    // The caller's rules decide whether a failed ray or a hit without a surface counts. With no
    // normal to reflect on, a fast body simply turns back and a slow one rests at once.
    if ((result == -1 && (rules & FX_BOUNCE_RAY_FAILS)) || (result == 2 && (rules & FX_BOUNCE_NO_SURFACE)))
    {
        if (VectLen(body.velocity) < kFxRestSpeed)
            body.rest = 0;
        else
            body.velocity = -body.velocity;
        return;
    }
    if (result != 1) return;
    // Entities that do not stop particles are passed through. Without a manager to ask, the body
    // bounces.
    if ((rules & FX_BOUNCE_PASS_ENTITIES) && hit.kind == RAY_HIT_ENTITY && fxManager &&
        !fxManager->EntityStopsParticles(hit.entity))
        return;
    // Only the part along the normal changes. With normal (0, 0, 1), velocity (0, 0, -10) and k =
    // 0.5, the dot product is -10 and the result is -10 + 15 = 5 upwards. A k of 1 mirrors the
    // velocity; 0 leaves only the sliding part.
    body.velocity = body.velocity - hit.normal * ((1.0f + k) * Dot(hit.normal, body.velocity));
    body.spin = body.spin * k;
    // The body goes back to where the step began, not to the hit point, so it does not end the
    // step beyond the surface.
    body.position = previous;
    body.velocity = FxJitterDirection(body.velocity, jitter);
    // Only slow bounces use up the count, and the test for 0 keeps an unsigned counter from
    // wrapping round. The last one sets the body just above the hit point, along the normal.
    if (VectLen(body.velocity) >= kFxRestSpeed || body.rest == 0) return;
    if (--body.rest == 0) body.position = hit.point + hit.normal * kRestLift;
}
