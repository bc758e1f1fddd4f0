// Records of the level tree as the map file stores them: packed, little-endian. Fields that the
// file holds as 4-byte pointers stay 4-byte placeholders here (always 0 in memory and on disk);
// the tree keeps the lists they pointed to in arrays of its own, found by index.
#pragma once

#include "quorblet/box.h"
#include "quorblet/plane.h"
#include "quorblet/render_types.h"
#include "quorblet/vector.h"

#include <cstdint>

#pragma pack(push, 1)

// Gives the level's records their exact byte layout, with the chunk ids and the load and save
// flags that go with them. Records refer to one another by index or by a first-and-count range, so
// reordering one array means rewriting the indices held in others. The walk starts at nodes, which
// split space by a plane and end in leaves; a leaf then leads to its surfaces and brush groups.
// Packing removes implicit padding, so a field's offset is the sum of the sizes before it, and the
// size assertions stop the build when an edit changes an asserted total.
struct tBspNode
{
    uint16_t plane;
    int16_t parent;
    // The complement maps -1 to leaf 0 and -5 to leaf 4. Since 0 already means solid, node 0 can't
    // be named as a child, and 16 signed bits limit children to node 32767 and leaf 32767.
    int16_t children[2]; // > 0 a node; <= 0 the complement of a leaf (0 = leaf -1, solid)
    tAABB bound;
};

struct tBspLeaf
{
    uint16_t numSurfs;
    uint16_t numBrushGroups;
    uint16_t numBeziers;
    uint16_t numModels;
    uint16_t numInvBrushes;
    uint16_t numPortals;
    uint16_t numWaterEnts;
    uint16_t flags;
    int32_t firstSurf;
    uint16_t firstBrushGroup;
    int16_t parent;
    // The order here differs from that of the counts above, which run bezier, model, invisible
    // brush, then portal.
    uint32_t listPlaceholders[4]; // portal, bezier, model, invisible-brush lists
    uint32_t drawFrame;
    int32_t entityLinkHeads[2];
    tAABB bound;
    tAABB billboardModelBound;
    uint16_t content;
    uint16_t zone;
};


struct tSurfaceBsp
{
    int32_t plane;
    int32_t flags;
    tAABB bound;
    int32_t drawOrder;
    int32_t numVerts;
    // Only 16 bits wide, unlike the vertex count, so one surface holds at most 65535 indices.
    uint16_t numIndices;
    int16_t decalHead;
    uint32_t vertsPlaceholder;
    uint32_t indicesPlaceholder;
    int32_t drawFrame;
    int32_t shader;
    int32_t lightmapTexture;
};

// Has no size assertion of its own; its eight bytes are covered by the 16-byte check on
// tBspSurfInfo, which embeds it.
struct tLightmapInfo
{
    int32_t placement;
    int16_t unknown;
    uint8_t initialLightmap;
    uint8_t currentLightmap;
};

struct tBspSurfInfo
{
    int32_t zeroed;
    int16_t bspShader;
    uint8_t pad[2];
    tLightmapInfo lightmap;
};

struct tBspBrush
{
    int32_t firstSide;
    int32_t numSides;
    int32_t flags;
    int32_t drawFrame;
    tAABB bound;
};

struct tBspBrushSide
{
    int32_t plane;
    int32_t surf;
    int32_t unknown;
};

// The middle step from leaf to plane: a leaf names a run of groups, a group a run of brushes, a
// brush a run of sides, and a side its plane. The 16-bit firstBrush means no group can start
// beyond brush 65535.
struct tBspBrushGroup
{
    uint16_t firstBrush;
    uint16_t numBrushes;
    int32_t flags;
    int32_t drawFrame;
    tAABB bound;
};

// Unlike tBspBrush, it has no range into the shared sides; it keeps a plane count, and the planes
// themselves are held outside the record.
struct tBspInvBrush
{
    int32_t flags;
    int32_t numPlanes;
    uint32_t planesPlaceholder;
    int32_t selectFrame;
    int32_t staticModel;
    tAABB bound;
};

struct tBspZone
{
    uint16_t numLeafs;
    uint16_t firstLeaf;
    uint16_t listCount;
    // Spelled out because packing adds no padding; it keeps listPlaceholder at offset 8.
    uint8_t pad[2];
    uint32_t listPlaceholder;
    int32_t drawFrame;
    tAABB bound;
    uint16_t passWord;
    uint8_t unknown[10];
};

struct tBspZoneLink
{
    uint16_t leaf;
    uint8_t unknown[6];
};

struct tBspDrawZone
{
    int32_t unknown0;
    int32_t drawFrame;
    uint8_t unknown[24];
};

