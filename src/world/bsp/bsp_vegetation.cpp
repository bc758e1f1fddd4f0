// Bushes bending away from entities that move through them and swinging back over their restore
// time. The game calls BeginBushesUpdate once a frame, UpdateBushes for every moving entity and
// EndBushesUpdate for the bushes touched.
#include "quorblet/bsp_clip.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/collision_shapes.h"
#include "quorblet/model_static.h"
#include "world/bsp/bsp_segment.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kBushMinHeight = 0.1f;
constexpr float kBushHeightMargin = 0.5f;
// Shorter vectors than this give no usable push direction.
constexpr float kBushPushEpsilon = 0.0001f;
constexpr float kBushFaceInflation = 0.5f;
// Sine and cosine of 45 degrees: puts the middle corner of the swept shape on the arc.
constexpr float kBushDiagonal = 0.7071f;
// Without a box the bend grows 10 degrees for every unit the entity comes closer than 1.5.
constexpr float kBushNearDistance = 1.5f;
constexpr float kBushRadiansPerUnit = 0.17453294f;
constexpr int kBushBoxFaces = 6;
constexpr uint16_t kBushLeafFlag = 0x4; // the leaf lists a bush
constexpr int32_t kBushModelFlag = 0x2;
// Cutting a convex polygon by a plane adds at most one corner, so four corners and six faces need
// room for ten.
constexpr int kBushQuadRoom = 4 + kBushBoxFaces;

// v turned by angle about the unit axis k.
tVect3 BushRotateAbout(const tVect3& v, const tVect3& k, float angle)
{
    // Rodrigues' rotation formula; an axis that is not of unit length would also stretch the
    // result.
    const float c = std::cos(angle), s = std::sin(angle);
    return v * c + Cross(k, v) * s + k * (Dot(k, v) * (1.0f - c));
}

// A horizontal unit vector from v, the x axis when v has no horizontal part.
tVect3 BushHorizontal(tVect3 v)
{
    v.y = 0.0f;
    return VectNor(v) ? v : xAxis;
}

// Whether some part of the segment lies behind all the planes.
bool BushSegmentInside(const tVect3& a, const tVect3& b, const _tPlane* planes, int count)
{
    // Narrows the stretch t0..t1 of the segment that is behind every plane so far; a positive
    // distance is in front.
    float t0 = 0.0f, t1 = 1.0f;
    for (int i = 0; i < count; ++i)
    {
        const float da = Dot(planes[i].normal, a) - planes[i].d, db = Dot(planes[i].normal, b) - planes[i].d;
        if (da > 0.0f && db > 0.0f) return false;
        // With da = 2 and db = -2 the segment gets behind the plane at t = 0.5. The two distances
        // have different signs or one is 0, so the divisor is never 0.
        if (da > 0.0f) t0 = std::max(t0, da / (da - db));
        if (db > 0.0f) t1 = std::min(t1, da / (da - db));
    }
    return t0 <= t1;
}
// Checks all the faces, since one bad plane would spoil the clipping and the angle taken from it.
bool BushBoxFinite(const _tBox& box)
{
    for (const _tPlane& face : box.face)
        if (!Finite(face.normal) || !std::isfinite(face.d)) return false;
    return true;
}
} // namespace

// The part of the starting bend left at a swing step, 1 at step 0. The step is clamped because
// BeginBushesUpdate also asks for the one after the last.
float BushSwingCurve(int underWater, int step)
{
    const float i = static_cast<float>(std::clamp(step, 0, BUSH_SWING_STEPS - 1));
    if (underWater)
    {
        // Under water the bend dies away without crossing upright before step 128: step 64 gives
        // (1 - 0.707) squared, about 0.086.
        const float fall = std::cos(i * 0.012271847f + 1.5707964f) + 1.0f;
        return fall * fall;
    }
    // In air the bush swings through upright and back every 64 steps while the swing shrinks: step
    // 16 gives 0, step 32 gives -0.5625, bent the other way.
    const float decay = 1.0f - i / 128.0f;
    return decay * decay * std::sin(i * 0.09817477f + 1.5707964f);
}

