// The level's per-pass draw record and the small types of its marking: the compiled frustum with
// its plane-mask words, the view frustum of mirror and portal views, the sorted entity lists, and
// what the draw asks of an entity.
#pragma once

#include "quorblet/box.h"
#include "quorblet/plane.h"
#include "quorblet/render_types.h"
#include "quorblet/vector.h"

#include <cstdint>
#include <vector>

struct tBspEntityLinks;

// What the level's draw calls on an entity, in the order of the frame.
class cBspEntityDraw
{
public:
    virtual ~cBspEntityDraw() = default;
    virtual void Draw() = 0;
    virtual void DrawShadow() = 0;
    virtual void DrawDynamicLight() = 0;
    virtual void PrecacheShadow() = 0;
    virtual void PrecacheDynamicLight() = 0;
};

// A plane with the box-corner indexes (into min x, min y, min z, max x, max y, max z) that give
// the least and the greatest normal . corner. A point p is outside when normal . p > d.
struct tCPlane
{
    tVect3 normal{0, 0, 0};
    float d = 0.0f;
    int nearIdx[3] = {0, 1, 2};
    int farIdx[3] = {3, 4, 5};

    void Compile(const tVect3& n, float distance);
};

// Plane-mask words: the plane count in bits 24..31, then four bits per plane index, lowest first.
constexpr uint32_t CFRUSTUM_SIX_PLANES = 0x06543210u;

struct tCFrustum
{
    static constexpr int MAX_PLANES = 16;
    tCPlane planes[MAX_PLANES];
};

// 0 when the box lies wholly outside one of the masked planes.
int BoxInCFrustum(const tAABB& box, const tCFrustum& frustum, uint32_t mask);
// As BoxInCFrustum; a box in view rewrites mask to the planes that still cut it, in order.
int ClipBoxCFrustum(const tAABB& box, const tCFrustum& frustum, uint32_t& mask);

// A view frustum of up to 32 planes (a point is outside a plane when normal . p >= d).
struct tFrustum
{
    static constexpr int MAX_PLANES = 32;
    int32_t numPlanes = 0;
    _tPlane planes[MAX_PLANES];
};

// Pairs {entity, key} kept sorted largest key first on request; appends past the capacity are
// dropped.
class cSortList
{
public:
    static constexpr int CAPACITY = 1024;
    struct tPair
    {
        tBspEntityLinks* entity;
        float key;
    };

    virtual ~cSortList() = default;
    bool Add(tBspEntityLinks* entity, float key);
    int Count() const { return m_count; }
    void Clear() { m_count = 0; }
    const tPair& At(int i) const { return m_pairs[i]; }
    void Sort() { SortRange(0, m_count - 1); }

private:
    void SortRange(int lo, int hi);
    tPair m_pairs[CAPACITY];
    int m_count = 0;
};

// An entry of a static-model draw list: the model and the low half of its flag word.
struct tBspModelEntry
{
    uint16_t model;
    uint16_t flags;
};
constexpr uint16_t MODEL_ENTRY_BUSH = 0x02;
constexpr uint16_t MODEL_ENTRY_SECOND_PASS = 0x20;

// A static-model list of a pass, with its sort buffer and the bucket ends of projective groups.
struct tBspModelList
{
    std::vector<tBspModelEntry> entries; // capacity fixed at set-up
    std::vector<tBspModelEntry> sorted;
    std::vector<int32_t> bucketEnds;
    int count = 0;

    void Add(int model, uint32_t flags)
    {
        if (count < int(entries.size())) entries[size_t(count++)] = {uint16_t(model), uint16_t(flags)};
    }
};

// A billboard instance of a pass: static model and alpha.
struct tBspBillboardEntry
{
    uint16_t model;
    uint8_t alpha;
    uint8_t spare;
};

struct tBspBillboardList
{
    std::vector<tBspBillboardEntry> entries;
    std::vector<tBspBillboardEntry> sorted;
    std::vector<int32_t> bucketEnds;
    int count = 0;
};

// The opaque world surfaces of one shader and lightmap texture in a device vertex buffer (at most
// 65,536 vertices, so 16-bit indices reach them all): a frame writes only the indices of the
// surfaces it marked.
struct tBspStaticSurfBatch
{
    int shader = -1, lightmapTexture = -1;
    int vertexBuffer = -1, indexBuffer = -1;
    int indexCapacity = 0;
    std::vector<tVXBsp> vertices;  // the buffer's source, kept for a device reset
    std::vector<uint16_t> indices; // of the pass being flushed
};

struct tBspStaticSurfs
{
    const void* device = nullptr; // the device the buffers belong to; null when not built
    bool stale = false;           // a surface's vertices changed: built again next frame
    std::vector<tBspStaticSurfBatch> batches;
    std::vector<int32_t> batchOf; // per surface; -1 for one pushed through the dynamic batch
    std::vector<int32_t> baseOf;  // per surface: its first vertex in its batch
};

struct tBspVisLeaf
{
    int32_t leaf;
    uint32_t mask;
};

// The draw record of one pass.
struct tBspFlush
{
    static constexpr int MAX_ENTITIES = 1024;
    static constexpr int MAX_BILLBOARD_KINDS = 32;
    enum
    {
        ENTS_PLAIN,
        ENTS_SORTED,
        ENTS_LATE,
        ENT_LISTS
    };

    tVect3 camPos{0, 0, 0};
    int32_t camCell[3] = {0, 0, 0};
    int32_t frame = 0;
    uint32_t modelSkip = 0;
    uint32_t leafSkip = 0;
    std::vector<uint32_t> surfBits; // over the surface draw order, plus one spare bit
    std::vector<tBspVisLeaf> visLeafs;
    int numVisLeafs = 0;
    tBspEntityLinks* visEnts[MAX_ENTITIES] = {};
    int numVisEnts = 0;
    cSortList entLists[ENT_LISTS];
    tBspModelList mainModels, waterModels, lateModels;
    tBspBillboardList billboards[MAX_BILLBOARD_KINDS];
    const uint8_t* pvsLeafs = nullptr;
    const uint8_t* pvsModels = nullptr;
    std::vector<uint8_t> ownLeafRow, ownModelRow; // merged rows of several leaves
};
