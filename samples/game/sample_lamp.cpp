/*
 * Asks for a dynamic spot light in PrecacheDynamicLight and draws it in DrawDynamicLight; m_light
 * carries the light engine's number from one to the other, -1 when there is none.
 */
#include "sample_lamp.h"

#include "quorblet/light_engine.h"
#include "quorblet/obj_manager.h"

namespace
{
const tColor kLampColour{1.0f, 0.55f, 0.15f, 1.0f};
const tVect3 kDown{0.0f, -1.0f, 0.0f};
constexpr float kInnerAngle = 35.0f; // degrees
constexpr float kSoftEdge = 20.0f;
} // namespace

cEntityReplicator cSampleLamp::s_record = {
    "cSampleLamp",       sizeof(cSampleLamp), "sample_lamp", -1, 0, &cObjEntity::GetReplicatorRef(),
    &cSampleLamp::Create};

void cSampleLamp::Register()
{
    // Once an id has been given, further calls do not add the record again.
    if (s_record.classId < 0) s_record.classId = cObjManager::AddReplicator(&s_record);
}

void cSampleLamp::SetPos(const tVect3& position)
{
    const tVect3 reach{kRadius, kRadius, kRadius};
    // Set first, so that the base class's SetPos already finds the box at the new place.
    SetBBox({position - reach, position + reach});
    cObjEntity::SetPos(position);
}

void cSampleLamp::PrecacheDynamicLight()
{
    // Reset first, so that a lamp now hidden or refused a light does not draw with an older
    // number.
    m_light = -1;
    if (!lightEngine || TestProps(ENTITY_PROP_HIDDEN)) return;
    m_light = lightEngine->AddDynamicLight(cLightEngine::DYNAMIC_LIGHT_SPOT);
    if (m_light >= 0)
        lightEngine->SetDynamicLight(m_light, m_vPos, kRadius, kLampColour, kDown, kInnerAngle, kSoftEdge);
}

void cSampleLamp::DrawDynamicLight()
{
    if (m_light >= 0 && lightEngine) lightEngine->DrawDynamicLight(m_light);
}
