// Decals in the sample's level: one surface material, one dark mark style that fades out after
// a few seconds, and the console command "shoot X Y Z DX DY DZ", which casts a ray from the point
// along the direction and leaves a mark where it hits a wall, floor or the door.
#pragma once

#include "quorblet/class.h"

#include <string>

class cBspTree;

class cSampleDecals : public cClass
{
public:
    cSampleDecals() = default;
    ~cSampleDecals() override;
    cSampleDecals(const cSampleDecals&) = delete;
    cSampleDecals& operator=(const cSampleDecals&) = delete;

    void Start(const std::string& dataFolder, cBspTree* tree);
    void Update(float seconds);
    // After the level, before the batch is flushed.
    void Draw();
    void Stop();

private:
    void Shoot(float x, float y, float z, float dx, float dy, float dz);

    cBspTree* m_tree = nullptr;
};
