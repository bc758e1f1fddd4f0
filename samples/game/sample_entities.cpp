/*
 * Keeps the level's entities from spawning to removal and ties them to the console. Start fills
 * the manager from the level's text and then builds the saved-game object over that same manager;
 * Update runs each entity, and Stop takes everything down again. Commands and lookups walk the
 * manager by index and step over empty slots.
 */
#include "sample_entities.h"

#include "sample_arguments.h"
#include "sample_lamp.h"

#include "quorblet/console.h"
#include "quorblet/debug_system.h"
#include "quorblet/entity_spawn.h"
#include "quorblet/game_save.h"
#include "quorblet/obj_entity.h"

#include <cmath>
#include <strings.h>

namespace
{
constexpr int kAppChannel = 4;
// The names Stop unregisters; a command added in Start needs its name here too, or its slot would
// outlive the entities.
constexpr const char* kCommands[] = {"entinfo", "entpos", "save", "load"};
} // namespace

cSampleEntities::cSampleEntities() = default;

cSampleEntities::~cSampleEntities()
{
    Stop();
}

int cSampleEntities::Start(const std::string& text)
{
    cSampleLamp::Register();
    const int spawned = SpawnEntities(text.data(), text.size(), m_manager);
    cDebugSystem::SendToLog(kAppChannel, "%d entities spawned\n", spawned);
    m_game = std::make_unique<cGameSave>(m_manager);
    if (console)
    {
        m_game->AddCommands(*console);
        console->AddMemberFunc("entinfo", this, &cSampleEntities::PrintEntities);
        console->AddMemberFunc("entpos", this, &cSampleEntities::MoveEntity);
    }
    // Set even when the spawn count is -1, so that Stop still removes the commands and whatever
    // was spawned.
    m_started = true;
    return spawned;
}

void cSampleEntities::Update(float seconds)
{
    for (int i = 0; i < m_manager.GetEntityCount(); ++i)
        if (cObjEntity* entity = m_manager.Get(i)) entity->Update(seconds);
}

void cSampleEntities::Stop()
{
    if (!m_started) return;
    if (console)
        for (const char* command : kCommands)
            console->RemoveSlot(command);
    // The saved-game object was built on m_manager, so it goes before the entities do, and after
    // its commands have left the console.
    m_game.reset();
    m_manager.DeleteAllObjects();
    m_started = false;
}

void cSampleEntities::AddSaveSection(const char* name, int (*save)(cByteStream&, void*),
                                     int (*load)(cByteStream&, void*), void* user)
{
    // m_game exists only between Start and Stop; a section added outside that time is dropped
    // without a message.
    if (m_game) m_game->AddSection(name, save, load, user);
}

cObjEntity* cSampleEntities::FindByModel(const char* name) const
{
    for (int i = 0; i < m_manager.GetEntityCount(); ++i)
    {
        cObjEntity* entity = m_manager.Get(i);
        if (entity && entity->GetModelName() && strcasecmp(entity->GetModelName(), name) == 0) return entity;
    }
    return nullptr;
}

void cSampleEntities::PrintEntities()
{
    if (!console) return;
    for (int i = 0; i < m_manager.GetEntityCount(); ++i)
        if (const cObjEntity* entity = m_manager.Get(i))
        {
            const tVect3& p = entity->GetPos();
            const tVect3& a = entity->GetAngle();
            console->Print("entity %d %s pos %a %a %a angle %a %a %a", i, entity->GetEntityType(),
                           double(p.x), double(p.y), double(p.z), double(a.x), double(a.y), double(a.z));
        }
}

void cSampleEntities::MoveEntity(const char* index, const char* x, const char* y, const char* z)
{
    int which = -1;
    float at[3];
    // With three entities the accepted indices are 0 to 2; an index in range can still name an
    // empty slot, hence the second test.
    if (!sample_arguments::ParseInt(index, 0, m_manager.GetEntityCount() - 1, which) || !m_manager.Get(which))
    {
        if (console) console->Print("entpos: no entity \"%s\" (entinfo lists them)", index);
        return;
    }
    if (sample_arguments::ReadNumbers("entpos", {x, y, z}, at))
        m_manager.Get(which)->Move({at[0], at[1], at[2]});
}
