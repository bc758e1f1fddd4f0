// Small device services the Direct3D pipelines share: the device texture behind a texture-manager
// index, and the device's fog applied through the state cache.
#pragma once

#include "d3d8/d3d8.h"

// Null for -1, an index without a texture, or a texture without device data.
platform::IDirect3DBaseTexture8* DeviceTexture(int textureIndex);
// Linear vertex fog with the device's colour and range when its fog is on; fog off otherwise.
void ApplyDeviceFog(platform::IDirect3DDevice8* device);
// The number of texture stages the device reports.
int DeviceStageCount();
