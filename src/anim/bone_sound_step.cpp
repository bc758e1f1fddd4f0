// cBoneSoundStep: the footstep probe into the level with its shared cache, and the pick among the
// sounds of the material under the foot.
#include "quorblet/bone_sound.h"

#include "quorblet/bone_skeleton.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/model.h"
#include "quorblet/obj_entity.h"
#include "quorblet/random.h"

QB_REGISTER_MODEL_CLASS(cBoneSoundStep, "BoneSoundStep", &MODEL_REPLICATOR(cBoneSound), 32, 8);

// Position of the last probe, shared by all footstep bones. It belongs with g_hitInfo: the two
// must change together, or a nearby foot would reuse the result of another place.
tVect3 cBoneSoundStep::g_vecHitPos{0.0f, 0.0f, 0.0f};
tRayHitInfo cBoneSoundStep::g_hitInfo;
// When set, this function replaces the level's own ray test.
cBoneSoundStep::tLevelRay cBoneSoundStep::s_levelRay = nullptr;

namespace
{
// Probes closer than this (squared) to the last one reuse its result.
constexpr float STEP_PROBE_REUSE = 0.01f;
constexpr float STEP_PROBE_BELOW_ENTITY = 0.5f;
constexpr float STEP_PROBE_WITHOUT_OWNER = 2.0f;
// How far below a surface the probe goes on through it.
constexpr float STEP_PROBE_THROUGH = 0.02f;
// Materials the probe gives for terrain and for contents 1.
constexpr int STEP_TERRAIN_MATERIAL = 128;
constexpr int STEP_CONTENT_MATERIAL = 6;
constexpr int STEP_CONTENT_SURFACE = 1;
constexpr int STEP_CONTENT_THROUGH = 2;
const tVect3 STEP_DOWN(0.0f, -1.0f, 0.0f);
} // namespace

// Casts straight down and leaves the details in g_hitInfo. Callers count only a result of 1 as a
// hit; with neither a replacement function nor a level the answer is 0.
int cBoneSoundStep::CastLevelRay(const tVect3& start, float length)
{
    if (s_levelRay) return s_levelRay(start, STEP_DOWN, length, g_hitInfo, PROBE_FLAGS);
    return g_bsp ? g_bsp->RayHit(start, STEP_DOWN, length, g_hitInfo, PROBE_FLAGS) : 0;
}

float cBoneSoundStep::ProbeLength()
{
    cModel* model = m_pSkeleton ? m_pSkeleton->GetModel() : nullptr;
    cObjEntity* owner = model ? model->GetOwner() : nullptr;
    if (!owner) return STEP_PROBE_WITHOUT_OWNER;
    // The ray reaches half a unit below the bottom of the owner's box. A bone at height 1.2 over a
    // box bottom at 1.0 gives 0.7.
    return GetPos().y - owner->GetBBox().min.y + STEP_PROBE_BELOW_ENTITY;
}

int cBoneSoundStep::ProbeMaterial()
{
    const tVect3 position = GetPos();
    const tVect3 fromLast = position - g_vecHitPos;
    // The operator | is the dot product, so the limit is a squared distance: 0.01 means feet
    // within 0.1 of the last probe. They get the stored material, which is why the branches below
    // write their substitutes back into g_hitInfo.
    if ((fromLast | fromLast) <= STEP_PROBE_REUSE) return g_hitInfo.material;
    // Clears the earlier hit, so that no field of it is taken for part of this one.
    g_hitInfo = tRayHitInfo();
    g_vecHitPos = position;
    const float length = ProbeLength();
    if (CastLevelRay(g_vecHitPos, length) != 1) return -1;
    if (g_hitInfo.kind == RAY_HIT_TERRAIN) return g_hitInfo.material = STEP_TERRAIN_MATERIAL;
    // Under a surface one goes through, what was hit next counts as an entity's hit.
    bool throughSurface = false;
    if (g_hitInfo.kind == RAY_HIT_CONTENT)
    {
        // Content 1 has a fixed material, content 2 is passed through, and other contents keep the
        // material the ray reported.
        if (g_hitInfo.contentTo == STEP_CONTENT_SURFACE) return g_hitInfo.material = STEP_CONTENT_MATERIAL;
        if (g_hitInfo.contentTo != STEP_CONTENT_THROUGH) return g_hitInfo.material;
        const tVect3 below = g_hitInfo.point - tVect3(0.0f, STEP_PROBE_THROUGH, 0.0f);
        // Only the unspent length is cast. From height 1.0 with length 0.7, a hit at 0.8 restarts
        // at 0.78, having used 0.22, and 0.48 remains.
        if (CastLevelRay(below, length - (g_vecHitPos.y - below.y)) != 1) return -1;
        throughSurface = true;
    }
    if ((g_hitInfo.kind == RAY_HIT_ENTITY || throughSurface) && g_hitInfo.entity)
    {
        cModel* model = g_hitInfo.entity->GetModel();
        if (model && model->GetModelType() == MODEL_TYPE_BSP)
        {
            const tVect3 from = g_hitInfo.point - tVect3(0.0f, STEP_PROBE_THROUGH, 0.0f);
            // The second ray, inside the entity's own model, ends at the same depth as the first:
            // the start height minus length, wherever the entity was hit.
            const tVect3 to = from + STEP_DOWN * (length - (g_vecHitPos.y - from.y));
            if (model->RayHit(from, to, g_hitInfo, PROBE_FLAGS) != 1) return -1;
        }
    }
    return g_hitInfo.material;
}

int cBoneSoundStep::SelectSound()
{
    // A lone sound plays on whatever is underfoot, so its key is not consulted and no ray is cast.
    if (m_nSounds == 1)
    {
        m_nLastIndex = 0;
        return 0;
    }
    const int material = ProbeMaterial();
    return material == -1 ? -1 : GetMaterialSound(static_cast<uint16_t>(material));
}

// Picks at random among the sounds keyed to the material, or among the ANY_MATERIAL ones if there
// are none. With keys 3, 5, 3 and material 3 two match; rank 1 skips index 0 and returns index 2.
// When neither group has a sound the result is -1.
int cBoneSoundStep::GetMaterialSound(uint16_t material)
{
    if (!m_nSounds) return -1;
    int matching = 0;
    for (int i = 0; i < m_nSounds; ++i)
        matching += m_pKeys[i] == material;
    const uint16_t key = matching ? material : ANY_MATERIAL;
    if (!matching)
        for (int i = 0; i < m_nSounds; ++i)
            matching += m_pKeys[i] == ANY_MATERIAL;
    if (!matching) return -1;
    int rank = Rand() % matching;
    // The rank is lowered only at matching keys, because && skips its right side for the others.
    for (int i = 0; i < m_nSounds; ++i)
        if (m_pKeys[i] == key && rank-- == 0) return i;
    return -1;
}
