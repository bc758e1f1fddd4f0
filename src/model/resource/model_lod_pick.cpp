// Picking the level of detail to draw by the camera's distance.
#include "quorblet/model_lod.h"

#include "quorblet/model_skin.h"
#include "quorblet/render.h"

#include <algorithm>
#include <cmath>

float g_fMaxLod = 1.0f;
float g_fMinLod = 0.0f;

namespace
{
// Within 5 units the finest, then one step per 20 square units; steps past the last LOD are the
// last (a far camera must not overflow the conversion).
int AutomaticLODIndex(float distanceSquared, int last)
{
    const float beyond = distanceSquared - 25.0f;
    if (beyond < 0.0f) return 0;
    const float steps = beyond * 0.05f;
    return steps < static_cast<float>(last) ? 1 + static_cast<int>(steps) : last;
}
} // namespace

cModelLOD* DefaultGetCurrentModelLOD(cModelSkin* skin, const tAABB& box)
{
    const int count = skin->GetLODCount();
    if (count == 0) return nullptr;
    // A maximum above 1.0 must not reach past the LODs.
    const int end = std::clamp(static_cast<int>(static_cast<float>(count) * g_fMaxLod), 1, count);
    const int start = std::clamp(static_cast<int>(static_cast<float>(count - 1) * g_fMinLod), 0, end - 1);
    if (end - start <= 1) return skin->GetLOD(start);
    const tVect3 camera = render ? render->GetCameraPos() : nullVect;
    const tVect3 centre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                        (box.min.z + box.max.z) * 0.5f);
    const tVect3 offset(centre.x - camera.x, centre.y - camera.y, centre.z - camera.z);
    const float distanceSquared = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
    if (skin->GetLOD(0)->GetDistance() == MODEL_LOD_AUTOMATIC)
        return skin->GetLOD(std::clamp(AutomaticLODIndex(distanceSquared, end - 1), start, end - 1));
    const float distance = std::sqrt(distanceSquared);
    const float base = start == 0 ? 0.0f : skin->GetLOD(start)->GetDistance();
    for (int i = start; i < end; ++i)
        if (skin->GetLOD(i)->GetDistance() - base > distance) return skin->GetLOD(i);
    return skin->GetLOD(end - 1);
}