// Null for a bad index or a bush at rest. The pointer is good only until the next
// BeginBushesUpdate, which may move another record into its place.
const tActiveBush* cBspTree::GetActiveBush(int bush) const
{
    if (bush < 0 || bush >= GetNumBushes()) return nullptr;
    const tBspBush& b = m_bushes[bush];
    return (b.flags & BUSH_ACTIVE) && b.activeSlot >= 0 ? &m_activeBushes[b.activeSlot] : nullptr;
}

// Puts the model back to its placed rotation and scale. The caller still has to take the record
// out of the active list. The flags go first, so a bush without a model is released too.
void cBspTree::BushToRest(tBspBush& bush)
{
    bush.flags &= ~BUSH_ACTIVE;
    bush.activeSlot = -1;
    cModelStatic* model = GetModelStatic(bush.model);
    if (!model) return;
    const float scale = m_level.modelXforms[bush.model].scale;
    model->SetRot(bush.rest);
    model->SetScale(tVect3(scale, scale, scale), 0);
}

// Moves on the swing of bushes that were not pushed in the frame just past, retires those whose
// time is over, then opens a new frame.
void cBspTree::BeginBushesUpdate()
{
    for (int i = 0; i < m_numActiveBushes;)
    {
        tActiveBush& record = m_activeBushes[i];
        tBspBush& bush = m_bushes[record.bush];
        // The frame number is still the old one here, so a bush pushed last frame keeps the angle
        // of that push.
        if (!(bush.flags & BUSH_ACTIVE) || bush.touchFrame == m_bushFrame)
        {
            ++i;
            continue;
        }
        const float restore = m_level.modelDefs[m_level.models[bush.model].def].collRestoreTime;
        const float elapsed = static_cast<float>(m_levelMs - record.touchTime);
        // A restore time of 0 fails this test and goes straight to rest, so it is never a divisor.
        if (elapsed < restore)
        {
            const float t = elapsed / restore * static_cast<float>(BUSH_SWING_STEPS);
            const int k = static_cast<int>(t);
            // Blends neighbouring steps for smooth motion: t = 10.25 takes 0.75 of step 10 and
            // 0.25 of step 11.
            const float f = t - static_cast<float>(k);
            const int underWater = bush.flags & BUSH_UNDER_WATER;
            record.angle =
                ((1.0f - f) * BushSwingCurve(underWater, k) + f * BushSwingCurve(underWater, k + 1)) *
                record.startAngle;
            ++i;
            continue;
        }
        BushToRest(bush);
        // The last record fills the gap and its bush learns the new slot. The index i is not
        // advanced, as the moved record still needs its update.
        if (--m_numActiveBushes > i)
        {
            record = m_activeBushes[m_numActiveBushes];
            m_bushes[record.bush].activeSlot = static_cast<int16_t>(i);
        }
    }
    // Makes every touchFrame stale, so each bush can be pushed again this frame.
    ++m_bushFrame;
}

// Takes the next free record for a bush at rest, or returns null when all are in use and the bush
// then stays as it is. Storing the entity reserves the bush for it until the bush is at rest.
tActiveBush* cBspTree::ActivateBush(int bush, const tBspEntityLinks* entity)
{
    if (m_numActiveBushes == MAX_ACTIVE_BUSHES) return nullptr;
    tBspBush& b = m_bushes[bush];
    b.activeSlot = static_cast<int16_t>(m_numActiveBushes);
    b.flags = static_cast<uint16_t>((b.flags & ~BUSH_SWINGING) | BUSH_PUSHED);
    b.entity = entity;
    tActiveBush& record = m_activeBushes[m_numActiveBushes++];
    record = tActiveBush{};
    record.bush = bush;
    record.touchTime = m_levelMs;
    // Makes the first entityMove zero rather than a jump from the origin.
    record.lastEntityPos = entity->position;
    return &record;
}

