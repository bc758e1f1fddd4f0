// Shadows in the sample's level: with the console command "shadow 1" the crate behind the start in
// room A casts the level's directional shadow along the sample's light onto the floor under it
// ("shadow 0" takes it away).
#pragma once

#include "quorblet/box.h"
#include "quorblet/class.h"

#include <string>

class cBspTree;

class cSampleShadows : public cClass
{
public:
    cSampleShadows() = default;
    ~cSampleShadows() override;
    cSampleShadows(const cSampleShadows&) = delete;
    cSampleShadows& operator=(const cSampleShadows&) = delete;

    void Start(const std::string& dataFolder, cBspTree* tree);
    // After the level, before the batch is flushed: the shadow of the caster's box.
    void Draw(const tAABB& caster);
    void Stop();

private:
    void Switch(const char* on);

    cBspTree* m_tree = nullptr;
    int m_shader = -1;
    int m_on = 0;
};
