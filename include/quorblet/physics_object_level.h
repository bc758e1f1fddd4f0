// The object physics' tests of boxes against the level: rays cast from a box's centre through the
// level's hit cache (brushes, surfaces, static models and terrain cells), each ray that reaches
// the level beyond the box's surface giving a contact. Results: 0 no contact, 1 contacts, 2 the
// box's centre lies outside the level or a ray gave up (nothing is written then).
#pragma once

#include "quorblet/box.h"
#include "quorblet/collision_shapes.h"

#include <cstdint>

class cBspTree;
struct tRayHitInfo;

// Flag bits of the box tests (a body passes its colLOD; callers add bits).
constexpr uint32_t PHYS_LEVEL_POINTS = 0x1;      // keep the raw points and merge the contacts
constexpr uint32_t PHYS_LEVEL_POINTS_ALT = 0x10; // the same
constexpr uint32_t PHYS_LEVEL_FOOT_BOX = 0x8;    // AABoxOnBsp also tests a raised foot box
constexpr uint32_t PHYS_LEVEL_LONG_X = 0x20;     // long rays along the box's X axis
constexpr uint32_t PHYS_LEVEL_FACE_RAYS = 0x40;  // 14 rays and a depth cap of 0.1 (else 8, cap 1)
constexpr uint32_t PHYS_LEVEL_MASK_B7 = 0x80;    // cache mask 0x107ab7
constexpr uint32_t PHYS_LEVEL_CACHE_SET = 0x100; // the caller has set the hit cache
constexpr uint32_t PHYS_LEVEL_MASK_7ABD = 0x200; // cache mask 0x7abd (before 0x80)

// Contacts the box tests may write: the foot box's 14 and the six axis rays.
constexpr int PHYS_LEVEL_MAX_BOX_CONTACTS = 20;

// Six axis rays from the centre of the box (and the foot box's rays with flag 0x8); the contacts
// merged where nearly coplanar. contacts holds at least PHYS_LEVEL_MAX_BOX_CONTACTS.
int AABoxOnBsp(cBspTree* tree, const _tBox* box, int& count, _tColision* contacts, unsigned flags);
// Corner rays (and face rays with 0x40) skipping those against the motion; the raw contact points
// go to points (when not null, 14 places) with 0x1 or 0x10. contacts holds 14.
int BoxRaysOnBsp(cBspTree* tree, _tBox* box, const tVect3* motion, int* count, _tColision* contacts,
                 int* pointCount, tVect3* points, unsigned flags);
// Contacts with nearly the same plane become one at their average point with the largest depth;
// its point count says how many were merged.
void MergeContacts(int* count, _tColision* contacts);
// The world-axis bound of the box's corners (as they stand).
tAABB BoxCornerBound(const _tBox& box);

// Spheres against the level (the wheels' ground test). SphereOnBrushes fills depths, normals and
// points with up to *count contacts (the capacity given) and sets *count to the number found; 1
// when there were any. SphereOnBrush answers 1 with the contact of one brush. SphereOnTerrain
// answers 1 with the ground point and normal under the centre when the sphere reaches it; it
// leaves count and depths alone, and answers 0 for a level without terrain.
int SphereOnBrushes(const tVect3* centre, float radius, cBspTree* tree, int* count, float* depths,
                    tVect3* normals, tVect3* points);
int SphereOnBrush(const tVect3* centre, float radius, cBspTree* tree, int brush, float* depth, tVect3* normal,
                  tVect3* point);
int SphereOnTerrain(const tVect3* centre, float radius, cBspTree* tree, int* count, float* depths,
                    tVect3* normal, tVect3* point);

// Wakes every body of an entity linked to the leaf; nothing for a null level or a bad leaf.
void ActivatePhysObjectsInLeaf(cBspTree* tree, int leaf);
// The ray hit of the last level contact the box tests made; null before the first.
tRayHitInfo* GetLastCollInfo();
extern tRayHitInfo* g_pLastCollInfo;