struct tBspZonerGroup
{
    int32_t plane;
    uint8_t unknown[4];
    // With firstZoneLink 10 and a count of 3, the group covers links 10, 11 and 12.
    uint16_t numZoneLinks;
    uint16_t firstZoneLink;
    uint32_t flags;
    int32_t drawFrame;
    tVect3 corners[4];
    tAABB bound;
};

struct tBspPortalLeaves
{
    uint16_t leafs[2];
};

struct tBspShaderRef
{
    // A name that fills all 36 bytes leaves no room for a terminator, so reads must be bounded by
    // the field size.
    char name[36];
    int32_t index;
};

struct tBspInfo
{
    // For example, 0x0312 has major 3 and low byte 0x12.
    uint16_t version; // major in the high byte
    uint8_t pad[2];
    int32_t unknown0;
    int32_t merge;
    int32_t tjunc;
    int32_t flood;
    int32_t fullVis;
    int32_t lightSamples;
    int32_t onlyents;
    char computerName[40];
    int32_t bspTime;
    int32_t visTime;
    int32_t lightTime;
    int32_t pathTime;
    int32_t eaxTime;
    int32_t onlyshaders;
    uint8_t unknown1[16];
    int32_t platform;
    int32_t buildId;
    uint8_t unknown2[28];
};

struct tBspFog
{
    uint32_t color;
    float start;
    float end;
    int32_t on;
};

struct tBspPortal
{
    int32_t unknown;
    int32_t numPoints;
    uint32_t pointsPlaceholder;
    tVect3 vectors[2];
};

struct tBspLeafHull
{
    int32_t count;
    uint32_t listPlaceholder;
};

struct tBezierPath
{
    uint16_t numSurfs;
    uint16_t pointsPerRow;
    int32_t firstSurf;
    int32_t flags; // bit 0 reversed winding
    int32_t enableBits;
    int32_t unknown;
    int32_t drawFrame;
    int32_t selectFrame;
    int32_t firstCapSurf;
    // This carries meaning, unlike the placeholders in this record: zeroing it along with them
    // would mark the cap as not stored.
    uint32_t firstCapPresent; // nonzero when the cap is stored
    int32_t secondCapSurf;
    uint32_t secondCapPresent;
    int32_t numRows;
    uint32_t rowTablePlaceholder;
    tVect3 capCentres[2];
    uint32_t gridPlaceholder;
    uint32_t lodPlaceholder;
    tAABB bound;
    float lodInterval[2];
};

// One static model instance.
struct tBspModel
{
    // One byte, so instances can tell apart at most 256 definitions.
    uint8_t def;
    uint8_t distClass;
    int16_t bush;
    uint32_t modelPlaceholder;
    int32_t drawFrame;
    int32_t selectFrame;
    int32_t negCullRadiusSq;
    int32_t cullX;
    int32_t cullZ;
    int16_t cullY;
    // The colour is split: 16 bits here and 8 more in colourHigh, which lies past the bound and
    // flags, so it can't be read as one integer.
    uint16_t colourLow;
    tAABB bound;
    int32_t flags; // 0x2 bush, 0x4 tree, 0x10000 billboard ...
    uint16_t unknown;
    uint8_t colourHigh;
    uint8_t billboard;
};

struct tBspModelDef
{
    char name[104];
    int32_t zeroed;
    int32_t numShaders;
    uint32_t shadersPlaceholder;
    uint32_t modelPlaceholder;
    uint32_t skinCrc;
    uint32_t defCrc;
    int32_t treeType;
    float maxSwing;
    float maxCollAngle;
    float collRestoreTime;
    float ctbCullSize;
    int32_t flags;
};

// Each vector is followed by a scalar, making four 16-byte groups. The rows therefore start at
// offsets 16, 32 and 48 and can't be read as nine consecutive floats.
struct tBspModelXform
{
    tVect3 pos;
    float scale;
    tVect3 row0;
    float angleX;
    tVect3 row1;
    float angleY;
    tVect3 row2;
    float angleZ;
};

#pragma pack(pop)

