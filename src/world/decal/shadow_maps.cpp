// Shadow-map shaders and slots handed out per frame, and the receivers of a projection.
#include "quorblet/decal_shadow_maps.h"

#include "quorblet/bsp_tree.h" // tShadowData
#include "quorblet/render_camera.h"
#include "quorblet/shader_manager.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Rations a fixed set of shadow-map shaders among the shadows of a frame and picks the objects a
// shadow may fall on. Loading fills the shader table, and each reservation then moves two counters
// forward, one for slots and one for shaders, until ReleaseAllShadowShaders rewinds them. A slot
// keeps its box, lights and shaders, so the later camera and draw calls need only its index. That
// index is good only until the rewind, after which the next reservations overwrite the slots.
bool UsesShadowMaps(int type)
{
    return type == 2 || type == 3;
}

bool StrictOverlap(const tAABB& a, const tAABB& b)
{
    // Boxes that merely touch do not overlap: a.max.x = 10 against b.min.x = 10 fails.
    return a.min.x < b.max.x && a.max.x > b.min.x && a.min.y < b.max.y && a.max.y > b.min.y &&
           a.min.z < b.max.z && a.max.z > b.min.z;
}

float Diagonal(const tAABB& box)
{
    return VectLen(box.max - box.min);
}
} // namespace

cShadowMaps::cShadowMaps()
{
    // -1 means no shader, so deleting before any load does nothing.
    std::fill(std::begin(m_shaders), std::end(m_shaders), -1);
}

cShadowMaps::~cShadowMaps()
{
    DeleteShadowMapShaders();
}

void cShadowMaps::LoadShadowMapShaders(int resolution)
{
    if (!shaderManager) return;
    for (int i = 0; i < SLOTS; ++i)
    {
        shaderManager->ExecuteBuffer(ShadowMapShaderText(i, resolution).c_str());
        char name[32];
        std::snprintf(name, sizeof name, "RenderIn2Shader%d", i);
        m_shaders[i] = shaderManager->LoadShader(name);
    }
}

void cShadowMaps::DeleteShadowMapShaders()
{
    for (int& shader : m_shaders)
    {
        // The entry is reset even when the manager is already gone, so a second call finds nothing
        // to delete.
        if (shader != -1 && shaderManager) shaderManager->DeleteShader(shader);
        shader = -1;
    }
}

void cShadowMaps::ReleaseAllShadowShaders()
{
    // Only the counters go back to zero; the shaders stay loaded for the next round.
    m_nSlots = 0;
    m_nShadersOut = 0;
}

int cShadowMaps::GetShadowShader()
{
    if (!UsesShadowMaps(m_nShadowType) || m_nShadersOut >= SLOTS) return -1;
    // Draws on the same counter as GetShadowsOnBound, so no table entry goes to two takers between
    // releases.
    return m_shaders[m_nShadersOut++];
}

int cShadowMaps::GetShadowsOnBound(const tAABB& box, const tShadowLight* lights, int lightCount)
{
    if (!UsesShadowMaps(m_nShadowType) || lightCount < 1 || m_nSlots >= SLOTS) return -1;
    lightCount = std::min(lightCount, PROJECTIONS);
    const int s = m_nSlots;
    tSlot& slot = m_slots[s];
    slot.count = lightCount;
    slot.box = box;
    int made = 0;
    for (; made < lightCount; ++made)
    {
        if (m_nShadersOut >= SLOTS) break;
        const int shader = m_shaders[m_nShadersOut++];
        if (shader == -1) break;
        slot.shaders[made] = shader;
        slot.lights[made] = lights[made];
        // A directional light gets its reach from the box instead: a box of 3 by 4 by 12 has a
        // diagonal of 13, giving a distance of 52.
        if (lights[made].kind == 3) slot.lights[made].distance = 4.0f * Diagonal(box);
    }
    if (made < lightCount)
    {
        // A lone light without a shader takes no slot. Several lights keep those already served:
        // three asked with two shaders left gives a slot with a count of 2.
        if (lightCount == 1) return -1;
        slot.count = made;
    }
    ++m_nSlots;
    return s;
}

int cShadowMaps::GetShadowShader(int slot, int projection) const
{
    // Checked against the slot's own count, since entries beyond it may remain from an earlier
    // reservation.
    if (!ValidSlot(slot) || projection < 0 || projection >= m_slots[slot].count) return -1;
    return m_slots[slot].shaders[projection];
}

int cShadowMaps::SetShadowDrawCamera(int slot, int projection, cRenderCamera& camera) const
{
    if (GetShadowShader(slot, projection) == -1 || !m_pLevel) return 0;
    const tSlot& s = m_slots[slot];
    tShadowData data{};
    m_pLevel->ProjectShadow(s.lights[projection], s.box, data, 0, 0.5f);
    // Written as a negated test so that NaN sizes are refused too; the camera is then left
    // untouched.
    if (!(data.width > 0.0f && data.height > 0.0f)) return 0;
    SetShadowCamera(camera, ShadowFrameOfData(data));
    return 1;
}

// Shadows fade out over the last five units before the shadow distance.
float cShadowMaps::FadeWithDistance(float base, const tAABB& box, const tVect3& cameraPosition,
                                    const tVect3& cameraDirection, float shadowDistance)
{
    const tVect3 corner = BoxCorner(box, VectOct(cameraDirection));
    // The length left between the box corner and the shadow distance, measured along the view.
    // With a distance of 50 and a corner 47 ahead, 3 remain and the result is 0.6 of base; at or
    // past the distance it is 0.
    const float l = shadowDistance - Dot(corner - cameraPosition, cameraDirection);
    if (l >= 5.0f) return base;
    return base * std::max(l, 0.0f) * 0.2f;
}

int cShadowMaps::GatherReceivers(const tShadowGather& gather, const tShadowReceiver* candidates, int count,
                                 const void** stash)
{
    int stashed = 0;
    const int viewOctant = VectOct(gather.cameraDirection);
    const int lightOctant = VectOct(gather.direction);
    for (int i = 0; i < count && stashed < STASH; ++i)
    {
        const tShadowReceiver& r = candidates[i];
        if (!r.who || r.who == gather.caster || !r.visible || !StrictOverlap(r.box, gather.region)) continue;
        if (Dot(BoxCorner(r.box, viewOctant) - gather.cameraPosition, gather.cameraDirection) >
            gather.shadowDistance)
            continue;
        // The same kind of test as for the camera, taken from the shadow's origin along the light,
        // so objects beyond the light's reach drop out.
        if (Dot(BoxCorner(r.box, lightOctant) - gather.origin, gather.direction) > gather.distance) continue;
        // An object listed twice is stashed once, so its shadow is not laid on it twice.
        if (std::find(stash, stash + stashed, r.who) == stash + stashed) stash[stashed++] = r.who;
    }
    return stashed;
}
