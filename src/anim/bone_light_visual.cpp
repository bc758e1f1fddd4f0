// cBoneLightVisual: whether the light is in sight and how far it has faded in, measured in real
// milliseconds; the level's queries through a replaceable stand-in.
#include "quorblet/bone_light_visual.h"

#include "quorblet/bsp_ray_hit.h"
#include "quorblet/bsp_tree.h"
#include "quorblet/clock.h"
#include "quorblet/model.h"
#include "quorblet/render.h"

#include <algorithm>

namespace
{
// Line-of-sight tests are at least this many seconds apart.
constexpr float LIGHT_VISUAL_TEST_PERIOD = 0.2f;
constexpr uint32_t LIGHT_VISUAL_SIGHT_FLAGS = 0x141CA3;
constexpr uint32_t LIGHT_VISUAL_SKY_FLAGS = 0x107EB7;
constexpr float LIGHT_VISUAL_SKY_RAY = 1000.0f;
// Where a sun stands when its ray finds no sky, and how far behind the camera its ray starts.
constexpr float LIGHT_VISUAL_SKY_DEFAULT = 250.0f;
constexpr float LIGHT_VISUAL_SKY_START = 0.25f;
// Lifts line-of-sight tests off the floor the camera may stand on.
constexpr float LIGHT_VISUAL_SIGHT_LIFT = 0.001f;

cLightVisualLevel g_lightVisualBspLevel;
cLightVisualLevel* g_pLightVisualLevel = &g_lightVisualBspLevel;
cBoneLightVisual::tTickSource g_lightVisualTicks = &SystemTimeMs;
} // namespace

bool cLightVisualLevel::HasLevel() const
{
    return g_bsp != nullptr;
}

int cLightVisualLevel::RayHit(const tVect3& start, const tVect3& dir, float length, tRayHitInfo& hit,
                              uint32_t flags)
{
    return g_bsp ? g_bsp->RayHit(start, dir, length, hit, flags) : 0;
}

int cLightVisualLevel::Point2Point(const tVect3& from, const tVect3& to, uint32_t flags)
{
    return g_bsp ? g_bsp->Point2Point(from, to, flags) : 1;
}

cBoneLightVisual::tTickSource cBoneLightVisual::SetTickSource(tTickSource source)
{
    const tTickSource previous = g_lightVisualTicks;
    g_lightVisualTicks = source ? source : &SystemTimeMs;
    return previous;
}

cLightVisualLevel* cBoneLightVisual::SetLevel(cLightVisualLevel* level)
{
    cLightVisualLevel* previous = g_pLightVisualLevel;
    g_pLightVisualLevel = level ? level : &g_lightVisualBspLevel;
    return previous;
}

cLightVisualLevel& cBoneLightVisual::GetLevel()
{
    return *g_pLightVisualLevel;
}

cBoneLightVisual::cBoneLightVisual() : m_nLastTick(g_lightVisualTicks()) {}

bool cBoneLightVisual::IsLevelSun() const
{
    if (cBspTree::useServer) return true;
    if (!GetLevel().HasLevel()) return false;
    const auto* model = dynamic_cast<const cModel*>(const_cast<cBoneLightVisual*>(this)->GetRoot());
    const cObjEntity* owner = model ? model->GetOwner() : nullptr;
    return GetLevel().GetSun() == owner;
}

void cBoneLightVisual::Draw()
{
    if (m_bSunKind && !IsLevelSun()) return;
    const unsigned now = g_lightVisualTicks();
    const float dt = static_cast<float>(now - m_nLastTick) * 0.001f;
    m_nLastTick = now;
    m_vPosition = GetPos();
    m_vDirection = zAxis * GetRot();
    if (m_bSunKind && !GetLevel().HasLevel()) return;
    m_bVisible = TestVisible(dt);
    if (!IsFlagSet(BONE_VISIBLE)) m_bVisible = 0;
    m_fFadeTarget = m_bVisible && m_bLightOn ? 1.0f : 0.0f;
    const float step = dt * m_fFadeSpeed;
    m_fFade = m_fFade < m_fFadeTarget ? std::min(m_fFade + step, m_fFadeTarget)
                                      : std::max(m_fFade - step, m_fFadeTarget);
}

bool cBoneLightVisual::TestVisible(float dt)
{
    if (m_bSunKind) return PlaceInSky();
    if (!m_bOcclusionTest || !GetLevel().HasLevel()) return true;
    m_fTestTimer += dt;
    if (m_fTestTimer < LIGHT_VISUAL_TEST_PERIOD) return m_bVisible != 0;
    // Nothing carried over: after a long pause between draws the tests must not come in a burst.
    m_fTestTimer = 0.0f;
    const tVect3 camera = render ? render->GetCameraPos() : nullVect;
    return GetLevel().Point2Point(camera + yAxis * LIGHT_VISUAL_SIGHT_LIFT, m_vPosition,
                                  LIGHT_VISUAL_SIGHT_FLAGS) != 0;
}

bool cBoneLightVisual::PlaceInSky()
{
    const tVect3 toSky = -m_vDirection;
    const tVect3 start = (render ? render->GetCameraPos() : nullVect) + toSky * LIGHT_VISUAL_SKY_START;
    tRayHitInfo hit;
    float distance = LIGHT_VISUAL_SKY_DEFAULT;
    if (GetLevel().RayHit(start, toSky, LIGHT_VISUAL_SKY_RAY, hit, LIGHT_VISUAL_SKY_FLAGS) == 1 &&
        hit.kind == RAY_HIT_INVISIBLE)
        distance = VectLen(hit.point - start);
    m_vPosition = start + toSky * (distance - 0.1f);
    return GetLevel().Point2Point(start + yAxis * LIGHT_VISUAL_SIGHT_LIFT, m_vPosition,
                                  LIGHT_VISUAL_SIGHT_FLAGS) != 0;
}
