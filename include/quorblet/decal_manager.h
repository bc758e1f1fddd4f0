// cDecalManager: what models use of the world decal manager (global `decalManager`, null until
// the decal manager is started): its decal styles and its table of model decal buffers, each
// lent to one owner at a time. The world's decal manager derives from it.
#pragma once

#include "quorblet/matrix.h"
#include "quorblet/mesh.h"

class cDecalManager : public cMeshDecalSource
{
public:
    // The index of a buffer now given to the owner (a free one or the oldest, reset); -1 when
    // none can be had.
    virtual int FindFreeBuffer(const void* owner, int shader, int mesh) = 0;
    // The owner the buffer is lent to; null for a bad index.
    virtual const void* GetBufferOwner(int buffer) const = 0;
    // Queues the buffer for the next flush, drawn with the matrix.
    virtual void DrawDBuffer(int buffer, const m4x4& matrix) = 0;
    // Draws and empties the buffers queued this frame.
    virtual void FlushDBuffers() = 0;
};

extern cDecalManager* decalManager;
