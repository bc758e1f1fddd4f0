// Decals in the sample's level: one surface material, one dark mark style that fades out after
// a few seconds, and the console command "shoot X Y Z DX DY DZ", which casts a ray from the point
// along the direction and leaves a mark where it hits a wall, floor or the door. A mark on the door
// is cut out of the door's brush model, so it goes with the door when it opens.
#pragma once

#include "quorblet/class.h"
#include "quorblet/vector.h"

#include <string>

class cBspTree;
class cObjEntity;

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
    // The door entity marks may land on (null: none).
    void SetDoor(cObjEntity* door) { m_door = door; }
    // A mark where the ray from start along the unit direction first hits the level or the door.
    void ShootRay(const tVect3& start, const tVect3& dir);

private:
    void Shoot(const char* x, const char* y, const char* z, const char* dx, const char* dy, const char* dz);
    // 1 when the ray meets the door within length; the mark is laid on the door's brush model.
    int ShootDoor(const tVect3& start, const tVect3& dir, float length);

    cBspTree* m_tree = nullptr;
    cObjEntity* m_door = nullptr;
};
