// cBoneLight: the light bone's record, its shader, its clones and what it hands the light engine.
#include "quorblet/bone_light.h"

#include "bone_light_color.h"

#include "quorblet/debug_system.h"
#include "quorblet/light_engine.h"
#include "quorblet/model_file.h"
#include "quorblet/model_log.h"
#include "quorblet/shader_manager.h"

#include <cstring>

// Carries a light on a bone. The record may hold a shader name, PostLoad turns that name into a
// shader handle, and AddDynamicLight hands place, range, colour and shader to the light engine.
// Name and handle are owned or borrowed together, as the shared flag tells, and ReleaseShader
// frees them only when owned.
QB_REGISTER_MODEL_CLASS(cBoneLight, "BoneLight", &MODEL_REPLICATOR(cBone), 32, 8);
QB_REGISTER_MODEL_CLASS(cBoneLightOmni, "BoneLightOmni", &MODEL_REPLICATOR(cBoneLight), 32, 8);
QB_REGISTER_MODEL_CLASS(cBoneLightSpot, "BoneLightSpot", &MODEL_REPLICATOR(cBoneLight), 32, 8);

cBoneLight::~cBoneLight()
{
    ReleaseShader();
}

// A handle of -1 means no shader. The bone ends up as owner of nothing, so a name set afterwards
// is its own to free.
void cBoneLight::ReleaseShader()
{
    if (!m_bSharedShader)
    {
        if (m_szShader) cDebugSystem::SafeFree(m_szShader);
        if (m_nShader != -1 && shaderManager) shaderManager->DeleteShader(m_nShader);
    }
    m_szShader = nullptr;
    m_nShader = -1;
    m_bSharedShader = false;
}

void cBoneLight::SetShaderName(const char* name)
{
    // The old name is freed before the new one is copied, so the argument must not point into the
    // name this bone holds.
    ReleaseShader();
    m_szShader = cDebugSystem::sstrdup_dbg(name);
}

int cBoneLight::Load(cModelFileLoad* file)
{
    ReleaseShader();
    if (!cBone::Load(file)) return 0;
    // Save writes the name under the same flag; the two tests must agree, or whatever follows in
    // the file is read from the wrong place.
    if (!IsFlagSet(BONE_LIGHT_HAS_SHADER)) return 1;
    if (!file->ReadString(m_szShader))
    {
        cDebugSystem::SendToLog(MESHMAN_CHANNEL, "Light bone '%s': shader name cut short\n",
                                GetName() ? GetName() : "");
        return 0;
    }
    return 1;
}

void cBoneLight::Save(cModelFileSave* file) const
{
    cBone::Save(file);
    if (IsFlagSet(BONE_LIGHT_HAS_SHADER)) file->WriteString(m_szShader);
}

int cBoneLight::PostLoad()
{
    if (!cBone::PostLoad()) return 0;
    if (!m_szShader || !shaderManager) return 1;
    // Running this twice would otherwise lose the first handle. A borrowed handle is left alone,
    // as it belongs to the bone it came from.
    if (m_nShader != -1 && !m_bSharedShader) shaderManager->DeleteShader(m_nShader);
    m_nShader = shaderManager->LoadShader(m_szShader);
    return 1;
}

int cBoneLight::SetParam(const char* name, const char* value)
{
    if (!name || std::strcmp(name, "shader") != 0) return cBone::SetParam(name, value);
    SetShaderName(value ? value : "");
    if (value && *value) SetFlag(BONE_LIGHT_HAS_SHADER);
    return 1;
}

cBoneStatic* cBoneLight::Clone(cBoneSkeleton* skeleton, int copyName)
{
    auto* copy = static_cast<cBoneLight*>(cBone::Clone(skeleton, copyName));
    if (!copy) return nullptr;
    copy->m_light = m_light;
    if (copyName)
    {
        // A clone with a copy name gets its own string and, through PostLoad, its own handle, so
        // it can outlive the source.
        if (m_szShader) copy->m_szShader = cDebugSystem::sstrdup_dbg(m_szShader);
        copy->PostLoad();
        return copy;
    }
    copy->m_szShader = m_szShader;
    copy->m_nShader = m_nShader;
    // Both pointer and handle still belong to the source, which must outlive this clone.
    copy->m_bSharedShader = true;
    return copy;
}

// Returns the engine's index for the light, or -1 if the light is dark or the engine gives no
// slot.
int cBoneLight::AddDynamicLight(cLightEngine& engine)
{
    if (m_light.intensity <= 0.0f) return -1;
    const bool omni = GetLightType() == LIGHT_OMNI;
    const int index =
        engine.AddDynamicLight(omni ? cLightEngine::DYNAMIC_LIGHT_POINT : cLightEngine::DYNAMIC_LIGHT_SPOT);
    if (index < 0) return -1;
    const m4x4& world = GetTM();
    const tColor colour{m_light.color.x, m_light.color.y, m_light.color.z, 1.0f};
    // A spot also passes its axis, made unit length, and its angles as the inner one plus the
    // width of the rim: a cone of 45 with an inner angle of 30 goes in as 30 and 15.
    if (omni)
        engine.SetDynamicLight(index, world.Row(3), GetRange(), colour);
    else
        engine.SetDynamicLight(index, world.Row(3), GetRange(), colour, Unit(world.Row(2)), GetInnerAngle(),
                               GetConeAngle() - GetInnerAngle());
    engine.SetDynamicLightDecalShader(index, m_nShader);
    return index;
}

uint32_t cBoneLight::DebugColor() const
{
    // Alpha is 0, so a colour of 1, 0.5, 0 becomes 0x00FF7F00.
    return LightColorWord(0.0f, m_light.color.x, m_light.color.y, m_light.color.z);
}
