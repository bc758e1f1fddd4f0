// Small device services the Direct3D pipelines share: the device texture behind a texture-manager
// index, and the device's fog applied through the state cache.
#pragma once

#include "d3d8/d3d8.h"

class cRenderDX;

// The Direct3D device while one exists; null otherwise.
cRenderDX* DeviceDX();
// Null for -1, an index without a texture, or a texture without device data.
platform::IDirect3DBaseTexture8* DeviceTexture(int textureIndex);
// Linear vertex fog with the device's colour and range when its fog is on; fog off otherwise.
void ApplyDeviceFog(platform::IDirect3DDevice8* device);
// The number of texture stages the device reports.
int DeviceStageCount();
// A colour channel of 0 to 1 as a byte: clamped, so that it cannot spill into its neighbour, and
// 0 for NaN.
platform::DWORD ColourByte(float channel);
// A stage's colour and alpha operations, each with its two arguments, through the state cache.
struct tStageOperations
{
    platform::DWORD colourOp, colourArg1, colourArg2;
    platform::DWORD alphaOp, alphaArg1, alphaArg2;
};
void SetStageOperations(platform::IDirect3DDevice8* device, int stage, const tStageOperations& operations);
// Releases a pipeline's or stream's buffers (through the device's bookkeeping while it exists) and
// nulls them.
void ReleaseBuffers(platform::IDirect3DVertexBuffer8*& vertices, platform::IDirect3DIndexBuffer8*& indices);
