// cBoneLightVisual: its record in model files, its parameters, clones, shaders and bounds.
#include "quorblet/bone_light_visual.h"

#include "bone_light_color.h"

#include "quorblet/debug_system.h"
#include "quorblet/model_box.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"
#include "quorblet/shader_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

QB_REGISTER_MODEL_CLASS(cBoneLightVisual, "BoneLightVisual", &MODEL_REPLICATOR(cBone), 32, 8);

namespace
{
// The half size of a visual's box when it ignores its bound.
constexpr float LIGHT_VISUAL_TINY_BOUND = 0.01f;

tAABB LightVisualCube(const tVect3& centre, float half)
{
    const tVect3 extent(half, half, half);
    return tAABB(centre - extent, centre + extent);
}

const char* LightVisualName(const cBoneStatic& bone)
{
    return bone.GetName() ? bone.GetName() : "";
}
} // namespace

cBoneLightVisual::~cBoneLightVisual()
{
    ReleaseShaders();
}

void cBoneLightVisual::ReleaseShaders()
{
    for (int& shader : m_shaders)
    {
        if (shader != -1 && !m_bSharedShaders && shaderManager) shaderManager->DeleteShader(shader);
        shader = -1;
    }
    m_bSharedShaders = false;
}

void cBoneLightVisual::LoadKindShaders(const char* first, const char* second)
{
    ReleaseShaders();
    if (!shaderManager) return;
    if (first) m_shaders[0] = shaderManager->LoadShader(first);
    if (second) m_shaders[1] = shaderManager->LoadShader(second);
}

int cBoneLightVisual::Load(cModelFileLoad* file)
{
    ReleaseShaders();
    if (!cBone::Load(file)) return 0;
    float shape[6] = {};
    int segments = 0, colour = 0;
    float size = 0.0f, fade = 0.0f;
    if (file->Read(shape, 6) != 6 || file->Read(&segments, 1) != 1 || file->Read(&size, 1) != 1 ||
        file->Read(&colour, 1) != 1 || file->Read(&fade, 1) != 1)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Light visual '%s': record cut short\n",
                                LightVisualName(*this));
        return 0;
    }
    const bool finite =
        std::all_of(std::begin(shape), std::end(shape), [](float v) { return std::isfinite(v); }) &&
        std::isfinite(size) && std::isfinite(fade);
    if (!finite)
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Light visual '%s': values are no numbers\n",
                                LightVisualName(*this));
        return 0;
    }
    m_fFadeSpeed = shape[0];
    m_fRadiusScale = shape[1];
    m_fConeNearDistance = shape[2];
    m_fConeFarDistance = shape[3];
    m_fConeNearRadius = shape[4];
    m_fConeFarRadius = shape[5];
    m_nConeSegments = segments;
    m_fLightSize = size;
    m_nLightColor = static_cast<uint32_t>(colour);
    m_fFade = std::clamp(fade, 0.0f, 1.0f);
    if (shaderManager) LoadShaders();
    return 1;
}

void cBoneLightVisual::Save(cModelFileSave* file) const
{
    cBone::Save(file);
    for (float value : {m_fFadeSpeed, m_fRadiusScale, m_fConeNearDistance, m_fConeFarDistance,
                        m_fConeNearRadius, m_fConeFarRadius})
        file->Write(value);
    file->Write(m_nConeSegments);
    file->Write(m_fLightSize);
    file->Write(m_nLightColor);
    file->Write(m_fFade);
}

cBoneStatic* cBoneLightVisual::Clone(cBoneSkeleton* skeleton, int copyName)
{
    auto* copy = static_cast<cBoneLightVisual*>(cBone::Clone(skeleton, copyName));
    if (!copy) return nullptr;
    copy->m_bSunKind = m_bSunKind;
    copy->m_bOcclusionTest = m_bOcclusionTest;
    copy->m_fFadeSpeed = m_fFadeSpeed;
    copy->m_fRadiusScale = m_fRadiusScale;
    copy->m_fConeNearDistance = m_fConeNearDistance;
    copy->m_fConeFarDistance = m_fConeFarDistance;
    copy->m_fConeNearRadius = m_fConeNearRadius;
    copy->m_fConeFarRadius = m_fConeFarRadius;
    copy->m_nConeSegments = m_nConeSegments;
    copy->m_bLightOn = m_bLightOn;
    copy->m_fLightSize = m_fLightSize;
    copy->m_nLightColor = m_nLightColor;
    copy->m_fFadeTarget = 1.0f;
    copy->m_fFade = 0.0f;
    copy->m_fTestTimer = 0.0f;
    std::copy(std::begin(m_shaders), std::end(m_shaders), copy->m_shaders);
    copy->m_bSharedShaders = true;
    return copy;
}

int cBoneLightVisual::SetParam(const char* name, const char* value)
{
    const char* text = value ? value : "";
    if (!name) return cBone::SetParam(name, value);
    if (std::strcmp(name, "ignorebound") == 0)
        SetFlag(BONE_LIGHT_VISUAL_IGNORE_BOUND);
    else if (std::strcmp(name, "fadespeed") == 0)
        std::sscanf(text, "%f", &m_fFadeSpeed);
    else if (std::strcmp(name, "radiusscale") == 0)
        std::sscanf(text, "%f", &m_fRadiusScale);
    else if (std::strcmp(name, "cone") == 0)
        SetCone(text);
    else if (std::strcmp(name, "light") == 0)
        SetLight(text);
    else
        return cBone::SetParam(name, value);
    return 1;
}

void cBoneLightVisual::SetCone(const char* value)
{
    // Values the text leaves out keep what they were.
    if (std::sscanf(value, "%f,%f,%f,%f,%i", &m_fConeNearDistance, &m_fConeFarDistance, &m_fConeNearRadius,
                    &m_fConeFarRadius, &m_nConeSegments) != 5)
        cDebugSystem::SendToLog(MESHMAN_CHANNEL,
                                "Light visual '%s': \"cone\" wants 4 numbers and a count: '%s'\n",
                                LightVisualName(*this), value);
}

void cBoneLightVisual::SetLight(const char* value)
{
    float red = 1.0f, green = 1.0f, blue = 1.0f;
    std::sscanf(value, "%f,%f,%f,%f", &m_fLightSize, &red, &green, &blue);
    m_nLightColor = LightColorWord(1.0f, red, green, blue);
    m_bLightOn = 1;
}

void cBoneLightVisual::GetBound(tAABB& box)
{
    const float s =
        IsFlagSet(BONE_LIGHT_VISUAL_IGNORE_BOUND) ? LIGHT_VISUAL_TINY_BOUND : m_fLightSize * m_fRadiusScale;
    box = LightVisualCube(m_vPosition, s);
}

void cBoneLightVisual::GetBound(tVect3 (&corners)[8])
{
    tAABB box;
    GetBound(box);
    AABB2OOBB(box, corners);
}

void cBoneLightVisualSpot::GetConeBound(tAABB& box)
{
    const float s = IsFlagSet(BONE_LIGHT_VISUAL_IGNORE_BOUND)
                        ? LIGHT_VISUAL_TINY_BOUND
                        : std::max({m_fLightSize * m_fRadiusScale, m_fConeNearRadius, m_fConeFarRadius,
                                    m_fConeFarDistance});
    box = LightVisualCube(m_vPosition, s);
}
