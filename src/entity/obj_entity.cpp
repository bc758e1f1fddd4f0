// cObjEntity: construction, destruction, references and class questions.
#include "entity_text.h"

#include "quorblet/obj_entity.h"

#include "quorblet/debug_system.h"
#include "quorblet/entity_physics.h"
#include "quorblet/log_channels.h"
#include "quorblet/model_manager.h"
#include "quorblet/physics_object.h"

#include <cstring>

namespace
{
// Never a real position: the first SetPos and SetAngle always apply.
constexpr tVect3 kNeverPushed{12345.679f, 23456.789f, 34567.89f};
} // namespace

// Mass and scenario are static, shared by all entities, and hold the values of the entity whose
// keys are being read. The constructor resets them, so one entity's keys have to be handled before
// the next entity is constructed.
float cObjEntity::m_mass = 1.0f;
int cObjEntity::m_nScenario = 0;
int cObjEntity::m_nActiveScenario = 0;
int cObjEntity::m_bScenarioSkipEntity = 0;
int cObjEntity::m_bDrawPivot = 0;
int cObjEntity::m_bDrawPhysModel = 0;
int cObjEntity::m_bDrawAABB = 0;
int cObjEntity::m_bDrawDebug = 0;
int cObjEntity::m_nReleased = 0;
// Root of the class records: the kind tests below climb the base links from GetReplicator() and
// stop at a null base.
cEntityReplicator cObjEntity::m_classcObjEntity = {
    "cObjEntity", sizeof(cObjEntity), "base_entity", -1, 0, nullptr, &cObjEntity::CreatecObjEntity};

cObjEntity::cObjEntity() : m_vLastPos(kNeverPushed), m_vLastAngle(kNeverPushed)
{
    ClearState(m_state);
    // Has to follow ClearState, which zeroes the render flags.
    m_state.m_nRFlags = ENTITY_RFLAG_LIT;
    for (int16_t& child : m_nChildIds)
        child = -1;
    // Clears what the previous entity's keys left in the statics; without it a mass of 50 would
    // carry over to an entity that has no mass key. m_nActiveScenario is kept, since it selects
    // the scenario for all of them.
    m_mass = 1.0f;
    m_nScenario = 0;
    m_bScenarioSkipEntity = 0;
}

cObjEntity::~cObjEntity()
{
    UnlinkFromLevel();
    FreeLightHandles();
    DetachAll();
    Detach();
    FreeEntityBlock(m_szModelName);
    // Going through SetModel hands a model fetched by name back to the manager, while a lent one
    // is merely dropped.
    SetModel(static_cast<cModel*>(nullptr));
    // A lent body stays where its keeper put it.
    if (m_pPhysics && !m_bBodyLent) UnlinkWithPhysics(1);
}

// Zeroing comes first, then the fields for which zero would mean something. Index 0 is a usable
// index, so "none" has to be -1 or ENTITY_NO_MODEL. Light bits of 255 set all eight bits, so
// switched lights start on.
void cObjEntity::ClearState(tEntityStateDescriptor& state)
{
    std::memset(&state, 0, sizeof(state));
    state.m_nIdx = -1;
    state.m_nModelIdx = ENTITY_NO_MODEL;
    state.m_nParentIdx = -1;
    state.m_nParentTag = -1;
    state.m_nAttachFlags = ENTITY_ATTACH_FOLLOW_ANGLE;
    state.m_nUnused2 = 1;
    state.m_nLightBits = 255;
}

void cObjEntity::InternalRelease()
{
    --m_nRef;
    if (m_nRef < 0)
        cDebugSystem::SendToLog(LOG_CHANNEL_RUNTIME,
                                "InternalRelease: Negative reference count %d on entity '%s' (idx=%d)\n",
                                m_nRef, GetEntityType(), m_state.m_nIdx);
    // Other holders remain, so nothing more happens. A count of zero, or a negative one after the
    // log line, goes on to Destroy.
    if (m_nRef > 0) return;
    // Counted before Destroy, after which this object may no longer exist.
    ++m_nReleased;
    Destroy();
}

const char* cObjEntity::GetClassType() const
{
    return GetReplicator()->className;
}

const char* cObjEntity::GetEntityType() const
{
    return GetReplicator()->entityType;
}

// Compares record addresses, so it answers for exactly this class or one derived from it; the
// overloads below compare names instead and return 0 for a null name.
int cObjEntity::IsEntityKindOf(const cEntityReplicator& record) const
{
    for (const cEntityReplicator* r = GetReplicator(); r; r = r->base)
        if (r == &record) return 1;
    return 0;
}

int cObjEntity::IsEntityKindOf(const char* entityType) const
{
    for (const cEntityReplicator* r = GetReplicator(); r; r = r->base)
        if (entityType && std::strcmp(r->entityType, entityType) == 0) return 1;
    return 0;
}

// Compares the C++ class name, where IsEntityKindOf(const char*) compares the entity type:
// "cObjEntity" matches here, "base_entity" there. Both are case-sensitive.
int cObjEntity::IsClassKindOf(const char* className) const
{
    for (const cEntityReplicator* r = GetReplicator(); r; r = r->base)
        if (className && std::strcmp(r->className, className) == 0) return 1;
    return 0;
}

// Turns a stored index into a pointer for the parent and child links. It gives null without a
// manager, so callers test the result each time instead of keeping pointers.
cObjEntity* cObjEntity::Sibling(int index) const
{
    return m_pObjMgr ? m_pObjMgr->Get(index) : nullptr;
}
