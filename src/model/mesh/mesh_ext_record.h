// An extended mesh record as read, held apart from the mesh until every part of it has been
// checked, so that a damaged record leaves the mesh as it was.
#pragma once

#include "quorblet/mesh_ext.h"

#include <string>
#include <vector>

struct cMeshRigidExt::tRecord
{
    uint32_t content = 0;
    uint16_t flags = 0;
    std::vector<std::string> names;
    std::vector<tAABB> bounds;
    bool hasMeshData = false;
    uint16_t vertCount = 0;
    std::vector<tMeshPrimGroup> groups;
    std::vector<uint16_t> indices;
    std::vector<tVect3> positions;
    std::vector<tVect3> normals;
    std::vector<tVect2> texCoords;
    std::vector<uint8_t> triShaders;
    std::vector<uint32_t> colours;
    std::vector<float> weights;
    std::vector<uint32_t> boneIndices;
};

// Logs why a record was refused on "MESHMAN"; returns 0.
int RefuseExtMeshRecord(const char* what, unsigned value);