// The bush's up axis with the present bend applied. The index comes from pointer distance, so the
// argument must be an element of m_bushes, not a copy.
tVect3 cBspTree::BushUp(const tBspBush& bush) const
{
    const tVect3 up = bush.rest.Row(1);
    const tActiveBush* record = GetActiveBush(static_cast<int>(&bush - m_bushes.data()));
    return record ? BushRotateAbout(up, record->bendAxis, record->angle) : up;
}

// Goes through the leafs the entity is linked to and pushes the bushes its bound touches: by the
// box if one is given, else by distance.
void cBspTree::UpdateBushes(const tBspEntityLinks* entity, const _tBox* box, const tVect3* dir,
                            float extraDepth)
{
    // A bend from non-finite input would stay in the bush for good.
    if (!entity || m_bushes.empty() || !Finite(entity->position) || !Finite(entity->bound.min) ||
        !Finite(entity->bound.max) || (dir && !Finite(*dir)) || !std::isfinite(extraDepth) ||
        (box && !BushBoxFinite(*box)))
        return;
    const tBspLinkPools& pools = Pools();
    for (int32_t link = entity->firstLeaf; link != -1; link = pools.entityLeafs[link].next)
    {
        const int leaf = pools.entityLeafs[link].leaf;
        if (!(m_level.leafs[leaf].flags & kBushLeafFlag)) continue;
        const uint16_t* models = LeafModels(leaf);
        for (int k = 0; k < m_level.leafs[leaf].numModels; ++k)
        {
            const tBspModel& model = m_level.models[models[k]];
            if (!GetModelStatic(models[k]) || !(model.flags & kBushModelFlag) || model.bush < 0) continue;
            const tBspBush& bush = m_bushes[model.bush];
            // A bush already bent by another entity is left alone until it rests. The frame test
            // stops a second push when the same bush is listed in several leafs.
            if (((bush.flags & BUSH_ACTIVE) && bush.entity != entity) || bush.touchFrame == m_bushFrame ||
                !entity->bound.Touch(bush.collBox))
                continue;
            if (box)
                PushBushByBox(model.bush, entity, *box, dir, extraDepth);
            else
                PushBushByDistance(model.bush, entity);
        }
    }
}

// Bends the bush just far enough to clear the box. A bush that the box misses takes no active
// record.
void cBspTree::PushBushByBox(int bushIndex, const tBspEntityLinks* entity, const _tBox& box,
                             const tVect3* dir, float extraDepth)
{
    tBspBush& bush = m_bushes[bushIndex];
    const tVect3 base = m_level.modelXforms[bush.model].pos;
    const float height =
        std::max(bush.collBox.max.y - bush.collBox.min.y - kBushHeightMargin, kBushMinHeight);
    const tVect3 up = BushUp(bush);
    _tPlane planes[kBushBoxFaces];
    for (int i = 0; i < kBushBoxFaces; ++i)
    {
        planes[i] = box.face[i];
        // Faces standing along the bush move out by up to 0.5, faces across it stay: a normal at
        // right angles to up gives 0.5, a parallel one 0.
        planes[i].d += (1.0f - std::fabs(Dot(planes[i].normal, up))) * kBushFaceInflation;
    }
    // The extra depth shifts this one face only.
    planes[3].d += extraDepth;
    if (!BushSegmentInside(base, base + up * height, planes, kBushBoxFaces)) return;
    tActiveBush* record = (bush.flags & BUSH_ACTIVE) ? &m_activeBushes[bush.activeSlot] : nullptr;
    if (!record)
    {
        record = ActivateBush(bushIndex, entity);
        if (!record) return;
        const tVect3 away = base - entity->position;
        // The bush leans away from the entity, and along its direction when one is given. If the
        // two cancel out, the x axis is used.
        const tVect3 push = dir ? Unit(away) + Unit(*dir) : away;
        // Chosen on the first push only; later box pushes keep the axis, so the bush does not
        // twist while it is held.
        record->bendAxis = VectLen(push) > kBushPushEpsilon ? BushHorizontal(Unit(Cross(up, push))) : xAxis;
        record->bendDir = Unit(Cross(record->bendAxis, up));
    }
    // The quarter disc the bush sweeps when it bends, cut by the box: its point lowest toward the
    // bend gives the angle the box forces.
    tVect3 poly[kBushQuadRoom] = {base, base + up * height,
                                  base + (record->bendDir + up) * (kBushDiagonal * height),
                                  base + record->bendDir * height};
    tVect3 clipped[kBushQuadRoom];
    int count = 4;
    for (int i = 0; i < kBushBoxFaces && count >= 3; ++i)
    {
        // Each face cuts what the one before left, so the result is copied back as the next input.
        count = ClipPolyByPlane(poly, count, planes[i], clipped, kBushQuadRoom);
        std::copy(clipped, clipped + count, poly);
    }
    // Nothing usable is left of the shape: angle and touch time stay, and an earlier bend goes on
    // swinging back.
    if (count < 3) return;
    float lowest = 1.0f;
    for (int i = 0; i < count; ++i)
    {
        tVect3 toPoint = poly[i] - base;
        // The base itself has no direction and is skipped. The smallest cosine belongs to the
        // point furthest from up: 0.5 means 60 degrees, then cut to the definition's limit.
        if (VectNor(toPoint)) lowest = std::min(lowest, Dot(toPoint, up));
    }
    // Rounding can take the dot product past 1, where acos has no value.
    const float maxAngle = m_level.modelDefs[m_level.models[bush.model].def].maxCollAngle;
    const float angle = std::clamp(std::acos(std::clamp(lowest, -1.0f, 1.0f)), -maxAngle, maxAngle);
    // The start angle is what BeginBushesUpdate scales once the pushes stop.
    record->angle = record->startAngle = angle;
    record->touchTime = m_levelMs;
    record->entityMove = entity->position - record->lastEntityPos;
    record->lastEntityPos = entity->position;
    bush.touchFrame = m_bushFrame;
}

