// Fixtures of the extended mesh tests: an extended mesh holding the same data as a plain rigid or
// blended mesh, and extended records written and read back in either byte order.
#pragma once

#include "mesh_fixtures.h"

#include "quorblet/mesh_ext.h"

#include <string>

namespace test
{
// A cMeshRigidExt of a rigid mesh, a cMeshBlendedExt of a blended one (influences (w, 1 - w) of
// the link's bones, or w alone), bound to the same skeleton, triangle i with shader slot i % 5.
MeshPtr MakeExtMeshOf(cMesh& plain, cBoneSkeleton& skeleton, bool withColours);

// A mesh created by the record's class name and filled by ReadRecord; null when it refused.
MeshPtr ReadExtRecord(const std::string& bytes);
} // namespace test
