// The brush models of a level as the tree keeps them after load: pieces of level geometry kept
// apart from the tree so that they can move. Each is convex parts bounded by faces (for rays,
// collision and points) and drawable meshes, all in model space.
#pragma once

#include "quorblet/box.h"
#include "quorblet/matrix.h"
#include "quorblet/plane.h"
#include "quorblet/vector.h"

#include <cstdint>
#include <vector>

// Flags of a part (tModelBrush::flags).
enum : int32_t
{
    MODEL_BRUSH_FLAT = 0x1,      // a one- or two-sided polygon, not a convex solid
    MODEL_BRUSH_WIRE_BLUE = 0x2, // drawn blue in the wire view
    MODEL_BRUSH_BLENDED = 0x4,   // some face's shader blends: does not block line of sight
    MODEL_BRUSH_NO_HITS = 0x8,   // not hit by rays nor line of sight
};

// Flags of a model record: every part's bound is taken from its oriented box.
constexpr int32_t BRUSH_MODEL_BOX_BOUNDS = 0x1;

// One face of a part, in model space; the world plane follows the model.
struct tModelSide
{
    _tPlane plane{};
    int32_t shader = -1; // in the record an index into the brush-model shaders; a handle in a model
    std::vector<tVect3> points;
    std::vector<tVect3> normals;
    float texVecs[8] = {}; // s axis, t axis, s offset, t offset
    tVect3 worldNormal{0.0f, 0.0f, 0.0f};
    float worldDist = 0.0f;
    int32_t decalHead = -1;
};

// One convex part (or flat face) of a brush model.
struct tModelBrush
{
    int32_t flags = 0;
    tVect3 centre{0.0f, 0.0f, 0.0f}; // of the oriented box, model space
    tVect3 axes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    float extents[3] = {};
    tAABB bound{0, 0, 0, 0, 0, 0}; // world bound
    std::vector<tModelSide> sides;
};

// Mesh kinds: vertex layouts of tBrushModelMesh.
enum : int16_t
{
    BRUSH_MESH_VERTS = 0,     // 32-byte mesh vertices
    BRUSH_MESH_BSP_VERTS = 1, // 40-byte level vertices
};

struct tBrushModelMesh
{
    int32_t shader = -1;
    int16_t kind = BRUSH_MESH_VERTS;
    int32_t vertexCount = 0;
    std::vector<uint8_t> vertices; // vertexCount records of the kind's size; none for other kinds
    std::vector<uint16_t> indices; // triangle list
};

// Bytes per vertex of a mesh kind; 0 for kinds that carry none.
inline int BrushMeshVertexBytes(int kind)
{
    return kind == BRUSH_MESH_VERTS ? 32 : kind == BRUSH_MESH_BSP_VERTS ? 40 : 0;
}

// One brush model of the map.
struct tBspBrushModel
{
    char name[8] = {}; // zero-terminated within its 8 bytes; begins with '~'
    int32_t flags = 0;
    tVect3 origin{0.0f, 0.0f, 0.0f};
    m3x3 rotation = i3x3; // as stored: the model's initial rotation is its transpose
    tAABB bound{0, 0, 0, 0, 0, 0};
    tVect3 boxAxes[3] = {}; // the oriented box's axes, each scaled by its half extent
    std::vector<tModelBrush> parts;
    std::vector<tBrushModelMesh> meshes;
};
