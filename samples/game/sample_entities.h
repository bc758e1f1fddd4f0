// The sample level's entities: spawned from the level's entity lines into one manager, updated
// every frame (each relinks itself into the level, which draws it), and saved and loaded with the
// console commands "save NAME" and "load NAME". "entinfo" prints every entity's type, position
// and angles (hex floats, exact), "entpos INDEX X Y Z" moves one. The level's lamps are entities
// of the sample's class "sample_lamp": an orange spot light shining down from where they stand.
#pragma once

#include "quorblet/class.h"
#include "quorblet/obj_manager.h"

#include <memory>
#include <string>

class cByteStream;
class cGameSave;
class cObjEntity;

// The door's entity carries the level's brush model 0 (the crates carry 1 and 2).
inline constexpr const char* kDoorModel = "~0";
// The barrel in room C, which leaks when shot.
inline constexpr const char* kBarrelModel = "~3";
inline constexpr float kBarrelHalf = 0.4f;

class cSampleEntities : public cClass
{
public:
    cSampleEntities();
    ~cSampleEntities() override;
    cSampleEntities(const cSampleEntities&) = delete;
    cSampleEntities& operator=(const cSampleEntities&) = delete;

    // Spawns the entities of the level's ENTITIES text; the number spawned, -1 when damaged.
    int Start(const std::string& text);
    void Update(float seconds);
    // Removes every entity (before the level goes).
    void Stop();

    // A section of the saved game of its own, saved and loaded before the entities (cGameSave).
    void AddSaveSection(const char* name, int (*save)(cByteStream&, void*), int (*load)(cByteStream&, void*),
                        void* user);

    // The first entity whose model has the name, or null (looked up each time: a load makes
    // the entities anew).
    cObjEntity* FindByModel(const char* name) const;

private:
    void PrintEntities();
    void MoveEntity(const char* index, const char* x, const char* y, const char* z);

    cObjManager m_manager;
    std::unique_ptr<cGameSave> m_game;
    bool m_started = false;
};
