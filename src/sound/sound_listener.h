// cSoundListener: an ear in the world, kept in the engine's source table beside the sources. As
// it moves through the level it enters and leaves the level's sound zones.
#pragma once

#include "sound/sound_object.h"

#include <string>
#include <vector>

class cSoundListener final : public cSoundObject
{
public:
    explicit cSoundListener(cSoundEngine& engine) : cSoundObject(engine, SOUND_OBJECT_LISTENER) {}

    void Update(float dt) override;
    void SetVector(FLS_ENUMS what, const tVect3& value) override;
    void SetValue(FLS_ENUMS what, float value) override;
    void GetVector(FLS_ENUMS what, tVect3& value) const override;

    tVect3 m_front{0.0f, 0.0f, 1.0f};
    tVect3 m_top{0.0f, 1.0f, 0.0f};
};

// One zone of the current level: its reverb preset and its ambient sounds, which play while at
// least one listener is inside.
struct tSoundZone
{
    struct tAmbient
    {
        int source = -1;
        int proto = -1;
    };
    int activity = 0;
    int preset = -1;
    std::vector<tAmbient> ambient;
    std::string environmentName; // empty: none
};