// Bends the bush by how near the entity's position is, without looking at its shape. UpdateBushes
// lets through only resting bushes or this entity's own, so storing the entity below cannot take a
// bent bush from another.
void cBspTree::PushBushByDistance(int bushIndex, const tBspEntityLinks* entity)
{
    tBspBush& bush = m_bushes[bushIndex];
    // The first contact only records the entity.
    if (bush.entity != entity)
    {
        bush.entity = entity;
        return;
    }
    tActiveBush* record =
        (bush.flags & BUSH_ACTIVE) ? &m_activeBushes[bush.activeSlot] : ActivateBush(bushIndex, entity);
    if (!record) return;
    const tVect3 modelPos = m_level.modelXforms[bush.model].pos;
    record->entityMove = entity->position - record->lastEntityPos;
    bush.touchFrame = m_bushFrame;
    const tVect3 away = modelPos - entity->position;
    if (VectLen(away) > kBushPushEpsilon)
    {
        tVect3 axis = Cross(yAxis, Unit(away));
        // When the entity's top is above the bush's, the bend is turned to the opposite side.
        if (bush.collBox.max.y < entity->bound.max.y) axis = -axis;
        record->bendAxis = BushHorizontal(axis);
    }
    else
        record->bendAxis = xAxis;
    const float flat = std::hypot(modelPos.x - entity->position.x, modelPos.z - entity->position.z);
    // Height is ignored: 0.5 away gives 1.0 unit, so 10 degrees; 1.5 or more gives 0. The most it
    // can reach is 15 degrees.
    record->angle = record->startAngle = std::max(0.0f, kBushNearDistance - flat) * kBushRadiansPerUnit;
    record->touchTime = m_levelMs;
    record->lastEntityPos = entity->position;
}

// Lists the indices of the bushes pushed this frame, up to capacity. It must run before the next
// BeginBushesUpdate, which changes the frame number compared here.
void cBspTree::EndBushesUpdate(int* list, int& count, int capacity) const
{
    count = 0;
    if (!list) return;
    for (int i = 0; i < m_numActiveBushes && count < capacity; ++i)
        if (m_bushes[m_activeBushes[i].bush].touchFrame == m_bushFrame)
            list[count++] = m_activeBushes[i].bush;
}
