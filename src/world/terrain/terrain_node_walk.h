// What a drawing kind gives the node-cache walk: which nodes it takes, its distance band, and where
// the batch's vertices and indices go.
#pragma once

#include "quorblet/terrain.h"

// Batch limits: a node is added only while fewer vertices and indices are queued.
constexpr int TER_BATCH_VERTICES = 4096;
constexpr int TER_BATCH_INDICES = 10230;
constexpr int TER_BATCH_VERTEX_ROOM = 4086;
constexpr int TER_BATCH_INDEX_ROOM = 10205;
// Walk flags: bits 0..5 the frustum planes still to test, this bit the distance test.
constexpr int TER_WALK_RADIUS = 0x400;

class cTerNodeSink
{
public:
    virtual ~cTerNodeSink() = default;
    int numVerts = 0;
    int numIndices = 0;

    virtual bool Accept(int /*block*/, int /*depth*/, int /*x*/, int /*z*/, const tTerCacheNode& /*item*/)
    {
        return true;
    }
    enum eBand
    {
        BAND_OUT,   // leave the node out
        BAND_TEST,  // take it and test its children
        BAND_INSIDE // take it and its whole subtree
    };
    // The node of the given side whose centre lies dx, dz cells from the camera.
    virtual eBand Band(int /*depth*/, float /*dx*/, float /*dz*/, int /*side*/) { return BAND_INSIDE; }
    // Draws and empties the batch.
    virtual void FlushBatch() = 0;
    // Writes batch vertex slot at grid position (gx, sample, gz); lx, lz within the block.
    virtual void Vertex(int slot, int gx, int sample, int gz, int lx, int lz) = 0;
    virtual void Index(int slot, uint16_t value) = 0;
};