// _tPlane and tVXBsp come from headers included before packing starts, so their own layouts must
// already match these sizes.
static_assert(sizeof(_tPlane) == 20);
static_assert(sizeof(tBspNode) == 32);
static_assert(sizeof(tBspLeaf) == 104);
static_assert(sizeof(tVXBsp) == 40);
static_assert(sizeof(tSurfaceBsp) == 64);
static_assert(sizeof(tBspSurfInfo) == 16);
static_assert(sizeof(tBspBrush) == 40);
static_assert(sizeof(tBspBrushSide) == 12);
static_assert(sizeof(tBspBrushGroup) == 36);
static_assert(sizeof(tBspInvBrush) == 44);
static_assert(sizeof(tBspZone) == 52);
static_assert(sizeof(tBspZoneLink) == 8);
static_assert(sizeof(tBspDrawZone) == 32);
static_assert(sizeof(tBspZonerGroup) == 92);
static_assert(sizeof(tBspShaderRef) == 40);
static_assert(sizeof(tBspInfo) == 148);
static_assert(sizeof(tBspPortal) == 36);
static_assert(sizeof(tBspLeafHull) == 8);
static_assert(sizeof(tBezierPath) == 116);
static_assert(sizeof(tBspModel) == 64);
static_assert(sizeof(tBspModelDef) == 152);
static_assert(sizeof(tBspModelXform) == 64);

// Map file chunk ids.
enum eBspChunk
{
    // The values identify chunks in map files, so renumbering one would make existing maps read
    // wrongly. Unnamed ids such as 13, 16 and 34 to 36 are gaps, not free to close up.
    CHUNK_PLANES = 0,
    CHUNK_NODES = 1,
    CHUNK_LEAFS = 2,
    CHUNK_BRUSHES = 3,
    CHUNK_PORTALS = 4,
    CHUNK_SHADERS = 5,
    CHUNK_LIGHT = 6,
    CHUNK_ENTITIES = 7,
    CHUNK_ORIGIN = 8,
    CHUNK_EAX = 9,
    CHUNK_BRUSH_MODELS = 10,
    CHUNK_PATH = 11,
    CHUNK_INFO = 12,
    CHUNK_PATHEXTRA = 14,
    CHUNK_RAIN = 15,
    CHUNK_FOG = 17,
    CHUNK_NEWPATHGRID = 18,
    CHUNK_ZONES = 19,
    CHUNK_ENV = 20,
    CHUNK_DRAWZONES = 21,
    CHUNK_VIS_PACKED = 22,
    CHUNK_TEXVECS_INFO = 23,
    CHUNK_FOG_INFO = 24,
    CHUNK_BEZIER = 25,
    CHUNK_TERRAIN_GRASS = 26,
    CHUNK_DEBUG = 27,
    CHUNK_MODELS_VIS = 28,
    CHUNK_VIS = 29,
    CHUNK_INV_BRUSHES = 30,
    CHUNK_MODELS = 31,
    CHUNK_FOG_GROUPS = 32,
    CHUNK_TER_VIS = 33,
    CHUNK_SURFS = 37,
    CHUNK_COLORMAP_TERRAIN = 40,
    CHUNK_BLEND_TERRAIN = 41,
    CHUNK_DIRMAP = 42,
    CHUNK_WATERREFLECTION = 43,
    CHUNK_BILLBOARDS = 44,
    CHUNK_PROJECTIVE = 48,
    CHUNK_MODELPROJECTIVES = 49,
    CHUNK_WATERMAP = 50,
    CHUNK_MODELS_VIS_PACKED = 51,
    CHUNK_TER_VIS_PACKED = 52,
    CHUNK_RVIS_PACKED = 53,
    CHUNK_MODELS_RVIS_PACKED = 54,
    CHUNK_TER_RVIS_PACKED = 55,
    CHUNK_SKY = 56,
    // One past the highest id, not the number of names above, so an array indexed by id needs this
    // many entries.
    NUM_BSP_CHUNKS = 57,
};

// Load flags.
enum
{
    // Single bits, combined with OR; 0x10 has no name here.
    LOAD_RENDER = 0x1,
    LOAD_LIGHTMAPS = 0x2,
    LOAD_VIS = 0x4,
    LOAD_GEOMETRY = 0x8,
    LOAD_MODELS = 0x20,
    LOAD_ENTITIES = 0x40,
    LOAD_PATH = 0x80,
    LOAD_PORTALS = 0x100,
    LOAD_STATIC_MODELS = 0x200,
    LOAD_PROJECTIVES = 0x400,
};

// Save flags.
enum
{
    // These bits don't line up with the load flags: 0x4 is entities here but LOAD_VIS there, and
    // 0x8 is portals here but LOAD_GEOMETRY there. Both enums convert silently to integers, so the
    // compiler won't catch a mix-up.
    SAVE_LEVEL = 0x1,
    SAVE_ENTITIES = 0x4,
    SAVE_PORTALS = 0x8,
};

// The log's name of a chunk id ("UNKNOWN" outside the table).
const char* BspChunkName(int id);
