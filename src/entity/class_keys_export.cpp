// The class-key export: a generated file that declares every registered entity class with its
// keys, for the level editor.
#include "quorblet/debug_system.h"
#include "quorblet/log_channels.h"
#include "quorblet/obj_entity.h"
#include "quorblet/obj_manager.h"
#include "quorblet/pak.h"

#include <ctime>

// Writes a text file with a dated header, then the keys of the registered classes. For each
// replicator it creates a temporary entity, lets it write its own keys through SaveKey and
// releases it. Empty slots and classes whose entity cannot be created are left out without an
// error, so a result of 1 means that the file was opened, not that it lists every class.
int cObjManager::DumpClassesKeys(const char* fileName)
{
    FILE* file = PakFopen(fileName, "wt");
    if (!file)
    {
        cDebugSystem::SendToLog(LOG_CHANNEL_RUNTIME, "DumpClassesKeys: cannot open '%s' for writing\n",
                                fileName ? fileName : "");
        return 0;
    }
    char date[64];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof(date), "-- Build date %d-%b-%Y %H:%M\n", &local);
    std::fprintf(file,
                 "----------------------------------\n-- File generated automatically\n%s"
                 "----------------------------------\n\n",
                 date);
    for (cEntityReplicator* record : m_pReplicators)
    {
        if (!record) continue;
        const int classId = GetClassIdByName(record->entityType);
        cObjEntity* entity = CreateEntity(classId, 0);
        if (!entity) continue;
        entity->SaveKey(file);
        entity->Release();
    }
    PakFclose(file);
    return 1;
}
