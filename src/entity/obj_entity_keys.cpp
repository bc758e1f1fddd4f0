// cObjEntity's keys: the five key properties every entity understands, handled from level data,
// and the class block of the level editor's key export.
#include "entity_text.h"

#include "quorblet/obj_entity.h"

#include "quorblet/debug_system.h"
#include "quorblet/entity_keys.h"
#include "quorblet/entity_physics.h"
#include "quorblet/log_channels.h"

#include <strings.h>

namespace
{
// Level data places entities in centimetres.
constexpr float kKeyPositionScale = 0.01f;
// A mass this close to the default 1 is taken from the model instead.
constexpr float kDefaultMassLow = 0.9f;
constexpr float kDefaultMassHigh = 1.1f;
// A body whose dimension vector is no longer than this counts as not yet sized, so a mesh may give
// it its own size.
constexpr float kUnsizedBody = 0.01f;

// The last argument of each property is the default that Save prints for the editor. Read starts
// from zero instead, so these values do not reach an entity through HandleKey.
cKeyVectorProperty g_keyPosition("position", "object's position", {0.0f, 1.0f, 2.0f});
cKeyVectorProperty g_keyAngle("angle", "object's orientation", {0.0f, 0.0f, 0.0f});
cKeyFloatProperty g_keyMass("mass", "object's mass [Kg]", 1.0f);
cKeyIntProperty g_keyScenario("scenario", "scenario ID; used to group entities in scenarios", 0);
cKeyFileNameProperty g_keyModelName("model_name", "file used to describe the model", "");

// Key names are matched without regard to case, so "Mass" and "mass" are the same key.
bool Is(const cKeyProperty& property, const char* key)
{
    return strcasecmp(property.GetName(), key) == 0;
}
} // namespace

// The list is a function-local static, built on first use, so AddKey works even when called while
// other globals are still being constructed. It holds bare pointers and frees none of them.
std::vector<cKeyProperty*>& cObjEntity::KeyList()
{
    static std::vector<cKeyProperty*> keys = {&g_keyPosition, &g_keyAngle, &g_keyMass, &g_keyScenario,
                                              &g_keyModelName};
    return keys;
}

// Returns the index of the new key; the first one added gets 5, after the five built in. The
// property must be non-null and outlive the list, because SaveKey calls it later.
int cObjEntity::AddKey(cKeyProperty* key)
{
    KeyList().push_back(key);
    return static_cast<int>(KeyList().size()) - 1;
}

// Returns 1 for a key it knows, even if the value did not parse, and 0 for a null or unknown key.
// Each key updates the entity first and then the body, if there is one.
int cObjEntity::HandleKey(const char* key, const char* value)
{
    if (!key) return 0;
    cEntityPhysics* physics = m_pPhysics ? GetEntityPhysics() : nullptr;
    if (Is(g_keyPosition, key))
    {
        // "100 200 50" becomes (1, 2, 0.5).
        m_vPos = g_keyPosition.Read(value) * kKeyPositionScale;
        SetPos(m_vPos);
        // Uses m_vPos after SetPos and not the parsed value, because SetPos recomputes it for an
        // attached entity.
        if (physics) physics->SetPosition(*m_pPhysics, m_vPos);
        return 1;
    }
    if (Is(g_keyAngle, key))
    {
        m_vAngle = g_keyAngle.Read(value);
        SetAngle(m_vAngle);
        m3x3 orientation;
        if (physics)
            physics->SetOrientation(*m_pPhysics,
                                    orientation.AnglesToMat3x3(m_vAngle.z, m_vAngle.x, m_vAngle.y));
        return 1;
    }
    if (Is(g_keyMass, key))
    {
        // Stored in the shared static so that a later model_name key of the same entity can see
        // it. If the model comes first, the SetMass below replaces the mass chosen there.
        m_mass = g_keyMass.Read(value);
        if (physics) physics->SetMass(*m_pPhysics, m_mass);
        return 1;
    }
    if (Is(g_keyScenario, key))
    {
        m_nScenario = g_keyScenario.Read(value);
        // The entity is skipped only if both numbers are set and differ: active 2 with key 3
        // skips, while 0 on either side keeps the entity.
        if (m_nActiveScenario && m_nScenario && m_nActiveScenario != m_nScenario) m_bScenarioSkipEntity = 1;
        return 1;
    }
    if (!Is(g_keyModelName, key)) return 0;
    char* name = g_keyModelName.Read(value);
    SetModel(name);
    // SetModel stores its own copy of the name, so this temporary one can go straight away.
    FreeEntityBlock(name);
    if (!m_pModel || !physics) return 1;
    // Half the box on each axis: min (-1, 0, -2) and max (1, 4, 2) give (1, 2, 2).
    const tVect3 half = (m_bound.max - m_bound.min) * 0.5f;
    // A mesh sizes the body only if nothing has sized it yet, so dimensions set earlier survive. A
    // brush model below replaces them regardless.
    if (m_pModel->GetModelType() == MODEL_TYPE_MESH &&
        VectLen(physics->GetDimensions(*m_pPhysics)) <= kUnsizedBody)
        physics->SetDimensions(*m_pPhysics, half);
    if (m_pModel->GetModelType() != MODEL_TYPE_BSP) return 1;
    physics->SetDimensions(*m_pPhysics, half);
    // Both bounds are exclusive. With the mass at 1 the body's mass is computed from the model; a
    // mass key of 50 read earlier is used as it is.
    const bool defaultMass = m_mass > kDefaultMassLow && m_mass < kDefaultMassHigh;
    physics->SetMass(*m_pPhysics,
                     defaultMass ? physics->ComputeMassFromModel(*m_pPhysics, *m_pModel) : m_mass);
    return 1;
}

