// Fixtures of the mesh tests: the test character's skeleton, its generated mesh items filled into
// rigid and blended meshes, posing, the skinning formula written out, and mesh records written to
// bytes and read back in either byte order.
#pragma once

#include "anim/skeleton_fixtures.h"

#include "quorblet/mesh.h"
#include "quorblet/mesh_blended.h"
#include "quorblet/mesh_rigid.h"

#include <memory>
#include <string>
#include <vector>

namespace test
{
struct MeshReleaser
{
    void operator()(cMesh* mesh) const { mesh->Release(); }
};
using MeshPtr = std::unique_ptr<cMesh, MeshReleaser>;

template <class Kind> Kind* Get(const MeshPtr& mesh)
{
    return static_cast<Kind*>(mesh.get());
}

// The character's item by kind: 0 the rigid head, 1 the blended body, 2 the pre-lit prop.
enum eCharacterMesh
{
    HEAD = 0,
    BODY = 1,
    PROP = 2,
};

// A mesh of the item's kind filled from it (one triangle list, links of the mesh's first two
// bones), bound to the skeleton with its bounds generated.
MeshPtr MakeCharacterMesh(eCharacterMesh which, cBoneSkeleton& skeleton);
// A mesh of the class with the given bones, vertices at the positions and one group.
MeshPtr MakeMesh(cModelReplicator& kind, cBoneSkeleton& skeleton, const std::vector<const char*>& bones,
                 const std::vector<tVect3>& positions, uint16_t groupType,
                 const std::vector<uint16_t>& indices);

// Turns the spine bones and the head so that the two-bone skinning shows.
void PoseCharacter(cBoneSkeleton& skeleton, float degrees);

// The posed position of a vertex written out: w x (p x S0) + (1 - w) x (p x S1), S = the
// skeleton bone's inverse initial transform times its world transform; a rigid mesh by bone 0's
// world transform.
tVect3 PosedByFormula(cMesh& mesh, cBoneSkeleton& skeleton, uint16_t vertex);

// The mesh's record (class name first) in the byte order, after the order byte.
std::string MeshRecordBytes(const cMesh& mesh, int bigEndian);
// A mesh created by the record's class name and loaded; null when the load refused it.
MeshPtr ReadMeshRecord(const std::string& bytes);

// The mesh's triangles in the winding they face, as vertex numbers.
std::vector<std::array<uint16_t, 3>> FacingTriangles(const cMesh& mesh);

// An orthographic view fitting the points' box into the test window, depth within [0.1, 0.9].
m4x4 FitView(const std::vector<tVect3>& points);
} // namespace test
