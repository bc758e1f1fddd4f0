// Breaking, sparks and a pool in the sample level: console command "smash X Y Z DX DY DZ" casts a
// ray; sparks fly where it hits, and a crate it passes through breaks into pieces of its brush
// model that fly apart, fall, settle and fade. "spill X Y Z" spreads a pool on the floor under the
// point, as under a leaking barrel. "breaking SECONDS" runs these effects on by that many seconds.
#pragma once

#include "quorblet/class.h"
#include "quorblet/vector.h"

#include <string>
#include <vector>

// How far below its spot a broken crate is put, out of the level (its pieces take its place); the
// network game tells a broken crate by it.
constexpr float kBrokenCrateDrop = 50.0f;

class cBspTree;
class cObjEntity;
class cFXBase;
class cSampleEntities;

class cSampleBreaking : public cClass
{
public:
    cSampleBreaking() = default;
    ~cSampleBreaking() override;
    cSampleBreaking(const cSampleBreaking&) = delete;
    cSampleBreaking& operator=(const cSampleBreaking&) = delete;

    // The effect scripts and shaders; before the effect manager starts.
    static void WriteFiles(const std::string& dataFolder);
    // Once the level and its entities are up: the pool, and the commands.
    void Start(cBspTree* tree, cSampleEntities* entities);
    void Update(float seconds);
    // Inside the frame, after the level.
    void Draw();
    // Before the effect manager closes.
    void Stop();

    // The level crate (1 or 2: its brush model) that the ray from start along dir meets first
    // within length, and how far along it does; 0 when none.
    int CrateOnRay(const tVect3& start, const tVect3& dir, float length, float& distance) const;
    // Breaks the crate into pieces that fly along dir from where the ray met it; false when it
    // could not (no such crate, or no effect).
    bool Break(int record, const tVect3& start, const tVect3& dir, float distance);
    // Sparks flying back from the point, against dir.
    void Sparks(const tVect3& point, const tVect3& dir);
    // How far along the ray from start along dir the level's barrel is met within length;
    // negative when it is not.
    float BarrelOnRay(const tVect3& start, const tVect3& dir, float length) const;
    // The shot barrel spills a pool on the floor under it, once; false when it has already (or
    // there is no barrel).
    bool LeakBarrel();

private:
    void Smash(const char* x, const char* y, const char* z, const char* dx, const char* dy, const char* dz);
    void Step(const char* seconds);
    // A pool spreading on the floor below the point, where a barrel stands.
    void Spill(const char* x, const char* y, const char* z);
    void LinkFloorBelow(const tVect3& point);
    void SpillAt(const tVect3& at);
    // The level's barrel entity; null when it has none.
    const cObjEntity* Barrel() const;

    // A running effect and the definition it holds a use of.
    struct tRunning
    {
        cFXBase* fx;
        const char* name;
    };
    static void End(tRunning running);

    cBspTree* m_tree = nullptr;
    cSampleEntities* m_entities = nullptr;
    std::vector<tRunning> m_effects;
    bool m_barrelLeaked = false;
};