void cObjEntity::SaveKey(FILE* file)
{
    // The class block is written once: the static flag stays set, so later calls through other
    // entities write nothing until it is cleared.
    if (!file || m_bExported_cObjEntity) return;
    m_bExported_cObjEntity = 1;
    const cEntityReplicator& record = m_classcObjEntity;
    cDebugSystem::SendToLog(LOG_CHANNEL_GENERAL, s_szExportMessageFormatB, record.className);
    std::fprintf(file, s_szExportCommentFormat, record.className);
    const tVect3& a = m_vClassCornerA_cObjEntity;
    const tVect3& b = m_vClassCornerB_cObjEntity;
    const uint32_t rgb = m_nClassRGB_cObjEntity;
    // The arguments must follow s_szExportStringFormatB in number, order and type. The colour is
    // split from the low 24 bits: 0x204080 gives 32, 64, 128.
    std::fprintf(file, s_szExportStringFormatB, record.entityType, double(a.x), double(a.y), double(a.z),
                 double(b.x), double(b.y), double(b.z), int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF),
                 int(rgb & 0xFF), m_classDescription, m_nClassEditor_cObjEntity, m_classExport);
    // Goes through the shared list, so keys registered with AddKey are exported after the built-in
    // ones.
    for (cKeyProperty* key : KeyList())
        key->Save(file);
}

const char* const cObjEntity::m_classDescription = "base object for everything";
const char* const cObjEntity::m_classExport = "";
int cObjEntity::m_nClassEditor_cObjEntity = 1;
uint32_t cObjEntity::m_nClassRGB_cObjEntity = 0xFFFFFF;
tVect3 cObjEntity::m_vClassCornerA_cObjEntity = {1.0f, 1.0f, 1.0f};
tVect3 cObjEntity::m_vClassCornerB_cObjEntity = {-1.0f, -1.0f, -1.0f};
int cObjEntity::m_bExported_cObjEntity = 0;
const char* const cObjEntity::s_szExportMessageFormatB = "exporting '%s' (BASE CLASS)\n";
const char* const cObjEntity::s_szExportMessageFormat = "exporting '%s' (extends '%s')\n";
const char* const cObjEntity::s_szExportCommentFormat = "\n-- keys for '%s'\n";
// Tied to the argument list in SaveKey: one text, six corner values, three colour channels, a
// text, a number and a text. The format after it takes one more text.
const char* const cObjEntity::s_szExportStringFormatB =
    "id = create_class(\"%s\", {%.2f, %.2f, %.2f, %.2f, %.2f, %.2f}, {%d, %d, %d}, \"%s\",\n\t%d, \"%s\")\n";
const char* const cObjEntity::s_szExportStringFormat =
    "id = create_class(\"%s\", {%.2f, %.2f, %.2f, %.2f, %.2f, %.2f}, {%d, %d, %d}, \"%s\", \"%s\",\n\t%d, "
    "\"%s\")\n";
