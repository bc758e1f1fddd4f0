// Projected shadows: cheap shadows of objects laid as textured, alpha-faded triangles over the
// receiving triangles under the object (the level's world surfaces and the terrain). Blob and box
// shadows are drawn at once with the caller's shader; directional and point-light shadows return
// their triangles and projection frame for the light engine. Every call writes the one pair of
// shared output buffers, so a result holds only until the next shadow call.
#pragma once

#include "quorblet/box.h"
#include "quorblet/render_types.h"
#include "quorblet/terrain.h" // tTerBuffer, the receiving triangles

#include <cstdint>
#include <memory>
#include <vector>

struct _tBox;

// Shadow triangles out; only positions are written by the projection.
struct tTriBuffer
{
    int32_t maxVerts;
    int32_t maxIndices;
    int32_t numVerts;
    int32_t numIndices;
    tVXColor* vertices;
    uint16_t* indices;
};

// A directional or point-light shadow: its triangles and the frame the light engine aims with.
struct tShadowData : tTriBuffer
{
    tVect3 centre; // the bound's centre on the near plane
    tVect3 axisU;  // horizontal, across the light
    tVect3 axisV;  // dir x axisU
    tVect3 dir;    // the unit light direction, steepened
    float width;   // extent along axisU
    float height;  // extent along axisV
};

// Something shadows fall on. Both queries add triangles that touch the box (and lie not wholly in
// front of any plane), while they fit the buffer, clipped to the box and planes when clip is set.
// They return 1 when every such triangle fitted, 0 when the buffer ran full.
class cShadowReceiver
{
public:
    virtual ~cShadowReceiver() = default;
    virtual int GetDrawTrisInBound(const tAABB& box, tTerBuffer& out, int clip) = 0;
    virtual int GetDrawTrisInVolume(const tAABB& box, const _tPlane* planes, int planeCount, tTerBuffer& out,
                                    int clip) = 0;
};

// A fixed triangle set bucketed on an x-z grid, so a query reads only the cells under its box: the
// level's world surfaces, or any mesh a game wants shadows on.
class cTriangleShadowReceiver : public cShadowReceiver
{
public:
    // Triangles as index triples into positions; triples naming a missing position are dropped.
    cTriangleShadowReceiver(std::vector<tVect3> positions, const std::vector<uint32_t>& triangles);

    int GetDrawTrisInBound(const tAABB& box, tTerBuffer& out, int clip) override;
    int GetDrawTrisInVolume(const tAABB& box, const _tPlane* planes, int planeCount, tTerBuffer& out,
                            int clip) override;
    int GetTriangleCount() const { return static_cast<int>(m_triangles.size() / 3); }

private:
    bool CellRange(const tAABB& box, int range[4]) const;

    std::vector<tVect3> m_positions;
    std::vector<uint32_t> m_triangles;
    std::vector<tAABB> m_bounds;
    std::vector<std::vector<uint32_t>> m_cells;
    std::vector<uint32_t> m_stamps;
    uint32_t m_stamp = 0;
    tAABB m_bound;
    int m_cellsX = 0, m_cellsZ = 0;
    float m_cellSize = 1.0f;
};

// The four shadow kinds over a set of receivers, with the shared output buffers.
class cBspShadows
{
public:
    static constexpr int MAX_VERTS = 512;
    static constexpr int MAX_INDICES = 1024;
    static constexpr float MAX_DIR_REACH = 10.0f;

    cBspShadows();
    cBspShadows(const cBspShadows&) = delete;
    cBspShadows& operator=(const cBspShadows&) = delete;

    // Null receivers are passed over.
    void SetReceivers(cShadowReceiver* level, cShadowReceiver* terrain);
    bool HasReceivers() const { return m_receivers[0] || m_receivers[1]; }

    void CircleShadow(const tVect3& centre, float radius, float depth, float alpha, int shader, float lift);
    void BoxShadow(const _tBox& box, float grow, float drop, float depth, float alpha, int shader,
                   float lift);
    void DirShadow(tVect3 dir, float reach, const tAABB& bound, tShadowData& data, int withGeometry,
                   float intensity, float lift);
    void PointShadowFake(tVect3 lightPos, float range, const tAABB& bound, tShadowData& data,
                         int withGeometry, float lift);

    // out = point + direction t on the plane; 0 (out untouched) when the ray runs along it.
    static int RayPlaneIntersect(const tVect3& point, const tVect3& direction, const _tPlane& plane,
                                 tVect3& out);

    // What the last blob or box shadow drew.
    int GetVertexCount() const { return m_numVerts; }
    int GetIndexCount() const { return m_numIndices; }
    const tVXColor* GetVertices() const { return m_verts.data(); }
    const uint16_t* GetIndices() const { return m_indices.data(); }

private:
    // The projection frame of DirShadow steps 3 to 5; false when the light has no horizontal
    // heading or the bound no width, and then the data carries no geometry.
    bool MakeFrame(const tVect3& dir, const tAABB& bound, tShadowData& data, float& nearDistance, float& eU,
                   float& eV) const;
    // The quad on the near plane projected over reach, each vertex's alpha growing by alphaPerUnit
    // towards the near plane.
    void Project(tShadowData& data, const tAABB& bound, float nearDistance, float reach, float eU, float eV,
                 float alphaPerUnit, float lift);
    void DirProjectWinding(const tVect3& dir, const tVect3 quad[4], float reach, const tAABB& bound,
                           tTriBuffer& out, float lift);
    // Fills the scratch from every receiver; false when they gave more than it holds.
    bool Fetch(const tAABB& box, const _tPlane* planes, int planeCount, int clip, int maxVerts,
               int maxIndices);
    void CopyScratch(float lift);
    void Draw(int shader);
    void ResetData(tShadowData& data);

    cShadowReceiver* m_receivers[2] = {};
    std::vector<tVXColor> m_verts;
    std::vector<uint16_t> m_indices;
    int m_numVerts = 0, m_numIndices = 0;
    std::vector<tVect3> m_scratchVerts;
    std::vector<uint16_t> m_scratchIndices;
    tTerBuffer m_scratch{};
};
